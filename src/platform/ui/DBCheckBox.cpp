/*
 * Keeps a check box and one field in step. The link's Changed signal runs Refresh, which turns the
 * field's value into the tick, and a click runs OnClicked, which puts the dataset in edit state
 * and writes the value. FWriting is set during that write so that its echo does not touch the
 * tick.
 */
#include "platform/ui/DBCheckBox.h"

#include "platform/ui/Guard.h"

namespace vtl::ui {

namespace {

// A value that is not a Boolean shows unchecked instead of failing.
bool AsBool(const TField &If) {
  try {
    return If.AsBoolean();
  } catch (const std::exception &) {
    return false;
  }
}

}  // namespace

TDBCheckBox::TDBCheckBox(QWidget *Iparent) : QCheckBox(Iparent) {
  setObjectName(QStringLiteral("DBCheckBox"));
  connect(&FLink, &TFieldDataLink::Changed, this, &TDBCheckBox::Refresh);
  // clicked, unlike toggled, is not emitted by setChecked, so Refresh can never write the field.
  connect(this, &QCheckBox::clicked, this, &TDBCheckBox::OnClicked);
  Refresh();
}

void TDBCheckBox::SetValues(const QVariant &Ichecked, const QVariant &Iunchecked) {
  FValueChecked = Ichecked;
  FValueUnchecked = Iunchecked;
  Refresh();
}

void TDBCheckBox::Refresh() {
  setEnabled(FLink.CanModify());
  if (accessibleName().isEmpty()) setAccessibleName(text().isEmpty() ? FLink.FieldName() : text());
  if (FWriting) return;
  TField *f = FLink.Field();
  bool on = false;
  if (f && !f->IsNull()) {
    // With "是" as the checked value, a field holding "否" or any other text shows unchecked, as a
    // null does.
    if (FValueChecked.isValid())
      on = f->AsString().compare(FValueChecked.toString(), Qt::CaseInsensitive) == 0;
    else
      on = AsBool(*f);
  }
  setChecked(on);
}

void TDBCheckBox::OnClicked(bool Ichecked) {
  FWriting = true;
  const bool ok = Guard([&] {
    FLink.Edit();
    if (TField *f = FLink.Field()) {
      const QVariant &v = Ichecked ? FValueChecked : FValueUnchecked;
      f->SetValue(v.isValid() ? v : QVariant(Ichecked));
    }
  });
  FWriting = false;
  // The click has already flipped the tick, so a failed write is undone from the field; FWriting
  // must be false by now or Refresh would return early.
  if (!ok) Refresh();
}

}  // namespace vtl::ui
