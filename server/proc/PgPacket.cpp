#include "proc/PgPacket.h"

#include <libpq-fe.h>

#include <charconv>
#include <limits>
#include <optional>

#include "db/pg/PgConnection.h"
#include "db/pg/PgTypes.h"
#include "net/PacketEncoder.h"
#include "net/PacketRows.h"

namespace vtl::server {
namespace {

// A plain decimal integer ("-12"); nullopt for anything else.
std::optional<qint64> Integer(const char *Ip, int In) {
  qint64 v = 0;
  const auto [end, ec] = std::from_chars(Ip, Ip + In, v);
  if (ec != std::errc() || end != Ip + In) return std::nullopt;
  return v;
}

// An integer type's value, booleans as 1 and 0.
std::optional<qint64> IntegerValue(const char *Ip, int In, unsigned Itype) {
  if (Itype == kPgBool && In == 1) return Ip[0] == 't' ? 1 : 0;
  return Integer(Ip, In);
}

// A number in plain decimal or exponent form (no NaN or infinities: those
// take the slow way).
std::optional<double> Real(const char *Ip, int In) {
  for (int i = 0; i < In; ++i) {
    const char c = Ip[i];
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(Ip, Ip + In, v);
  if (ec != std::errc() || end != Ip + In) return std::nullopt;
  return v;
}

// bytea in its hex form ("\x0a1b..."); false for anything else.
bool Bytea(const char *Ip, int In, QByteArray &Iout) {
  if (In < 2 || Ip[0] != '\\' || Ip[1] != 'x' || In % 2 != 0) return false;
  Iout = QByteArray::fromHex(QByteArray::fromRawData(Ip + 2, In - 2));
  return Iout.size() == (In - 2) / 2;
}

bool InRange(EColumnKind Ikind, qint64 Iv) {
  switch (Ikind) {
    case EColumnKind::SmallInt:
      return Iv >= -32768 && Iv <= 32767;
    case EColumnKind::Integer:
      return Iv >= std::numeric_limits<int>::min() && Iv <= std::numeric_limits<int>::max();
    default:
      return true;
  }
}

// One value of a column with a declared kind, read as the mirror's kind
// says (see KindValue in PgMirror.cpp).
bool PutTyped(TPacketRows &Iout, EColumnKind Ikind, const char *Ip, int In, unsigned Itype, QByteArray &Iblob) {
  switch (Ikind) {
    case EColumnKind::SmallInt:
    case EColumnKind::Integer:
    case EColumnKind::LargeInt:
    case EColumnKind::Boolean: {
      const auto v = IntegerValue(Ip, In, Itype);
      return v && InRange(Ikind, *v) && Iout.PutInteger(*v);
    }
    case EColumnKind::Float: {
      const auto v = Real(Ip, In);
      return v && Iout.PutReal(*v);
    }
    case EColumnKind::Blob:
      if (Itype != kPgBytea) return Iout.PutBlob(Ip, In);
      return Bytea(Ip, In, Iblob) && Iout.PutBlob(Iblob.constData(), int(Iblob.size()));
    case EColumnKind::DateTime:
    case EColumnKind::String:
    case EColumnKind::Memo:
      return Iout.PutText(Ip, In);
  }
  return false;
}

// One value of a column without a declared type, held as SQLite would hold
// it (see RawValue in PgMirror.cpp).
bool PutRaw(TPacketRows &Iout, const char *Ip, int In, unsigned Itype, QByteArray &Iblob) {
  if (IsPgIntegerType(Itype)) {
    const auto v = IntegerValue(Ip, In, Itype);
    return v && Iout.PutInteger(*v);
  }
  if (IsPgFloatType(Itype)) {
    const auto v = Real(Ip, In);
    return v && Iout.PutReal(*v);
  }
  if (Itype == kPgBytea) return Bytea(Ip, In, Iblob) && Iout.PutBlob(Iblob.constData(), int(Iblob.size()));
  if (Itype == kPgTimestamp || Itype == kPgTimestampTz) return Iout.PutText(Ip, std::min(In, 19));
  return Iout.PutText(Ip, In);
}

}  // namespace

std::optional<QByteArray> WritePgPacket(const PGresult *Ir, const TMirrorShape &Ishape) {
  if (Ishape.HidesAny()) return std::nullopt;  // the shaped result blanks them
  const int n = PQnfields(Ir);
  if (n == 0 || Ishape.Columns.size() != size_t(n)) return std::nullopt;
  std::vector<unsigned> types(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) types[size_t(c)] = PQftype(Ir, c);
  TPacketRows out(Ishape.Columns, Ishape.Typed);
  QByteArray blob;
  const int rows = PQntuples(Ir);
  for (int r = 0; r < rows; ++r) {
    out.BeginRow();
    for (int c = 0; c < n; ++c) {
      bool ok;
      if (PQgetisnull(Ir, r, c)) {
        ok = out.PutNull();
      } else {
        const char *p = PQgetvalue(Ir, r, c);
        const int len = PQgetlength(Ir, r, c);
        ok = Ishape.Typed[size_t(c)] ? PutTyped(out, Ishape.Columns[size_t(c)].Kind, p, len, types[size_t(c)], blob)
                                     : PutRaw(out, p, len, types[size_t(c)], blob);
      }
      if (!ok) return std::nullopt;
    }
    out.EndRow();
  }
  return out.Finish();
}

QByteArray PgPacket(const pg_result *Ir, const TMirrorShape &Ishape) {
  if (auto packet = WritePgPacket(Ir, Ishape)) return std::move(*packet);
  return EncodeResultSet(ShapedResult(RowsOf(Ir), Ishape));
}

}  // namespace vtl::server
