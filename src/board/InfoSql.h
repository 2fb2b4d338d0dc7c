#pragma once
// The texts the listing board sends: condition cleaning and combining, the
// GetPage and GetNewInfo calls, the page count and the page label.  Pure
// functions, so that the rules can be tested without a server.
#include <QString>

#include "platform/core/Paging.h"
#include "platform/core/SqlText.h"

namespace vtl::board {

// Rows per page of both lists.
constexpr int kInfoPageSize = 100;

// A condition made fit for @strWhere: trimmed; a leading "and", then a
// leading "where" and then a trailing "and" dropped, each followed by a
// trim.  Case-sensitive, as the conditions are built by this program.
QString CleanWhere(const QString &Iwhere);

// The main list's condition from the board part and the place part: both
// empty gives empty, one alone gives itself, both give "board place".
QString CombineWhere(const QString &IforuStr, const QString &IwhereStr);

// A user's keyword as a LIKE fragment for a condition that travels inside
// the quoted @strWhere argument: the LIKE literal sits inside the @strWhere
// literal, so every apostrophe of the keyword is doubled for both levels.
QString KeywordLike(const QString &Ikeyword);
using vtl::QuoteLevels;

// "exec GetPage ..." for the main list; IdoCount 0 reads a page, 1 the count.
// The page read passes a cleaned condition, the count read the condition as
// built: the caller chooses.
QString InfoPageSql(bool IdoCount, int IpageSize, int IpageIndex0, const QString &Iwhere, int IuserId);
// The search list's reads over Itable; the condition goes as given.
QString InfoFindPageSql(bool IdoCount, const QString &Itable, int IpageSize, int IpageIndex0, const QString &Iwhere);
// "exec GetNewInfo ..." with the condition as given (the caller cleans it).
QString NewInfoSql(int IuserId, const QString &Iwhere);

// A listing as the publishing window writes it.
struct TInfoRow {
  int Departure[3] = {0, 0, 0};       // AddrID2..AddrID4
  int Destination[4] = {0, 0, 0, 0};  // AddrID2..AddrID5
  int Foruminfo[3] = {0, 0, 0};
  QString DepartureName, DestinationName, ForuminfoName, Info;
  int Publisher = 0, Receiver = 0;
  QString ReceiverName, PublishTime, InvalidTime, CreatTime;
  int AutoPublishNum = -1, AutoSendTime = 1;
};
// The insert of one listing as the publishing window sends it (ExecAnSql's
// format text: apostrophes and percent signs of every text value doubled).
QString InfoInsertSql(const TInfoRow &Irow);

// Pages that hold rows (shared with the other paged lists).
using vtl::PageCount;

using vtl::PageLabel;

// The server view the search list reads for the search panel's caption.
QString FindTableFor(const QString &Icaption);

}  // namespace vtl::board
