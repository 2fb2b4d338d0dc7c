/*
 * Keeps the SQLite schema as constant text, turns it into ordered statement lists and answers
 * questions about table names from fixed lists. SchemaStatements joins tables, views and
 * written-out triggers with the generated stamp and date triggers and the member rules, and
 * TServerDb runs the result on an empty database. The date triggers call the SQL function
 * vtl_normdate, so a connection that writes those columns must have it registered. The name
 * lookups ignore case and answer an unknown name with false or an empty string.
 */
#include "db/Schema.h"

#include <utility>
#include <vector>

#include "db/MemberRules.h"

namespace vtl::server {
namespace {

// Base tables in creation order.  Declared types drive the field kinds of the
// result sets: INTEGER, SMALLINT, BIT, FLOAT, DATETIME, VARCHAR(n), TEXT, IMAGE.
const char *const kTables[] = {
    R"(CREATE TABLE WL_Addr(
  AddrID INTEGER PRIMARY KEY,
  ParentID INTEGER NOT NULL DEFAULT -1,
  AddrLevel INTEGER NOT NULL DEFAULT 1,
  AddrType BIT NOT NULL DEFAULT 0,
  AddrName VARCHAR(50) NOT NULL,
  shunxu INTEGER DEFAULT 99))",
    "CREATE INDEX ix_Addr_Parent ON WL_Addr(ParentID)",
    "CREATE INDEX ix_Addr_Type ON WL_Addr(AddrType, shunxu)",
    R"(CREATE TABLE WL_Foruminfo(
  ForuminfoID INTEGER PRIMARY KEY,
  ParentID INTEGER NOT NULL DEFAULT -1,
  ForuminfoLevel INTEGER NOT NULL DEFAULT 1,
  Foruminfo VARCHAR(50) NOT NULL,
  shunxu INTEGER DEFAULT 99))",
    R"(CREATE TABLE WL_VIP(
  VIPID INTEGER PRIMARY KEY,
  VIP VARCHAR(50) NOT NULL,
  privilege VARCHAR(200)))",
    R"(CREATE TABLE WL_VIPLeiXing(
  ID INTEGER PRIMARY KEY,
  VIPLeiXing VARCHAR(50) NOT NULL))",
    R"(CREATE TABLE WL_UserInfo(
  ID INTEGER PRIMARY KEY,
  UserId INTEGER UNIQUE,
  UserName VARCHAR(50) NOT NULL UNIQUE,
  Password VARCHAR(200),
  corpNote VARCHAR(1000),
  corporatename VARCHAR(100),
  contactperson VARCHAR(50),
  contact VARCHAR(50),
  mobile VARCHAR(50),
  FAX VARCHAR(50),
  Email VARCHAR(100),
  address VARCHAR(200),
  business VARCHAR(200),
  Route1 VARCHAR(100),
  Route2 VARCHAR(100),
  Route3 VARCHAR(100),
  Foruminfo1 INTEGER DEFAULT 0,
  Foruminfo2 INTEGER DEFAULT 0,
  sex INTEGER DEFAULT 1,
  VipID INTEGER DEFAULT 1,
  InfoNum INTEGER DEFAULT 0,
  bargainNum INTEGER DEFAULT 0,
  onlineTimes FLOAT DEFAULT 0,
  IsOnline BIT DEFAULT 0,
  SvrIP VARCHAR(50),
  LastLoginTime DATETIME,
  LastLogoutTime DATETIME,
  LastReadInfo INTEGER DEFAULT 0,
  VIPEndTime DATETIME,
  RegDate DATETIME,
  LeiJiJE FLOAT DEFAULT 0,
  Fee BIT DEFAULT 0,
  LoginIP VARCHAR(50),
  LastOnlineTimes FLOAT DEFAULT 0,
  VipType INTEGER DEFAULT 1,
  AddrId INTEGER DEFAULT 0,
  IsAdmin INTEGER DEFAULT 0))",
    R"(CREATE TABLE WL_UserPic(
  UserId INTEGER PRIMARY KEY,
  UserName VARCHAR(50),
  Pic IMAGE))",
    R"(CREATE TABLE WL_info(
  InfoId INTEGER PRIMARY KEY,
  ID INTEGER DEFAULT 0,
  GoodsName VARCHAR(100),
  departure1 INTEGER DEFAULT 0,
  departure2 INTEGER DEFAULT 0,
  departure3 INTEGER DEFAULT 0,
  destination1 INTEGER DEFAULT 0,
  destination2 INTEGER DEFAULT 0,
  destination3 INTEGER DEFAULT 0,
  destination4 INTEGER DEFAULT 0,
  Foruminfo1 INTEGER DEFAULT 0,
  Foruminfo2 INTEGER DEFAULT 0,
  Foruminfo3 INTEGER DEFAULT 0,
  DepartureName VARCHAR(200),
  DestinationName VARCHAR(200),
  ForuminfoName VARCHAR(100),
  Info VARCHAR(1000),
  publisherUserId INTEGER NOT NULL DEFAULT 0,
  ReceiverUserId INTEGER NOT NULL DEFAULT 0,
  ReceiverUserName VARCHAR(50),
  UpDataId VARCHAR(50),
  publishTime DATETIME,
  invalidTime DATETIME,
  AutoPublishNum INTEGER DEFAULT 0,
  AutoSendTime INTEGER DEFAULT 0,
  CreatTime DATETIME,
  bargain BIT NOT NULL DEFAULT 0))",
    "CREATE INDEX ix_info_Publisher ON WL_info(publisherUserId)",
    "CREATE INDEX ix_info_Receiver ON WL_info(ReceiverUserId)",
    // Each index ends in the row key, so a board's newest listings come in
    // key order without sorting.
    "CREATE INDEX ix_info_Board1 ON WL_info(Foruminfo1)",
    "CREATE INDEX ix_info_Board2 ON WL_info(Foruminfo1, Foruminfo2)",
    "CREATE INDEX ix_info_Invalid ON WL_info(invalidTime)",
    "CREATE INDEX ix_info_Publish ON WL_info(publishTime)",
    R"(CREATE TABLE WL_Friends(
  FriendsRowNo INTEGER PRIMARY KEY,
  ID INTEGER,
  FriendsID INTEGER,
  ParentID INTEGER DEFAULT -1,
  FriendsName VARCHAR(100),
  FriendsUserId INTEGER,
  FriendsCorpName VARCHAR(100),
  UserId INTEGER NOT NULL DEFAULT 0))",
    "CREATE INDEX ix_Friends_User ON WL_Friends(UserId)",
    "CREATE INDEX ix_Friends_Key ON WL_Friends(FriendsID)",
    R"(CREATE TABLE WL_bargain(
  bargainID INTEGER PRIMARY KEY,
  InfoID INTEGER NOT NULL DEFAULT 0,
  SendUserId INTEGER NOT NULL DEFAULT 0,
  receiveUserId INTEGER NOT NULL DEFAULT 0,
  SendNote VARCHAR(1000),
  ReceiveNote VARCHAR(1000),
  SendTime DATETIME,
  replyTime DATETIME,
  state INTEGER NOT NULL DEFAULT 0))",
    "CREATE INDEX ix_bargain_Send ON WL_bargain(SendUserId)",
    "CREATE INDEX ix_bargain_Receive ON WL_bargain(receiveUserId)",
    R"(CREATE TABLE WL_AD(
  AdId INTEGER PRIMARY KEY,
  AdURL VARCHAR(200),
  AdNote VARCHAR(100),
  Foruminfo1 INTEGER DEFAULT 0,
  Foruminfo2 INTEGER DEFAULT 0,
  BeginTime DATETIME,
  EndTime DATETIME,
  adPic IMAGE))",
    // Server bookkeeping, never named by clients.
    R"(CREATE TABLE WL_SysStamp(
  Id INTEGER PRIMARY KEY CHECK (Id = 1),
  DbTag TEXT NOT NULL,
  Counter INTEGER NOT NULL DEFAULT 1))",
    "INSERT INTO WL_SysStamp(Id, DbTag, Counter) VALUES (1, lower(hex(randomblob(4))), 1)",
    R"(CREATE TABLE WL_NewInfoMark(
  UserId INTEGER PRIMARY KEY,
  LastInfoId INTEGER NOT NULL))",
    R"(CREATE TABLE WL_ChatMessage(
  MsgId INTEGER PRIMARY KEY,
  FromUserId INTEGER NOT NULL,
  ToUserId INTEGER NOT NULL,
  SendTime DATETIME NOT NULL,
  Content TEXT NOT NULL,
  Delivered BIT NOT NULL DEFAULT 0))",
    "CREATE INDEX ix_ChatMessage_To ON WL_ChatMessage(ToUserId, Delivered)",
};

// Listing rows with the publisher's company data.  VInfoFind holds every
// listing; VInfo the current ones (not yet expired); VInfoOld the expired ones.
const char *const kViews[] = {
    R"(CREATE VIEW VInfoFind AS SELECT
  i.InfoId, i.ForuminfoName, i.DepartureName, i.DestinationName, i.Info,
  i.publishTime, i.invalidTime, i.bargain, i.ReceiverUserId, i.ReceiverUserName,
  i.publisherUserId, i.Foruminfo1, i.Foruminfo2, i.Foruminfo3,
  i.departure1, i.departure2, i.departure3,
  i.destination1, i.destination2, i.destination3, i.destination4,
  i.GoodsName, i.CreatTime,
  u.UserId, u.UserName, u.corporatename, u.contactperson, u.contact, u.mobile,
  CAST(trim(coalesce(u.contact, '') || ' ' || coalesce(u.mobile, '')) AS VARCHAR(101)) AS shouji,
  u.FAX, u.Route1, u.address, u.VipID
FROM WL_info i LEFT JOIN WL_UserInfo u ON u.UserId = i.publisherUserId)",
    R"(CREATE VIEW VInfo AS SELECT * FROM VInfoFind
WHERE invalidTime IS NULL OR invalidTime >= datetime('now', 'localtime'))",
    R"(CREATE VIEW VInfoOld AS SELECT * FROM VInfoFind
WHERE invalidTime < datetime('now', 'localtime'))",
    R"(CREATE VIEW VFriends AS SELECT
  f.FriendsID, f.ParentID, f.FriendsName, f.FriendsUserId, f.FriendsCorpName,
  f.UserId, f.ID, p.Pic
FROM WL_Friends f LEFT JOIN WL_UserPic p ON p.UserId = f.FriendsUserId)",
    R"(CREATE VIEW VSendBargain AS SELECT
  b.bargainID, b.InfoID AS InfoId, b.SendUserId, b.receiveUserId, b.SendNote,
  b.ReceiveNote, b.SendTime, b.replyTime, b.state AS State,
  i.bargain,
  i.Info, i.DepartureName, i.DestinationName,
  u.UserName, u.corporatename, u.contactperson, u.contact, u.FAX, u.mobile,
  u.Route1, u.VipID, u.VipType
FROM WL_bargain b
LEFT JOIN WL_info i ON i.InfoId = b.InfoID
LEFT JOIN WL_UserInfo u ON u.UserId = b.SendUserId)",
};

// A SQLite trigger cannot alter the new row itself, so these write the stored row again after the
// event. In GetFriendsId the inner max(ID) is the aggregate and the outer one picks the larger of
// two numbers: with 7 as the largest ID, a row without keys gets max(100000, 8) = 100000 as both
// keys, and the next such row 100001. A key the insert brings is kept. bargain_ReplyTime sets
// replyTime, which is not in its own column list, so it does not fire itself.
const char *const kTriggers[] = {
    // A member's UserId is its record key unless the insert names one.
    R"(CREATE TRIGGER UserInfo_UserId AFTER INSERT ON WL_UserInfo WHEN new.UserId IS NULL
BEGIN UPDATE WL_UserInfo SET UserId = new.ID WHERE ID = new.ID; END)",
    // Friends rows without keys get them here; keys handed out start above
    // any board id so that groups mirrored from the boards never collide.
    R"(CREATE TRIGGER GetFriendsId AFTER INSERT ON WL_Friends
WHEN new.ID IS NULL OR new.FriendsID IS NULL
BEGIN
  UPDATE WL_Friends SET ID = (SELECT max(100000, coalesce(max(ID), 0) + 1) FROM WL_Friends)
    WHERE FriendsRowNo = new.FriendsRowNo AND ID IS NULL;
  UPDATE WL_Friends SET FriendsID = ID
    WHERE FriendsRowNo = new.FriendsRowNo AND FriendsID IS NULL;
END)",
    R"(CREATE TRIGGER info_Defaults AFTER INSERT ON WL_info
BEGIN
  UPDATE WL_info SET CreatTime = coalesce(CreatTime, datetime('now', 'localtime')),
    publishTime = coalesce(publishTime, datetime('now', 'localtime'))
    WHERE InfoId = new.InfoId AND (new.CreatTime IS NULL OR new.publishTime IS NULL);
END)",
    R"(CREATE TRIGGER bargain_SendTime AFTER INSERT ON WL_bargain WHEN new.SendTime IS NULL
BEGIN UPDATE WL_bargain SET SendTime = datetime('now', 'localtime') WHERE bargainID = new.bargainID; END)",
    R"(CREATE TRIGGER bargain_ReplyTime AFTER UPDATE OF ReceiveNote, state ON WL_bargain
BEGIN UPDATE WL_bargain SET replyTime = datetime('now', 'localtime') WHERE bargainID = new.bargainID; END)",
};

// Tables whose change must reach the clients' catalogue copies.
const char *const kStampedTables[] = {"WL_Addr", "WL_Foruminfo", "WL_VIP", "WL_VIPLeiXing"};

// Date-time columns normalised to "yyyy-mm-dd hh:mm:ss" whatever text the
// client wrote, so that comparisons with literal bounds sort correctly.
const std::pair<const char *, const char *> kDateColumns[] = {
    {"WL_info", "publishTime"},
    {"WL_info", "invalidTime"},
    {"WL_info", "CreatTime"},
    {"WL_UserInfo", "LastLoginTime"},
    {"WL_UserInfo", "LastLogoutTime"},
    {"WL_UserInfo", "VIPEndTime"},
    {"WL_UserInfo", "RegDate"},
    {"WL_AD", "BeginTime"},
    {"WL_AD", "EndTime"},
    {"WL_bargain", "SendTime"},
    {"WL_bargain", "replyTime"},
    {"WL_ChatMessage", "SendTime"},
};

// Builds twelve triggers, four tables by three events, with names such as WL_VIP_Stamp_UPDATE.
// SQLite runs a trigger once per row, so a statement that changes five rows raises Counter by
// five, and one that matches no row leaves it alone. The UPDATE relies on the row with Id 1 that
// the table statements insert.
QStringList StampTriggers() {
  QStringList out;
  for (const char *t : kStampedTables) {
    for (const char *ev : {"INSERT", "UPDATE", "DELETE"}) {
      out << QStringLiteral(
                 "CREATE TRIGGER %1_Stamp_%2 AFTER %2 ON %1 BEGIN "
                 "UPDATE WL_SysStamp SET Counter = Counter + 1 WHERE Id = 1; END")
                 .arg(QLatin1String(t), QLatin1String(ev));
    }
  }
  return out;
}

// Builds an insert and an update trigger for each pair in kDateColumns. VInfo and VInfoOld compare
// invalidTime with datetime('now', 'localtime') as text, where a month written 3 would sort after
// one written 10 because the character 3 is greater than 1. A new date column compared this way
// needs an entry in that list.
QStringList DateTriggers() {
  QStringList out;
  for (const auto &[t, c] : kDateColumns) {
    const QString table = QLatin1String(t), col = QLatin1String(c);
    // IS NOT treats null as a value, so a null that stays null causes no write. Text already in
    // shape is skipped too, which ends the chain: the correcting UPDATE fires the update trigger
    // in turn, and that finds nothing to do as long as vtl_normdate returns its own output
    // unchanged. Using rowid finds the row whatever the table's key column is called.
    const QString body = QStringLiteral(
                             "WHEN new.%2 IS NOT vtl_normdate(new.%2) BEGIN UPDATE %1 SET %2 = "
                             "vtl_normdate(new.%2) WHERE rowid = new.rowid; END")
                             .arg(table, col);
    out << QStringLiteral("CREATE TRIGGER %1_%2_NormI AFTER INSERT ON %1 ").arg(table, col) + body;
    out << QStringLiteral("CREATE TRIGGER %1_%2_NormU AFTER UPDATE OF %2 ON %1 ").arg(table, col) + body;
  }
  return out;
}

// Matches whole entries only: wl_INFO is found, but part of a name, a name with a schema prefix or
// an empty one is not.
bool ContainsName(const QStringList &Ilist, const QString &Iname) { return Ilist.contains(Iname, Qt::CaseInsensitive); }

}  // namespace

// The list holds more than CREATE statements: an INSERT makes the single WL_SysStamp row, with a
// DbTag of eight hex digits from four random bytes. It must run after its table is created, and
// randomblob is SQLite's own, so another storage has to translate that entry.
QStringList TableStatements() {
  QStringList out;
  for (const char *s : kTables) out << QString::fromUtf8(s);
  return out;
}

// VInfoFind comes first because VInfo and VInfoOld select from it; a storage that resolves names
// when a view is created would reject the other order.
QStringList ViewStatements() {
  QStringList out;
  for (const char *s : kViews) out << QString::fromUtf8(s);
  return out;
}

QStringList StampedTables() {
  QStringList out;
  for (const char *t : kStampedTables) out << QLatin1String(t);
  return out;
}

// The tables lead because SQLite refuses a trigger on a table that does not exist yet. TServerDb
// runs this list only on an empty database and gives an existing one just the member rules, so a
// column or trigger added to the arrays above does not reach databases already in use.
QStringList SchemaStatements() {
  QStringList out;
  for (const char *s : kTables) out << QString::fromUtf8(s);
  for (const char *s : kViews) out << QString::fromUtf8(s);
  for (const char *s : kTriggers) out << QString::fromUtf8(s);
  // The TServerDb constructor runs the member rules again right after a new schema is made, so
  // they must succeed on a database that already has them.
  out << StampTriggers() << DateTriggers() << MemberRuleStatements();
  return out;
}

// WL_SysStamp, WL_NewInfoMark and WL_ChatMessage are not listed, so IsPublicTable denies them and
// CanonicalTableName returns an empty string. The list is built once, on the first call, even when
// threads race for it, and the reference stays valid afterwards.
const QStringList &PublicTables() {
  static const QStringList list = {"WL_info", "WL_UserInfo",  "WL_UserPic", "WL_Friends",    "WL_bargain",
                                   "WL_Addr", "WL_Foruminfo", "WL_VIP",     "WL_VIPLeiXing", "WL_AD",
                                   "VInfo",   "VInfoFind",    "VInfoOld",   "VFriends",      "VSendBargain"};
  return list;
}

// Repeats the five view names that end PublicTables. Nothing links the two lists, so a new view
// for clients has to be entered in both.
const QStringList &PublicViews() {
  static const QStringList list = {"VInfo", "VInfoFind", "VInfoOld", "VFriends", "VSendBargain"};
  return list;
}

bool IsPublicTable(const QString &Iname) { return ContainsName(PublicTables(), Iname); }

QString CanonicalTableName(const QString &Iname) {
  for (const QString &t : PublicTables())
    if (t.compare(Iname, Qt::CaseInsensitive) == 0) return t;
  return {};
}

// The answer is not always the primary key: WL_Friends gives ID, which GetFriendsId fills, while
// its primary key is FriendsRowNo. WL_UserInfo gives ID and not UserId. WL_UserPic and the views
// have no entry, so callers must be ready for an empty string.
QString IdentityColumn(const QString &Itable) {
  static const std::pair<const char *, const char *> keys[] = {
      {"WL_info", "InfoId"}, {"WL_UserInfo", "ID"},   {"WL_Addr", "AddrID"}, {"WL_Foruminfo", "ForuminfoID"},
      {"WL_VIP", "VIPID"},   {"WL_VIPLeiXing", "ID"}, {"WL_AD", "AdId"},     {"WL_bargain", "bargainID"},
      {"WL_Friends", "ID"}};
  for (const auto &[t, c] : keys)
    if (Itable.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return QLatin1String(c);
  return {};
}

// Both names must match, so GetFriendsId paired with another table is refused. Without that
// trigger a row inserted without keys keeps ID and FriendsID null, since the table gives them no
// default.
bool IsSwitchableTrigger(const QString &Itrigger, const QString &Itable) {
  return Itrigger.compare(QLatin1String("GetFriendsId"), Qt::CaseInsensitive) == 0 &&
         Itable.compare(QLatin1String("WL_Friends"), Qt::CaseInsensitive) == 0;
}

const QStringList &PageSources() {
  static const QStringList list = {"VInfo", "VInfoFind", "VInfoOld", "WL_UserInfo", "VSendBargain"};
  return list;
}

}  // namespace vtl::server
