#pragma once
// The main window after a member's log-in, against a demo server of this
// suite's own (some cases change its members and listings), with the place
// refresh of the first start run to its end.
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QLineEdit;

#include "ShellFixture.h"

namespace vtl::test {

class TMainBoardFixture : public TShellFixture {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static TTestServer &Server() { return *FServer; }

  // Logs Iname in and waits for the first page, its count and the place
  // refresh; false (with the reason in FWhy) when any of it fails.
  bool LogIn(const QString &Iname, const QString &Ipassword);
  // Waits until no reader of either list runs.
  bool WaitIdle();
  // The statement of the last main-list and search-list page reads.
  QString MainSql() const;
  QString FindSql() const;

  // Types Itext into Ibox as an input method commits it (Chinese text has
  // no key of its own): the box takes the focus, its text is replaced.
  static bool TypeText(QLineEdit *Ibox, const QString &Itext);

  std::string FWhy;

 private:
  static std::unique_ptr<QTemporaryDir> FServerDir;
  static std::unique_ptr<TTestServer> FServer;
};

}  // namespace vtl::test
