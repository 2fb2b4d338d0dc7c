#pragma once
// The dataset model every window speaks in: named typed fields, rows, a
// cursor, edit states, events, search and filter.  Rows live in memory; a
// subclass decides where they come from (DoOpen) and where edits go
// (ApplyInsert/ApplyUpdate/ApplyDelete).
#include <QFlags>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/Field.h"

namespace vtl {

class TDataSource;
class TFilterExpr;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)

enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)

// One row.  Values are in field order; QVariant() is null.  RowKey is free for
// the subclass (a local query keeps the table's rowid there).  Status is the
// row status of a data packet (0 for ordinary rows).
struct TRecord {
  std::vector<QVariant> Values;
  qint64 RowKey = 0;
  quint8 Status = 0;
};

using TDataSetNotifyEvent = std::function<void(TDataSet *)>;
using TFilterRecordEvent = std::function<bool(TDataSet *)>;

class TDataSet {
 public:
  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet &) = delete;
  TDataSet &operator=(const TDataSet &) = delete;

  QString Name;
  qint64 Tag = 0;

  // ---- structure -------------------------------------------------------
  int FieldCount() const { return int(FFields.size()); }
  TField *Fields(int i) const { return FFields.at(size_t(i)).get(); }
  TField *FieldByName(const QString &name) const;  // throws when absent
  TField *FindField(const QString &name) const;    // nullptr when absent
  int FieldIndex(const QString &name) const;       // -1 when absent
  // Adds a column (dataset inactive); existing rows get a null in it.
  TField *AddField(const QString &name, TFieldType kind, int size = 0, bool required = false);
  void ClearFields();

  // ---- open / close ----------------------------------------------------
  void Open();
  void Close();
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool on) { on ? Open() : Close(); }
  TDataSetState State() const { return FState; }

  // ---- navigation (over the rows the filter lets through) --------------
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  bool IsEmpty() const { return RecordCount() == 0; }
  int RecordCount() const;
  int RecNo() const;  // 1-based; 0 when empty
  void SetRecNo(int recNo);

  // ---- editing ----------------------------------------------------------
  void Edit();
  void Append();
  void Insert();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();  // posts a modified row, cancels an untouched one
  bool Modified() const { return FModified; }

  // ---- search ----------------------------------------------------------
  // keyFields: one name or several separated by ';'; keyValues: one value, or
  // a QVariantList with one value per key field.
  bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = {});
  // Value of resultFields (a QVariantList for several) in the first matching
  // row, or QVariant() when none matches.  The cursor does not move.
  QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const;

  // ---- filter ------------------------------------------------------------
  QString Filter() const { return FFilterText; }
  void SetFilter(const QString &expr);  // throws EDatabaseError on bad syntax
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool on);
  TFilterOptions FilterOptions;
  TFilterRecordEvent OnFilterRecord;  // applied with Filtered, after Filter
  void Refilter();                    // re-applies after OnFilterRecord changes

  // ---- controls ----------------------------------------------------------
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // ---- events -------------------------------------------------------------
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnNewRecord;

  // ---- bulk access (no events, no cursor moves) ---------------------------
  // Appends a row as given (one value per field, missing ones null; values
  // are stored unconverted, so pass each field's own type).  For code that
  // fills a set from a query; rowKey goes to TRecord::RowKey.
  void AppendRow(std::vector<QVariant> values, qint64 rowKey = 0);
  void ReserveRows(size_t count) { FRecords.reserve(count); }
  // Every stored row in storage order, including rows the filter hides.
  const std::vector<TRecord> &AllRecords() const { return FRecords; }
  // Value of a visible row (0-based) without moving the cursor.
  const QVariant &CellValue(int row, int col) const;
  // Index into AllRecords() of the current row, -1 when there is none.
  int CurrentRecordIndex() const;

  // Value of field col in the active buffer (edit buffer, current row).
  const QVariant &ActiveValue(int col) const;
  void SetActiveValue(int col, const QVariant &v);  // edit/insert state only

 protected:
  // Fills fields and rows.  Called by Open while the set is inactive.
  virtual void DoOpen() = 0;
  // Called by Close after the rows' owner is done; the default drops rows.
  virtual void DoClose();
  // Store a posted or deleted row elsewhere before it is committed in memory.
  // Runs after BeforePost/BeforeDelete; throwing leaves the set unchanged.
  virtual void ApplyInsert(TRecord &rec);
  virtual void ApplyUpdate(const TRecord &oldRec, TRecord &newRec);
  virtual void ApplyDelete(const TRecord &rec);
  // Drops superseded change-log rows before the first local modification.
  virtual void MergeChangeLog();

  std::vector<TRecord> &Records() { return FRecords; }
  std::vector<std::unique_ptr<TField>> &FieldList() { return FFields; }
  // Replaces fields and rows wholesale (the set must be inactive).
  void AdoptContent(std::vector<std::unique_ptr<TField>> fields, std::vector<TRecord> records);
  // After Records() changed behind the cursor's back.  IfirstNew >= 0:
  // rows were only added at the end, and listeners hear that the visible
  // rows from that one on are new and the others unchanged.
  void Resync(int IfirstNew = -1);
  void CheckInactive(const char *what) const;
  void CheckActive() const;

 private:
  friend class TDataSource;
  enum TDataEvent { deDataSetChange, deRecordChange, deScroll, deStateChange };

  int VisibleCount() const;
  int StorageIndex(int visible) const;
  int VisibleIndexOf(int storage) const;
  void RebuildView();
  bool RecordPasses(const TRecord &rec);
  bool HasHiddenRows() const;
  void SetState(TDataSetState s);
  void Fire(const TDataSetNotifyEvent &ev);
  void DataEvent(TDataEvent ev, TField *field = nullptr, int firstNew = -1);
  void MoveTo(int visible, bool forceScrollEvent);
  void RequireEditing() const;
  void CheckRequired() const;
  void StartInsert(bool append);
  bool MatchRecord(const TRecord &rec, const std::vector<int> &cols, const QVariantList &vals,
                   TLocateOptions options) const;
  void ParseKeys(const QString &keyFields, const QVariant &keyValues, std::vector<int> &cols, QVariantList &vals) const;

  std::vector<std::unique_ptr<TField>> FFields;
  std::vector<TRecord> FRecords;
  std::vector<int> FView;  // storage indexes of visible rows when FUseView
  bool FUseView = false;
  TDataSetState FState = dsInactive;
  int FCur = -1;  // visible index of the current row
  bool FBof = true, FEof = true;
  TRecord FBuffer;     // edit/insert buffer
  int FInsertAt = -1;  // storage index the inserted row goes to
  bool FModified = false;
  const TRecord *FFilterRec = nullptr;  // row being judged by OnFilterRecord
  QString FFilterText;
  std::unique_ptr<TFilterExpr> FFilterExpr;
  bool FFiltered = false;
  int FDisableCount = 0;
  TDataSetState FStateAtDisable = dsInactive;
  std::vector<TDataSource *> FSources;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

}  // namespace vtl
