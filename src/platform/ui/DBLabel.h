#pragma once
// A label that shows one field of the current row.
#include <QLabel>

#include "platform/ui/FieldDataLink.h"

namespace vtl::ui {

class TDBLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TDBLabel(QWidget *Iparent = nullptr);

  void SetDataSource(TDataSource *Isource) { FLink.SetDataSource(Isource); }
  void SetDataField(const QString &Iname) { FLink.SetFieldName(Iname); }
  TFieldDataLink &Link() { return FLink; }

 private:
  void Refresh();

  TFieldDataLink FLink;
  QString FAccessible;  // the accessible name this label gave itself
};

}  // namespace vtl::ui
