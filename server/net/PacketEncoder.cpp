#include "net/PacketEncoder.h"

#include <sqlite3.h>

#include <QDate>
#include <QTime>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/DbConnection.h"
#include "net/AnsiEncoder.h"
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

// Bytes of rows as they are written, kept by each worker between requests
// so that pages of a similar size need no new allocation.
class TRowBuffer {
 public:
  // Room for In more bytes at the end; Advance then counts what was used.
  char *Room(size_t In) {
    if (FSize + In > FCapacity) Grow(FSize + In);
    return FData.get() + FSize;
  }
  void Advance(size_t In) { FSize += In; }
  void Put(const void *Ip, size_t In) {
    std::memcpy(Room(In), Ip, In);
    FSize += In;
  }
  template <typename T>
  void PutLE(T Iv, int In) {
    char *p = Room(8);
    const uint64_t v = uint64_t(Iv);
    for (int i = 0; i < In; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
    FSize += size_t(In);
  }
  char *Data() { return FData.get(); }
  size_t Size() const { return FSize; }
  // Starts over; a large read does not stay with the worker.
  void Clear() {
    FSize = 0;
    if (FCapacity > 4 * 1024 * 1024) {
      FData.reset();
      FCapacity = 0;
    }
  }

 private:
  void Grow(size_t Ineed) {
    const size_t capacity = std::max({Ineed, FCapacity * 2, size_t(64 * 1024)});
    std::unique_ptr<char[]> data(new char[capacity]);
    if (FSize) std::memcpy(data.get(), FData.get(), FSize);
    FData = std::move(data);
    FCapacity = capacity;
  }

  std::unique_ptr<char[]> FData;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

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
bool PutValue(TRowBuffer &Iout, const TAnsiEncoder &Iansi, sqlite3_stmt *Ist, int Icol, TColumnWriter &Iw,
              bool &Inull) {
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
        Iout.PutLE(x, 8);
      } else if (Iw.Kind == EColumnKind::Integer) {
        // Without a declared type one integer past int makes the column 8 bytes.
        if (Iw.Undeclared && (x > std::numeric_limits<int>::max() || x < std::numeric_limits<int>::min())) return false;
        Iout.PutLE(int(x), 4);
      } else {
        const int v = int(x);
        if (v < -32768 || v > 32767) return false;
        Iout.PutLE(v, 2);
      }
      return true;
    }
    case EColumnKind::Boolean:
      if (type != SQLITE_INTEGER) return false;
      Iout.PutLE(sqlite3_column_int64(Ist, Icol) != 0 ? 1 : 0, 2);
      return true;
    case EColumnKind::Float: {
      if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return false;
      const double x =
          type == SQLITE_INTEGER ? double(sqlite3_column_int64(Ist, Icol)) : sqlite3_column_double(Ist, Icol);
      uint64_t bits;
      std::memcpy(&bits, &x, 8);
      Iout.PutLE(bits, 8);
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
      Iout.PutLE(bits, 8);
      return true;
    }
    case EColumnKind::Blob: {
      if (type != SQLITE_BLOB) return false;
      const void *p = sqlite3_column_blob(Ist, Icol);
      const int n = sqlite3_column_bytes(Ist, Icol);
      Iout.PutLE(n, 4);
      Iout.Put(p, size_t(n));
      return true;
    }
    case EColumnKind::String:
    case EColumnKind::Memo: {
      if (type != SQLITE_TEXT) return false;
      const auto *p = sqlite3_column_text(Ist, Icol);
      const int n = sqlite3_column_bytes(Ist, Icol);
      const int width = Iw.Kind == EColumnKind::Memo ? 4 : Iw.Width;
      // The text goes in after room for its length prefix, converted through
      // the table; text the table cannot take goes through ToAnsi.
      char *at = Iout.Room(size_t(width) + size_t(n) + 1);
      int units = 0;
      int len = Iansi.Encode(p, n, at + width, units);
      if (len < 0) {
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(p), n);
        const QByteArray converted = ToAnsi(text);
        units = int(text.size());
        len = int(converted.size());
        at = Iout.Room(size_t(width) + size_t(len) + 1);
        std::memcpy(at + width, converted.constData(), size_t(len));
      }
      if (Iw.Kind == EColumnKind::String) {
        Iw.Longest = std::max(Iw.Longest, units);
        // A column whose size or longest value reaches 254 bytes takes a 2-byte
        // prefix from the start.
        if (Iw.Width == 1 && (Iw.Longest * 2 >= 254 || len >= 254)) return false;
        if (len == 0) at[width] = '\0';  // the component writes an empty string as a lone NUL
        len = std::max(len, 1);
      }
      for (int b = 0; b < width; ++b) at[b] = char((uint32_t(len) >> (8 * b)) & 0xFF);
      Iout.Advance(size_t(width) + size_t(len));
      return true;
    }
  }
  return false;
}

}  // namespace

namespace {

bool SameColumns(const std::vector<TResultColumn> &Ia, const std::vector<TResultColumn> &Ib) {
  if (Ia.size() != Ib.size()) return false;
  for (size_t i = 0; i < Ia.size(); ++i)
    if (Ia[i].Kind != Ib[i].Kind || Ia[i].Size != Ib[i].Size || Ia[i].ReadOnly != Ib[i].ReadOnly ||
        Ia[i].Name != Ib[i].Name)
      return false;
  return true;
}

// Field descriptions and packet properties as the result set's packet has
// them: its header and metadata, written for no rows.  Pages repeat the same
// few column sets, so each worker keeps the last few (per code page, which
// the field names and the locale property depend on).
const QByteArray &HeaderFor(const std::vector<TResultColumn> &Icolumns, const TAnsiEncoder &Iansi) {
  struct TKept {
    const TAnsiEncoder *Ansi;
    std::vector<TResultColumn> Columns;
    QByteArray Header;
  };
  static thread_local std::vector<TKept> kept;  // the most recent last
  for (size_t i = kept.size(); i-- > 0;)
    if (kept[i].Ansi == &Iansi && SameColumns(kept[i].Columns, Icolumns)) return kept[i].Header;
  TResultSet meta;
  meta.Columns = Icolumns;
  QByteArray header = EncodeResultSet(meta);
  if (kept.size() >= 8) kept.erase(kept.begin());
  kept.push_back({&Iansi, Icolumns, std::move(header)});
  return kept.back().Header;
}

// The declared columns of a statement, kept per worker for the last few
// statements: pages reuse their prepared statement.  A statement is known by
// its connection, its handle and its text (a handle may be reused for another
// text once finalized); clients cannot change the schema, so the same text on
// the same connection has the same columns.
std::vector<TResultColumn> ColumnsOf(TDbConnection &Iconn, sqlite3_stmt *Istmt, std::vector<bool> &Ityped) {
  struct TKept {
    sqlite3 *Db;
    sqlite3_stmt *Stmt;
    std::string Sql;
    std::vector<TResultColumn> Columns;
    std::vector<bool> Typed;
  };
  static thread_local std::vector<TKept> kept;  // the most recent last
  const char *sql = sqlite3_sql(Istmt);
  for (size_t i = kept.size(); sql && i-- > 0;) {
    const TKept &k = kept[i];
    if (k.Db == Iconn.Handle() && k.Stmt == Istmt && k.Sql == sql) {
      Ityped = k.Typed;
      return k.Columns;
    }
  }
  std::vector<TResultColumn> columns = Iconn.DeclaredColumns(Istmt, Ityped);
  if (sql && std::strlen(sql) <= 4096) {
    if (kept.size() >= 8) kept.erase(kept.begin());
    kept.push_back({Iconn.Handle(), Istmt, sql, columns, Ityped});
  }
  return columns;
}

}  // namespace

std::optional<QByteArray> EncodeStatement(TDbConnection &Iconn, sqlite3_stmt *Istmt) {
  std::vector<bool> typed;
  std::vector<TResultColumn> columns = ColumnsOf(Iconn, Istmt, typed);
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
  const TAnsiEncoder &ansi = TAnsiEncoder::Current();
  static thread_local TRowBuffer rows;
  rows.Clear();
  const size_t mapBytes = size_t(n + 3) / 4;
  uint32_t count = 0;
  Iconn.ArmStatementLimit();
  int rc;
  while ((rc = sqlite3_step(Istmt)) == SQLITE_ROW) {
    char *head = rows.Room(1 + mapBytes);
    std::memset(head, 0, 1 + mapBytes);  // record status "unchanged", then the null map
    const size_t mapAt = rows.Size() + 1;
    rows.Advance(1 + mapBytes);
    for (int i = 0; i < n; ++i) {
      bool null = false;
      if (!PutValue(rows, ansi, Istmt, i, writers[size_t(i)], null)) {
        sqlite3_reset(Istmt);
        rows.Clear();
        return std::nullopt;
      }
      if (null) rows.Data()[mapAt + size_t(i) / 4] |= char(1 << (2 * (i % 4)));
    }
    ++count;
  }
  if (rc != SQLITE_DONE) Iconn.Fail();
  for (int i = 0; i < n; ++i) {
    TResultColumn &c = columns[size_t(i)];
    const TColumnWriter &w = writers[size_t(i)];
    c.Kind = w.Decided ? w.Kind : EColumnKind::String;  // a column of NULLs only is a string column
    if (c.Kind == EColumnKind::String) c.Size = std::max({c.Size, w.Longest * 2, 1});
  }
  const QByteArray &header = HeaderFor(columns, ansi);
  QByteArray out(header.size() + qsizetype(rows.Size()), Qt::Uninitialized);
  std::memcpy(out.data(), header.constData(), size_t(header.size()));
  for (int b = 0; b < 4; ++b) out[kRecordCountAt + b] = char((count >> (8 * b)) & 0xFF);
  std::memcpy(out.data() + header.size(), rows.Data(), rows.Size());
  rows.Clear();
  return out;
}

QByteArray EncodeQuery(TDbConnection &Iconn, sqlite3_stmt *Istmt) {
  if (auto packet = EncodeStatement(Iconn, Istmt)) return std::move(*packet);
  return EncodeResultSet(Iconn.Fetch(Istmt));
}

}  // namespace vtl::server
