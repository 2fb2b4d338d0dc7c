#pragma once
// A drop-down list of the rows of a list source, showing ListField and
// standing for KeyField.  Bound to a field (DataSource, DataField) it shows
// the row whose key the field holds and writes the chosen key into it;
// without a field it is a chooser whose KeyValue the window reads.  Choosing
// a row also moves the list set to that row, so code may read the row.
#include <QComboBox>
#include <QPointer>
#include <QVariant>

#include "platform/ui/FieldDataLink.h"

namespace vtl::ui {

class TDBLookupCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit TDBLookupCombo(QWidget *Iparent = nullptr);

  void SetDataSource(TDataSource *Isource) { FLink.SetDataSource(Isource); }
  void SetDataField(const QString &Iname) { FLink.SetFieldName(Iname); }
  void SetListSource(TDataSource *Isource);
  void SetListFields(const QString &IkeyField, const QString &IlistField);
  void SetSyncListCursor(bool Ion) { FSyncList = Ion; }

  QVariant KeyValue() const { return currentIndex() >= 0 ? currentData() : QVariant(); }
  // Picks the row with this key (no row when none has it).
  void SetKeyValue(const QVariant &Ikey);
  TFieldDataLink &Link() { return FLink; }

 signals:
  void KeyChosen(const QVariant &Ikey);

 private:
  void ReloadItems();
  void ShowField();
  void OnActivated(int Iindex);
  void MoveList(const QVariant &Ikey);
  int FindKey(const QVariant &Ikey) const;

  TFieldDataLink FLink;
  QPointer<TDataSource> FList;
  std::vector<QMetaObject::Connection> FListConnections;
  QString FKeyField, FListField;
  bool FSyncList = true;
  bool FWriting = false;
};

}  // namespace vtl::ui
