#pragma once
// A plain-socket client of the data protocol for the server tests, and a
// fixture that runs a seeded server in process on free loopback ports, on
// either storage: the SQLite file, or a PostgreSQL database of its own made
// from VTL_PG_CONNINFO (dropped when the test program ends).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <stdexcept>

#include "ServerApp.h"
#include "platform/data/ClientDataSet.h"

namespace vtl::server::test {

// The server answered -1; what() is its message.
class EServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTestClient {
 public:
  explicit TTestClient(uint16_t Iport);
  ~TTestClient();

  // Sends the log-in line; returns the server's integer.
  int32_t Login(const QString &Iaccount, const QString &Ipassword);
  // Sends Iline as it is.
  int32_t LoginLine(const QString &Iline);
  // The configured service account, then the administrator's member log-in
  // (every window after the log-in speaks for a member); the answer to the
  // first.  LoginServiceOnly leaves the connection anonymous.
  int32_t LoginService();
  int32_t LoginServiceOnly();
  // GetUserInfo with the password, as the log-in window sends it: the
  // member's id when the server took it, else 0; Ikey receives the session key.
  qint64 LogInMember(const QString &Iname, const QString &Ipassword, QString *Ikey = nullptr);

  int32_t Exec(const QString &Isql, int32_t Icmd = 1);
  // Command 2 (or 1011): the loaded result set; an empty block gives a set
  // that is not active.
  std::unique_ptr<TClientDataSet> Open(const QString &Isql, int32_t Icmd = 2);
  int32_t Batch(const QStringList &Istatements);
  int32_t MaxId(const QString &IkeyText);
  void Blob(const QString &Isql, const QByteArray &Ibytes);
  void KeepAlive();

  // Raw access for hostile-input tests.
  bool SendRaw(const QByteArray &Ibytes);
  void SendRequest(int32_t Icmd, const QByteArray &Ipayload);
  std::optional<int32_t> ReadInt();
  QByteArray ReadBytes(int Ilen);
  // True when the server has closed the connection (reads end).
  bool WaitClosed(int Iseconds = 5);

  static QByteArray Int(int32_t Iv);
  static QByteArray Text(const QString &Itext);  // length + ANSI bytes

 private:
  int32_t ReadStatusOrThrow();
  int FSock = -1;
};

// Where a test server keeps its data.
enum class EStorage { Sqlite, Postgres };
std::string StorageName(EStorage Istorage);
// gtest's name of a storage parameter.
struct TStorageName {
  template <typename TInfo>
  std::string operator()(const TInfo &Iinfo) const {
    return StorageName(Iinfo.param);
  }
};

// Whether Istorage can be tested here; for PostgreSQL without
// VTL_PG_CONNINFO (or a build without libpq) Iwhy says so in one line.
bool StorageAvailable(EStorage Istorage, std::string *Iwhy = nullptr);
// In a test: skips it, with that line, when its storage is not available.
#define VTL_SKIP_UNLESS_STORAGE(Istorage)                                              \
  do {                                                                                 \
    std::string why_;                                                                  \
    if (!::vtl::server::test::StorageAvailable(Istorage, &why_)) GTEST_SKIP() << why_; \
  } while (0)

// The connection string of a new, empty PostgreSQL database (dropped when
// the test program ends).
QString FreshPgDatabase();

// One seeded server per storage for a test program (started on first use).
class TSharedServer {
 public:
  static TSharedServer &Get(EStorage Istorage = EStorage::Sqlite);
  uint16_t Port(int Ii = 0) const { return FApp->Server().DataPorts().at(size_t(Ii)); }
  TServerApp &App() { return *FApp; }

  // A fresh server with its own database (for tests that need one).
  static std::unique_ptr<TServerApp> StartNew(const QString &Idir, ESeed Iseed, int IidleSeconds = 600,
                                              EStorage Istorage = EStorage::Sqlite);
  // The options StartNew starts a server with.
  static TAppOptions NewOptions(const QString &Idir, ESeed Iseed, EStorage Istorage);

 private:
  explicit TSharedServer(EStorage Istorage);
  QTemporaryDir FDir;
  std::unique_ptr<TServerApp> FApp;
};

}  // namespace vtl::server::test
