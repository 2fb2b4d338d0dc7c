// The start-up synchronisation against the stamps, and the place refresh
// after a catalogue change on the server.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "ShellFixture.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "proc/DataService.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"

namespace vtl::test {
namespace {

class SyncTest : public TShellFixture {
 protected:
  QVariant Local(const QString &Isql) {
    TLocalStatement q(GDataModule->conn, Isql);
    return q.Step() ? q.Column(0) : QVariant();
  }
  // One start-up up to the readiness, with the main window left for the
  // next start of the same application folder.
  void StartOnce() {
    CreateMainWindow(SharedServer().DataBasePort());
    ASSERT_TRUE(WaitReady()) << State().toStdString();
  }
  void Restart() {
    delete GLoginWindow.data();
    delete GMainWindow;
    StartOnce();
  }
  void WaitRefresh() {
    QElapsedTimer t;
    t.start();
    while (GMainWindow->AddrRefreshRunning() && t.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
    }
    QCoreApplication::processEvents();
  }
};

TEST_F(SyncTest, EqualStampsTouchNothing) {
  StartOnce();
  WaitRefresh();
  EXPECT_EQ(GMainWindow->panInfo->text(), QStringLiteral("地址信息更新完畢!"));
  EXPECT_EQ(Local(QStringLiteral("select a1 from WL_SysSet")).toString(), QString());
  const QString stamp = Local(QStringLiteral("select updateSysSet from WL_SysSet")).toString();
  ASSERT_FALSE(stamp.isEmpty());
  // Local marks the sync would wipe if it copied.
  GDataModule->conn.ExecSQL(QStringLiteral("insert into WL_VIP(VipID, VIP, privilege) values (999, 'mark', '')"));
  GDataModule->conn.ExecSQL(QStringLiteral("update WL_Addr set AddrName = 'mark' where AddrID = 1"));
  Restart();
  EXPECT_EQ(Local(QStringLiteral("select count(*) from WL_VIP where VipID = 999")).toInt(), 1);
  EXPECT_EQ(Local(QStringLiteral("select AddrName from WL_Addr where AddrID = 1")).toString(), QStringLiteral("mark"));
  EXPECT_EQ(Local(QStringLiteral("select a1 from WL_SysSet")).toString(), QString());
  EXPECT_EQ(GSysSetStamp, stamp);
  EXPECT_FALSE(GMainWindow->AddrRefreshRunning());
}

TEST_F(SyncTest, DifferentStampsReplaceTheCatalogues) {
  GDataModule->conn.ExecSQL(QStringLiteral("update WL_SysSet set updateSysSet = 'old', updateExe = '0.9', a1 = ''"));
  GDataModule->conn.ExecSQL(QStringLiteral(
      "insert into WL_Foruminfo(ForuminfoID, ParentID, ForuminfoLevel, Foruminfo) values (999, 0, 1, 'gone')"));
  GDataModule->conn.ExecSQL(QStringLiteral("insert into WL_VIPLeiXing(ID, VIPLeiXing) values ('999', 'gone')"));
  StartOnce();
  EXPECT_EQ(Local(QStringLiteral("select count(*) from WL_Foruminfo where ForuminfoID = 999")).toInt(), 0);
  EXPECT_EQ(Local(QStringLiteral("select count(*) from WL_VIPLeiXing where ID = '999'")).toInt(), 0);
  EXPECT_GT(Local(QStringLiteral("select count(*) from WL_Foruminfo")).toInt(), 3);
  EXPECT_GT(Local(QStringLiteral("select count(*) from WL_VIPLeiXing")).toInt(), 0);
  // Rows keep the server's order through the running number.
  EXPECT_EQ(Local(QStringLiteral("select ForuminfoID from WL_Foruminfo order by 编号 limit 1")).toInt(),
            remote::GQueryFacade->OpenDataset(QStringLiteral("select * from WL_Foruminfo order by shunxu"))
                ->FieldByName(QStringLiteral("ForuminfoID"))
                ->AsInteger());
  EXPECT_EQ(Local(QStringLiteral("select updateSysSet from WL_SysSet")).toString(), GSysSetStamp);
  EXPECT_EQ(Local(QStringLiteral("select a1 from WL_SysSet")).toString(), GSysSetStamp);
  // The server offers no version: ours stands, and the menu item is still on.
  EXPECT_EQ(GLocalVersion, QStringLiteral("0.9"));
  EXPECT_EQ(GRemoteVersion, QStringLiteral("0.9"));
  EXPECT_TRUE(GMainWindow->FUpgradeMenu->isEnabled());
}

TEST_F(SyncTest, CatalogueChangeReachesThePlaceLists) {
  StartOnce();
  WaitRefresh();
  const QString before = GSysSetStamp;
  // A new city under the first province of the departure tree.
  const int province = Local(QStringLiteral("select AddrID from WL_Addr where AddrType = 0 and ParentID = 1 and "
                                            "AddrName not in ('北京', '上海', '天津', '重庆') order by 编号 limit 1"))
                           .toInt();
  // The administrator's change, made on the server (the client has not
  // logged in).
  server::IDataService &admin = SharedServer().App().Service();
  const int newId = admin.Open(QStringLiteral("select max(AddrID) + 1000 from WL_Addr"))->Rows[0][0].toInt();
  admin.ExecSql(QStringLiteral("insert into WL_Addr(AddrID, ParentID, AddrLevel, AddrType, AddrName, shunxu)"
                               " values (%1, %2, 3, 0, '测试新城', 9999)")
                    .arg(newId)
                    .arg(province));
  Restart();
  EXPECT_NE(GSysSetStamp, before);
  EXPECT_EQ(Local(QStringLiteral("select AddrName from WL_Addr where AddrID = %1").arg(newId)).toString(),
            QStringLiteral("测试新城"));
  EXPECT_EQ(GMainWindow->panInfo->text(), QStringLiteral("正在更新地址信息..."));
  WaitRefresh();
  EXPECT_EQ(GMainWindow->panInfo->text(), QStringLiteral("地址信息更新完畢!"));
  EXPECT_TRUE(Local(QStringLiteral("select AddrFullName from WL_Addr where AddrID = %1").arg(newId))
                  .toString()
                  .endsWith(QStringLiteral("测试新城")));
  EXPECT_EQ(Local(QStringLiteral("select count(*) from WL_AddrList where DiShi = '测试新城'")).toInt(), 1);
  EXPECT_EQ(Local(QStringLiteral("select a1 from WL_SysSet")).toString(), QString());
  // The place queries were re-opened with the new place.
  EXPECT_TRUE(GDataModule->Q_Vdeparture.Locate(QStringLiteral("AddrID"), newId));
  admin.ExecSql(QStringLiteral("delete from WL_Addr where AddrID = %1").arg(newId));
}

TEST_F(SyncTest, LocalWritesDuringThePlaceRefreshSucceed) {
  StartOnce();
  WaitRefresh();
  // A write made while the refresh shows its progress waits for the
  // refresh's transaction instead of failing on the lock.
  int writes = 0;
  QString failure;
  auto conn = QObject::connect(GMainWindow->pbstate, &QProgressBar::valueChanged, GMainWindow, [&] {
    if (writes > 0) return;
    ++writes;
    try {
      GDataModule->conn.ExecSQL(QStringLiteral("UPDATE WL_SysSet SET updateSysSet = updateSysSet"));
    } catch (const std::exception &e) {
      failure = QString::fromUtf8(e.what());
    }
  });
  GDataModule->conn.ExecSQL(QStringLiteral("UPDATE WL_SysSet SET a1 = '1'"));
  GMainWindow->StartAddrRefresh();
  WaitRefresh();
  QObject::disconnect(conn);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(failure, QString());
  EXPECT_EQ(GMainWindow->panInfo->text(), QStringLiteral("地址信息更新完畢!"));
}

}  // namespace
}  // namespace vtl::test
