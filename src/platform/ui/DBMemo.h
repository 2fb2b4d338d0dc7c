#pragma once
// A multi-line text bound to one field; typing writes the field.
#include <QPlainTextEdit>

#include "platform/ui/FieldDataLink.h"

namespace vtl::ui {

class TDBMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TDBMemo(QWidget *Iparent = nullptr);

  void SetDataSource(TDataSource *Isource) { FLink.SetDataSource(Isource); }
  void SetDataField(const QString &Iname) { FLink.SetFieldName(Iname); }
  void SetForceReadOnly(bool Ion);
  TFieldDataLink &Link() { return FLink; }

 private:
  void Refresh();
  void OnTextChanged();

  TFieldDataLink FLink;
  bool FForceReadOnly = false;
  bool FWriting = false;  // our own write coming back
  bool FShowing = false;  // text set from the field, not typed
};

}  // namespace vtl::ui
