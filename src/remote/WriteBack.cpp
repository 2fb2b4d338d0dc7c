/*
 * Builds the SQL text that carries a dataset's current row back to its table; sending it is left
 * to the caller. FindTableName takes the table from a SELECT text, and the update, insert and
 * delete builders then read the field values, with field 0 as the key column. Blob fields stay out
 * of the column lists: their bytes are packed into the TWriteBackSql result, and BlobSql gives the
 * separate statement that stores them.
 */
#include "remote/WriteBack.h"

#include <QStringList>

#include "platform/core/SqlText.h"
#include "platform/core/Utils.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "protocol/PackStream.h"

namespace vtl::remote {

namespace {

// Numeric and boolean kinds have no quoted form: a null must stay a null
// instead of turning into 0, False or an empty value.
bool NullWithoutQuotes(const TField &Ifield, QString &Itext) {
  if (!Ifield.IsNull()) return false;
  Itext = QStringLiteral("null");
  return true;
}

// Remembers a blob field's bytes in packed form.
void KeepBlob(const TField &Ifield, TWriteBackSql &Iout) {
  // PackStream works in place, so it gets a copy and the field keeps its unpacked bytes.
  QByteArray bytes = Ifield.AsBytes();
  PackStream(bytes);
  Iout.HasBlob = true;
  Iout.BlobField = Ifield.FieldName();
  Iout.PackedBlob = std::move(bytes);
}

}  // namespace

QString TWriteBack::FindTableName(const QString &Iselect, QString &Imessage) {
  // Lowering the whole text makes the keyword search ignore case, and the table name comes out in
  // lower case as well: "Select id,name From Users" gives "users".
  const QString sql = Iselect.toLower();
  if (!sql.contains(QLatin1String("select"))) {
    Imessage = NoSelectMessage();
    return {};
  }
  QStringList items;
  SplitToList(sql, items, QLatin1Char(' '));
  const qsizetype from = items.indexOf(QLatin1String("from"));
  // In "select id from t" the word sits at index 2, the lowest accepted; "select from t" gives 1
  // and a missing word gives -1.
  if (from < 2) {  // absent, or too early to follow a column list
    Imessage = BadSqlMessage();
    return {};
  }
  // Empty items, as left by repeated spaces, are passed over until the first real word.
  for (qsizetype i = from + 1; i < items.size(); ++i)
    if (!items[i].isEmpty()) return items[i];
  Imessage = BadSqlMessage();
  return {};
}

QString TWriteBack::Quoted(const QString &Itext) { return SqlLiteral(Itext); }

bool TWriteBack::IsBlobField(const TField &Ifield) {
  return Ifield.DataType() == ftBlob || Ifield.DataType() == ftGraphic;
}

QString TWriteBack::UpdateValueText(const TField &Ifield) {
  QString text;
  switch (Ifield.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftBytes:
      if (NullWithoutQuotes(Ifield, text)) return text;
      return QString::number(Ifield.AsInteger());
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      if (NullWithoutQuotes(Ifield, text)) return text;
      return Ifield.AsString();
    case ftBoolean:
      if (NullWithoutQuotes(Ifield, text)) return text;
      return Ifield.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case ftDate:
    case ftDateTime:
      text = Ifield.AsString();
      // An empty date is sent as null, since an empty quoted text is not a date.
      return text.isEmpty() ? QStringLiteral("null") : Quoted(text);
    default:
      return Quoted(Ifield.AsString());
  }
}

// Has no null case because BuildInsert leaves out null and blank fields before calling it. A
// boolean goes out as its integer here, but as True or False in an update.
QString TWriteBack::InsertValueText(const TField &Ifield) {
  switch (Ifield.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftBoolean:
      return QString::number(Ifield.AsInteger());
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftBytes:
      return Ifield.AsString();
    default:
      return Quoted(Ifield.AsString());
  }
}

TWriteBackSql TWriteBack::BuildUpdate(const TDataSet &Ids, const QString &Itable) {
  TWriteBackSql out;
  QString sql = QStringLiteral("Update ") + Itable + QStringLiteral(" Set ");
  // The dataset must have at least one field. The key serves only in the where clause; the loop
  // starts at 1 and never sets it.
  const TField &key = *Ids.Fields(0);
  const int last = Ids.FieldCount() - 1;
  for (int i = 1; i <= last; ++i) {
    const TField &f = *Ids.Fields(i);
    if (IsBlobField(f)) {
      KeepBlob(f, out);
      // A last blob adds no column, so the comma written after the previous one has to go: with
      // id, name and photo, "Set name='x'," loses its comma.
      if (i == last && sql.endsWith(QLatin1Char(','))) sql.chop(1);
      continue;
    }
    sql += f.FieldName() + QLatin1Char('=') + UpdateValueText(f);
    if (i != last) sql += QLatin1Char(',');
  }
  out.Sql = sql + QStringLiteral(" where ") + key.FieldName() + QLatin1Char('=') + key.AsString();
  return out;
}

TWriteBackSql TWriteBack::BuildInsert(const TDataSet &Ids, const QString &Itable, bool IwithKey, QString &Icolumns,
                                      QString &Ivalues) {
  TWriteBackSql out;
  Icolumns = QStringLiteral("insert into ") + Itable + QLatin1Char('(');
  Ivalues.clear();
  // Commas follow this flag and not the index, because skipped fields leave gaps: without the key,
  // a blank name and an age of 5 give "(age) values (5)".
  bool first = true;
  for (int i = IwithKey ? 0 : 1; i < Ids.FieldCount(); ++i) {
    const TField &f = *Ids.Fields(i);
    // A column left out of an insert takes the database's default.
    if (f.IsNull() || f.AsString().trimmed().isEmpty()) continue;
    if (IsBlobField(f)) {
      KeepBlob(f, out);
      continue;
    }
    if (!first) {
      Icolumns += QLatin1Char(',');
      Ivalues += QLatin1Char(',');
    }
    first = false;
    Icolumns += f.FieldName();
    Ivalues += InsertValueText(f);
  }
  out.Sql = Icolumns + QStringLiteral(") values (") + Ivalues + QLatin1Char(')');
  return out;
}

QString TWriteBack::BuildDelete(const TDataSet &Ids, const QString &Itable) {
  const TField &key = *Ids.Fields(0);
  return QStringLiteral("delete from ") + Itable + QStringLiteral(" where ") + key.FieldName() + QLatin1Char('=') +
         QString::number(key.AsInteger());
}

QString TWriteBack::BlobSql(const QString &Itable, const QString &IblobField, const QString &IkeyName, int Ikey) {
  // The bytes are not part of the text; :Pbob marks where they are bound, as in "update users set
  // photo=:Pbob where id=7".
  return QStringLiteral("update ") + Itable + QStringLiteral(" set ") + IblobField + QStringLiteral("=:Pbob where ") +
         IkeyName + QLatin1Char('=') + QString::number(Ikey);
}

}  // namespace vtl::remote
