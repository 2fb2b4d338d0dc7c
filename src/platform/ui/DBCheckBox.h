#pragma once
// A check box bound to one field: checked when the field is true, or holds
// ValueChecked when one is given ("是"/"否" fields).
#include <QCheckBox>
#include <QVariant>

#include "platform/ui/FieldDataLink.h"

namespace vtl::ui {

class TDBCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TDBCheckBox(QWidget *Iparent = nullptr);

  void SetDataSource(TDataSource *Isource) { FLink.SetDataSource(Isource); }
  void SetDataField(const QString &Iname) { FLink.SetFieldName(Iname); }
  // The values written for checked and unchecked; invalid means true/false.
  void SetValues(const QVariant &Ichecked, const QVariant &Iunchecked);
  TFieldDataLink &Link() { return FLink; }

 private:
  void Refresh();
  void OnClicked(bool Ichecked);

  TFieldDataLink FLink;
  QVariant FValueChecked, FValueUnchecked;
  bool FWriting = false;
};

}  // namespace vtl::ui
