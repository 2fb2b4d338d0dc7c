#pragma once
// Ties a bound control to one field of a data source: tells the control when
// the shown value or the editability may have changed.
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "platform/data/DataSource.h"

namespace vtl::ui {

class TFieldDataLink : public QObject {
  Q_OBJECT

 public:
  explicit TFieldDataLink(QObject *Iparent = nullptr);

  void SetDataSource(TDataSource *Isource);
  TDataSource *DataSource() const { return FSource; }
  void SetFieldName(const QString &Iname);
  const QString &FieldName() const { return FFieldName; }

  // The field in an active dataset; nullptr otherwise.
  TField *Field() const;
  // The shown text: the field's Text in the current row or edit buffer.
  QString Text() const;
  // The field may be written: active set, writable field, a row or an
  // insert to write into.
  bool CanModify() const;
  // Puts the dataset in edit state when it is browsing.
  void Edit();

 signals:
  void Changed();

 private:
  QPointer<TDataSource> FSource;
  std::vector<QMetaObject::Connection> FConnections;
  QString FFieldName;
};

}  // namespace vtl::ui
