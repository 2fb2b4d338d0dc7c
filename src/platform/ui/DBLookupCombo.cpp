/*
 * Fills a combo box from the rows of a list dataset, with the key as item data, and ties the
 * chosen key to a field when one is bound. List changes run ReloadItems, field changes run
 * ShowField, and a user's choice runs OnActivated, which moves the list set, writes the field and
 * then emits KeyChosen. FWriting keeps the field's echo from resetting the choice during that
 * write.
 */
#include "platform/ui/DBLookupCombo.h"

#include "platform/ui/Guard.h"

namespace vtl::ui {

TDBLookupCombo::TDBLookupCombo(QWidget *Iparent) : QComboBox(Iparent) {
  setObjectName(QStringLiteral("DBLookupCombo"));
  connect(&FLink, &TFieldDataLink::Changed, this, &TDBLookupCombo::ShowField);
  // activated comes only from a user's choice, so setCurrentIndex in the methods below never
  // writes the field.
  connect(this, &QComboBox::activated, this, &TDBLookupCombo::OnActivated);
}

// Keys compare as text, so an integer field finds a list key read as text.
int TDBLookupCombo::FindKey(const QVariant &Ikey) const {
  if (!Ikey.isValid()) return -1;
  const QString k = Ikey.toString();
  for (int i = 0; i < count(); ++i)
    if (itemData(i).toString() == k) return i;
  return -1;
}

void TDBLookupCombo::SetListSource(TDataSource *Isource) {
  for (auto &c : FListConnections) disconnect(c);
  FListConnections.clear();
  FList = Isource;
  // A QPointer is already null when destroyed is emitted, so the reload it triggers finds no list
  // and leaves the box empty.
  if (Isource)
    FListConnections = {
        connect(Isource, &TDataSource::DataChanged, this, &TDBLookupCombo::ReloadItems),
        connect(Isource, &QObject::destroyed, this, &TDBLookupCombo::ReloadItems),
    };
  ReloadItems();
}

void TDBLookupCombo::SetListFields(const QString &IkeyField, const QString &IlistField) {
  FKeyField = IkeyField;
  FListField = IlistField;
  ReloadItems();
}

// The items are the list set's visible rows in order; the choice survives a
// reload when its key is still there.
void TDBLookupCombo::ReloadItems() {
  // Must be read before clear(), which drops the items and with them the current key.
  const QVariant keep = KeyValue();
  QSignalBlocker block(this);
  clear();
  TDataSet *ls = FList ? FList->DataSet() : nullptr;
  const int key = ls ? ls->FieldIndex(FKeyField) : -1, shown = ls ? ls->FieldIndex(FListField) : -1;
  if (ls && ls->Active() && key >= 0 && shown >= 0) {
    const TField *sf = ls->Fields(shown);
    for (int r = 0; r < ls->RecordCount(); ++r) addItem(sf->TextOf(ls->CellValue(r, shown)), ls->CellValue(r, key));
  }
  // A bound field decides the row, even over the kept key; the kept key counts only for a chooser
  // without a field.
  if (FLink.Field())
    ShowField();
  else
    setCurrentIndex(keep.isValid() ? FindKey(keep) : -1);
}

void TDBLookupCombo::ShowField() {
  const bool bound = !FLink.FieldName().isEmpty() && FLink.DataSource();
  if (bound) setEnabled(FLink.CanModify());
  if (accessibleName().isEmpty()) setAccessibleName(FLink.FieldName());
  if (FWriting || !bound) return;
  TField *f = FLink.Field();
  QSignalBlocker block(this);
  setCurrentIndex(f && !f->IsNull() ? FindKey(f->Value()) : -1);
}

// Moves the list set too, but neither writes the bound field nor emits KeyChosen; an unknown key
// clears the choice and leaves the list set where it is.
void TDBLookupCombo::SetKeyValue(const QVariant &Ikey) {
  setCurrentIndex(Ikey.isValid() ? FindKey(Ikey) : -1);
  MoveList(KeyValue());
}

void TDBLookupCombo::MoveList(const QVariant &Ikey) {
  TDataSet *ls = FList ? FList->DataSet() : nullptr;
  if (FSyncList && ls && ls->Active() && Ikey.isValid()) ls->Locate(FKeyField, Ikey);
}

void TDBLookupCombo::OnActivated(int Iindex) {
  const QVariant key = itemData(Iindex);
  FWriting = true;
  const bool ok = Guard([&] {
    MoveList(key);
    if (TField *f = FLink.Field()) {
      FLink.Edit();
      f->SetValue(key);
    }
  });
  FWriting = false;
  // The box already shows the refused row, so the field's own key is shown again and KeyChosen is
  // not emitted.
  if (!ok) {
    ShowField();
    return;
  }
  emit KeyChosen(key);
}

}  // namespace vtl::ui
