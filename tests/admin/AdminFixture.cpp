/*
 * Gives each test a complete client and server in one process, on top of a single application
 * object shared by the whole run. SetUp points the settings at temporary folders, starts the
 * server and connects a new data module to its port; StartClient then builds the windows, and
 * Login works the log-in window, in that order. The other helpers either click through the
 * client's widgets or run SQL on the server's own service, which needs no log-in. TearDown removes
 * the client before the server it talks to.
 */
#include "AdminFixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTableView>
#include <QtTest/QTest>

#include "admin/MemberListWindow.h"
#include "admin/MemberWindow.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "platform/core/AppSettings.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "proc/DataService.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/AppForms.h"
#include "shell/ChatLink.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {

namespace {

// Qt needs argc and argv to stay valid for the application's whole life, so they cannot be locals
// of SetUp.
int GArgc = 1;
char GArg0[] = "test_admin";
char *GArgv[] = {GArg0, nullptr};
std::unique_ptr<ui::TGuardedApplication> GApp;

class TQtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // A platform already chosen in the environment is kept. The variable has to be set before the
    // application is built, which is when Qt loads the platform plugin.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    GApp = std::make_unique<ui::TGuardedApplication>(GArgc, GArgv);
  }
  // Destroys the application while main still runs, not during static destruction.
  void TearDown() override { GApp.reset(); }
};

// Registered during static initialisation, so it is in place before the tests run. GoogleTest owns
// the object and deletes it.
[[maybe_unused]] testing::Environment *const GEnv = testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

bool TypeText(QWidget *Icontrol, const QString &Itext) {
  if (!Icontrol) return false;
  // Empties the field first: callers type a shorter name over a longer one and expect only the new
  // text to remain.
  if (!TypeInto(Icontrol, QString())) return false;
  for (QChar c : Itext) {
    // keyClicks derives a key code from the character, which suits ASCII only; other characters
    // carry their text under Key_unknown.
    if (c.unicode() < 128)
      QTest::keyClicks(Icontrol, QString(c));
    else
      QTest::sendKeyEvent(QTest::Click, Icontrol, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  return true;
}

void TAdminFixture::SetUp() {
  ASSERT_TRUE(FDir.isValid());
  ASSERT_TRUE(FServerDir.isValid());
  // The folders are redirected before AppPath and DataModuleCreate run below.
  qputenv("VTL_APP_DIR", FDir.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (FDir.path() + QStringLiteral("/config")).toUtf8());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.path() + QStringLiteral("/config"));
  FServer = std::make_unique<TTestServer>(FServerDir.path(), FServerOptions);
  FDialogsScope = std::make_unique<TDialogsScope>(FDialogs);
  SetCredentialStore(&FStore);
  ResetSessionState();
  // Globals survive from test to test. The defaults go in first, since assigning them later would
  // wipe the locale and port set next.
  GShellSettings() = TShellSettings{};
  GShellSettings().LocaleOverride = QStringLiteral("zh_CN");
  GShellSettings().DataBasePort = FServer->DataBasePort();
  GFormatSettings() = TFormatSettings{};
  GDataModule = new TDataModule;
  GAppDir = AppPath();
  GDataModule->DataModuleCreate();
  ASSERT_TRUE(GDataModule->conn.Connected());
}

void TAdminFixture::TearDown() {
  if (GMemberWindow) delete GMemberWindow;
  FreeApplication();
  // FStore is a member and dies with the fixture, so the global must not go on pointing at it.
  SetCredentialStore(nullptr);
  FDialogsScope.reset();
  FServer.reset();
}

void TAdminFixture::StartClient() {
  CreateAppForms();
  GMainWindow->show();
  ShowLoginWindow();
  ASSERT_TRUE(GMainWindow->WaitSync(20000));
  // The readiness watch ticks once a second; run it now.
  GLoginWindow->ConnectTimerTimeout();
  ASSERT_EQ(State(), QStringLiteral("系统准备就绪..."));
}

QString TAdminFixture::State() const { return GMainWindow ? GMainWindow->labState->text() : QString(); }

bool TAdminFixture::Login(const QString &Iname, const QString &Ipassword, bool IsavePass) {
  if (!GLoginWindow) {
    ADD_FAILURE() << "no log-in window";
    return false;
  }
  Tick(GLoginWindow->ChkSavePass, IsavePass);
  TypeInto(GLoginWindow, QStringLiteral("UserName"), Iname);
  TypeInto(GLoginWindow, QStringLiteral("Password"), Ipassword);
  Click(GLoginWindow, QStringLiteral("butLogin"));
  // The window's going away ends the wait, but only a positive GUserID makes it a log-in.
  const bool ok = WaitFor([] { return !GLoginWindow; }) && GUserID > 0;
  if (!ok) ADD_FAILURE() << "log-in of " << Iname.toStdString() << " failed: " << FDialogs.Last().Text.toStdString();
  // The listing board's first read runs meanwhile; let it end.
  WaitFor([] { return !GMainWindow->InfoList || !GReadingInfo; });
  return ok;
}

bool TAdminFixture::WaitListIdle() {
  // No window yet counts as busy, so this may be called before the list exists.
  return WaitFor([] { return GMemberListWindow && !GMemberListWindow->Reading(); }, 20000);
}

TMemberListWindow *TAdminFixture::ShowList(int Iface) {
  MainHost()->Hooks.ShowMemberList(TMemberListFace(Iface));
  EXPECT_TRUE(WaitListIdle());
  return GMemberListWindow;
}

bool TAdminFixture::ClickRow(QTableView *Igrid, const QString &Icolumn, const QString &Itext) {
  QAbstractItemModel *m = Igrid->model();
  int col = -1;
  for (int c = 0; c < m->columnCount(); ++c)
    if (m->headerData(c, Qt::Horizontal).toString() == Icolumn) col = c;
  if (col < 0) return false;
  for (int r = 0; r < m->rowCount(); ++r) {
    const QModelIndex i = m->index(r, col);
    if (i.data().toString() != Itext) continue;
    // A row scrolled out of sight has no spot in the viewport to click. visualRect is in viewport
    // coordinates, hence the click on the viewport and not the grid.
    Igrid->scrollTo(i);
    QTest::mouseClick(Igrid->viewport(), Qt::LeftButton, Qt::NoModifier, Igrid->visualRect(i).center());
    return true;
  }
  return false;
}

int TAdminFixture::CountUsers(const QString &Icondition) {
  const auto rs =
      FServer->App().Service().Open(QStringLiteral("select count(*) as N from WL_UserInfo where ") + Icondition);
  // A failed query gives -1, which a test can tell from a true count of 0. Icondition is pasted in
  // as it stands, so the caller quotes its values.
  return rs && !rs->Rows.empty() ? rs->Rows[0][0].toInt() : -1;
}

void TAdminFixture::Exec(const QString &Isql) { FServer->App().Service().ExecSql(Isql); }

void TAdminFixture::AddMember(const QString &Iname, const QString &Icompany, const QString &Ipassword) {
  QString name = Iname, company = Icompany;
  name.replace(QLatin1Char('\''), QStringLiteral("''"));
  company.replace(QLatin1Char('\''), QStringLiteral("''"));
  // The three values go into one arg call, so a %2 inside a member's name is not taken for a place
  // marker.
  Exec(QStringLiteral("insert into WL_UserInfo(UserName, Password, corporatename, contactperson, contact, mobile,"
                      " Foruminfo1, Foruminfo2, sex, VipID, AddrId) values ('%1', '%2', '%3', '联系人', '010-1',"
                      " '139', 26, 27, 1, 1, 6)")
           .arg(name, ScrambleHex(Ipassword, GSettings().ScrambleKey), company));
}

}  // namespace vtl::test
