// A connection's access mode after the server's own statements: whatever
// happens inside, the connection goes back to the mode its caller had, so a
// client statement never runs with the server's rights.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <functional>
#include <stdexcept>

#include "db/AccessModeScope.h"
#include "db/DbConnection.h"
#include "db/ServerDb.h"
#include "proc/Procedures.h"
#include "sql/SqlDialect.h"

namespace vtl::server {
// Placed in vtl::server, the namespace of EAccessMode, because googletest finds PrintTo through
// the namespace of the argument.
void PrintTo(EAccessMode Imode, std::ostream *Ios) {
  *Ios << (Imode == EAccessMode::Server ? "Server" : Imode == EAccessMode::Client ? "Client" : "ClientReadOnly");
}
}  // namespace vtl::server

using namespace vtl::server;

namespace {

// A statement that client modes must refuse and server mode allows.
const QString kSchemaChange = QStringLiteral("CREATE TABLE vtl_probe(x)");

class AccessModeScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mode is set after opening, so each test starts from Client, the mode the scopes have to
    // give back.
    FConn.Open(FDir.filePath(QStringLiteral("scope.db")), true);
    FConn.SetMode(EAccessMode::Client);
  }
  QTemporaryDir FDir;
  TDbConnection FConn;
};

TEST_F(AccessModeScope, SetsTheModeForItsLifetimeOnly) {
  {
    TAccessModeScope server(FConn, EAccessMode::Server);
    EXPECT_EQ(FConn.Mode(), EAccessMode::Server);
    // Succeeding here shows that the mode took effect. It also leaves a table behind, so the DROP
    // below is refused because of the mode and not because the table is missing.
    FConn.Exec(kSchemaChange);
  }
  EXPECT_EQ(FConn.Mode(), EAccessMode::Client);
  EXPECT_THROW(FConn.Exec(QStringLiteral("DROP TABLE vtl_probe")), ESqlError);
}

TEST_F(AccessModeScope, RestoresThePreviousModeWhenLeftByException) {
  // The throw leaves the inner block, and unwinding destroys the scope object before the exception
  // is caught, so the mode can be checked right after.
  EXPECT_THROW(
      {
        TAccessModeScope server(FConn, EAccessMode::Server);
        throw std::runtime_error("leaves the scope");
      },
      std::runtime_error);
  EXPECT_EQ(FConn.Mode(), EAccessMode::Client);
  EXPECT_THROW(FConn.Exec(kSchemaChange), ESqlError);
}

TEST_F(AccessModeScope, NestedScopesUnwindInOrder) {
  {
    // Three different modes are used so that the inner scope has to return to ClientReadOnly. A
    // scope that simply went back to Client would fail the check between the two closing braces.
    TAccessModeScope readOnly(FConn, EAccessMode::ClientReadOnly);
    {
      TAccessModeScope server(FConn, EAccessMode::Server);
      EXPECT_EQ(FConn.Mode(), EAccessMode::Server);
    }
    EXPECT_EQ(FConn.Mode(), EAccessMode::ClientReadOnly);
  }
  EXPECT_EQ(FConn.Mode(), EAccessMode::Client);
}

// Name becomes part of the generated test name, so it may hold letters, digits and underscores
// only.
struct TServerPath {
  const char *Name;
  std::function<void(TDbConnection &)> Run;
};

void PrintTo(const TServerPath &Ipath, std::ostream *Ios) { *Ios << Ipath.Name; }

// Isql has to be a procedure call, since only the Call part of the plan is used. It is read as
// Latin-1, so keep it to ASCII.
void CallProc(TDbConnection &Iconn, const char *Isql) {
  TProcedures(TProcSettings{}).Call(Iconn, PlanStatement(QString::fromLatin1(Isql)).Call);
}

// The body given to InTransaction is empty, so the error expected there comes from starting the
// transaction and not from work inside it.
const TServerPath kPaths[] = {
    {"InTransaction", [](TDbConnection &c) { InTransaction(c, [] {}); }},
    {"UpdateInfoBargain",
     [](TDbConnection &c) { CallProc(c, "exec UpdateInfoBargain @UserId=1,@InfoId=1,@bargain=1"); }},
    {"GetNewInfo", [](TDbConnection &c) { CallProc(c, "exec GetNewInfo @UserId = 1,@WhereStr =''"); }},
};

class AccessModeAfterFailedBegin : public ::testing::TestWithParam<std::tuple<EAccessMode, TServerPath>> {};

// Another connection holds the write lock, so BEGIN IMMEDIATE fails at once.
TEST_P(AccessModeAfterFailedBegin, ConnectionKeepsItsClientMode) {
  const auto [mode, path] = GetParam();
  QTemporaryDir dir;
  TServerDb db(dir.filePath(QStringLiteral("vtl.db")), ESeed::Empty);
  TDbConnection locker;
  locker.Open(db.Path(), false);
  locker.ExecScript(QStringLiteral("BEGIN IMMEDIATE"));

  auto conn = db.Acquire();
  // With a timeout of zero SQLite reports the lock at once instead of waiting for the locker,
  // which keeps it until after the failing call.
  sqlite3_busy_timeout(conn->Handle(), 0);
  conn->SetMode(mode);
  EXPECT_THROW(path.Run(*conn), ESqlError);
  // The lock is released before the schema change is tried. Otherwise that statement could fail on
  // the lock and would say nothing about the mode.
  locker.ExecScript(QStringLiteral("ROLLBACK"));

  EXPECT_EQ(conn->Mode(), mode);
  EXPECT_THROW(conn->Exec(kSchemaChange), ESqlError);
  // The lookup runs in server mode so that the client mode has no say in it. No row gives an
  // invalid value, which proves that the refused statement left no table behind.
  conn->SetMode(EAccessMode::Server);
  EXPECT_FALSE(conn->Scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'vtl_probe'")).isValid());
}

INSTANTIATE_TEST_SUITE_P(Paths, AccessModeAfterFailedBegin,
                         ::testing::Combine(::testing::Values(EAccessMode::Client, EAccessMode::ClientReadOnly),
                                            ::testing::ValuesIn(kPaths)),
                         [](const auto &Iinfo) {
                           // Mode and path together make the names unique, such as
                           // Client_GetNewInfo and ReadOnly_GetNewInfo: two modes times three
                           // paths gives six tests.
                           return std::string(std::get<0>(Iinfo.param) == EAccessMode::Client ? "Client_"
                                                                                              : "ReadOnly_") +
                                  std::get<1>(Iinfo.param).Name;
                         });

}  // namespace
