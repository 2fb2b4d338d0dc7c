#pragma once
// A PostgreSQL database of the test program's own: made from VTL_PG_CONNINFO
// on first use with the server's schema (no seed), dropped when the program
// ends.  Without VTL_PG_CONNINFO (or without libpq) there is none and the
// PostgreSQL tests skip themselves with kPgSkipLine.
#include <QString>
#include <cstdint>
#include <initializer_list>

namespace vtl::server {
class TPgConnection;
}

namespace vtl::test {

inline constexpr char kPgSkipLine[] =
    "VTL_PG_CONNINFO is not set: run through scripts/with_pg.sh (the test command does)";

class TPgTestDb {
 public:
  // The database, made on first call; nullptr when there is no PostgreSQL.
  static TPgTestDb *Get();
  // The connection string of the database.
  const QString &Conninfo() const { return FConninfo; }
  // A connection of the test's own (the test's thread only).
  vtl::server::TPgConnection &Conn();
  // Empties the chat tables and the members, as a fresh database has them,
  // then adds members Imembers (named "member<id>").
  void Clear(std::initializer_list<int64_t> Imembers);

 private:
  QString FConninfo;
};

}  // namespace vtl::test
