/*
 * Ties a plain text editor to one field: Refresh copies the field's text in, and OnTextChanged
 * writes each change back. Both directions raise change signals, so FShowing and FWriting each
 * silence the opposite handler while one of them runs.
 */
#include "platform/ui/DBMemo.h"

#include "platform/ui/Guard.h"

namespace vtl::ui {

TDBMemo::TDBMemo(QWidget *Iparent) : QPlainTextEdit(Iparent) {
  setObjectName(QStringLiteral("DBMemo"));
  connect(&FLink, &TFieldDataLink::Changed, this, &TDBMemo::Refresh);
  connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::OnTextChanged);
  Refresh();
}

void TDBMemo::SetForceReadOnly(bool Ion) {
  FForceReadOnly = Ion;
  Refresh();
}

void TDBMemo::Refresh() {
  setReadOnly(FForceReadOnly || !FLink.CanModify());
  if (accessibleName().isEmpty()) setAccessibleName(FLink.FieldName());
  if (FWriting) return;
  const QString text = FLink.Text();
  // Setting equal text again would still throw away the cursor position and the undo history.
  if (text == toPlainText()) return;
  FShowing = true;
  setPlainText(text);
  FShowing = false;
}

void TDBMemo::OnTextChanged() {
  if (FShowing || isReadOnly()) return;
  FWriting = true;
  const bool ok = Guard([&] {
    FLink.Edit();
    if (TField *f = FLink.Field()) f->SetText(toPlainText());
  });
  FWriting = false;
  // Runs after FWriting is cleared, so the field's text replaces what was refused.
  if (!ok) Refresh();
}

}  // namespace vtl::ui
