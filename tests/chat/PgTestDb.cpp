/*
 * Makes one PostgreSQL database on demand and shares it, through one global state, with all tests
 * of the program. An admin connection creates and drops it, while a second one, opened on the new
 * database, serves the tests. Conn and Clear use that state unchecked, so Get must have returned
 * non-null first.
 */
#include "PgTestDb.h"

#include <gtest/gtest.h>

#include <QUuid>
#include <memory>

#ifdef VTL_HAVE_PG
#include "db/pg/PgConnection.h"
#include "db/pg/PgSchema.h"
#endif

namespace vtl::test {

#ifdef VTL_HAVE_PG

namespace {

struct TState {
  std::unique_ptr<vtl::server::TPgConnection> Admin;
  std::unique_ptr<vtl::server::TPgConnection> Conn;
  QString Name;
  TPgTestDb Db;
};
std::unique_ptr<TState> GState;

// Drops the database when the program's tests are over.
class TDropAtEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!GState) return;
    // Closed first; the drop must come from Admin, as PostgreSQL cannot drop the database a
    // session is connected to.
    GState->Conn.reset();
    GState->Admin->ExecScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(GState->Name));
    GState.reset();
  }
};

}  // namespace

TPgTestDb *TPgTestDb::Get() {
  if (GState) return &GState->Db;
  const QByteArray conninfo = qgetenv("VTL_PG_CONNINFO");
  if (conninfo.isEmpty()) return nullptr;
  auto s = std::make_unique<TState>();
  s->Admin = std::make_unique<vtl::server::TPgConnection>();
  s->Admin->Open(QString::fromUtf8(conninfo));
  // Twelve lower-case hex digits keep the name valid without quotes.
  s->Name = QStringLiteral("vtl_chat_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  s->Admin->ExecScript(QStringLiteral("CREATE DATABASE ") + s->Name);
  ::testing::AddGlobalTestEnvironment(new TDropAtEnd);
  // Appending works only for the key=value form, not a URI; libpq takes the last dbname given.
  s->Db.FConninfo = QString::fromUtf8(conninfo) + QStringLiteral(" dbname=") + s->Name;
  s->Conn = std::make_unique<vtl::server::TPgConnection>();
  s->Conn->Open(s->Db.FConninfo);
  vtl::server::CreatePgSchema(*s->Conn, vtl::server::ESeed::Empty);
  // Set last, so an exception above leaves no half-made database to hand out.
  GState = std::move(s);
  return &GState->Db;
}

vtl::server::TPgConnection &TPgTestDb::Conn() { return *GState->Conn; }

void TPgTestDb::Clear(std::initializer_list<int64_t> Imembers) {
  Conn().ExecScript(QStringLiteral("TRUNCATE WL_ChatMessage, vtl_chat_node, vtl_chat_presence, WL_UserInfo"));
  for (int64_t id : Imembers)
    Conn().Query(QStringLiteral("INSERT INTO WL_UserInfo(UserId, UserName) VALUES ($1, $2)"),
                 {QString::number(id), QStringLiteral("member%1").arg(id)});
}

#else

TPgTestDb *TPgTestDb::Get() { return nullptr; }
void TPgTestDb::Clear(std::initializer_list<int64_t>) {}

#endif

}  // namespace vtl::test
