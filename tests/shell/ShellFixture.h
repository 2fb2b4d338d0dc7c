#pragma once
// The shell's tests: one guarded application, a seeded VTLServer in process
// on five consecutive free loopback ports, and per test a fresh application
// folder (local database, settings, autostart folder), scripted message
// boxes and an in-memory credential store.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <ostream>

#include "ServerApp.h"
#include "platform/core/Dialogs.h"
#include "shell/CredentialStore.h"
#include "support/Printers.h"
#include "support/TestServer.h"

namespace vtl::test {

// A credential store that keeps passwords in memory, or refuses them all.
class TMemoryCredentialStore : public TCredentialStore {
 public:
  bool Refuse = false;
  std::map<QString, QString> Items;
  bool WritePassword(const QString &Ikey, const QString &Ipassword) override;
  QString ReadPassword(const QString &Ikey) override;
  void DeletePassword(const QString &Ikey) override { Items.erase(Ikey); }
};

// A server of the test's own over a new database in Idir.
std::unique_ptr<TTestServer> StartServer(const QString &Idir, server::ESeed Iseed);

// The demo server shared by the tests of the program.
TTestServer &SharedServer();

class TShellFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the main window and runs its creation step against IbasePort.
  void CreateMainWindow(int IbasePort);
  // The splash's end: the log-in window in the main window.
  void OpenLoginWindow();
  // Waits until labState reads Itext (processing events); false on time-out.
  bool WaitState(const QString &Itext, int Imsecs = 10000);
  // Runs the readiness watch until log-in is possible.
  bool WaitReady(int Imsecs = 10000);
  QString State() const;

  QTemporaryDir FDir;
  TScriptedDialogs FDialogs;
  std::unique_ptr<TDialogsScope> FDialogsScope;
  TMemoryCredentialStore FStore;
  int FBasePort = 0;
};

}  // namespace vtl::test
