/*
 * Speaks the data protocol over a blocking loopback socket, and starts the in-process servers that
 * tests connect to. A request goes out as one frame and its reply is read straight from the
 * stream, so a reply left unread would be taken for the answer to the next request. An error reply
 * becomes EServerError, while a lost or silent connection becomes a plain runtime_error. Shared
 * servers live until the program ends, and on PostgreSQL each server gets a scratch database that
 * is dropped after them.
 */
#include "TestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUuid>
#include <QtEndian>
#include <mutex>

#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "protocol/PackStream.h"
#include "protocol/WireInt.h"
#include "support/MemberLogIn.h"

#ifdef VTL_HAVE_PG
#include <libpq-fe.h>

#include "db/pg/PgConnection.h"
#include "protocol/MemberLogIn.h"
#endif

namespace vtl::server::test {

TTestClient::TTestClient(uint16_t Iport) {
  FSock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(Iport);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(FSock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
    throw std::runtime_error("cannot connect to the test server");
  // Small writes go out at once instead of being held back to be joined with later ones.
  int one = 1;
  ::setsockopt(FSock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A read that gets nothing for 10 seconds fails, so a server that never answers cannot hang the
  // test.
  timeval tv{10, 0};
  ::setsockopt(FSock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

TTestClient::~TTestClient() {
  if (FSock >= 0) ::close(FSock);
}

QByteArray TTestClient::Int(int32_t Iv) { return wire::Int32Bytes(Iv); }

QByteArray TTestClient::Text(const QString &Itext) { return wire::LengthPrefixed(ToAnsi(Itext)); }

bool TTestClient::SendRaw(const QByteArray &Ibytes) {
  qsizetype done = 0;
  while (done < Ibytes.size()) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(FSock, Ibytes.constData() + done, size_t(Ibytes.size() - done), MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// The result of the send is dropped, so a failed send shows only at the next read.
void TTestClient::SendRequest(int32_t Icmd, const QByteArray &Ipayload) { SendRaw(wire::RequestFrame(Icmd, Ipayload)); }

QByteArray TTestClient::ReadBytes(int Ilen) {
  QByteArray out(Ilen, Qt::Uninitialized);
  int done = 0;
  while (done < Ilen) {
    const ssize_t n = ::recv(FSock, out.data() + done, size_t(Ilen - done), 0);
    if (n <= 0) throw std::runtime_error("connection closed or timed out while reading");
    done += int(n);
  }
  return out;
}

// A closed connection and a timeout both give nullopt, so use WaitClosed to tell that the server
// hung up.
std::optional<int32_t> TTestClient::ReadInt() {
  try {
    return wire::GetInt32(ReadBytes(4).constData());
  } catch (const std::runtime_error &) {
    return std::nullopt;
  }
}

bool TTestClient::WaitClosed(int Iseconds) {
  pollfd p{FSock, POLLIN, 0};
  // The limit counts polls of at most 100 ms each, so 5 seconds are 50 polls. A byte that is
  // waiting is read and thrown away, and uses up one poll.
  for (int waited = 0; waited < Iseconds * 10; ++waited) {
    if (::poll(&p, 1, 100) > 0) {
      char c;
      const ssize_t n = ::recv(FSock, &c, 1, MSG_DONTWAIT);
      // Zero is an orderly close. An error such as a reset counts as closed too, but "nothing to
      // read yet" does not.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
    }
  }
  return false;
}

int32_t TTestClient::Login(const QString &Iaccount, const QString &Ipassword) {
  return LoginLine(Iaccount + QLatin1Char('|') + ScrambleHex(Ipassword, GSettings().ScrambleKey));
}

int32_t TTestClient::LoginLine(const QString &Iline) {
  SendRaw(Text(Iline));
  const auto r = ReadInt();
  if (!r) throw std::runtime_error("no answer to the log-in");
  return *r;
}

int32_t TTestClient::LoginServiceOnly() { return Login(GSettings().ServiceAccount, GSettings().ServicePassword); }

int32_t TTestClient::LoginService() {
  const int32_t answer = LoginServiceOnly();
  // The member log-in is tried only after an accepted service log-in, so a refusal still reaches
  // the caller as a return value.
  if (answer == vtl::cmd::kLoginAccepted && LogInMember(QStringLiteral("admin"), QStringLiteral("admin888")) == 0)
    throw std::runtime_error("the administrator's log-in was refused");
  return answer;
}

qint64 TTestClient::LogInMember(const QString &Iname, const QString &Ipassword, QString *Ikey) {
  const auto row = Open(proc::MemberLogInSql(Iname, ScrambleHex(Ipassword, GSettings().ScrambleKey)));
  // Ikey is left untouched when the log-in is refused.
  if (!row->Active() || row->IsEmpty()) return 0;
  if (Ikey) *Ikey = row->FieldByName(QStringLiteral("SessionKey"))->AsString();
  return row->FieldByName(QStringLiteral("UserID"))->AsInteger();
}

int32_t TTestClient::ReadStatusOrThrow() {
  const auto r = ReadInt();
  if (!r) throw std::runtime_error("no reply");
  if (*r == -1) {
    const auto n = ReadInt();
    // The bound keeps a garbled length from turning into a huge allocation. The text is read to
    // its end before the throw, so the connection can take another request.
    if (!n || *n < 0 || *n > 1000000) throw std::runtime_error("bad error length");
    throw EServerError(FromAnsi(ReadBytes(*n)).toStdString());
  }
  return *r;
}

int32_t TTestClient::Exec(const QString &Isql, int32_t Icmd) {
  SendRequest(Icmd, Text(Isql));
  return ReadStatusOrThrow();
}

std::unique_ptr<TClientDataSet> TTestClient::Open(const QString &Isql, int32_t Icmd) {
  SendRequest(Icmd, Text(Isql));
  // Only an error matters here, the status itself is not used. The length of the packed block and
  // the block follow it.
  ReadStatusOrThrow();
  const auto n = ReadInt();
  if (!n || *n < 0) throw std::runtime_error("bad block length");
  QByteArray block = ReadBytes(*n);
  UnpackStream(block);
  auto ds = std::make_unique<TClientDataSet>();
  ds->LoadFromPacket(block);
  return ds;
}

int32_t TTestClient::Batch(const QStringList &Istatements) {
  QByteArray text;
  // Each statement ends with CR LF, the last one too. The length sent below is that of the packed
  // bytes, not of this text.
  for (const QString &s : Istatements) text += ToAnsi(s) + "\r\n";
  PackStream(text);
  SendRequest(110, Int(int32_t(text.size())) + text);
  return ReadStatusOrThrow();
}

int32_t TTestClient::MaxId(const QString &IkeyText) {
  SendRequest(7, Text(IkeyText));
  const auto status = ReadInt();
  // This reply has its value right after the status even on an error, so both are read before the
  // status is judged. ReadStatusOrThrow would take that value for the length of the error text.
  const auto value = ReadInt();
  if (!status || !value) throw std::runtime_error("no reply");
  if (*status == -1) {
    const auto n = ReadInt();
    if (!n || *n < 0) throw std::runtime_error("bad error length");
    throw EServerError(FromAnsi(ReadBytes(*n)).toStdString());
  }
  return *value;
}

// No reply is read here. The caller must read it before sending another request.
void TTestClient::Blob(const QString &Isql, const QByteArray &Ibytes) {
  SendRequest(6, Text(Isql) + Int(int32_t(Ibytes.size())) + Ibytes);
}

void TTestClient::KeepAlive() { SendRequest(4, {}); }

std::string StorageName(EStorage Istorage) { return Istorage == EStorage::Postgres ? "Postgres" : "Sqlite"; }

bool StorageAvailable(EStorage Istorage, std::string *Iwhy) {
  if (Istorage == EStorage::Sqlite) return true;
#ifdef VTL_HAVE_PG
  if (!qEnvironmentVariableIsEmpty("VTL_PG_CONNINFO")) return true;
  if (Iwhy) *Iwhy = "VTL_PG_CONNINFO is not set: the PostgreSQL storage is not tested (run under scripts/with_pg.sh)";
#else
  if (Iwhy) *Iwhy = "built without libpq: the PostgreSQL storage is not tested";
#endif
  return false;
}

namespace {

#ifdef VTL_HAVE_PG
// The databases this program made, dropped when it ends (their servers'
// sessions are ended first).  That runs after Qt's own statics are gone:
// plain libpq and standard strings only.
class TPgScratch {
 public:
  ~TPgScratch() {
    PGconn *admin = PQconnectdb(FBase.c_str());
    if (PQstatus(admin) == CONNECTION_OK)
      for (const std::string &name : FDrops) PQclear(PQexec(admin, name.c_str()));
    PQfinish(admin);  // where it fails, the throw-away cluster goes with them anyway
  }
  QString Make() {
    // A random name keeps test programs that run at the same time on one cluster apart.
    const QString name = QStringLiteral("vtl_test_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
    TPgConnection admin;
    admin.Open(Base());
    admin.ExecScript(QStringLiteral("CREATE DATABASE %1").arg(PgQuoteName(name)));
    // The database is recorded only once it exists. The lock guards the list, as servers may be
    // made from several threads.
    std::lock_guard<std::mutex> g(FLock);
    FBase = Base().toStdString();
    FDrops.push_back(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(PgQuoteName(name)).toStdString());
    // The name is appended as one more key=value pair, so VTL_PG_CONNINFO must be written in that
    // form and not as a URI.
    return Base() + QStringLiteral(" dbname=") + name;
  }

 private:
  static QString Base() { return qEnvironmentVariable("VTL_PG_CONNINFO"); }
  std::mutex FLock;
  std::string FBase;
  std::vector<std::string> FDrops;
};
#endif

}  // namespace

QString FreshPgDatabase() {
#ifdef VTL_HAVE_PG
  // This static is complete before the shared server that asked for a database is, so it is
  // destroyed after that server and drops the database last.
  static TPgScratch scratch;
  return scratch.Make();
#else
  throw std::runtime_error("built without libpq");
#endif
}

// Each server is a local static, started by the first call for its storage, so a run that uses
// only SQLite never connects to PostgreSQL.
TSharedServer &TSharedServer::Get(EStorage Istorage) {
  if (Istorage == EStorage::Postgres) {
    static TSharedServer pg(EStorage::Postgres);
    return pg;
  }
  static TSharedServer s(EStorage::Sqlite);
  return s;
}

// FDir is declared before FApp, so the server is gone before its directory is deleted.
TSharedServer::TSharedServer(EStorage Istorage) { FApp = StartNew(FDir.path(), ESeed::Demo, 600, Istorage); }

TAppOptions TSharedServer::NewOptions(const QString &Idir, ESeed Iseed, EStorage Istorage) {
  TAppOptions o;
  o.DbPath = Idir + QStringLiteral("/server.db");
  // Each call creates another database, so the options should be made once per server.
  if (Istorage == EStorage::Postgres) o.PgConninfo = FreshPgDatabase();
  // With 0 the system picks free ports, which is why tests ask DataPorts() for the real numbers.
  o.DataBasePort = 0;
  o.Seed = Iseed;
  o.Workers = 3;
  return o;
}

std::unique_ptr<TServerApp> TSharedServer::StartNew(const QString &Idir, ESeed Iseed, int IidleSeconds,
                                                    EStorage Istorage) {
  TAppOptions o = NewOptions(Idir, Iseed, Istorage);
  o.IdleSeconds = IidleSeconds;
  auto app = std::make_unique<TServerApp>(o, [](const QString &) {});
  app->Start();
  // Clients speak for a member: a database without members gets an administrator.
  if (Iseed == ESeed::Empty) vtl::test::AddAdministrator(*app);
  app->Server().RunInBackground();
  return app;
}

}  // namespace vtl::server::test
