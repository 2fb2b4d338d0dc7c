#pragma once
// A line edit bound to one field of the current row.  Typing puts the
// dataset in edit state and writes the field; text that does not convert yet
// (a half-typed number) is written when editing finishes, or by
// UpdateRecord before a post.  Read-only fields give a read-only edit.
#include <QLineEdit>

#include "platform/ui/FieldDataLink.h"

namespace vtl::ui {

class TDBEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TDBEdit(QWidget *Iparent = nullptr);

  void SetDataSource(TDataSource *Isource) { FLink.SetDataSource(Isource); }
  void SetDataField(const QString &Iname) { FLink.SetFieldName(Iname); }
  // A read-only edit stays read-only whatever the field allows.
  void SetForceReadOnly(bool Ion);
  TFieldDataLink &Link() { return FLink; }

  // Writes text that has not reached the field yet; throws when it does not
  // convert to the field's kind.
  void UpdateRecord();
  bool Pending() const { return FPending; }

 private:
  void Refresh();
  // Any change of the text that did not come from the field: typed, pasted,
  // set by an input method or an assistive tool.
  void OnTextEdited(const QString &Itext);
  void OnEditingFinished();

  TFieldDataLink FLink;
  bool FForceReadOnly = false;
  bool FWriting = false;
  bool FRefreshing = false;  // the text is being set from the field
  bool FPending = false;
};

}  // namespace vtl::ui
