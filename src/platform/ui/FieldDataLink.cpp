/*
 * Ties a control to one named field of a data source and merges the source's signals into a single
 * Changed. The field is looked up afresh on each call, so no field pointer is kept when the
 * dataset changes.
 */
#include "platform/ui/FieldDataLink.h"

namespace vtl::ui {

TFieldDataLink::TFieldDataLink(QObject *Iparent) : QObject(Iparent) {}

void TFieldDataLink::SetDataSource(TDataSource *Isource) {
  for (auto &c : FConnections) disconnect(c);
  FConnections.clear();
  FSource = Isource;
  if (Isource) {
    FConnections = {
        connect(Isource, &TDataSource::DataChanged, this, &TFieldDataLink::Changed),
        connect(Isource, &TDataSource::CurrentChanged, this, &TFieldDataLink::Changed),
        connect(Isource, &TDataSource::StateChanged, this, &TFieldDataLink::Changed),
        connect(Isource, &TDataSource::RecordChanged, this,
                [this](TField *f) {
                  // A change of another field leaves this control as it is.
                  if (!f || f == Field()) emit Changed();
                }),
        connect(Isource, &QObject::destroyed, this, &TFieldDataLink::Changed),
    };
  }
  emit Changed();
}

void TFieldDataLink::SetFieldName(const QString &Iname) {
  FFieldName = Iname;
  emit Changed();
}

// Null unless the source is enabled, its dataset active and the name found; the other methods rely
// on this one check.
TField *TFieldDataLink::Field() const {
  TDataSet *ds = FSource ? FSource->DataSet() : nullptr;
  return ds && ds->Active() && FSource->Enabled() ? ds->FindField(FFieldName) : nullptr;
}

QString TFieldDataLink::Text() const {
  TField *f = Field();
  return f ? f->Text() : QString();
}

// Outside insert and edit state there must be a row that could be edited.
bool TFieldDataLink::CanModify() const {
  TField *f = Field();
  if (!f || f->ReadOnly()) return false;
  TDataSet *ds = f->DataSet();
  return ds->State() == dsInsert || ds->State() == dsEdit || !ds->IsEmpty();
}

// Does nothing when the dataset is already inserting or editing.
void TFieldDataLink::Edit() {
  TField *f = Field();
  if (f && f->DataSet()->State() == dsBrowse) f->DataSet()->Edit();
}

}  // namespace vtl::ui
