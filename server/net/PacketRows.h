#pragma once
// A data packet written as a query's rows are read, value by value, without
// a result set in between: the same bytes EncodeResultSet gives for the
// same values.  A value the fast way does not cover makes a Put give false;
// the caller then builds the packet through a result set instead.
#include <QByteArray>
#include <QtGlobal>
#include <vector>

#include "db/ResultSet.h"

namespace vtl::server {

class TAnsiEncoder;

class TPacketRows {
 public:
  // Icolumns: the query's columns with their declared kinds and sizes;
  // Ityped: which of them have a declared type (the others take the kind of
  // their first value).  Rows are written into the calling worker's buffer,
  // kept between requests so that pages of a similar size allocate nothing:
  // one writer at a time per thread.
  TPacketRows(std::vector<TResultColumn> Icolumns, const std::vector<bool> &Ityped);
  ~TPacketRows();
  TPacketRows(const TPacketRows &) = delete;
  TPacketRows &operator=(const TPacketRows &) = delete;

  int ColumnCount() const { return int(FColumns.size()); }

  // A row is BeginRow, one Put for each column in order, then EndRow.
  void BeginRow();
  bool PutNull();
  bool PutInteger(qint64 Iv);
  bool PutReal(double Iv);
  // UTF-8 text (a date-time column takes "yyyy-mm-dd hh:mm:ss").
  bool PutText(const char *Ip, int In);
  bool PutBlob(const void *Ip, int In);
  void EndRow() { ++FCount; }

  // The packet: header, field descriptions and the rows written.
  QByteArray Finish();

 private:
  struct TColumn {
    EColumnKind Kind = EColumnKind::String;
    const TPacketKindRow *Row = nullptr;  // how a value of Kind is written
    bool Decided = true;                  // false: no declared type and no value yet
    bool Undeclared = false;              // the kind came from the values
    int Width = 1;                        // length prefix of a string column
    int Longest = 0;                      // most UTF-16 units of a string value

    void SetKind(EColumnKind Ikind) {
      Kind = Ikind;
      Row = WrittenPacketKind(PacketKindOfColumn(Ikind));
    }
  };
  // The column the next Put writes, its kind decided by Iheld when it had none.
  enum class EHeld { Integer, Real, Text, Blob };
  TColumn &Next(EHeld Iheld, qint64 Iinteger = 0);
  void MarkNull();

  std::vector<TResultColumn> FColumns;
  std::vector<TColumn> FWriters;
  const TAnsiEncoder &FAnsi;
  size_t FMapAt = 0;  // the current row's null map in the buffer
  int FCol = 0;       // the column the next Put writes
  quint32 FCount = 0;
};

}  // namespace vtl::server
