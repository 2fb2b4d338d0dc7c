/*
 * Turns a command line into options and assembles the running server from them. Start reads the
 * settings, opens one of two storages, and builds the repeat publisher, the data service and the
 * network server on top, in that order, since each part is given a reference to an earlier one.
 * OpenSqlite and OpenPg hide which storage is used: later steps work through FService. The update
 * folder and the bus for other nodes' writes exist when their options ask for them. What Start has
 * built stays in the members, and the destructor takes it down even after a Start that threw
 * halfway.
 */
#include "ServerApp.h"

#include <QFileInfo>
#include <stdexcept>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#ifdef VTL_HAVE_PG
#include "db/pg/PgBus.h"
#include "db/pg/PgDataSchema.h"
#include "db/pg/PgDb.h"
#include "proc/PgDataService.h"
#endif
#include "update/UpdateFolder.h"
#include "update/UpdateHttp.h"
#include "update/UpdateReplies.h"

namespace vtl::server {

#ifndef VTL_HAVE_PG
// The destructor of the unique_ptr member FPg needs a complete type, so the forward declaration in
// the header is not enough even where no object is ever made.
class TPgDb {};  // never made: a build without libpq refuses --pg
#endif

namespace {

// Iport is written on success alone: "70000" and "abc" return false and leave the caller's port as
// it was. 0 passes where the caller lets the system choose.
bool PortValue(const QString &Itext, bool IallowZero, int &Iport) {
  bool ok = false;
  const int v = Itext.toInt(&ok);
  if (!ok || v < (IallowZero ? 0 : 1) || v > 65535) return false;
  Iport = v;
  return true;
}

}  // namespace

QString UsageText() {
  return QStringLiteral(
      "Usage: VTLServer [--db FILE] [--data-base-port 9000] [--chat-port 9951] [--bind 127.0.0.1]\n"
      "                 [--seed demo|empty] [--config config.ini] [--idle-timeout 600] [--workers 4]\n"
      "                 [--cache-ms 1000] [--statement-timeout-ms 5000] [--send-timeout-ms 60000]\n"
      "                 [--connection-held-mib 64] [--total-held-mib 256]\n"
      "                 [--updates DIR] [--update-port 9080] [--pg CONNINFO] [--node NAME]\n"
      "  --db FILE             database file (created and seeded on first start)\n"
      "  --pg CONNINFO         keep the data in PostgreSQL (a libpq connection string) instead of\n"
      "                        the file; several nodes may serve one database\n"
      "  --node NAME           this node's name among the nodes of one database\n"
      "  --data-base-port N    the data server listens on N .. N+4 (0: five free ports)\n"
      "  --chat-port N         port of the chat server\n"
      "  --bind ADDR           address to listen on\n"
      "  --seed demo|empty     what a new database file gets (default demo)\n"
      "  --config FILE         ini file whose section VTLClient holds the service settings\n"
      "  --idle-timeout S      close connections without a request for S seconds\n"
      "  --workers N           database worker threads\n"
      "  --cache-ms N          serve repeated reads from a cache for up to N ms (0: off)\n"
      "  --statement-timeout-ms N  stop a client statement after N ms with an error (0: no limit)\n"
      "  --send-timeout-ms N   close a connection whose reply or request has not moved for N ms\n"
      "  --connection-held-mib N  refuse a request or reply that would make one connection hold more\n"
      "  --total-held-mib N    refuse a request or reply that would make all connections hold more\n"
      "  --updates DIR         offer the client release in DIR (made by vtl-release) on the data ports\n"
      "                        and over HTTP\n"
      "  --update-port N       HTTP port of the update server (0: a free port)\n");
}

// Options come in pairs of name and value; a repeated option overrides the earlier one. Values go
// into Io as they are read, so after a false return Io may be half filled, or hold the 0 of a
// number that did not parse, and must not be used.
bool ParseOptions(const QStringList &Iargs, TAppOptions &Io, QString &Ierror) {
  for (qsizetype i = 1; i < Iargs.size(); ++i) {
    const QString opt = Iargs[i];
    // Tested before the check for a value, because help takes none. The usage text travels in
    // Ierror with a false return, so the caller has one path for help and errors.
    if (opt == QLatin1String("--help") || opt == QLatin1String("-h")) {
      Ierror = UsageText();
      return false;
    }
    // An unknown option at the very end of the line is therefore reported as lacking a value, not
    // as unknown.
    if (i + 1 >= Iargs.size()) {
      Ierror = QStringLiteral("option %1 needs a value").arg(opt);
      return false;
    }
    // The next argument is taken whatever it looks like: "--db --pg" sets the file name to "--pg".
    const QString v = Iargs[++i];
    bool ok = true;
    // Blank values of --pg and --node are refused: an empty PgConninfo means SQLite, so "--pg"
    // with a blank string would otherwise quietly open the file. The data base port stops at 65531
    // because five ports are used, and 65531 + 4 = 65535 is the highest there is.
    if (opt == QLatin1String("--db"))
      Io.DbPath = v;
    else if (opt == QLatin1String("--pg"))
      ok = !(Io.PgConninfo = v.trimmed()).isEmpty();
    else if (opt == QLatin1String("--node"))
      ok = !(Io.NodeName = v.trimmed()).isEmpty();
    else if (opt == QLatin1String("--bind"))
      Io.Bind = v;
    else if (opt == QLatin1String("--config"))
      Io.ConfigPath = v;
    else if (opt == QLatin1String("--data-base-port"))
      ok = PortValue(v, true, Io.DataBasePort) && Io.DataBasePort <= 65531;
    else if (opt == QLatin1String("--chat-port"))
      ok = PortValue(v, true, Io.ChatPort);
    else if (opt == QLatin1String("--seed")) {
      // Any other word stores Demo as well, but ok is false then and the call fails below.
      ok = v == QLatin1String("demo") || v == QLatin1String("empty");
      Io.Seed = v == QLatin1String("empty") ? ESeed::Empty : ESeed::Demo;
    } else if (opt == QLatin1String("--idle-timeout")) {
      Io.IdleSeconds = v.toInt(&ok);
      ok = ok && Io.IdleSeconds > 0;
    } else if (opt == QLatin1String("--workers")) {
      Io.Workers = v.toInt(&ok);
      ok = ok && Io.Workers > 0 && Io.Workers <= 64;
    } else if (opt == QLatin1String("--cache-ms")) {
      Io.CacheMillis = v.toInt(&ok);
      ok = ok && Io.CacheMillis >= 0 && Io.CacheMillis <= 60000;
    } else if (opt == QLatin1String("--send-timeout-ms")) {
      Io.SendTimeoutMs = v.toInt(&ok);
      ok = ok && Io.SendTimeoutMs >= 100 && Io.SendTimeoutMs <= 3600000;
    } else if (opt == QLatin1String("--connection-held-mib")) {
      Io.ConnectionHeldMiB = v.toInt(&ok);
      ok = ok && Io.ConnectionHeldMiB >= 1 && Io.ConnectionHeldMiB <= 4096;
    } else if (opt == QLatin1String("--total-held-mib")) {
      Io.TotalHeldMiB = v.toInt(&ok);
      ok = ok && Io.TotalHeldMiB >= 1 && Io.TotalHeldMiB <= 65536;
    } else if (opt == QLatin1String("--statement-timeout-ms")) {
      Io.StatementTimeoutMs = v.toInt(&ok);
      ok = ok && Io.StatementTimeoutMs >= 0 && Io.StatementTimeoutMs <= 3600000;
    } else if (opt == QLatin1String("--updates")) {
      Io.UpdatesDir = v;
    } else if (opt == QLatin1String("--update-port")) {
      ok = PortValue(v, true, Io.UpdatePort);
    } else {
      Ierror = QStringLiteral("unknown option %1\n").arg(opt) + UsageText();
      return false;
    }
    if (!ok) {
      Ierror = QStringLiteral("bad value for %1: %2").arg(opt, v);
      return false;
    }
  }
  return true;
}

// Nothing is opened here; files and ports wait for Start. The default file name is filled in even
// when PostgreSQL will be used, where it is not read.
TServerApp::TServerApp(TAppOptions Ioptions, TLogFn Ilog) : FOptions(std::move(Ioptions)), FLog(std::move(Ilog)) {
  if (FOptions.DbPath.isEmpty()) FOptions.DbPath = AppPath() + QStringLiteral("VTLServer.db");
}

// The order follows who calls whom. The bus goes first because its callbacks use FService, and the
// network server is stopped while the service it refers to still exists. The remaining members
// then go in reverse order of declaration: FRepeat and FService before the storages FPg and FDb.
TServerApp::~TServerApp() {
  FDataBus.reset();
  if (FUpdates) InstallUpdateFolder(nullptr);
  FUpdates.reset();
  if (FServer) FServer->Stop();
  FServer.reset();
}

namespace {

// glibc raises its mmap threshold to the size of the largest block freed
// (up to 32 MiB) and its trim threshold to twice that, so after one large
// request every later block of a few MiB comes from the arenas, and up to
// 64 MiB of free space at the top of each thread's arena stays resident:
// malloc_trim does not shrink the top of a thread's arena.  Fixed
// thresholds keep large blocks in their own mappings, handed back when freed,
// and the arenas' free tops small.
void FixAllocatorThresholds() {
#ifdef __GLIBC__
  // A static initialiser runs once per process, even when several TServerApp objects are started,
  // as tests may do. Setting either threshold also switches off glibc's own adjustment of them.
  static const bool done = [] {
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
    return true;
  }();
  (void)done;
#endif
}

}  // namespace

// Meant to run once per object. The data ports open in the last step, when everything a request
// can reach has been built.
void TServerApp::Start() {
  FixAllocatorThresholds();
  if (!FOptions.ConfigPath.isEmpty()) {
    // A mistyped path ends the start here instead of letting the server run on default settings.
    if (!QFileInfo::exists(FOptions.ConfigPath))
      throw std::runtime_error("config file not found: " + FOptions.ConfigPath.toStdString());
    GSettings().LoadIni(FOptions.ConfigPath);
  }
  // Callers are promised std::runtime_error, so storage errors are translated here.
  try {
    if (FOptions.PgConninfo.isEmpty())
      OpenSqlite();
    else
      OpenPg();
  } catch (const ESqlError &e) {
    throw std::runtime_error(e.what());
  }
  FRepeat->Start();
  FService->SetCacheLifetime(std::chrono::milliseconds(FOptions.CacheMillis));
  // Needs FService, which the callbacks use, and comes before the ports open: a read cached before
  // listening began could miss another node's write and stay stale until its lifetime ends.
  StartDataBus();
  TServerOptions so;
  so.Bind = FOptions.Bind;
  so.DataBasePort = FOptions.DataBasePort;
  so.Workers = FOptions.Workers;
  so.Limits.Idle = std::chrono::seconds(FOptions.IdleSeconds);
  so.Limits.Statement = std::chrono::milliseconds(FOptions.StatementTimeoutMs);
  so.Limits.Send = std::chrono::milliseconds(FOptions.SendTimeoutMs);
  // Widened before multiplying: the largest allowed value, 4096 MiB, is 4294967296 bytes and would
  // overflow a 32-bit int.
  so.Limits.MaxHeld = qint64(FOptions.ConnectionHeldMiB) * 1024 * 1024;
  so.MaxHeldTotal = qint64(FOptions.TotalHeldMiB) * 1024 * 1024;
  FServer = std::make_unique<TServer>(*FService, so, FLog);
  // Factories run with the storage open and FServer made, so they may use both through the
  // reference they get. One that returns null adds no listener.
  for (const auto &make : FFactories)
    if (auto listener = make(*this)) FServer->AddListener(std::move(listener));
  FServer->Start();
  // Asked back from the server, since with base port 0 the numbers are known only after binding.
  QStringList ports;
  for (uint16_t p : FServer->DataPorts()) ports << QString::number(p);
  FLog(QStringLiteral("data server listening on %1 ports %2").arg(FOptions.Bind, ports.join(QLatin1Char(','))));
}

namespace {

QString CountsText(const TDbCounts &Icounts) {
  return QStringLiteral("%1 members, %2 listings, %3 places")
      .arg(Icounts.Members)
      .arg(Icounts.Listings)
      .arg(Icounts.Places);
}

}  // namespace

void TServerApp::OpenSqlite() {
  FDb = std::make_unique<TServerDb>(FOptions.DbPath, FOptions.Seed);
  FLog(QStringLiteral("database %1 (%2): %3")
           .arg(FOptions.DbPath, FDb->Created() ? QStringLiteral("new") : QStringLiteral("existing"),
                CountsText(FDb->Counts())));
  if (FDb->ConvertedPasswords() > 0)
    FLog(QStringLiteral("%1 scrambled passwords were replaced by their hashes").arg(FDb->ConvertedPasswords()));
  // Must come before the service is made: it may fill in FOptions.Procs.UpdateExe, and Procs is
  // handed to the service below.
  StartUpdates();
  FRepeat = std::make_unique<TRepeatPublish>(*FDb, FOptions.Repeat, FLog);
  FService = std::make_unique<TDataService>(*FDb, FOptions.Procs);
}

// Same steps and order as OpenSqlite, over FPg. Without libpq it throws, so Start ends before any
// data port is opened.
void TServerApp::OpenPg() {
#ifdef VTL_HAVE_PG
  FPg = std::make_unique<TPgDb>(FOptions.PgConninfo, FOptions.Seed);
  // The connection string is logged without its password.
  FLog(QStringLiteral("storage PostgreSQL %1 (%2): %3")
           .arg(FPg->Description(), FPg->Created() ? QStringLiteral("new") : QStringLiteral("existing"),
                CountsText(FPg->Counts())));
  if (FPg->ConvertedPasswords() > 0)
    FLog(QStringLiteral("%1 scrambled passwords were replaced by their hashes").arg(FPg->ConvertedPasswords()));
  StartUpdates();
  FRepeat = std::make_unique<TRepeatPublish>(*FPg, FOptions.Repeat, FLog);
  FService = std::make_unique<TPgDataService>(*FPg, FOptions.Procs);
#else
  throw std::runtime_error("--pg: this VTLServer was built without PostgreSQL support (libpq was not found)");
#endif
}

// FDb is also null before Start, so callers need a started server on SQLite.
TServerDb &TServerApp::Db() {
  if (!FDb) throw std::logic_error("the data lives in PostgreSQL: there is no SQLite file");
  return *FDb;
}

// The release folder: GetIntiInfo announces its version unless a version was
// set, the data ports answer CheckUpdate from it, and HTTP serves it.
void TServerApp::StartUpdates() {
  if (FOptions.UpdatesDir.isEmpty()) return;
  // Shared by the HTTP server and the installed folder, so it lives until both have let go of it.
  auto folder = std::make_shared<const TUpdateFolder>(FOptions.UpdatesDir);
  const QString version = folder->Manifest()->Version;
  // A version set by the caller wins over the one in the manifest.
  if (FOptions.Procs.UpdateExe.isEmpty()) FOptions.Procs.UpdateExe = version;
  FUpdates = std::make_unique<TUpdateHttp>(folder, FOptions.Bind, FOptions.UpdatePort);
  // Installed after the HTTP server is made: if that throws, for instance on a port in use, no
  // folder stays installed. The destructor relies on this and uninstalls only when FUpdates is
  // set.
  InstallUpdateFolder(folder);
  FLog(QStringLiteral("update server: release %1 from %2, HTTP on %3 port %4")
           .arg(version, folder->Dir(), FOptions.Bind)
           .arg(FUpdates->Port()));
}

// With several nodes on one PostgreSQL database, a write on any node drops
// the cached reads of every node: the schema's triggers notify 'vtl_data'.
// After a lost connection notifications may have been missed: the cache goes
// as well.
void TServerApp::StartDataBus() {
  if (FOptions.PgConninfo.isEmpty()) return;
#ifdef VTL_HAVE_PG
  FDataBus = std::make_shared<TPgBus>(FOptions.PgConninfo, FLog);
  // The payload is ignored, as any write drops the cached reads. Both handlers are registered
  // before the bus starts, so no early event finds them missing.
  FDataBus->Listen(QLatin1String(kPgDataChannel), [this](const QByteArray &) { FService->NoteWrite(); });
  FDataBus->OnReconnected([this] { FService->NoteWrite(); });
  // Failing to listen ends the start, since this node would go on answering from its cache after
  // others had written.
  try {
    FDataBus->Start();
  } catch (const ESqlError &e) {
    throw std::runtime_error(std::string("cannot listen for other nodes' writes: ") + e.what());
  }
#endif
}

int TServerApp::UpdatePort() const { return FUpdates ? FUpdates->Port() : 0; }

}  // namespace vtl::server
