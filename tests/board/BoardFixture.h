#pragma once
// The listing board against a real data server: one application object and
// program folder for the run, an in-process VTLServer on free loopback ports
// with an empty database that each test seeds with listings, a fresh local
// data module, the dataset pool, a logged-in facade, and the list with its
// view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <chrono>
#include <functional>
#include <memory>

#include "ServerApp.h"
#include "board/InfoGrid.h"
#include "board/InfoGridModel.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "platform/core/AppSettings.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/TrayIcon.h"
#include "remote/QueryFacade.h"
#include "support/MemberLogIn.h"
#include "support/Printers.h"
#include "support/TestServer.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::board::test {

inline QApplication &App() { return vtl::test::AppInTempFolder("test_board"); }

using vtl::test::WaitFor;

// One listing row for the server's WL_info.
struct TListing {
  TListing(qint64 Iid, int Iboard = 26, int Ideparture1 = 0, int Ireceiver = 0, QString Iinfo = QString())
      : Id(Iid), Board(Iboard), Departure1(Ideparture1), Receiver(Ireceiver), Info(std::move(Iinfo)) {}
  qint64 Id;
  int Board;
  int Departure1;
  int Receiver;
  QString Info;
};

class TBoardFixture : public ::testing::Test {
 protected:
  static constexpr int kUser = 7;

  void SetUp() override {
    App();
    StartServer();
    FDm = std::make_unique<TDataModule>();
    FDm->DataModuleCreate();
    ASSERT_TRUE(FDm->conn.Connected());
    FDm->conn.ExecSQL(QStringLiteral("Delete from InfoReaded"));
    if (!GDataSetPool) CreateGDataSetPool(5);
    Connect();
    FView = std::make_unique<TInfoListView>();
    FView->resize(900, 700);
    TInfoListEnv env;
    env.Dm = FDm.get();
    env.UserID = &FUserId;
    env.ReadingInfo = &FReading;
    env.Helper = [this] { return FHelper.get(); };
    if (FAlwaysConnected) env.Connected = [] { return true; };
    env.Tray = &FTray;
    FList = std::make_unique<TInfoList>(FView.get(), env);
  }

  void TearDown() override {
    FList.reset();
    FView.reset();
    FHelper.reset();
    FDm.reset();
    FServer.reset();
  }

  void StartServer() {
    FServer = std::make_unique<vtl::test::TTestServer>(
        FServerDir.path(), vtl::test::TTestServerOptions{.Seed = server::ESeed::Empty, .Chat = false});
  }

  void Connect() {
    FHelper = std::make_unique<remote::TQueryFacade>(FServer->DataBasePort());
    ASSERT_TRUE(FHelper->ReConnSvr(QStringLiteral("127.0.0.1"), FServer->DataBasePort(), GSettings().ServiceAccount,
                                   GSettings().ServicePassword));
    ASSERT_NE(vtl::test::LogInMember(*FHelper), 0);
  }

  void Seed(const std::vector<TListing> &Irows) {
    auto lease = FServer->Db().Acquire();
    lease->SetMode(server::EAccessMode::Server);
    lease->Exec(QStringLiteral("BEGIN"));
    for (const TListing &r : Irows)
      lease->Exec(QStringLiteral("INSERT INTO WL_info(InfoId, Foruminfo1, departure1, ReceiverUserId, ForuminfoName,"
                                 " DepartureName, DestinationName, Info, publishTime, bargain)"
                                 " VALUES (?, ?, ?, ?, '陆运', '上海', '北京', ?, datetime('now','localtime'), 0)"),
                  {QVariant(r.Id), QVariant(r.Board), QVariant(r.Departure1), QVariant(r.Receiver),
                   QVariant(r.Info.isEmpty() ? QStringLiteral("货物 %1").arg(r.Id) : r.Info)});
    lease->Exec(QStringLiteral("COMMIT"));
    lease->SetMode(server::EAccessMode::Client);
  }
  // Listings with ids [Ifirst, Ilast] on board 26.
  void SeedRange(qint64 Ifirst, qint64 Ilast) {
    std::vector<TListing> rows;
    for (qint64 id = Ifirst; id <= Ilast; ++id) rows.push_back({id});
    Seed(rows);
  }

  bool Idle() const {
    for (auto *w : {FList->BMDReadInfo(), FList->BMDReadInfoFind(), FList->BMDInfoNum(), FList->BMDInfoFindNum(),
                    FList->BMDReadNewInfo()})
      if (w->Running()) return false;
    return true;
  }
  // Starts the main list on board 26 and waits for the page and its count.
  void ReadBoard26() {
    FList->ForuStr1 = QStringLiteral(" Foruminfo1 = 26");
    FList->ReadInfo();
    ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  }
  void Click(QToolButton *Ib) {
    Ib->click();
    ASSERT_TRUE(WaitFor([this] { return Idle(); }));
  }

  TInfoGrid *Grid(bool IforFind = false) const { return IforFind ? FView->FFindGrid : FView->FInfoGrid; }
  // InfoId of the grid's Irow-th row as the user sees it.
  qint64 ShownId(int Irow, bool IforFind = false) const {
    return Grid(IforFind)->model()->index(Irow, 0).data(ui::TDataSetTableModel::KeyRole).toLongLong();
  }
  int ShownRows(bool IforFind = false) const { return Grid(IforFind)->model()->rowCount(); }
  int SourceRowOf(qint64 Iid) const {
    const TInfoGridModel *m = FView->InfoModel;
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->InfoIdAt(r) == Iid) return r;
    return -1;
  }

  // The application object comes before any member that needs it.
  const bool FAppMade = (App(), true);
  QTemporaryDir FServerDir;
  std::unique_ptr<vtl::test::TTestServer> FServer;
  std::unique_ptr<TDataModule> FDm;
  std::unique_ptr<remote::TQueryFacade> FHelper;
  std::unique_ptr<TInfoListView> FView;
  std::unique_ptr<TInfoList> FList;
  ui::TTrayIcon FTray;
  TScriptedDialogs FDialogs;
  TDialogsScope FDialogsScope{FDialogs};
  int FUserId = kUser;
  bool FReading = false;
  bool FAlwaysConnected = false;
};

}  // namespace vtl::board::test
