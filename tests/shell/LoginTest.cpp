// The log-in window: the password checks, the session it fills, what it
// remembers, the start-with-the-desktop entry, registration's opening.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include "ShellFixture.h"
#include "admin/AdminHooks.h"
#include "admin/MemberWindow.h"
#include "board/InfoGridModel.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "local/DataModule.h"
#include "platform/ui/TrayIcon.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/LoginStore.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "support/Ui.h"

namespace vtl::test {
namespace {

// Stops before the log-in, unlike the board's fixture: each test begins with the log-in window
// open and the start-up finished.
class LoginTest : public TShellFixture {
 protected:
  void SetUp() override {
    TShellFixture::SetUp();
    CreateMainWindow(SharedServer().DataBasePort());
    ASSERT_TRUE(WaitReady()) << State().toStdString();
    GMainWindow->WaitSync(1000);
  }
  // Goes through the real edits and button. The tests read the session right after this call, so
  // the log-in has to be decided within the click.
  void TypeAndLogin(const QString &Iname, const QString &Ipassword) {
    TypeInto(GLoginWindow, QStringLiteral("UserName"), Iname);
    TypeInto(GLoginWindow, QStringLiteral("Password"), Ipassword);
    Click(GLoginWindow, QStringLiteral("butLogin"));
  }
  QSettings LoginSettings() {
    // QSettings cannot be copied; returned directly like this, it is built in the caller's place.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VTLClient"));
  }
};

TEST_F(LoginTest, WrongPasswordRefusesAndAllowsAnotherTry) {
  // The password differs from the right one only in case, so the check has to be case-sensitive.
  TypeAndLogin(QStringLiteral("hbsd"), QStringLiteral("HBSD123"));
  ASSERT_EQ(FDialogs.Count(), 1);
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("登录失败，请检查用户名和密码!"));
  EXPECT_EQ(GUserID, 0);
  EXPECT_TRUE(GUserName.isEmpty());
  EXPECT_TRUE(GPassWord.isEmpty());
  // The state text stays at the first of four steps, where the log-in stopped.
  EXPECT_EQ(State(), QStringLiteral("正在验证用户名...(1/4)"));
  // The window survives a refusal with its buttons enabled again, and GLoggingIn stays true, so
  // the member can simply try once more.
  ASSERT_TRUE(GLoginWindow);
  EXPECT_TRUE(GLoginWindow->butLogin->isEnabled());
  EXPECT_TRUE(GLoginWindow->ButReg->isEnabled());
  EXPECT_TRUE(GLoggingIn);
}

TEST_F(LoginTest, UnknownNameAndEmptyPassword) {
  TypeAndLogin(QStringLiteral("nobody-here"), QStringLiteral("x"));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("登录失败，请检查用户名和密码!"));
  // The defaults of a missing record.
  EXPECT_EQ(GPrivilege, QStringLiteral("海运;陆运;空运"));
  EXPECT_EQ(GVipName, QStringLiteral("普通"));
  FDialogs.Clear();
  // The first attempt left its step text behind. With a known text here, an unchanged label proves
  // that the empty password was refused before any lookup.
  GMainWindow->labState->setText(QStringLiteral("系统准备就绪..."));
  TypeAndLogin(QStringLiteral("hbsd"), QString());
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("密码不能为空，请重新输入!"));
  // Nothing was looked up.
  EXPECT_EQ(State(), QStringLiteral("系统准备就绪..."));
}

TEST_F(LoginTest, TrimmedLookupKeepsTheTypedName) {
  Tick(GLoginWindow->ChkSavePass, true);
  // The lookup ignores the spaces and finds member 2, while the session, the greeting and the
  // settings keep the name as typed.
  TypeAndLogin(QStringLiteral("  hbsd "), QStringLiteral("hbsd123"));
  EXPECT_EQ(FDialogs.Count(), 0) << FDialogs.Last().Text.toStdString();
  EXPECT_EQ(GUserID, 2);
  EXPECT_EQ(GUserName, QStringLiteral("  hbsd "));
  EXPECT_EQ(GPassWord, QStringLiteral("hbsd123"));
  EXPECT_FALSE(GLoggingIn);
  // A successful log-in removes the window and clears the pointer, so nothing may use GLoginWindow
  // after it.
  EXPECT_FALSE(GLoginWindow);
  EXPECT_EQ(GMainWindow->pgMain->currentWidget(), GMainWindow->tabMain);
  EXPECT_EQ(GMainWindow->LabLogName->text(), QStringLiteral("  hbsd ,欢迎您!"));
  EXPECT_EQ(State(), QStringLiteral("正在读取最新数据...(4/4)"));
  EXPECT_EQ(GForuCaption, QStringLiteral("当前版块:陆运"));
  EXPECT_TRUE(GMainWindow->TrayIcon->Hint().endsWith(QStringLiteral("(  hbsd )")));
  // Remembered: the untrimmed name and the choices in the settings, the
  // password only in the credential store.
  QSettings s = LoginSettings();
  EXPECT_EQ(s.value(QStringLiteral("Login/UserName")).toString(), QStringLiteral("  hbsd "));
  EXPECT_TRUE(s.value(QStringLiteral("Login/SavePass")).toBool());
  EXPECT_TRUE(s.value(QStringLiteral("Login/IsNoOneRun")).toBool());
  EXPECT_EQ(FStore.Items[RememberedPasswordKey()], QStringLiteral("hbsd123"));
  QFile file(s.fileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  // The raw file is searched, so the password would be found under whatever key it stood. The key
  // SavePass does not contain the word looked for next.
  EXPECT_FALSE(text.contains("hbsd123"));
  EXPECT_FALSE(text.toLower().contains("password"));
  // The next start fills both edits.
  TLoginWindow next;
  // FormCreate reads what was remembered; it is called by hand because this window is built by the
  // test.
  next.FormCreate();
  EXPECT_EQ(next.UserName->text(), QStringLiteral("  hbsd "));
  EXPECT_EQ(next.Password->text(), QStringLiteral("hbsd123"));
}

TEST_F(LoginTest, LoginFillsTheMainListWithItsFirstPage) {
  ASSERT_TRUE(GMainWindow->InfoView);
  EXPECT_EQ(GMainWindow->InfoView->parentWidget(), GMainWindow->tabInfo);
  TypeAndLogin(QStringLiteral("hbsd"), QStringLiteral("hbsd123"));
  ASSERT_EQ(FDialogs.Count(), 0) << FDialogs.Last().Text.toStdString();
  // The page label first shows the merged page, then the count's result.
  static const QRegularExpression page(QStringLiteral("^第1/(\\d+)页,共(\\d+)条$"));
  QLabel *label = GMainWindow->InfoView->FPageLabel;
  const auto counted = [&] {
    const QRegularExpressionMatch m = page.match(label->text());
    return m.hasMatch() && m.captured(2).toLongLong() > 0;
  };
  // The count arrives after the first page, so the label is awaited until it shows more than 0
  // records.
  ASSERT_TRUE(QTest::qWaitFor(counted, 10000)) << label->text().toStdString();
  const QRegularExpressionMatch m = page.match(label->text());
  const qint64 pages = m.captured(1).toLongLong();
  const qint64 records = m.captured(2).toLongLong();
  const int rows = GMainWindow->InfoView->InfoModel->rowCount();
  EXPECT_GT(rows, 0);
  // The list holds one page at most. With a PageSize of 50 and 120 records it would show 50 rows.
  EXPECT_EQ(rows, qMin<qint64>(records, GMainWindow->InfoList->Main().PageSize));
  // Rounds up: 120 records at 50 a page give (120 + 49) / 50 = 3 pages.
  EXPECT_EQ(pages, (records + GMainWindow->InfoList->Main().PageSize - 1) / GMainWindow->InfoList->Main().PageSize);
  // The board the log-in chose heads the list; the merge opened the toolbar.
  EXPECT_EQ(GMainWindow->InfoView->panBanKuai->text(), GForuCaption);
  EXPECT_EQ(GMainWindow->pgInfo->currentWidget(), GMainWindow->tabInfo);
  for (QToolButton *b : GMainWindow->FToolButtons) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(LoginTest, UntickedRememberForgetsThePassword) {
  // An older password is already stored, so the log-in has to remove it, not merely refrain from
  // writing a new one.
  FStore.Items[RememberedPasswordKey()] = QStringLiteral("old");
  Tick(GLoginWindow->ChkSavePass, false);
  TypeAndLogin(QStringLiteral("sdjy"), QStringLiteral("sdjy123"));
  ASSERT_EQ(GUserID, 3);
  EXPECT_TRUE(FStore.Items.empty());
  // Starting with the desktop was not ticked either, so no entry may exist.
  EXPECT_FALSE(QFile::exists(AutostartEntryPath()));
  TLoginWindow next;
  next.FormCreate();
  // The name is remembered even when the password is not.
  EXPECT_EQ(next.UserName->text(), QStringLiteral("sdjy"));
  EXPECT_TRUE(next.Password->text().isEmpty());
}

TEST_F(LoginTest, AutoRunForcesRememberAndWritesTheEntry) {
  // Starting by itself needs the password, so ticking this box ticks and locks ChkSavePass.
  // Unticking it unlocks the other box but leaves it ticked. The third click turns it on again for
  // the log-in below.
  Click(GLoginWindow->chkAutoRun);
  EXPECT_TRUE(GLoginWindow->ChkSavePass->isChecked());
  EXPECT_FALSE(GLoginWindow->ChkSavePass->isEnabled());
  Click(GLoginWindow->chkAutoRun);
  EXPECT_TRUE(GLoginWindow->ChkSavePass->isChecked());
  EXPECT_TRUE(GLoginWindow->ChkSavePass->isEnabled());
  Click(GLoginWindow->chkAutoRun);
  TypeAndLogin(QStringLiteral("admin"), QStringLiteral("admin888"));
  ASSERT_EQ(GUserID, 1);
  EXPECT_EQ(GIsAdmin, 1);
  QFile entry(AutostartEntryPath());
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  // The program's path stands in quotes, so that a space in it does not split the command.
  EXPECT_TRUE(text.contains(QStringLiteral("Exec=\""))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("VTLClient\"")));
  entry.close();
  // Unticked at the next log-in: the entry goes.
  SetAutostart(false, QString());
  EXPECT_FALSE(QFile::exists(AutostartEntryPath()));
}

TEST_F(LoginTest, RefusingCredentialStoreRemembersNothing) {
  // The store now refuses to write. The log-in must succeed all the same, with only the
  // remembering lost.
  FStore.Refuse = true;
  Tick(GLoginWindow->ChkSavePass, true);
  TypeAndLogin(QStringLiteral("hbsd"), QStringLiteral("hbsd123"));
  ASSERT_EQ(GUserID, 2);
  EXPECT_TRUE(FStore.Items.empty());
  TLoginWindow next;
  next.FormCreate();
  EXPECT_TRUE(next.Password->text().isEmpty());
}

TEST_F(LoginTest, RegistrationOpensAnEmptyMemberRecord) {
  // The member window is opened through the administration folder's hook.
  SetMainHost(GMainWindow);
  // This fixture installs no hooks in SetUp, so the click on ButReg would have nothing to open the
  // window with.
  InstallAdminHooks(GMainWindow->Hooks);
  Click(GLoginWindow, QStringLiteral("ButReg"));
  ASSERT_TRUE(GMemberWindow);
  EXPECT_EQ(GMemberWindow->parentWidget(), GMainWindow->tabSubMain);
  EXPECT_FALSE(GMemberWindow->isHidden());
  TClientDataSet &rec = GDataModule->CDS_VUserInfo;
  ASSERT_TRUE(rec.Active());
  // The data set is open in insert state: its fields are known, but the new record has no values
  // yet.
  EXPECT_EQ(rec.State(), dsInsert);
  EXPECT_TRUE(rec.FindField(QStringLiteral("ID")));
  EXPECT_TRUE(rec.FindField(QStringLiteral("IsAdmin")));
  EXPECT_TRUE(rec.FieldByName(QStringLiteral("UserName"))->IsNull());
  // Gives up the unfinished record, so that the shared data set does not stay in insert state.
  rec.Cancel();
  // Deleting a child also takes it out of its parent, so tabSubMain will not delete it a second
  // time.
  delete GMemberWindow;
  GMemberWindow = nullptr;
}

}  // namespace
}  // namespace vtl::test
