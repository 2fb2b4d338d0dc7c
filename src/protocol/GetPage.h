#pragma once
// The stored procedure GetPage, as every paged list of the client calls it
// and as the data server reads it: one page of a table or view ordered by
// one column, or the count of its rows ("Total"), under a condition the
// caller writes.  The text form is made here and the argument names and
// positions the server reads are named here, so both sides speak one form.
#include <QString>
#include <optional>

namespace vtl::proc {

// GetPage's arguments in their order: a call may name them ("@tblName =")
// or give them by position.
enum class TGetPageArg { TblName, FldName, DoCount, PageSize, PageIndex, OrderType, StrWhere, UserId };
// "tblName", "fldName", ... as the call names them.
const char *GetPageArgName(TGetPageArg Iarg);
inline int GetPagePosition(TGetPageArg Iarg) { return int(Iarg); }

struct TGetPageCall {
  QString Table;
  QString KeyField;  // the page reads and the count reads name it as the server's statements always have
  bool DoCount = false;
  int PageSize = 100;
  int PageIndex0 = 0;  // the page from 0; the call counts from 1
  // The text between the quotes of @strWhere, with every apostrophe of a
  // literal inside it already doubled twice by the caller.
  QString Where;
  // The member whose first page of current listings sets the base of
  // GetNewInfo; only the main listing list names it.
  std::optional<int> UserId;
};

// "exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 0,
// @pageSize=100,@pageindex=1,@OrderType=1,@strWhere ='...'[,@UserId=7]"
// (one line).  Concatenated, not formatted: the condition may hold "%1".
QString GetPageSql(const TGetPageCall &Icall);

}  // namespace vtl::proc
