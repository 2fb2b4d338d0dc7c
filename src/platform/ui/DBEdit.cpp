#include "platform/ui/DBEdit.h"

#include "platform/data/DataError.h"
#include "platform/ui/Guard.h"

namespace vtl::ui {

TDBEdit::TDBEdit(QWidget *Iparent) : QLineEdit(Iparent) {
  setObjectName(QStringLiteral("DBEdit"));
  connect(&FLink, &TFieldDataLink::Changed, this, &TDBEdit::Refresh);
  connect(this, &QLineEdit::textChanged, this, &TDBEdit::OnTextEdited);
  connect(this, &QLineEdit::editingFinished, this, &TDBEdit::OnEditingFinished);
  Refresh();
}

void TDBEdit::SetForceReadOnly(bool Ion) {
  FForceReadOnly = Ion;
  Refresh();
}

void TDBEdit::Refresh() {
  setReadOnly(FForceReadOnly || !FLink.CanModify());
  if (accessibleName().isEmpty()) setAccessibleName(FLink.FieldName());
  if (FWriting) return;  // our own write coming back
  FPending = false;
  const QString text = FLink.Text();
  if (text == this->text()) return;
  FRefreshing = true;
  setText(text);
  FRefreshing = false;
}

void TDBEdit::OnTextEdited(const QString &Itext) {
  if (FRefreshing || FWriting || isReadOnly() || !FLink.CanModify()) return;
  FWriting = true;
  const bool ok = Guard([&] {
    FLink.Edit();
    TField *f = FLink.Field();
    if (!f) return;
    try {
      f->SetText(Itext);
      FPending = false;
    } catch (const EDatabaseError &) {
      FPending = true;  // not a value of this kind yet; written when editing ends
    }
  });
  FWriting = false;
  if (!ok) {  // the dataset refused to edit
    FRefreshing = true;
    setText(FLink.Text());
    FRefreshing = false;
  }
}

void TDBEdit::UpdateRecord() {
  if (!FPending) return;
  TField *f = FLink.Field();
  if (!f) return;
  FLink.Edit();
  FWriting = true;
  try {
    f->SetText(text());
  } catch (...) {
    FWriting = false;
    throw;
  }
  FWriting = false;
  FPending = false;
}

void TDBEdit::OnEditingFinished() {
  // A value that does not convert is refused and the field's text comes back.
  if (!Guard([this] { UpdateRecord(); })) {
    FPending = false;
    FRefreshing = true;
    setText(FLink.Text());
    FRefreshing = false;
  }
}

}  // namespace vtl::ui
