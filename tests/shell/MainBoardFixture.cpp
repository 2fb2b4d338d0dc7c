/*
 * Keeps one demo server for the whole suite and brings a main window connected to it to a settled
 * state. LogIn works through the controls of the login window and then waits, stage by stage, on
 * globals such as GLoginWindow, GMainWindow and GDataModule. The remaining helpers read
 * GMainWindow without a check, so they need LogIn to have created it first.
 */
#include "MainBoardFixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "local/DataModule.h"
#include "platform/core/BackgroundWorker.h"
#include "session/SessionState.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {

std::unique_ptr<QTemporaryDir> TMainBoardFixture::FServerDir;
std::unique_ptr<TTestServer> TMainBoardFixture::FServer;

void TMainBoardFixture::SetUpTestSuite() {
  // The directory comes first because the server is started on its path.
  FServerDir = std::make_unique<QTemporaryDir>();
  FServer = StartServer(FServerDir->path(), server::ESeed::Demo);
}

void TMainBoardFixture::TearDownTestSuite() {
  // The server goes before the directory that holds its files.
  FServer.reset();
  FServerDir.reset();
}

bool TMainBoardFixture::TypeText(QLineEdit *Ibox, const QString &Itext) {
  if (!Ibox || !Ibox->isVisible() || !Ibox->isEnabled()) {
    ADD_FAILURE() << "cannot type into " << (Ibox ? Ibox->objectName().toStdString() : std::string("(null)"));
    return false;
  }
  Ibox->activateWindow();
  Ibox->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  // A commit string replaces the selection, so selecting everything first makes Itext the whole
  // content rather than an insertion.
  Ibox->selectAll();
  QInputMethodEvent commit;
  commit.setCommitString(Itext);
  QApplication::sendEvent(Ibox, &commit);
  return Ibox->text() == Itext;
}

bool TMainBoardFixture::WaitIdle() {
  return WaitFor(
      [] {
        board::TInfoList *l = GMainWindow->InfoList;
        // Both lists' page and count workers must be stopped and GReadingInfo down in the same
        // look. This also holds while a requested read has not begun yet.
        return !l->BMDReadInfo()->Running() && !l->BMDInfoNum()->Running() && !l->BMDReadInfoFind()->Running() &&
               !l->BMDInfoFindNum()->Running() && !GReadingInfo;
      },
      20000);
}

QString TMainBoardFixture::MainSql() const {
  return GMainWindow->InfoList->StatementOf(GMainWindow->InfoList->BMDReadInfo());
}

QString TMainBoardFixture::FindSql() const {
  return GMainWindow->InfoList->StatementOf(GMainWindow->InfoList->BMDReadInfoFind());
}

bool TMainBoardFixture::LogIn(const QString &Iname, const QString &Ipassword) {
  CreateMainWindow(Server().DataBasePort());
  if (!WaitReady()) {
    FWhy = "not ready: " + State().toStdString();
    return false;
  }
  GMainWindow->WaitSync(1000);
  TypeInto(GLoginWindow, QStringLiteral("UserName"), Iname);
  TypeInto(GLoginWindow, QStringLiteral("Password"), Ipassword);
  if (!Click(GLoginWindow, QStringLiteral("butLogin"))) {
    FWhy = "log-in button";
    return false;
  }
  // A dialog counts as a failed log-in even when the login window has closed, and its text becomes
  // the reason.
  if (!WaitFor([] { return !GLoginWindow && !GLoggingIn; }, 20000) || FDialogs.Count() > 0) {
    FWhy = "log-in failed: " + (FDialogs.Count() ? FDialogs.Last().Text.toStdString() : State().toStdString());
    return false;
  }
  // The first start refreshes the places' full names and level ids.
  if (!WaitFor([] { return !GMainWindow->AddrRefreshRunning() && !GDataModule->AddrRefreshPending(); }, 30000)) {
    FWhy = "place refresh: " + GMainWindow->panInfo->text().toStdString() +
           (GMainWindow->AddrRefreshRunning() ? " (running)" : "") +
           (FDialogs.Count() ? " box: " + FDialogs.Last().Text.toStdString() : "");
    return false;
  }
  // The label gets 条 once the count is in; the page itself may still be loading, hence the second
  // wait.
  if (!WaitFor([] { return GMainWindow->InfoView->FPageLabel->text().contains(QStringLiteral("条")); }, 20000) ||
      !WaitIdle()) {
    FWhy = "first page";
    return false;
  }
  // No new-listing poll in the middle of a case.
  GMainWindow->TimerReadInfo->stop();
  return true;
}

}  // namespace vtl::test
