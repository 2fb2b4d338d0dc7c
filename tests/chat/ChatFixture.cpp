/*
 * Gives the chat tests a running chat server, members to log in and direct access to the rows
 * behind them, on SQLite or PostgreSQL. SetUp prepares the database before it starts the server,
 * and log-ins then take their session key from KeyFor. FPgConninfo is the switge for StartServer
 * and the helpers that read or write messages and member columns: once it is set, they use
 * PostgreSQL instead of FDb. A derived fixture can therefore skip this SetUp, set FPgConninfo
 * itself and still use those helpers without FDb or FServer.
 */
#include "ChatFixture.h"

#include "support/MemberLogIn.h"
#ifdef VTL_HAVE_PG
#include "proc/PgProcedures.h"
#endif

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "PgTestDb.h"
#include "chat/ChatStore.h"
#include "db/AccessModeScope.h"
#include "platform/core/AppSettings.h"
#include "support/Wait.h"

#ifdef VTL_HAVE_PG
#include "chat/PgChatNodes.h"
#include "chat/PgChatStore.h"
#include "db/pg/PgConnection.h"
#endif

namespace vtl::test {

namespace {

// The client's timer needs an application object on the main thread.
class TAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does,
    // hence static.
    static int argc = 1;
    static char name[] = "chat_tests";
    static char *argv[] = {name, nullptr};
    // Left alive to the end: destroying it from gtest's exit handlers runs
    // after Qt's own statics are gone.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  // Ends the global client while the application object its timer needs still exists, not during
  // static destruction.
  void TearDown() override { vtl::remote::GChatClient.reset(); }
};

// The variable exists only so that the registration runs during static initialization, before the
// tests start. gtest takes ownership of the environment, so nothing here deletes it.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new TAppEnvironment);

}  // namespace

std::string StorageName(const ::testing::TestParamInfo<EChatStorage> &Iinfo) {
  return Iinfo.param == EChatStorage::Sqlite ? "Sqlite" : "Postgres";
}

void TChatFixture::SetUp() {
  ASSERT_TRUE(FDir.isValid());
  FDb = std::make_unique<vtl::server::TServerDb>(FDir.filePath(QStringLiteral("chat.db")), vtl::server::ESeed::Empty);
  if (Storage() == EChatStorage::Postgres) {
#ifdef VTL_HAVE_PG
    TPgTestDb *pg = TPgTestDb::Get();
    // The skip returns from SetUp at once, so no server is started; TearDown still runs and copes
    // with the null FServer.
    if (!pg) GTEST_SKIP() << kPgSkipLine;
    pg->Clear({kAnn, kBob, kCid});
    FPgConninfo = pg->Conninfo();
#else
    GTEST_SKIP() << "built without libpq: no PostgreSQL chat store";
#endif
  } else {
    auto conn = FDb->Acquire();
    for (int64_t id : {kAnn, kBob, kCid})
      conn->Exec(QStringLiteral("INSERT INTO WL_UserInfo(UserId, UserName) VALUES (?, ?)"),
                 {QVariant(qint64(id)), QStringLiteral("member%1").arg(id)});
  }
  // Must be set before StartServer, which copies FLimits into the options. A test that changes a
  // limit later has to restart the server for it to count.
  FLimits.LogoutGrace = std::chrono::milliseconds(300);
  StartServer();
}

// Members are destroyed in reverse order of declaration, so FLogLines and FLogLock would go before
// FServer, whose log callback uses both. Ending the server here keeps that callback from outliving
// them.
void TChatFixture::TearDown() { StopServer(); }

void TChatFixture::StartServer(int Iport) {
  vtl::server::chat::TChatOptions o;
  o.Port = Iport;
  o.Limits = FLimits;
  o.FileDir = FDir.filePath(QStringLiteral("files"));
  auto log = [this](const QString &Iline) {
    std::lock_guard<std::mutex> g(FLogLock);
    FLogLines << Iline;
  };
  if (FPgConninfo.isEmpty()) {
    FServer = std::make_unique<vtl::server::chat::TChatServer>(*FDb, o, log);
  } else {
#ifdef VTL_HAVE_PG
    auto store = std::make_unique<vtl::server::chat::TPgChatStore>(FPgConninfo, QStringLiteral("solo"));
    // The nodes take a reference to the store object, so they are built before the pointer is
    // moved; the move leaves the object itself where it is.
    auto nodes = std::make_unique<vtl::server::chat::TPgChatNodes>(*store, FPgConninfo, log);
    FServer = std::make_unique<vtl::server::chat::TChatServer>(std::move(store), std::move(nodes), o, log);
#endif
  }
  FServer->Start();
  // With Iport 0 the port is known only after the start. Passing the old FPort to a later
  // StartServer brings the server back where earlier clients expect it.
  FPort = FServer->Port();
}

// An empty result is not kept as a key, so the next call tries again. ExpireKeys leaves this cache
// alone: afterwards KeyFor still returns the expired key, while MakeKey issues a new one.
QString TChatFixture::KeyFor(int64_t Imember) {
  QString &key = FKeys[Imember];
  if (key.isEmpty()) key = MakeKey(Imember);
  return key;
}

void TChatFixture::ExpireKeys() {
  const QString sql = QStringLiteral("UPDATE WL_SessionKey SET Expires = 0");
#ifdef VTL_HAVE_PG
  if (Storage() == EChatStorage::Postgres || !FDb) {
    if (TPgTestDb *pg = TPgTestDb::Get()) pg->Conn().Query(sql);
    return;
  }
#endif
  auto conn = FDb->Acquire();
  conn->SetMode(vtl::server::EAccessMode::Server);
  conn->Exec(sql);
}

QString TChatFixture::MakeKey(int64_t Imember) {
#ifdef VTL_HAVE_PG
  // The nodes' tests keep everything in PostgreSQL without a file of their own.
  if (Storage() == EChatStorage::Postgres || !FDb) {
    TPgTestDb *pg = TPgTestDb::Get();
    return pg ? vtl::server::IssuePgSessionKey(pg->Conn(), Imember) : QString();
  }
#endif
  return vtl::test::SessionKeyFor(*FDb, Imember);
}

void TChatFixture::StopServer() {
  if (FServer) FServer->Stop();
  FServer.reset();
}

bool TChatFixture::LogIn(vtl::remote::TChatClient &Iclient, int64_t Imember) {
  return Iclient.ConnToSvr(QStringLiteral("127.0.0.1"), FPort, QString::number(Imember), KeyFor(Imember));
}

std::unique_ptr<vtl::remote::TChatClient> TChatFixture::LoggedIn(int64_t Imember) { return LoggedInAt(FPort, Imember); }

std::unique_ptr<vtl::remote::TChatClient> TChatFixture::LoggedInAt(int Iport, int64_t Imember) {
  auto c = std::make_unique<vtl::remote::TChatClient>();
  // A failed log-in is recorded but does not end the test, and the caller still gets a client that
  // is not null.
  EXPECT_TRUE(c->ConnToSvr(QStringLiteral("127.0.0.1"), Iport, QString::number(Imember), KeyFor(Imember)))
      << "member " << Imember << " on port " << Iport;
  return c;
}

bool TChatFixture::WaitUntil(const std::function<bool()> &Icond, int Ims) { return WaitFor(Icond, Ims); }

std::optional<vtl::remote::TChatRecord> TChatFixture::Next(vtl::remote::TChatClient &Iclient) {
  std::optional<vtl::remote::TChatRecord> rec;
  // Reading is part of the condition, so the wait goes on while no record can be read; after the
  // time limit rec is still empty.
  WaitUntil([&] { return Iclient.ReceiveLength() > 4 && (rec = vtl::remote::ReadChatRecord(Iclient)); });
  return rec;
}

// Skipped records are consumed, so a test cannot look for them afterwards. Each record gets its
// own wait, and the search gives up at the first wait that runs out or after 100 records.
std::optional<vtl::remote::TChatRecord> TChatFixture::NextOf(vtl::remote::TChatClient &Iclient, int32_t Ihead) {
  for (int i = 0; i < 100; ++i) {
    auto rec = Next(Iclient);
    if (!rec || rec->Head == Ihead) return rec;
  }
  return std::nullopt;
}

// Success always costs the whole of Ims. Unread data from earlier also counts as noise, so read
// expected records first.
bool TChatFixture::Quiet(vtl::remote::TChatClient &Iclient, int Ims) {
  return !WaitUntil([&] { return Iclient.ReceiveLength() > 0; }, Ims);
}

int64_t TChatFixture::Kept(int64_t Imember) {
#ifdef VTL_HAVE_PG
  if (!FPgConninfo.isEmpty())
    return TPgTestDb::Get()
        ->Conn()
        .Scalar(QStringLiteral("SELECT count(*) FROM WL_ChatMessage WHERE ToUserId = $1"), {QString::number(Imember)})
        .toLongLong();
#endif
  return vtl::server::chat::TChatStore(*FDb).KeptCount(Imember);
}

QStringList TChatFixture::Logged(const QString &Itext) {
  std::lock_guard<std::mutex> g(FLogLock);
  return FLogLines.filter(Itext);
}

// A column name cannot be a bound parameter, so Icolumn goes into the SQL text itself; arg()
// replaces %1 and leaves $1 for the member's id.
QVariant TChatFixture::MemberValue(int64_t Imember, const QString &Icolumn) {
#ifdef VTL_HAVE_PG
  if (!FPgConninfo.isEmpty())
    return TPgTestDb::Get()->Conn().Scalar(QStringLiteral("SELECT %1 FROM WL_UserInfo WHERE UserId = $1").arg(Icolumn),
                                           {QString::number(Imember)});
#endif
  auto conn = FDb->Acquire();
  return conn->Scalar(QStringLiteral("SELECT %1 FROM WL_UserInfo WHERE UserId = ?").arg(Icolumn),
                      {QVariant(qint64(Imember))});
}

// All rows share one SendTime, so only the order of insertion tells them apart. For PostgreSQL the
// content travels as hex text: the bytes 01 FF become "01ff", which decode() turns back into
// bytes.
void TChatFixture::InsertKept(int64_t Ifrom, int64_t Ito, const std::vector<QByteArray> &Icontents) {
  const QString time = QStringLiteral("2026-01-01 10:00:00");
#ifdef VTL_HAVE_PG
  if (!FPgConninfo.isEmpty()) {
    vtl::server::TPgConnection &conn = TPgTestDb::Get()->Conn();
    conn.ExecScript(QStringLiteral("BEGIN"));
    for (const QByteArray &c : Icontents)
      conn.Query(QStringLiteral("INSERT INTO WL_ChatMessage(FromUserId, ToUserId, SendTime, Content) "
                                "VALUES ($1, $2, $3, decode($4, 'hex'))"),
                 {QString::number(Ifrom), QString::number(Ito), time, QString::fromLatin1(c.toHex())});
    conn.ExecScript(QStringLiteral("COMMIT"));
    return;
  }
#endif
  auto conn = FDb->Acquire();
  // Declared after conn, so the scope ends before the connection is released.
  vtl::server::TAccessModeScope server(*conn, vtl::server::EAccessMode::Server);
  vtl::server::InTransaction(*conn, [&] {
    for (const QByteArray &c : Icontents)
      conn->Exec(
          QStringLiteral("INSERT INTO WL_ChatMessage(FromUserId, ToUserId, SendTime, Content) VALUES (?, ?, ?, ?)"),
          {QVariant(qint64(Ifrom)), QVariant(qint64(Ito)), time, c});
  });
}

void TChatFixture::DeleteKept() {
#ifdef VTL_HAVE_PG
  if (!FPgConninfo.isEmpty()) {
    TPgTestDb::Get()->Conn().ExecScript(QStringLiteral("DELETE FROM WL_ChatMessage"));
    return;
  }
#endif
  auto conn = FDb->Acquire();
  vtl::server::TAccessModeScope server(*conn, vtl::server::EAccessMode::Server);
  conn->Exec(QStringLiteral("DELETE FROM WL_ChatMessage"));
}

}  // namespace vtl::test
