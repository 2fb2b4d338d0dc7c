#include "net/PacketRows.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "net/AnsiEncoder.h"
#include "net/PacketEncoder.h"
#include "protocol/AnsiCodec.h"

namespace vtl::server {
namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kDayZeroJd = 1721425;  // Julian day of 0000-12-31 (packet day 0)
constexpr int kRecordCountAt = 14;       // offset of the header's record count

// Every column kind is written by a row of the packet's table of kinds.
static_assert([] {
  for (EColumnKind kind :
       {EColumnKind::String, EColumnKind::Memo, EColumnKind::SmallInt, EColumnKind::Integer, EColumnKind::LargeInt,
        EColumnKind::Boolean, EColumnKind::Float, EColumnKind::DateTime, EColumnKind::Blob})
    if (!WrittenPacketKind(PacketKindOfColumn(kind))) return false;
  return true;
}());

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

TRowBuffer &Rows() {
  static thread_local TRowBuffer rows;
  return rows;
}

int Digits(const char *Ip, int In) {
  int v = 0;
  for (int i = 0; i < In; ++i) {
    if (Ip[i] < '0' || Ip[i] > '9') return -1;
    v = v * 10 + (Ip[i] - '0');
  }
  return v;
}

// A stored date in its one form "yyyy-mm-dd hh:mm:ss": true with Ims set
// (or Inull when it is no date); false for any other text.
bool StampOf(const char *Ip, int In, double &Ims, bool &Inull) {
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

}  // namespace

TPacketRows::TPacketRows(std::vector<TResultColumn> Icolumns, const std::vector<bool> &Ityped)
    : FColumns(std::move(Icolumns)), FWriters(FColumns.size()), FAnsi(TAnsiEncoder::Current()) {
  for (size_t i = 0; i < FColumns.size(); ++i) {
    TColumn &w = FWriters[i];
    w.SetKind(FColumns[i].Kind);
    w.Decided = i < Ityped.size() && Ityped[i];
    w.Width = WrittenSizeWord(*WrittenPacketKind(EPacketKind::String), std::max(FColumns[i].Size, 1));
  }
  Rows().Clear();
}

TPacketRows::~TPacketRows() { Rows().Clear(); }

void TPacketRows::BeginRow() {
  TRowBuffer &rows = Rows();
  const size_t mapBytes = (FColumns.size() + 3) / 4;
  char *head = rows.Room(1 + mapBytes);
  std::memset(head, 0, 1 + mapBytes);  // record status "unchanged", then the null map
  FMapAt = rows.Size() + 1;
  rows.Advance(1 + mapBytes);
  FCol = 0;
}

void TPacketRows::MarkNull() { Rows().Data()[FMapAt + size_t(FCol) / 4] |= char(1 << (2 * (FCol % 4))); }

bool TPacketRows::PutNull() {
  MarkNull();
  ++FCol;
  return true;
}

// A column without a declared type takes the kind of its first value;
// integers are 4 bytes unless the first does not fit.
TPacketRows::TColumn &TPacketRows::Next(EHeld Iheld, qint64 Iinteger) {
  TColumn &w = FWriters[size_t(FCol)];
  if (w.Decided) return w;
  w.Decided = true;
  w.Undeclared = true;
  switch (Iheld) {
    case EHeld::Integer:
      w.SetKind(Iinteger > std::numeric_limits<int>::max() || Iinteger < std::numeric_limits<int>::min()
                    ? EColumnKind::LargeInt
                    : EColumnKind::Integer);
      break;
    case EHeld::Real:
      w.SetKind(EColumnKind::Float);
      break;
    case EHeld::Blob:
      w.SetKind(EColumnKind::Blob);
      break;
    case EHeld::Text:
      w.SetKind(EColumnKind::String);
      break;
  }
  return w;
}

bool TPacketRows::PutInteger(qint64 Ix) {
  TColumn &w = Next(EHeld::Integer, Ix);
  const int width = w.Row->Width;
  switch (w.Row->Layout) {
    case EValueLayout::Int:
      if (width < 8 && (Ix < -(qint64(1) << (8 * width - 1)) || Ix >= qint64(1) << (8 * width - 1))) {
        // A declared 4-byte column keeps the low bits, as the data set's
        // field does; without a declared type one integer past int makes
        // the column 8 bytes.
        if (width != 4 || w.Undeclared) return false;
      }
      break;
    case EValueLayout::Bool:
      Ix = Ix != 0 ? 1 : 0;
      break;
    case EValueLayout::Float8:
      return PutReal(double(Ix));
    default:
      return false;
  }
  Rows().PutLE(Ix, width);
  ++FCol;
  return true;
}

bool TPacketRows::PutReal(double Ix) {
  TColumn &w = Next(EHeld::Real);
  if (w.Row->Layout != EValueLayout::Float8) return false;
  uint64_t bits;
  std::memcpy(&bits, &Ix, 8);
  Rows().PutLE(bits, w.Row->Width);
  ++FCol;
  return true;
}

bool TPacketRows::PutBlob(const void *Ip, int In) {
  TColumn &w = Next(EHeld::Blob);
  if (w.Row->Layout != EValueLayout::BytesVar) return false;
  TRowBuffer &rows = Rows();
  rows.PutLE(In, w.Row->Width);
  rows.Put(Ip, size_t(In));
  ++FCol;
  return true;
}

bool TPacketRows::PutText(const char *Ip, int In) {
  TColumn &w = Next(EHeld::Text);
  TRowBuffer &rows = Rows();
  const EValueLayout layout = w.Row->Layout;
  if (layout == EValueLayout::Stamp) {
    double ms = 0;
    bool null = false;
    if (!StampOf(Ip, In, ms, null)) return false;
    if (null) return PutNull();
    uint64_t bits;
    std::memcpy(&bits, &ms, 8);
    rows.PutLE(bits, w.Row->Width);
    ++FCol;
    return true;
  }
  if (layout != EValueLayout::AnsiVar && layout != EValueLayout::MemoVar) return false;
  const int width = layout == EValueLayout::AnsiVar ? w.Width : w.Row->Width;
  // The text goes in after room for its length prefix, converted through
  // the table; text the table cannot take goes through ToAnsi.
  char *at = rows.Room(size_t(width) + size_t(In) + 1);
  int units = 0;
  int len = FAnsi.Encode(reinterpret_cast<const unsigned char *>(Ip), In, at + width, units);
  if (len < 0) {
    const QString text = QString::fromUtf8(Ip, In);
    const QByteArray converted = ToAnsi(text);
    units = int(text.size());
    len = int(converted.size());
    at = rows.Room(size_t(width) + size_t(len) + 1);
    std::memcpy(at + width, converted.constData(), size_t(len));
  }
  if (layout == EValueLayout::AnsiVar) {
    w.Longest = std::max(w.Longest, units);
    // A column whose size or longest value reaches kWideLengthFrom bytes
    // takes a 2-byte prefix from the start.
    if (w.Width == 1 && (w.Longest * 2 >= kWideLengthFrom || len >= kWideLengthFrom)) return false;
    if (len == 0) at[width] = '\0';  // the component writes an empty string as a lone NUL
    len = std::max(len, 1);
  }
  for (int b = 0; b < width; ++b) at[b] = char((uint32_t(len) >> (8 * b)) & 0xFF);
  rows.Advance(size_t(width) + size_t(len));
  ++FCol;
  return true;
}

QByteArray TPacketRows::Finish() {
  for (size_t i = 0; i < FColumns.size(); ++i) {
    TResultColumn &c = FColumns[i];
    const TColumn &w = FWriters[i];
    c.Kind = w.Decided ? w.Kind : EColumnKind::String;  // a column of NULLs only is a string column
    if (c.Kind == EColumnKind::String) c.Size = std::max({c.Size, w.Longest * 2, 1});
  }
  TRowBuffer &rows = Rows();
  const QByteArray &header = HeaderFor(FColumns, FAnsi);
  QByteArray out(header.size() + qsizetype(rows.Size()), Qt::Uninitialized);
  std::memcpy(out.data(), header.constData(), size_t(header.size()));
  for (int b = 0; b < 4; ++b) out[kRecordCountAt + b] = char((FCount >> (8 * b)) & 0xFF);
  std::memcpy(out.data() + header.size(), rows.Data(), rows.Size());
  rows.Clear();
  return out;
}

}  // namespace vtl::server
