#pragma once
// The statements that write an edited row of a server dataset back to its
// table: the table name taken from the SELECT that filled the dataset, the
// UPDATE, INSERT and DELETE texts and the statement that stores a blob.
// Pure text building; TDataClient runs the statements.

#include <QByteArray>
#include <QString>

namespace vtl {
class TDataSet;
class TField;
}  // namespace vtl

namespace vtl::remote {

// Messages shown when a dataset cannot be written back.
inline const QString &NoSelectMessage() {
  static const QString s = QStringLiteral("无法自动提交，请先执行select");
  return s;
}
inline const QString &BadSqlMessage() {
  static const QString s = QStringLiteral("SQL语句错误！");
  return s;
}

// A statement plus the blob that follows it through command 6.
struct TWriteBackSql {
  QString Sql;
  bool HasBlob = false;
  QString BlobField;
  QByteArray PackedBlob;  // PackStream form of the blob's bytes
};

class TWriteBack {
 public:
  // The table named after the first "from" of Iselect, in lower case.
  // Empty with Imessage set (one of the two messages above) when the text
  // holds no select or no usable "from".
  static QString FindTableName(const QString &Iselect, QString &Imessage);

  // A text inside single quotes with every single quote doubled.
  static QString Quoted(const QString &Itext);
  // Value text of a field in an UPDATE and in an INSERT.
  static QString UpdateValueText(const TField &Ifield);
  static QString InsertValueText(const TField &Ifield);
  static bool IsBlobField(const TField &Ifield);

  // UPDATE of the current row (dataset in edit state); the first field is
  // the key.
  static TWriteBackSql BuildUpdate(const TDataSet &Ids, const QString &Itable);
  // INSERT of the current row; IwithKey includes the first field.
  // Icolumns and Ivalues receive the column and value lists.
  static TWriteBackSql BuildInsert(const TDataSet &Ids, const QString &Itable, bool IwithKey, QString &Icolumns,
                                   QString &Ivalues);
  // DELETE of the current row by its first field's integer value.
  static QString BuildDelete(const TDataSet &Ids, const QString &Itable);
  // The command-6 statement that stores a blob of the row with key Ikey.
  static QString BlobSql(const QString &Itable, const QString &IblobField, const QString &IkeyName, int Ikey);
};

}  // namespace vtl::remote
