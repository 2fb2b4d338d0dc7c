#pragma once
// The administration windows against a seeded VTLServer in process: a fresh
// server and application folder per test (the tests add, change and delete
// members), the real main window with every folder's hooks, the log-in
// window, scripted message boxes and an in-memory credential store.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "platform/core/Dialogs.h"
#include "shell/CredentialStore.h"
#include "support/Printers.h"
#include "support/TestServer.h"

class QTableView;
class QWidget;

namespace vtl {
class TClientDataSet;
class TMemberListWindow;
}  // namespace vtl

namespace vtl::test {

class TMemoryStore : public TCredentialStore {
 public:
  std::map<QString, QString> Items;
  bool WritePassword(const QString &Ikey, const QString &Ipassword) override {
    Items[Ikey] = Ipassword;
    return true;
  }
  QString ReadPassword(const QString &Ikey) override {
    auto it = Items.find(Ikey);
    return it == Items.end() ? QString() : it->second;
  }
  void DeletePassword(const QString &Ikey) override { Items.erase(Ikey); }
};

// TypeInto for any text: characters outside ASCII arrive as an input method
// delivers them, as key events carrying the text.
bool TypeText(QWidget *Icontrol, const QString &Itext);

class TAdminFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The main window with its log-in window, ready for a log-in.
  void StartClient();
  // Logs in through the log-in window; false (with a failure) otherwise.
  bool Login(const QString &Iname, const QString &Ipassword, bool IsavePass = false);
  // Shows a face of the member list through the main window's hook and
  // waits for its page and count.
  TMemberListWindow *ShowList(int Iface);
  bool WaitListIdle();
  // Clicks the grid's row whose Icolumn shows Itext; false when none does.
  bool ClickRow(QTableView *Igrid, const QString &Icolumn, const QString &Itext);
  // Rows of WL_UserInfo matching Icondition, read on the server (before a
  // log-in the client may not read member records).
  int CountUsers(const QString &Icondition);
  // Runs a statement on the server itself (the client's connection speaks
  // for its member, who may not write what a test sets up).
  void Exec(const QString &Isql);
  // Adds an active member directly on the server.
  void AddMember(const QString &Iname, const QString &Icompany, const QString &Ipassword = QStringLiteral("pw123"));
  QString State() const;

  // The server's options; a fixture that needs the chat server sets Chat.
  TTestServerOptions FServerOptions{.Chat = false};
  QTemporaryDir FDir;
  QTemporaryDir FServerDir;
  std::unique_ptr<TTestServer> FServer;
  TScriptedDialogs FDialogs;
  std::unique_ptr<TDialogsScope> FDialogsScope;
  TMemoryStore FStore;
};

}  // namespace vtl::test
