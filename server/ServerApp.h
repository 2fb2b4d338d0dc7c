#pragma once
// VTLServer put together: options, the database file, the data service and
// the network server.  main() and the in-process tests both use it.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "db/RepeatPublish.h"
#include "db/ServerDb.h"
#include "net/Server.h"
#include "proc/DataService.h"

namespace vtl::server {

class TUpdateHttp;
class TPgBus;
class TPgDb;

struct TAppOptions {
  QString DbPath;  // "" = VTLServer.db in the program folder
  // A PostgreSQL connection string: the data is kept there instead of the
  // SQLite file ("" = the file).  Several nodes may share one database.
  QString PgConninfo;
  // This node's name among the nodes of one PostgreSQL database ("" = the
  // host name and the data port).
  QString NodeName;
  QString Bind = QStringLiteral("127.0.0.1");
  int DataBasePort = 9000;   // 0 = five consecutive free ports (tests)
  int ChatPort = 9951;       // reserved for the chat server
  ESeed Seed = ESeed::Demo;  // what a new database file gets
  QString ConfigPath;        // ini with section "VTLClient" (settings)
  int IdleSeconds = 600;
  int Workers = 4;
  int CacheMillis = 1000;         // lifetime of cached reads (0 = no cache)
  int StatementTimeoutMs = 5000;  // longest run of one client statement (0 = no limit)
  int SendTimeoutMs = 60000;      // a reply the client does not read for this long closes it
  int ConnectionHeldMiB = 64;     // bytes of requests and replies one connection may hold
  int TotalHeldMiB = 256;         // the same for all connections together
  TProcSettings Procs;
  TRepeatOptions Repeat;  // the repeat-publishing schedule's clock and look interval
  QString UpdatesDir;     // release folder offered to clients ("" = none)
  int UpdatePort = 9080;  // HTTP port of the update server (0 = a free port)
};

// Reads the command line (argument 0 is the program).  False with Ierror
// set when an option is unknown or its value is bad.
bool ParseOptions(const QStringList &Iargs, TAppOptions &Ioptions, QString &Ierror);
QString UsageText();

class TServerApp {
 public:
  using TLogFn = std::function<void(const QString &)>;
  // Builds a further service on the server's I/O loop (the chat server on
  // Options().ChatPort); called by Start once the database is open.
  using TListenerFactory = std::function<std::unique_ptr<TListener>(TServerApp &)>;

  TServerApp(TAppOptions Ioptions, TLogFn Ilog);
  void AddListenerFactory(TListenerFactory Ifactory) { FFactories.push_back(std::move(Ifactory)); }
  const TLogFn &Log() const { return FLog; }
  ~TServerApp();

  // Opens (or creates and seeds) the database, binds the ports and logs
  // what it serves.  Throws std::runtime_error with a message for the user.
  // With Options().PgConninfo the data is kept in PostgreSQL.
  void Start();
  TServer &Server() { return *FServer; }
  // The SQLite storage (a logic error with PostgreSQL, which has none).
  TServerDb &Db();
  // Whether the data is kept in PostgreSQL, and its database there.
  bool OnPg() const { return FPg != nullptr; }
  TPgDb &Pg() { return *FPg; }
  IDataService &Service() { return *FService; }
  const TAppOptions &Options() const { return FOptions; }
  TRepeatPublish &Repeats() { return *FRepeat; }
  // The update server's HTTP port (0 without --updates).
  int UpdatePort() const;

 private:
  TAppOptions FOptions;
  TLogFn FLog;
  std::unique_ptr<TServerDb> FDb;
  std::unique_ptr<TPgDb> FPg;
  std::unique_ptr<IDataService> FService;
  std::unique_ptr<TServer> FServer;
  std::vector<TListenerFactory> FFactories;
  std::unique_ptr<TRepeatPublish> FRepeat;  // stops before the database closes
  std::unique_ptr<TUpdateHttp> FUpdates;
  std::shared_ptr<TPgBus> FDataBus;  // on PostgreSQL: other nodes' writes (shared: no type needed to end it)
  void StartUpdates();
  void StartDataBus();
  void OpenSqlite();
  void OpenPg();
};

}  // namespace vtl::server
