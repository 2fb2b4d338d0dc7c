/*
 * Creates the tables of the local database and compacts its file. Table creation runs a fixed list
 * of statements and then the generated WL_AddrList one, all in a single transaction. Compaction
 * works beside the database: it writes a compacted copy, forces that to disk and only then renames
 * it over the original, so each earlier failure leaves the original in place.
 */
#include "local/LocalSchema.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <cstdio>

#include "local/LocalConnection.h"
#include "local/LocalSql.h"
#include "platform/core/Utils.h"

namespace vtl {

namespace {

// "编号" is the running number that keeps the order rows were inserted in.
const char *const kTables[] = {
    "CREATE TABLE IF NOT EXISTS WL_Addr(AddrID INTEGER, ParentID INTEGER, AddrLevel INTEGER,"
    " AddrType BOOLEAN, AddrName VARCHAR(50), 编号 INTEGER PRIMARY KEY AUTOINCREMENT,"
    " AddrFullName VARCHAR(255), AddrID1 INTEGER, AddrID2 INTEGER, AddrID3 INTEGER,"
    " AddrID4 INTEGER, AddrID5 INTEGER)",
    "CREATE INDEX IF NOT EXISTS WL_Addr_AddrID ON WL_Addr(AddrID)",
    "CREATE INDEX IF NOT EXISTS WL_Addr_ParentID ON WL_Addr(ParentID)",
    "CREATE TABLE IF NOT EXISTS WL_Foruminfo(ForuminfoID INTEGER, ParentID INTEGER,"
    " ForuminfoLevel INTEGER, Foruminfo VARCHAR(50), 编号 INTEGER PRIMARY KEY AUTOINCREMENT)",
    "CREATE TABLE IF NOT EXISTS WL_VIP(VipID INTEGER, VIP VARCHAR(50), privilege VARCHAR(255))",
    "CREATE TABLE IF NOT EXISTS WL_VIPLeiXing(ID VARCHAR(50), VIPLeiXing VARCHAR(50))",
    "CREATE TABLE IF NOT EXISTS WL_AD(AdID VARCHAR(50), AdURL VARCHAR(255), AdNote VARCHAR(255),"
    " Foruminfo1 VARCHAR(50), Foruminfo2 VARCHAR(50), BeginTime VARCHAR(50),"
    " EndTime VARCHAR(50), adPic IMAGE)",
    "CREATE TABLE IF NOT EXISTS WL_SysSet(编号 INTEGER PRIMARY KEY AUTOINCREMENT,"
    " updateSysSet VARCHAR(50), updateExe VARCHAR(50), a1 VARCHAR(50))",
    "INSERT INTO WL_SysSet(编号, updateSysSet, updateExe, a1)"
    " SELECT 1, '', '', '' WHERE NOT EXISTS (SELECT 1 FROM WL_SysSet)",
    "CREATE TABLE IF NOT EXISTS WL_ShouCang(ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " UserId INTEGER, WL_InfoId INTEGER, WL_InfoIdZhuTi VARCHAR(50))",
    "CREATE TABLE IF NOT EXISTS InfoReaded(UserId INTEGER, InfoId INTEGER)",
    "CREATE INDEX IF NOT EXISTS InfoReaded_User ON InfoReaded(UserId, InfoId)",
    "CREATE TABLE IF NOT EXISTS WL_FontColor(UserId INTEGER, ChuFaColor VARCHAR(20),"
    " ChuFaFont VARCHAR(50), IsUseChuFa VARCHAR(10), IsUseSys VARCHAR(10),"
    " IsUseType VARCHAR(10), SysColor VARCHAR(20), SysFont VARCHAR(50),"
    " TypeColor VARCHAR(20), TypeFont VARCHAR(50))",
    "CREATE TABLE IF NOT EXISTS WL_LastChat(UserId INTEGER, FriendsUserId VARCHAR(50),"
    " FriendsUserName VARCHAR(50), Chattime DATETIME, imIndex INTEGER)",
    "CREATE TABLE IF NOT EXISTS CHATLOGS(TopicId INTEGER, UserId VARCHAR(50),"
    " TopicType INTEGER, isRead INTEGER DEFAULT 0, TopicDateTime VARCHAR(50),"
    " TopicFrom VARCHAR(50), SenderId VARCHAR(50), SenderName VARCHAR(50), TopicBody BLOB)",
    "CREATE INDEX IF NOT EXISTS CHATLOGS_TopicId ON CHATLOGS(TopicId)",
    // The member's saved routes (我的路线) and the companies he hid.
    "CREATE TABLE IF NOT EXISTS WL_Route(ID INTEGER PRIMARY KEY AUTOINCREMENT, UserId INTEGER,"
    " RouteName VARCHAR(50), Foruminfo1 INTEGER, Foruminfo2 INTEGER, Foruminfo3 INTEGER,"
    " departure1 INTEGER, departure2 INTEGER, departure3 INTEGER, destination1 INTEGER,"
    " destination2 INTEGER, destination3 INTEGER, destination4 INTEGER, KeyWord VARCHAR(255),"
    " IsAlert INTEGER DEFAULT 1, ForuminfoText VARCHAR(255), DepartureName VARCHAR(255),"
    " DestinationName VARCHAR(255))",
    "CREATE TABLE IF NOT EXISTS WL_HideCorp(ID INTEGER PRIMARY KEY AUTOINCREMENT, UserId INTEGER,"
    " HideUserId INTEGER, corporatename VARCHAR(100))",
};

// VACUUM INTO leaves the copy unsynced; it must be on disk before it
// replaces the only good file.
bool SyncFile(const QString &Ipath) {
  // Reading rights are enough, because fsync flushes the file's data whichever descriptor wrote
  // it.
  int fd = ::open(QFile::encodeName(Ipath).constData(), O_RDONLY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// The name is appended without a separator, so AppPath() has to end in one.
QString LocalDbFileName() { return AppPath() + QStringLiteral("VTLClient.db"); }

// The text is Jet's: "ID AUTOINCREMENT" becomes a valid SQLite column only through JetToSqlite. It
// also lacks IF NOT EXISTS, so whoever runs it must know that the table is absent.
QString AddrListCreateSql() {
  QString sql = QStringLiteral(
      "CREATE TABLE WL_AddrList(ID AUTOINCREMENT,GuoJia VARCHAR(50),ShengFen VARCHAR(50),"
      "DiShi VARCHAR(50),");
  for (int i = 1; i <= 100; ++i) {
    sql += QStringLiteral("Xian%1  VARCHAR(50)").arg(i);
    // No comma after Xian100, the last column, since the closing parenthesis follows it.
    if (i < 100) sql += QLatin1Char(',');
  }
  return sql + QLatin1Char(')');
}

// Can be run on a database that already has its tables, as each statement in the list does nothing
// when its object or row exists. For the same reason, a column added to the text of an existing
// table does not reach databases created earlier.
void CreateLocalTables(TLocalConnection &IConn) {
  TLocalTransaction tr(IConn);
  // The list is run in order, each table before its indexes. fromUtf8 is needed for the column
  // name 编号.
  for (const char *sql : kTables) IConn.ExecSQL(QString::fromUtf8(sql));
  if (!IConn.TableExists(QStringLiteral("WL_AddrList"))) IConn.ExecSQL(JetToSqlite(AddrListCreateSql()));
  // An exception from any statement above skips the commit.
  tr.Commit();
}

bool CompactDB(const QString &Ipath, const QString &Ipassword) {
  // The copy lies in the same directory as the database, because rename() cannot move a file to
  // another file system.
  const QString tmp = Ipath + QStringLiteral(".tmp");
  // VACUUM INTO fails when its target exists and is not empty, so a leftover copy would block each
  // later attempt.
  if (QFile::exists(tmp) && !QFile::remove(tmp)) return false;
  if (!QFile::exists(Ipath)) return false;
  try {
    // Both objects live only inside the try block, the statement being destroyed before its
    // connection. The old file is thus closed here before it is replaced.
    TLocalConnection src;
    src.OpenExisting(Ipath);
    Q_UNUSED(Ipassword);  // plain SQLite files carry no password
    TLocalStatement vacuum(src, QStringLiteral("VACUUM INTO ?1"));
    // The path is bound as a value, so quotes in a directory name need no escaping.
    vacuum.Bind(1, tmp);
    vacuum.Exec();
  } catch (const ELocalDbError &) {
    QFile::remove(tmp);
    return false;
  }
  // rename() replaces the file in one step: either the old or the new file
  // is there, whatever happens.
  if (!SyncFile(tmp) || std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(Ipath).constData()) != 0) {
    QFile::remove(tmp);
    return false;
  }
  return true;
}

}  // namespace vtl
