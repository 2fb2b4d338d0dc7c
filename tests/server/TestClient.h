#pragma once
// A plain-socket client of the data protocol for the server tests, and a
// fixture that runs a seeded server in process on free loopback ports.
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
  int32_t LoginService();  // the configured service account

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

// One seeded server for a test program (started on first use).
class TSharedServer {
 public:
  static TSharedServer &Get();
  uint16_t Port(int Ii = 0) const { return FApp->Server().DataPorts().at(size_t(Ii)); }
  TServerApp &App() { return *FApp; }

  // A fresh server with its own database (for tests that need one).
  static std::unique_ptr<TServerApp> StartNew(const QString &Idir, ESeed Iseed, int IidleSeconds = 600);

 private:
  TSharedServer();
  QTemporaryDir FDir;
  std::unique_ptr<TServerApp> FApp;
};

}  // namespace vtl::server::test
