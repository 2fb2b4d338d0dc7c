#include "net/PacketEncoder.h"

#include <sqlite3.h>

#include <QDate>
#include <QTime>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "db/DbConnection.h"
#include "platform/core/AnsiCodec.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "protocol/PackStream.h"

namespace vtl::server {
namespace {

TFieldType FieldKind(EColumnKind Ikind) {
  switch (Ikind) {
    case EColumnKind::String:
      return ftString;
    case EColumnKind::Memo:
      return ftMemo;
    case EColumnKind::SmallInt:
      return ftSmallint;
    case EColumnKind::Integer:
      return ftInteger;
    case EColumnKind::LargeInt:
      return ftLargeint;
    case EColumnKind::Boolean:
      return ftBoolean;
    case EColumnKind::Float:
      return ftFloat;
    case EColumnKind::DateTime:
      return ftDateTime;
    case EColumnKind::Blob:
      return ftBlob;
  }
  return ftString;
}

}  // namespace

QByteArray EncodeResultSet(const TResultSet &Iset) {
  TClientDataSet ds;
  for (const TResultColumn &c : Iset.Columns) {
    TField *f = ds.AddField(c.Name, FieldKind(c.Kind), c.Kind == EColumnKind::String ? c.Size : 0);
    f->SetReadOnly(c.ReadOnly);
  }
  ds.CreateDataSet();
  ds.ReserveRows(Iset.Rows.size());
  const int n = ds.FieldCount();
  for (const auto &row : Iset.Rows) {
    std::vector<QVariant> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      try {
        values[size_t(i)] = ds.Fields(i)->Coerce(row[size_t(i)]);
      } catch (...) {
        values[size_t(i)] = QVariant();  // a stored value of the wrong kind reads as null
      }
    }
    ds.AppendRow(std::move(values));
  }
  return ds.SavePacket();
}

}  // namespace vtl::server

namespace vtl::server {

void PackBlock(QByteArray &Iblock, int Ilevel) { PackStream(Iblock, Ilevel); }

}  // namespace vtl::server

namespace vtl::server {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kDayZeroJd = 1721425;  // Julian day of 0000-12-31 (packet day 0)
constexpr int kRecordCountAt = 14;       // offset of the header's record count

struct TColumnWriter {
  EColumnKind Kind = EColumnKind::String;
  bool Decided = true;  // false: no declared type and no value yet
  int Width = 1;        // length prefix of a string column
  int Longest = 0;      // most UTF-16 units of a string value
  int DeclaredSize = 0;
  bool Undeclared = false;  // the kind came from the values
};

template <typename T>
void PutLE(QByteArray &Iout, T Iv, int In) {
  char b[8];
  const uint64_t v = uint64_t(Iv);
  for (int i = 0; i < In; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
  Iout.append(b, In);
}

int Digits(const unsigned char *Ip, int In) {
  int v = 0;
  for (int i = 0; i < In; ++i) {
    if (Ip[i] < '0' || Ip[i] > '9') return -1;
    v = v * 10 + (Ip[i] - '0');
  }
  return v;
}

// A stored date in its one form "yyyy-mm-dd hh:mm:ss": true with Ims set
// (or Inull when it is no date); false for any other text.
bool StampOf(const unsigned char *Ip, int In, double &Ims, bool &Inull) {
  if (In != 19 || Ip[4] != '-' || Ip[7] != '-' || Ip[10] != ' ' || Ip[13] != ':' || Ip[16] != ':') return false;
  const int y = Digits(Ip, 4), mo = Digits(Ip + 5, 2), d = Digits(Ip + 8, 2);
  const int h = Digits(Ip + 11, 2), mi = Digits(Ip + 14, 2), s = Digits(Ip + 17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0) return false;
  const QDate date(y, mo, d);
  const QTime time(h, mi, s);
  Inull = !date.isValid() || !time.isValid();
  if (!Inull) Ims = double((date.toJulianDay() - kDayZeroJd) * kMsPerDay + time.msecsSinceStartOfDay());
  return true;
}

// Writes one value; false when it is not of the kind the fast way covers.
bool PutValue(QByteArray &Iout, sqlite3_stmt *Ist, int Icol, TColumnWriter &Iw, bool &Inull) {
  const int type = sqlite3_column_type(Ist, Icol);
  Inull = type == SQLITE_NULL;
  if (Inull) return true;
  if (!Iw.Decided) {
    // A column without a declared type takes the kind of its first value;
    // integers are 4 bytes unless one of them does not fit.
    Iw.Decided = true;
    Iw.Undeclared = true;
    switch (type) {
      case SQLITE_INTEGER: {
        const qint64 x = sqlite3_column_int64(Ist, Icol);
        Iw.Kind = x > std::numeric_limits<int>::max() || x < std::numeric_limits<int>::min() ? EColumnKind::LargeInt
                                                                                             : EColumnKind::Integer;
        break;
      }
      case SQLITE_FLOAT:
        Iw.Kind = EColumnKind::Float;
        break;
      case SQLITE_BLOB:
        Iw.Kind = EColumnKind::Blob;
        break;
      default:
        Iw.Kind = EColumnKind::String;
        break;
    }
  }
  switch (Iw.Kind) {
    case EColumnKind::SmallInt:
    case EColumnKind::Integer:
    case EColumnKind::LargeInt: {
      if (type != SQLITE_INTEGER) return false;
      const qint64 x = sqlite3_column_int64(Ist, Icol);
      if (Iw.Kind == EColumnKind::LargeInt) {
        PutLE(Iout, x, 8);
      } else if (Iw.Kind == EColumnKind::Integer) {
        // Without a declared type one integer past int makes the column 8 bytes.
        if (Iw.Undeclared && (x > std::numeric_limits<int>::max() || x < std::numeric_limits<int>::min())) return false;
        PutLE(Iout, int(x), 4);
      } else {
        const int v = int(x);
        if (v < -32768 || v > 32767) return false;
        PutLE(Iout, v, 2);
      }
      return true;
    }
    case EColumnKind::Boolean:
      if (type != SQLITE_INTEGER) return false;
      PutLE(Iout, sqlite3_column_int64(Ist, Icol) != 0 ? 1 : 0, 2);
      return true;
    case EColumnKind::Float: {
      if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return false;
      const double x =
          type == SQLITE_INTEGER ? double(sqlite3_column_int64(Ist, Icol)) : sqlite3_column_double(Ist, Icol);
      uint64_t bits;
      std::memcpy(&bits, &x, 8);
      PutLE(Iout, bits, 8);
      return true;
    }
    case EColumnKind::DateTime: {
      if (type != SQLITE_TEXT) return false;
      const auto *p = sqlite3_column_text(Ist, Icol);
      double ms = 0;
      if (!StampOf(p, sqlite3_column_bytes(Ist, Icol), ms, Inull)) return false;
      if (Inull) return true;
      uint64_t bits;
      std::memcpy(&bits, &ms, 8);
      PutLE(Iout, bits, 8);
      return true;
    }
    case EColumnKind::Blob: {
      if (type != SQLITE_BLOB) return false;
      const void *p = sqlite3_column_blob(Ist, Icol);
      const int n = sqlite3_column_bytes(Ist, Icol);
      PutLE(Iout, n, 4);
      Iout.append(static_cast<const char *>(p), n);
      return true;
    }
    case EColumnKind::String:
    case EColumnKind::Memo: {
      if (type != SQLITE_TEXT) return false;
      const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(Ist, Icol));
      const int n = sqlite3_column_bytes(Ist, Icol);
      bool ascii = true;
      for (int i = 0; i < n && ascii; ++i) ascii = uchar(p[i]) < 0x80;
      QByteArray converted;
      qsizetype units = n;
      if (!ascii) {
        const QString text = QString::fromUtf8(p, n);
        units = text.size();
        converted = ToAnsi(text);
      }
      const char *bytes = ascii ? p : converted.constData();
      const qsizetype len = ascii ? n : converted.size();
      if (Iw.Kind == EColumnKind::Memo) {
        PutLE(Iout, len, 4);
        Iout.append(bytes, len);
        return true;
      }
      Iw.Longest = std::max(Iw.Longest, int(units));
      // A column whose size reaches 254 takes a 2-byte prefix from the start.
      if (Iw.Width == 1 && Iw.Longest * 2 >= 254) return false;
      if (len == 0) {  // the component writes an empty string as a lone NUL
        PutLE(Iout, 1, Iw.Width);
        Iout.append('\0');
      } else {
        PutLE(Iout, len, Iw.Width);
        Iout.append(bytes, len);
      }
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<QByteArray> EncodeStatement(TDbConnection &Iconn, sqlite3_stmt *Istmt) {
  std::vector<bool> typed;
  std::vector<TResultColumn> columns = Iconn.DeclaredColumns(Istmt, typed);
  if (columns.empty()) return std::nullopt;
  const int n = int(columns.size());
  std::vector<TColumnWriter> writers(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    TColumnWriter &w = writers[size_t(i)];
    w.Kind = columns[size_t(i)].Kind;
    w.Decided = typed[size_t(i)];
    w.DeclaredSize = columns[size_t(i)].Size;
    w.Width = std::max(w.DeclaredSize, 1) >= 254 ? 2 : 1;
  }
  // Rows go into a buffer each worker keeps, so that pages of a similar size
  // need no new allocation.
  static thread_local QByteArray rows;
  rows.resize(0);
  const int mapBytes = (n + 3) / 4;
  uint32_t count = 0;
  Iconn.ArmStatementLimit();
  int rc;
  while ((rc = sqlite3_step(Istmt)) == SQLITE_ROW) {
    rows.append('\0');  // record status: unchanged
    const qsizetype mapAt = rows.size();
    rows.append(QByteArray(mapBytes, '\0'));
    for (int i = 0; i < n; ++i) {
      bool null = false;
      if (!PutValue(rows, Istmt, i, writers[size_t(i)], null)) {
        sqlite3_reset(Istmt);
        if (rows.capacity() > 4 * 1024 * 1024) rows = QByteArray();
        return std::nullopt;
      }
      if (null) rows.data()[mapAt + i / 4] = char(rows[mapAt + i / 4] | (1 << (2 * (i % 4))));
    }
    ++count;
  }
  if (rc != SQLITE_DONE) Iconn.Fail();
  // Field descriptions and packet properties as the result set's packet has
  // them: its header and metadata, written for no rows, then these rows.
  TResultSet meta;
  meta.Columns = std::move(columns);
  for (int i = 0; i < n; ++i) {
    TResultColumn &c = meta.Columns[size_t(i)];
    const TColumnWriter &w = writers[size_t(i)];
    c.Kind = w.Decided ? w.Kind : EColumnKind::String;  // a column of NULLs only is a string column
    if (c.Kind == EColumnKind::String) c.Size = std::max({c.Size, w.Longest * 2, 1});
  }
  QByteArray out = EncodeResultSet(meta);
  for (int b = 0; b < 4; ++b) out[kRecordCountAt + b] = char((count >> (8 * b)) & 0xFF);
  out.append(rows);
  if (rows.capacity() > 4 * 1024 * 1024) rows = QByteArray();  // a large read does not stay with the worker
  return out;
}

QByteArray EncodeQuery(TDbConnection &Iconn, sqlite3_stmt *Istmt) {
  if (auto packet = EncodeStatement(Iconn, Istmt)) return std::move(*packet);
  return EncodeResultSet(Iconn.Fetch(Istmt));
}

}  // namespace vtl::server
