// Deals between two members: the request from a listing's detail window,
// its chat message and local record, the publisher's deal list, agreeing
// and refusing through the reply window, deleting, and the page count.
// Both members' clients run against one in-process server with chat; the
// program's own client logs in as one member at a time, the other member
// reads the chat server through a client of its own.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>
#include <optional>

#include "AdminFixture.h"
#include "admin/DealAnswerDialog.h"
#include "admin/DealListWindow.h"
#include "admin/DealSql.h"
#include "admin/MemberWindow.h"
#include "board/ListingDetailWindow.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "local/LocalConnection.h"
#include "messaging/ChatText.h"
#include "messaging/DealRequestDialog.h"
#include "platform/core/AppSettings.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/SqlText.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/DBLabel.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DataSetTableModel.h"
#include "proc/DataService.h"
#include "remote/ChatClient.h"
#include "remote/ChatRecord.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/AppForms.h"
#include "shell/ChatLink.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "support/MemberLogIn.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

constexpr int kHbsd = 2;  // publisher of the listing
constexpr int kSdjy = 3;  // asks for the deal
const QString kSeeDeals = QStringLiteral(",请单击[我的成交]查看详细信息");

class DealTest : public TAdminFixture {
 protected:
  DealTest() { FServerOptions.Chat = true; }

  void TearDown() override {
    FPeer.reset();
    TAdminFixture::TearDown();
  }

  // The program's client logged in as Iname, the other member's chat client
  // logged in as IpeerId.
  void LogInAs(const QString &Iname, const QString &Ipassword, int IpeerId) {
    StartClient();
    GChatSvrPort = FServer->ChatPort();
    ASSERT_TRUE(Login(Iname, Ipassword));
    ASSERT_TRUE(WaitFor([] { return remote::GChatClient && remote::GChatClient->IsConning(); }));
    FPeer = std::make_unique<remote::TChatClient>();
    // The place refresh that a log-in may start writes the local database.
    ASSERT_TRUE(WaitFor([] { return !GMainWindow->AddrRefreshRunning(); }, 30000));
    ASSERT_TRUE(FPeer->ConnToSvr(QStringLiteral("127.0.0.1"), FServer->ChatPort(), QString::number(IpeerId),
                                 vtl::test::SessionKeyFor(FServer->App(), IpeerId)));
  }

  // Ends the program's client as the end of a test does; the server, the
  // program folder and the scripted boxes stay.
  void EndClient() {
    FPeer.reset();
    if (GMemberWindow) delete GMemberWindow;
    if (GLoginWindow) delete GLoginWindow.data();
    QPointer<TMainWindow> main = GMainWindow;
    FreeAppForms();
    delete main.data();
    FreeChatClient();
    remote::GQueryFacade.reset();
    FreeGDataSetPool();
    delete GDataModule;
    ResetSessionState();
    GShellSettings() = TShellSettings{};
    GShellSettings().LocaleOverride = QStringLiteral("zh_CN");
    GShellSettings().DataBasePort = FServer->DataBasePort();
    GFormatSettings() = TFormatSettings{};
    GDataModule = new TDataModule;
    GAppDir = AppPath();
    GDataModule->DataModuleCreate();
  }

  // The next chat message that reaches the other member.
  std::optional<remote::TChatRecord> PeerMessage(int Ims = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ims) {
      while (auto rec = remote::ReadChatRecord(*FPeer))
        if (rec->Kind == remote::EChatRecordKind::Message) return rec;
      Pause(5);
    }
    return std::nullopt;
  }

  // Replaces the text of a text box as a user does: select all, type.
  static void Retype(QPlainTextEdit *Iedit, const QString &Itext) {
    Iedit->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Iedit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Iedit, Qt::Key_Delete);
    for (QChar c : Itext) QTest::sendKeyEvent(QTest::Click, Iedit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }

  // One value read from the server through the client.
  QString Server(const QString &Isql) {
    TClientDataSet set;
    remote::GQueryFacade->OpenDataset(&set, Isql);
    return set.Active() && !set.IsEmpty() ? set.Fields(0)->AsString() : QString();
  }
  // The listing's deal flag as the server holds it.
  bool Bargain(qint64 IinfoId) {
    return Server(QStringLiteral("select count(*) from WL_info where InfoId = %1 and bargain = 1").arg(IinfoId)) ==
           QStringLiteral("1");
  }
  qint64 ListingOf(int IuserId) {
    return Server(QStringLiteral("select top 1 InfoId from WL_info where publisherUserId = %1 order by InfoId desc")
                      .arg(IuserId))
        .toLongLong();
  }
  // A deal request put straight on the server; its bargainID.
  qint64 AddDeal(qint64 IinfoId, int Isender, int Ireceiver, const QString &Inote) {
    Exec(QStringLiteral("insert into WL_bargain(InfoID, SendUserId, receiveUserId, SendNote) values (%1, %2, %3, %4)")
             .arg(IinfoId)
             .arg(Isender)
             .arg(Ireceiver)
             .arg(SqlLiteral(Inote)));
    return Server(QStringLiteral("select max(bargainID) from WL_bargain")).toLongLong();
  }

  // 我的成交 on the main window's toolbar, waited for.
  TDealListWindow *OpenDeals() {
    Click(GMainWindow, QStringLiteral("butMyBargain"));
    EXPECT_TRUE(
        WaitFor([] { return GDealListWindow && GDealListWindow->isVisible() && !GDealListWindow->Reading(); }, 20000));
    return GDealListWindow;
  }
  // Clicks the "成交信息" button of the row with IbargainId.
  bool PressDealButton(TDealListWindow *Ilist, qint64 IbargainId) {
    QTableView *grid = Ilist->FDealGrid;
    QAbstractItemModel *m = grid->model();
    int col = -1;
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->headerData(c, Qt::Horizontal).toString() == QStringLiteral("设置成交")) col = c;
    for (int r = 0; col >= 0 && r < m->rowCount(); ++r) {
      if (m->index(r, col).data(ui::TDataSetTableModel::KeyRole).toLongLong() != IbargainId) continue;
      EXPECT_EQ(m->index(r, col).data().toString(), QStringLiteral("成交信息"));
      grid->scrollTo(m->index(r, col));
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(m->index(r, col)).center());
      return true;
    }
    ADD_FAILURE() << "no row for deal " << IbargainId;
    return false;
  }
  // The text the grid shows under Icaption in the current row.
  static QString Shown(TDealListWindow *Ilist, const QString &Icaption) {
    QTableView *grid = Ilist->FDealGrid;
    QAbstractItemModel *m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->headerData(c, Qt::Horizontal).toString() == Icaption)
        return m->index(grid->currentIndex().row(), c).data().toString();
    return {};
  }
  // Every button, text box and grid of Iwindow carries an object name and an
  // accessible name a screen reader speaks.
  static void ExpectNamed(QWidget *Iwindow) {
    for (QWidget *w : Iwindow->findChildren<QWidget *>()) {
      if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QPlainTextEdit *>(w) &&
          !qobject_cast<QAbstractItemView *>(w))
        continue;
      if (w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QAbstractItemView *>(w->parentWidget()))
        continue;
      QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
      EXPECT_FALSE(w->objectName().isEmpty()) << Iwindow->objectName().toStdString();
      EXPECT_TRUE(a && !a->text(QAccessible::Name).trimmed().isEmpty())
          << Iwindow->objectName().toStdString() << "/" << w->objectName().toStdString();
    }
  }
  qint64 CurrentDeal() const {
    return GDataModule->CDS_VSendBargain.FieldByName(QStringLiteral("bargainID"))->AsInteger();
  }

  std::unique_ptr<remote::TChatClient> FPeer;
};

// sdjy asks for a deal from hbsd's listing in the detail window; hbsd sees
// it in the deal list, agrees with a reply holding a quote, and the listing
// shows the deal.
TEST_F(DealTest, RequestFromTheDetailWindowIsAgreedInThePublishersDealList) {
  LogInAs(QStringLiteral("sdjy"), QStringLiteral("sdjy123"), kHbsd);
  const qint64 info = ListingOf(kHbsd);
  ASSERT_GT(info, 0);
  ASSERT_FALSE(Bargain(info));
  const QString departure = Server(QStringLiteral("select DepartureName from WL_info where InfoId = %1").arg(info));
  const QString listingText = Server(QStringLiteral("select Info from WL_info where InfoId = %1").arg(info));
  MainHost()->Hooks.ShowInfoById(QString::number(info));
  ASSERT_TRUE(GListingDetailWindow->isVisible());

  const QString request = QStringLiteral("O'Brien 要 100% 成交");
  QString offered;
  TModalAnswer answer([&](QWidget *Iwindow) {
    ASSERT_EQ(Iwindow, GDealRequestDialog);
    offered = GDealRequestDialog->txtSendQQ->toPlainText();
    Retype(GDealRequestDialog->txtSendQQ, request);
    Click(GDealRequestDialog->butSent);
    if (GDealRequestDialog->isVisible()) {
      ADD_FAILURE() << "request not sent: " << FDialogs.Last().Text.toStdString();
      GDealRequestDialog->close();
    }
  });
  ASSERT_TRUE(Click(GListingDetailWindow->butChengJiao));
  ASSERT_TRUE(WaitFor([&] { return answer.Answered() && !GDealRequestDialog->isVisible(); }));
  EXPECT_EQ(GFormCaption, QStringLiteral("成交信息请求"));
  EXPECT_TRUE(offered.startsWith(QStringLiteral("从【") + departure + QStringLiteral("】-->【")))
      << offered.toStdString();
  EXPECT_TRUE(offered.endsWith(QStringLiteral("】,") + listingText + QStringLiteral(",请求成交!")));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("成交信息发送成功!"));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Info);

  // The request on the server, the quote and the percent sign intact.
  const qint64 deal = Server(QStringLiteral("select max(bargainID) from WL_bargain")).toLongLong();
  EXPECT_EQ(Server(QStringLiteral("select SendNote from WL_bargain where bargainID = %1").arg(deal)), request);
  EXPECT_EQ(Server(QStringLiteral("select InfoID || ',' || SendUserId || ',' || receiveUserId from WL_bargain "
                                  "where bargainID = %1")
                       .arg(deal)),
            QStringLiteral("%1,%2,%3").arg(info).arg(kSdjy).arg(kHbsd));
  // The publisher's chat client gets the message.
  const auto message = PeerMessage();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->Message.SenderId, QString::number(kSdjy));
  EXPECT_TRUE(message->Text.contains(request + kSeeDeals)) << message->Text.toStdString();
  // The sent text is kept as a sent row of the local message store.
  TLocalStatement kept(GDataModule->conn,
                       QStringLiteral("SELECT UserId, SenderId, isRead, TopicType, TopicFrom, TopicBody FROM CHATLOGS "
                                      "ORDER BY TOPICID DESC LIMIT 1"));
  ASSERT_TRUE(kept.Step());
  EXPECT_EQ(kept.Column(0).toString(), QString::number(kSdjy));
  EXPECT_EQ(kept.Column(1).toString(), QString::number(kHbsd));
  EXPECT_EQ(kept.Column(2).toInt(), 2);
  EXPECT_EQ(kept.Column(3).toInt(), 1);
  EXPECT_EQ(kept.Column(4).toString(), QStringLiteral("sdjy"));
  EXPECT_EQ(ChatTextFromBody(kept.Column(5).toByteArray()), request);

  // The asker's own list holds the request and refuses to answer it.
  TDealListWindow *mine = OpenDeals();
  ASSERT_TRUE(mine);
  ASSERT_TRUE(PressDealButton(mine, deal));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("不能回复本人发的信息！"));
  EXPECT_TRUE(!GDealAnswerDialog || !GDealAnswerDialog->isVisible());

  // hbsd's turn, with a newer request on a later listing above it.
  EndClient();
  LogInAs(QStringLiteral("hbsd"), QStringLiteral("hbsd123"), kSdjy);
  const qint64 later = AddDeal(info + 1, kSdjy, kHbsd, QStringLiteral("另一个请求"));
  TDealListWindow *list = OpenDeals();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->parentWidget(), GMainWindow->tabSubInfo);
  EXPECT_EQ(GMainWindow->pgInfo->currentWidget(), GMainWindow->tabSubInfo);
  ASSERT_GE(list->FDealGrid->model()->rowCount(), 2);
  ASSERT_TRUE(PressDealButton(list, deal));
  ASSERT_TRUE(GDealAnswerDialog && GDealAnswerDialog->isVisible());
  EXPECT_EQ(GDealAnswerDialog->SendNote->toPlainText(), request);
  EXPECT_EQ(GDealAnswerDialog->corporatename->text(),
            Server(QStringLiteral("select corporatename from WL_UserInfo where UserId = %1").arg(kSdjy)));
  EXPECT_EQ(GDealAnswerDialog->ReceDemo->toPlainText(), QStringLiteral("同意成交！"));
  EXPECT_EQ(GFormCaption, QStringLiteral("收到成交信息请求"));
  for (QWidget *w : {static_cast<QWidget *>(GDealAnswerDialog), static_cast<QWidget *>(GDealRequestDialog),
                     static_cast<QWidget *>(list)})
    ExpectNamed(w);

  const QString reply = QStringLiteral("同意，O'Neil's 报价");
  Retype(GDealAnswerDialog->ReceDemo, QStringLiteral("  ") + reply + QStringLiteral("  "));
  ASSERT_TRUE(Click(GDealAnswerDialog->butOk));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("回复信息发送成功!"));
  EXPECT_FALSE(GDealAnswerDialog->isVisible());
  EXPECT_EQ(Server(QStringLiteral("select ReceiveNote || '|' || state from WL_bargain where bargainID = %1").arg(deal)),
            reply + QStringLiteral("|2"));
  EXPECT_TRUE(Bargain(info));
  const auto agreed = PeerMessage();
  ASSERT_TRUE(agreed);
  EXPECT_EQ(agreed->Message.SenderId, QString::number(kHbsd));
  EXPECT_TRUE(agreed->Text.contains(reply + kSeeDeals)) << agreed->Text.toStdString();

  // The list is read again and the answered row is the current one.
  ASSERT_TRUE(WaitFor([&] { return !list->Reading(); }, 20000));
  EXPECT_EQ(list->ID, deal);
  EXPECT_EQ(CurrentDeal(), deal);
  EXPECT_NE(CurrentDeal(), later);
  EXPECT_EQ(Shown(list, QStringLiteral("成交状态")), QStringLiteral("已成交"));
  EXPECT_EQ(Shown(list, QStringLiteral("回复内容")), reply);
  EXPECT_TRUE(GDataModule->CDS_VSendBargain.FieldByName(QStringLiteral("bargain"))->AsBoolean());
}

TEST_F(DealTest, RefusalStoresTheFixedReplyAndClearsTheListingsDeal) {
  LogInAs(QStringLiteral("hbsd"), QStringLiteral("hbsd123"), kSdjy);
  const qint64 info = ListingOf(kHbsd);
  Exec(QStringLiteral("update WL_info set bargain = 1 where InfoId = %1").arg(info));
  ASSERT_TRUE(Bargain(info));
  const qint64 deal = AddDeal(info, kSdjy, kHbsd, QStringLiteral("请求成交"));

  TDealListWindow *list = OpenDeals();
  ASSERT_TRUE(list);
  ASSERT_TRUE(PressDealButton(list, deal));
  ASSERT_TRUE(GDealAnswerDialog && GDealAnswerDialog->isVisible());
  Retype(GDealAnswerDialog->ReceDemo, QStringLiteral("这段回复不会发出"));
  ASSERT_TRUE(Click(GDealAnswerDialog->butCancel));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("回复信息发送成功!"));
  EXPECT_EQ(Server(QStringLiteral("select ReceiveNote || '|' || state from WL_bargain where bargainID = %1").arg(deal)),
            QStringLiteral("不同意成交|1"));
  EXPECT_FALSE(Bargain(info));
  const auto refused = PeerMessage();
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->Text.contains(QStringLiteral("不同意成交") + kSeeDeals)) << refused->Text.toStdString();
  ASSERT_TRUE(WaitFor([&] { return !list->Reading(); }, 20000));
  EXPECT_EQ(CurrentDeal(), deal);
  EXPECT_EQ(Shown(list, QStringLiteral("成交状态")), QStringLiteral("未成交"));
}

// The chat session is gone when the request is sent: the request stays on
// the server, the success box came first, and the window stays open.
TEST_F(DealTest, RequestWhoseMessageCannotBeSentStaysRecorded) {
  LogInAs(QStringLiteral("sdjy"), QStringLiteral("sdjy123"), kHbsd);
  const qint64 info = ListingOf(kHbsd);
  const int keptBefore = Server(QStringLiteral("select count(*) from WL_bargain")).toInt();
  TLocalStatement rows(GDataModule->conn, QStringLiteral("SELECT count(*) FROM CHATLOGS"));
  ASSERT_TRUE(rows.Step());
  const int logsBefore = rows.Column(0).toInt();
  remote::GChatClient->DisConn();
  MainHost()->Hooks.ShowInfoById(QString::number(info));
  FDialogs.Clear();
  bool stayedOpen = false;
  TModalAnswer answer([&](QWidget *) {
    Click(GDealRequestDialog->butSent);
    stayedOpen = GDealRequestDialog->isVisible();
    Click(GDealRequestDialog->butClose);
  });
  ASSERT_TRUE(Click(GListingDetailWindow->butChengJiao));
  ASSERT_TRUE(WaitFor([&] { return answer.Answered() && !GDealRequestDialog->isVisible(); }));
  EXPECT_TRUE(stayedOpen);
  const auto boxes = FDialogs.Records();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, QStringLiteral("成交信息发送成功!"));
  EXPECT_EQ(boxes[1].Text, QStringLiteral("成交信息发送失败，请稍候再试!"));
  EXPECT_EQ(Server(QStringLiteral("select count(*) from WL_bargain")).toInt(), keptBefore + 1);
  EXPECT_EQ(Server(QStringLiteral("select SendUserId from WL_bargain order by bargainID desc limit 1")),
            QString::number(kSdjy));
  TLocalStatement after(GDataModule->conn, QStringLiteral("SELECT count(*) FROM CHATLOGS"));
  ASSERT_TRUE(after.Step());
  EXPECT_EQ(after.Column(0).toInt(), logsBefore);
  EXPECT_FALSE(PeerMessage(300));
}

class DealListTest : public DealTest {
 protected:
  void SetUp() override {
    DealTest::SetUp();
    AddMemberAndLogIn();
  }
  // A member of its own, so that the demo's deals do not count.
  void AddMemberAndLogIn() {
    StartClient();
    GChatSvrPort = FServer->ChatPort();
    AddMember(QStringLiteral("dealer"), QStringLiteral("成交物流"));
    FDealer = Server(QStringLiteral("select UserId from WL_UserInfo where UserName = 'dealer'")).toInt();
    ASSERT_GT(FDealer, 0);
    ASSERT_TRUE(Login(QStringLiteral("dealer"), QStringLiteral("pw123")));
  }
  // Requests to a listing of the dealer's, who answers and deletes them.
  void AddDeals(int Icount) {
    Exec(QStringLiteral("insert into WL_info(Foruminfo1, Info, publisherUserId, publishTime, invalidTime)"
                        " values (26, '成交测试', %1, getdate(), '2099-01-01 00:00')")
             .arg(FDealer));
    const qint64 info = ListingOf(FDealer);
    QStringList batch;
    for (int i = 0; i < Icount; ++i)
      batch << QStringLiteral(
                   "insert into WL_bargain(InfoID, SendUserId, receiveUserId, SendNote) values (%1, %2, %3, "
                   "'请求 %4')")
                   .arg(info)
                   .arg(kHbsd)
                   .arg(FDealer)
                   .arg(i);
    FServer->App().Service().Batch(batch);
  }
  int FDealer = 0;
};

TEST_F(DealListTest, WithoutDealsTheListShowsOneEmptyPageAndNoPageButtons) {
  TDealListWindow *list = OpenDeals();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->FDealGrid->model()->rowCount(), 0);
  EXPECT_EQ(list->FProgress->text(), QStringLiteral("第1/1页"));
  EXPECT_EQ(list->Paging().AllRecords, 0);
  for (QPushButton *b : list->PageButtons) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_FALSE(list->butVInfo->isEnabled());
  EXPECT_EQ(GMainWindow->panInfo->text(), QStringLiteral("下载数据完成!"));
  // Closing keeps the layout and gives the main window its board back.
  ASSERT_TRUE(Click(list->FClose));
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(GMainWindow->pgInfo->currentIndex(), 0);
  EXPECT_FALSE(GDataModule->CDS_VSendBargain.Active());
}

// Pages that hold rows: a full page is one page, one row more makes two.
TEST_F(DealListTest, PagesCountOnlyPagesThatHoldRows) {
  struct TCase {
    int Rows;
    int Pages;
  };
  int added = 0;
  for (const TCase c : {TCase{100, 1}, TCase{101, 2}}) {
    AddDeals(c.Rows - added);
    added = c.Rows;
    TDealListWindow *list = OpenDeals();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Paging().AllRecords, c.Rows);
    EXPECT_EQ(list->FProgress->text(), PageOfPages(1, c.Pages)) << c.Rows;
    EXPECT_EQ(list->PageButtons[3]->isEnabled(), c.Pages >= 2) << c.Rows;
    if (c.Pages < 2) continue;
    Click(list->PageButtons[3]);  // 尾页
    ASSERT_TRUE(WaitFor([&] { return !list->Reading(); }, 20000));
    EXPECT_EQ(list->FProgress->text(), PageOfPages(c.Pages, c.Pages)) << c.Rows;
    EXPECT_EQ(list->FDealGrid->model()->rowCount(), c.Rows - (c.Pages - 1) * 100) << c.Rows;
  }
}

TEST_F(DealListTest, DeleteAsksFirstAndReadsTheListAgain) {
  AddDeals(2);
  TDealListWindow *list = OpenDeals();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->FDealGrid->model()->rowCount(), 2);
  const qint64 gone = CurrentDeal();
  FDialogs.PushAnswer(false);
  ASSERT_TRUE(Click(list->butReDel));
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() > 0; }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认删除该信息？"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除确认"));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Question);
  EXPECT_EQ(Server(QStringLiteral("select count(*) from WL_bargain where bargainID = %1").arg(gone)),
            QStringLiteral("1"));

  FDialogs.Clear();
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(list->butReDel));
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() >= 2 && !list->Reading(); }, 20000));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("信息已删除"));
  EXPECT_EQ(Server(QStringLiteral("select count(*) from WL_bargain where bargainID = %1").arg(gone)),
            QStringLiteral("0"));
  EXPECT_EQ(list->FDealGrid->model()->rowCount(), 1);
  EXPECT_EQ(list->Paging().AllRecords, 1);
}

TEST(DealSqlTest, AnswersAreOneBatchWithTheListingsOutcome) {
  EXPECT_EQ(
      admin::AgreeSqls(7, QStringLiteral(" it's ok "), 2, 41),
      (QStringList{QStringLiteral("Update WL_bargain set ReceiveNote = 'it''s ok' ,state = 2 Where bargainID = 7"),
                   QStringLiteral("exec UpdateInfoBargain @UserId = 2,@InfoId = 41,@bargain = 1")}));
  EXPECT_EQ(
      admin::RefuseSqls(7, 2, 41),
      (QStringList{QStringLiteral("Update WL_bargain set ReceiveNote = '不同意成交' ,state = 1 Where bargainID = 7"),
                   QStringLiteral("exec UpdateInfoBargain @UserId = 2,@InfoId = 41,@bargain = 0")}));
  EXPECT_EQ(admin::DealPageSql(true, 100, 0, admin::DealWhere(3)),
            QStringLiteral("exec GetPage @tblName = 'VSendBargain',@fldName ='bargainID',@doCount = 1,@pageSize=100,"
                           "@pageindex=1,@OrderType=1,@strWhere =' SendUserId = 3 Or receiveUserId = 3'"));
}

}  // namespace
}  // namespace vtl::test
