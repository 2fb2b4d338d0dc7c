// The listing board of the main window after a log-in: the board bar by the
// member's rights, board choices at each level, the place trees, the keyword
// filter and search, and the search panel's entry points, each read against
// the demo server and checked on the rows that came back.
#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>

#include "MainBoardFixture.h"
#include "board/BoardBar.h"
#include "board/FindPanel.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "board/PlaceTree.h"
#include "db/AccessModeScope.h"
#include "db/ServerDb.h"
#include "local/DataModule.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/ui/DataSetTreeModel.h"
#include "session/SessionState.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

// Adds helpers that check rows in the client data sets, look up menu items and places by name, and
// click in a place tree. An ASSERT inside a helper returns from that helper only, so the calling
// case goes on after the failure is recorded.
class MainBoardTest : public TMainBoardFixture {
 protected:
  // Every row of the main (or search) list satisfies Itest on Ifield; the
  // list must hold rows.
  static void ExpectEveryRow(bool Ifind, const char *Ifield, const std::function<bool(const QVariant &)> &Itest) {
    TClientDataSet &set = Ifind ? GDataModule->CDS_infoFind : GDataModule->CDS_info;
    ASSERT_TRUE(set.Active());
    // With no rows the loop below would pass without testing anything, so an empty list is a
    // failure here.
    ASSERT_GT(set.RecordCount(), 0) << Ifield;
    const int col = set.FieldIndex(QLatin1String(Ifield));
    // Stops on an unknown column before any cell is read with its index.
    ASSERT_GE(col, 0) << Ifield;
    for (int r = 0; r < set.RecordCount(); ++r)
      ASSERT_TRUE(Itest(set.CellValue(r, col)))
          << Ifield << " row " << r << ": " << set.CellValue(r, col).toString().toStdString();
  }
  static QAction *MenuItem(const QString &Iname) {
    // findChildren descends through nested children, which is how third-level items such as DD33
    // are found as well as the second-level ones. The first item with the name wins.
    for (QMenu *m : GMainWindow->rzToolMain->findChildren<QMenu *>())
      for (QAction *a : m->actions())
        if (a->objectName() == Iname) return a;
    // ADD_FAILURE records the failure but does not leave the function, so the caller still
    // receives the null pointer.
    ADD_FAILURE() << "no menu item " << Iname.toStdString();
    return nullptr;
  }
  // The local place row named Iname of a place query: its AddrID.
  static int PlaceId(TLocalQuery &Iplaces, const QString &Iname) {
    // Names are compared trimmed, so padding around a stored name does not hide it, and the first
    // matching row gives the id.
    const int name = Iplaces.FieldIndex(QStringLiteral("AddrName")), id = Iplaces.FieldIndex(QStringLiteral("AddrID"));
    for (int r = 0; r < Iplaces.RecordCount(); ++r)
      if (Iplaces.CellValue(r, name).toString().trimmed() == Iname) return Iplaces.CellValue(r, id).toInt();
    ADD_FAILURE() << "no place " << Iname.toStdString();
    return -1;
  }
  // Double-clicks the node of Iid in a place tree as a user does.
  static void DoubleClickPlace(board::TPlaceTree *Itree, int Iid) {
    const QModelIndex index = Itree->Model()->IndexOfKey(Iid);
    ASSERT_TRUE(index.isValid());
    // A node below a collapsed parent has no rectangle on screen, so every ancestor is opened
    // before the position is asked for. Scrolling then brings the node into the viewport, and the
    // event pass lets the view settle before its centre is taken.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) Itree->expand(p);
    Itree->scrollTo(index);
    QApplication::processEvents();
    const QPoint at = Itree->visualRect(index).center();
    // visualRect is in viewport coordinates, so the events go to the viewport and not to the tree.
    // A real double-click starts with a plain click on the same spot, which is why one is sent
    // first.
    QTest::mouseClick(Itree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Itree->viewport(), Qt::LeftButton, {}, at);
  }
};

// ---- board bar ---------------------------------------------------------------------

struct TBarCase {
  const char *Name;
  const char *User, *Password;
  const char *Buttons;  // object names, in order
  // Whether the members, adverts and boards menus are expected to show.
  bool Admin;
};

// Logs three members in one after another and compares the bar each one gets. The window of the
// last member stays open after the loop, and its 陆运 button serves for the menu checks at the end.
TEST_F(MainBoardTest, BoardBarFollowsTheMembersRights) {
  // A member whose type names no boards gets the default "海运;陆运;空运".
  {
    // The inner block ends before the first log-in. Locals are destroyed in reverse order, so the
    // access mode scope closes while its database handle still exists, and then the handle goes.
    auto db = Server().Db().Acquire();
    server::TAccessModeScope mode(*db, server::EAccessMode::Server);
    // Member type 4 loses its board text and njcy is moved to that type, which sets up the third
    // case of the table.
    db->Exec(QStringLiteral("UPDATE WL_VIP SET privilege = NULL WHERE VIPID = 4"));
    db->Exec(QStringLiteral("UPDATE WL_UserInfo SET VipID = 4 WHERE UserName = 'njcy'"));
  }
  const TBarCase cases[] = {
      {"administrator", "admin", "admin888", "A1 A26 A51", true},
      {"普通", "cqlx", "cqlx123", "A26", false},
      {"no privilege text", "njcy", "njcy123", "A1 A26 A51", false},
  };
  for (const TBarCase &c : cases) {
    SCOPED_TRACE(c.Name);
    if (GMainWindow) {
      // The next member on a fresh main window.
      TearDown();
      SetUp();
    }
    ASSERT_TRUE(LogIn(QString::fromUtf8(c.User), QString::fromUtf8(c.Password))) << FWhy;
    QStringList names;
    for (QToolButton *b : GMainWindow->rzToolMain->Buttons()) {
      names << b->objectName();
      // One board id ties the names together: button A26 must have tag 26 and own the menu BB26.
      EXPECT_EQ(b->property("tag").toInt(), b->objectName().mid(1).toInt());
      EXPECT_EQ(b->accessibleName(), b->text());
      ASSERT_TRUE(b->menu());
      EXPECT_EQ(b->menu()->objectName(), QStringLiteral("BB") + b->objectName().mid(1));
    }
    EXPECT_EQ(names.join(QLatin1Char(' ')), QString::fromUtf8(c.Buttons));
    EXPECT_EQ(GMainWindow->menuMembers->isVisible(), c.Admin);
    EXPECT_EQ(GMainWindow->menuAdverts->isVisible(), c.Admin);
    EXPECT_EQ(GMainWindow->menuBoards->isVisible(), c.Admin);
    EXPECT_TRUE(GMainWindow->menuPassword->isVisible());
    EXPECT_FALSE(GMainWindow->menuFontColor->isVisible());
  }
  // 陆运's menu: its second-level boards, with 整车's third level beneath.
  QToolButton *land = GMainWindow->rzToolMain->findChild<QToolButton *>(QStringLiteral("A26"));
  ASSERT_TRUE(land);
  QStringList items;
  // Joining name and text into one string checks the order, the ids and the captions together, and
  // an extra or absent item shows up as well.
  for (QAction *a : land->menu()->actions()) items << a->objectName() + QLatin1Char(':') + a->text();
  EXPECT_EQ(items.join(QLatin1Char(' ')),
            QStringLiteral("CC27:整车 CC28:零担 CC29:冷链运输 CC30:危险品运输 CC31:大件运输 CC32:车源"));
  QAction *whole = MenuItem(QStringLiteral("CC27"));
  // A second-level board with children carries a submenu on its action; one without children is a
  // plain action that can be triggered directly.
  ASSERT_TRUE(whole && whole->menu());
  QStringList thirds;
  for (QAction *a : whole->menu()->actions()) thirds << a->objectName();
  EXPECT_EQ(thirds.join(QLatin1Char(' ')), QStringLiteral("DD33 DD34 DD35 DD36"));
}

// Walks down the three board levels and checks at each the statement, the caption above the list
// and the returned rows. The ids in the condition are those in the control names: A1 gives
// Foruminfo1 = 1, CC29 gives Foruminfo2 = 29 and DD33 gives Foruminfo3 = 33.
TEST_F(MainBoardTest, BoardChoicesAtEachLevel) {
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  // First level: 海运, marked on the bar, its rows only.
  QToolButton *sea = Control<QToolButton>(GMainWindow, QStringLiteral("A1"));
  ASSERT_TRUE(sea);
  GMainWindow->Foruminfo1Click(sea);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(MainSql().contains(QStringLiteral("@strWhere ='Foruminfo1 = 1 and ReceiverUserId = 0")))
      << MainSql().toStdString();
  EXPECT_EQ(GMainWindow->InfoView->panBanKuai->text(), QStringLiteral("当前版块：海运"));
  ExpectEveryRow(false, "Foruminfo1", [](const QVariant &v) { return v.toInt() == 1; });
  // The chosen board is marked by a style sheet, so exactly this button may have one while its
  // neighbour A26 must have none.
  EXPECT_FALSE(sea->styleSheet().isEmpty());
  EXPECT_TRUE(Control<QToolButton>(GMainWindow, QStringLiteral("A26"))->styleSheet().isEmpty());

  // A second-level board without children reads at once.
  QAction *cold = MenuItem(QStringLiteral("CC29"));
  ASSERT_TRUE(cold);
  // The bar last stood on 海运 (1), so the item has to bring its own first-level board along: the
  // condition must read 26 and 29, not 1 and 29.
  cold->trigger();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(MainSql().contains(QStringLiteral("'Foruminfo1 = 26 and Foruminfo2 = 29 and ReceiverUserId = 0")))
      << MainSql().toStdString();
  EXPECT_EQ(GMainWindow->InfoView->panBanKuai->text(), QStringLiteral("当前版块：陆运-冷链运输"));
  ExpectEveryRow(false, "Foruminfo2", [](const QVariant &v) { return v.toInt() == 29; });

  // One with children waits for the third-level choice.
  const QString before = MainSql();
  QAction *whole = MenuItem(QStringLiteral("CC27"));
  ASSERT_TRUE(whole && whole->menu());
  // Emitting the signal by hand has the effect of opening the submenu without putting a popup on
  // the screen that would wait for input.
  emit whole->menu()->aboutToShow();
  QApplication::processEvents();
  EXPECT_FALSE(GMainWindow->InfoList->BMDReadInfo()->Running());
  // An unchanged statement shows that no page was read, while Foruminfo2ID already holds 27 for
  // the third-level choice to build on.
  EXPECT_EQ(MainSql(), before);
  EXPECT_EQ(GMainWindow->Foruminfo2ID, 27);
  EXPECT_EQ(GMainWindow->Foruminfo1Name, QStringLiteral("陆运"));
  QAction *high = MenuItem(QStringLiteral("DD33"));
  ASSERT_TRUE(high);
  // The last level completes the condition: 26 and 27 were kept from opening the submenu, and this
  // item adds 33.
  high->trigger();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(MainSql().contains(
      QStringLiteral("'Foruminfo1 = 26 and Foruminfo2 = 27 and Foruminfo3 = 33 and ReceiverUserId = 0")))
      << MainSql().toStdString();
  EXPECT_EQ(GMainWindow->InfoView->panBanKuai->text(), QStringLiteral("当前版块：陆运-整车-高栏车"));
  ExpectEveryRow(false, "Foruminfo3", [](const QVariant &v) { return v.toInt() == 33; });
}

// The advert beside the list follows the board: its own, else the one for
// every board, else none with the default link.
TEST_F(MainBoardTest, AdvertFollowsTheBoard) {
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  // The picture is encoded in memory, since adPic is given the bytes of an image file and not a
  // QImage.
  QImage picture(400, 40, QImage::Format_RGB32);
  picture.fill(QColor(62, 129, 78));
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buf, "JPEG", 90));
  TLocalQuery &ads = GDataModule->Q_GuangGao;
  // The start-up copy brought the server's adverts; 海运's is replaced by the test's own.
  ads.Close();
  // The delete goes through the connection and not through the data set, so the set is closed
  // before and opened again after it; otherwise it would still hold the deleted rows.
  GDataModule->conn.ExecSQL(QStringLiteral("Delete from WL_AD Where Foruminfo1 = 1"));
  ads.Open();
  ads.Append();
  ads.FieldByName(QStringLiteral("AdID"))->SetValue(QStringLiteral("9001"));
  ads.FieldByName(QStringLiteral("AdURL"))->SetValue(QStringLiteral("http://sea.example/"));
  ads.FieldByName(QStringLiteral("Foruminfo1"))->SetValue(QStringLiteral("1"));
  // With Foruminfo2 at 0 the advert belongs to 海运 as a whole, which lets the second-level board
  // CC3 fall back to it below.
  ads.FieldByName(QStringLiteral("Foruminfo2"))->SetValue(QStringLiteral("0"));
  ads.FieldByName(QStringLiteral("adPic"))->SetValue(jpeg);
  ads.Post();

  GMainWindow->Foruminfo1Click(Control<QToolButton>(GMainWindow, QStringLiteral("A1")));
  ASSERT_TRUE(WaitIdle());
  // The picture and the link are checked separately, because a board without an advert loses the
  // picture but still has a link, the default one.
  EXPECT_FALSE(GMainWindow->ImgGG->pixmap().isNull());
  EXPECT_EQ(GMainWindow->FAdvertLink->property("url").toString(), QStringLiteral("http://sea.example/"));
  // A second-level board of 海运 falls back to 海运's advert.
  MenuItem(QStringLiteral("CC3"))->trigger();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(GMainWindow->FAdvertLink->property("url").toString(), QStringLiteral("http://sea.example/"));
  // 空运 has none: no picture, the default link.
  GMainWindow->Foruminfo1Click(Control<QToolButton>(GMainWindow, QStringLiteral("A51")));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(GMainWindow->ImgGG->pixmap().isNull());
  EXPECT_EQ(GMainWindow->FAdvertLink->property("url").toString(), GShellSettings().AdvertUrl);
}

// ---- place trees ---------------------------------------------------------------------

struct TPlaceCase {
  const char *Name;
  // Selects the side: the place query, the tree, the condition and the label text are all taken
  // from it.
  bool Destination;
  const char *Place;
  const char *Column;  // the column every row must match; "" for 全部
};

// All cases run in one session, and the conditions of the two sides are kept apart. The departure
// cases end with 全部, which clears that side, so the destination cases start without a departure
// condition left over.
TEST_F(MainBoardTest, PlaceTreeDoubleClickSetsThatSidesCondition) {
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  const TPlaceCase cases[] = {
      {"departure municipality", false, "北京", "departure1"},
      {"departure province", false, "河北", "departure1"},
      {"departure all", false, "全部", ""},
      // Chinese destinations have no country level: the province is level 2.
      {"destination municipality", true, "上海", "destination2"},
      {"destination province", true, "广东", "destination2"},
      {"destination all", true, "全部", ""},
  };
  for (const TPlaceCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TLocalQuery &places = c.Destination ? GDataModule->Q_Vdestination : GDataModule->Q_Vdeparture;
    board::TPlaceTree *tree = c.Destination ? GMainWindow->FDestinationTree : GMainWindow->FDepartureTree;
    // The tab is switched only when the other side is showing, so consecutive cases on one side do
    // not click it again.
    if (c.Destination != GMainWindow->DestinationTabShowing()) {
      ASSERT_TRUE(Click(GMainWindow->ButMuDiDi));
    }
    // The clicks are aimed at the place where the node is drawn, so the tree has to be on screen.
    ASSERT_TRUE(tree->isVisible());
    // The id is looked up by name in the local table, so the case does not depend on the numbers
    // given to the places.
    const int id = PlaceId(places, QString::fromUtf8(c.Place));
    DoubleClickPlace(tree, id);
    ASSERT_TRUE(WaitIdle());
    const QString where =
        c.Destination ? GMainWindow->InfoList->NewFindWhereMuDi : GMainWindow->InfoList->NewFindWhereChuFa;
    const QString text =
        c.Destination ? GMainWindow->InfoList->NewFindWhereMuDiText : GMainWindow->InfoList->NewFindWhereChuFaText;
    // 全部 has no column to match. The side's condition must be empty, its column name must be gone
    // from the whole statement, and only the label still names the side; the row check is skipped.
    if (!*c.Column) {
      EXPECT_TRUE(where.isEmpty()) << where.toStdString();
      EXPECT_EQ(text, c.Destination ? QStringLiteral("目的地：全部") : QStringLiteral("出发地：全部"));
      EXPECT_FALSE(MainSql().contains(c.Destination ? QStringLiteral("destination") : QStringLiteral("departure")));
      continue;
    }
    // The fragment starts with its own " and " so that it can be appended to the board condition.
    // For a departure place with id 7 it would be " and departure1 = 7".
    EXPECT_EQ(where, QStringLiteral(" and %1 = %2").arg(QLatin1String(c.Column)).arg(id));
    EXPECT_EQ(text,
              (c.Destination ? QStringLiteral("目的地：") : QStringLiteral("出发地：")) + QString::fromUtf8(c.Place));
    EXPECT_TRUE(MainSql().contains(QStringLiteral("%1 = %2").arg(QLatin1String(c.Column)).arg(id)))
        << MainSql().toStdString();
    ExpectEveryRow(false, c.Column, [id](const QVariant &v) { return v.toInt() == id; });
  }
  // A board choice clears both sides and shows the departure tab.
  GMainWindow->Foruminfo1Click(Control<QToolButton>(GMainWindow, QStringLiteral("A26")));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(GMainWindow->InfoList->NewFindWhereChuFa.isEmpty());
  EXPECT_TRUE(GMainWindow->InfoList->NewFindWhereMuDi.isEmpty());
  EXPECT_FALSE(GMainWindow->DestinationTabShowing());
}

// Enter on a place chooses it, as a double-click does.
TEST_F(MainBoardTest, EnterOnAPlaceSetsThatSidesCondition) {
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  board::TPlaceTree *tree = GMainWindow->FDepartureTree;
  const int id = PlaceId(GDataModule->Q_Vdeparture, QStringLiteral("北京"));
  const QModelIndex index = tree->Model()->IndexOfKey(id);
  ASSERT_TRUE(index.isValid());
  tree->setFocus();
  // Enter acts on the current node, so that is set before the key is sent; no mouse event takes
  // part here.
  tree->setCurrentIndex(index);
  QTest::keyClick(tree, Qt::Key_Return);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(GMainWindow->InfoList->NewFindWhereChuFa, QStringLiteral(" and departure1 = %1").arg(id));
  EXPECT_EQ(GMainWindow->InfoList->NewFindWhereChuFaText, QStringLiteral("出发地：北京"));
}

// ---- keyword filter and search ----------------------------------------------------------

TEST_F(MainBoardTest, FilterOnAndOffAndItsRefusals) {
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  QToolButton *filter = GMainWindow->butGuoLv;
  QLineEdit *box = GMainWindow->InfoView->txtFindTxt;
  // Taken before any place or keyword is chosen, as the upper bound for the filtered count further
  // down.
  const qint64 all = GMainWindow->InfoList->Main().AllRecords;
  // The box shows the place description after a place choice: refused.
  DoubleClickPlace(GMainWindow->FDepartureTree, PlaceId(GDataModule->Q_Vdeparture, QStringLiteral("河北")));
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(box->text().contains(QStringLiteral("出发地"))) << box->text().toStdString();
  ASSERT_TRUE(Click(filter));
  // The dialog count runs on from one refusal to the next, so the second one waits for 2.
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() == 1; }));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("请输入过滤关键字！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("过滤信息"));
  // The refusal empties the box and leaves the filter off (tag 0), which prepares the empty-box
  // attempt that follows.
  EXPECT_TRUE(box->text().isEmpty());
  EXPECT_EQ(filter->property("tag").toInt(), 0);
  // An empty box: refused the same way.
  ASSERT_TRUE(Click(filter));
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() == 2; }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("请输入过滤关键字！"));

  // On: the keyword narrows the board and the place chosen before.
  FDialogs.Clear();
  ASSERT_TRUE(TypeText(box, QStringLiteral("钢材")));
  ASSERT_TRUE(Click(filter));
  // The tag turns to 1 once the filter is on. It is waited for before WaitIdle, which could
  // otherwise succeed before the click has started a read.
  ASSERT_TRUE(WaitFor([&] { return filter->property("tag").toInt() == 1; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(FDialogs.Count(), 0);
  // The quotes are doubled because the condition travels inside the quoted @strWhere argument;
  // once unpacked it reads Info like '%钢材%'.
  EXPECT_EQ(GMainWindow->InfoList->WhereGuoLv, QStringLiteral(" and Info like ''%钢材%''"));
  EXPECT_EQ(filter->accessibleName(), QStringLiteral("取消过滤"));
  EXPECT_TRUE(MainSql().contains(QStringLiteral("Info like ''%钢材%''"))) << MainSql().toStdString();
  EXPECT_TRUE(MainSql().contains(QStringLiteral("departure1 =")));
  ExpectEveryRow(false, "Info", [](const QVariant &v) { return v.toString().contains(QStringLiteral("钢材")); });
  const qint64 filtered = GMainWindow->InfoList->Main().AllRecords;
  // Place and keyword together must leave fewer records than the unfiltered board had.
  EXPECT_LT(filtered, all);

  // Off: the keyword goes, the place stays.
  ASSERT_TRUE(Click(filter));
  ASSERT_TRUE(WaitFor([&] { return filter->property("tag").toInt() == 0; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(GMainWindow->InfoList->WhereGuoLv.isEmpty());
  EXPECT_EQ(filter->accessibleName(), QStringLiteral("过滤"));
  EXPECT_FALSE(MainSql().contains(QStringLiteral("Info like")));
  EXPECT_TRUE(MainSql().contains(QStringLiteral("departure1 =")));
  // With only the place left, the count has to rise above the filtered one, which shows that the
  // list was read again and not just relabelled.
  EXPECT_GT(GMainWindow->InfoList->Main().AllRecords, filtered);
}

// 我的发布 leaves its publisher condition in ForuTag. The keyword search that follows reads another
// view, VInfo instead of VInfoFind, but must still carry that condition.
TEST_F(MainBoardTest, KeywordSearchAfterMyListingsKeepsThePublisher) {
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  ASSERT_TRUE(Click(GMainWindow, QStringLiteral("RzToolButton4")));  // 我的发布
  ASSERT_TRUE(WaitFor([] { return GMainWindow->InfoView->panFindOldtxt->text() == QStringLiteral("我的发布"); }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(GMainWindow->InfoList->ForuTag, QStringLiteral("  and publisherUserId = 2"));
  EXPECT_TRUE(FindSql().contains(QStringLiteral("@tblName = 'VInfoFind'"))) << FindSql().toStdString();
  ExpectEveryRow(true, "publisherUserId", [](const QVariant &v) { return v.toInt() == 2; });

  // A refused keyword first.
  ASSERT_TRUE(TypeText(GMainWindow->InfoView->txtFindTxt, QStringLiteral("   ")));
  ASSERT_TRUE(Click(GMainWindow->butFind));
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() == 1; }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("请输入搜索关键字！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("搜索信息"));

  ASSERT_TRUE(TypeText(GMainWindow->InfoView->txtFindTxt, QStringLiteral("装车")));
  ASSERT_TRUE(Click(GMainWindow->butFind));
  ASSERT_TRUE(WaitFor([] { return GMainWindow->InfoView->panFindOldtxt->text() == QStringLiteral("我的搜索"); }));
  ASSERT_TRUE(WaitIdle());
  const QString sql = FindSql();
  EXPECT_TRUE(sql.contains(QStringLiteral("@tblName = 'VInfo'"))) << sql.toStdString();
  // 所有时间 is written as a start in 1900 with no end, so the statement has a time condition even
  // when no period limits it.
  EXPECT_TRUE(sql.contains(QStringLiteral("publishTime >= ''1900-01-01 00:00:00''")));
  EXPECT_TRUE(sql.contains(QStringLiteral(" and Foruminfo1 = 26")));
  EXPECT_TRUE(sql.contains(QStringLiteral("Info like ''%装车%''")));
  // ForuTag comes last in the condition, so the statement ends with it and the quote that closes
  // @strWhere.
  EXPECT_TRUE(sql.endsWith(QStringLiteral("  and publisherUserId = 2'"))) << sql.toStdString();
  // The panel has to mirror the search just made: its board is the 26 of the statement, and its
  // keyword and period are the ones used.
  EXPECT_EQ(GMainWindow->FindPanel->cbForuminfo1->currentText(), QStringLiteral("陆运"));
  EXPECT_EQ(GMainWindow->FindPanel->txtOldFindTxt->text(), QStringLiteral("装车"));
  EXPECT_EQ(GMainWindow->FindPanel->FPeriod->currentText(), QStringLiteral("所有时间"));
  ExpectEveryRow(true, "publisherUserId", [](const QVariant &v) { return v.toInt() == 2; });
  ExpectEveryRow(true, "Info", [](const QVariant &v) { return v.toString().contains(QStringLiteral("装车")); });
}

// A keyword with an apostrophe and a percent sign reaches the server as
// typed, ends no literal, and finds the listing that holds it.
TEST_F(MainBoardTest, KeywordWithQuoteAndPercentEndToEnd) {
  qint64 infoId = 0;
  QString oldInfo;
  // Holds each character that could go wrong on the way: an apostrophe that could end a SQL
  // literal, a percent sign that is a LIKE wildcard, and %1, which QString::arg would take for a
  // placeholder.
  const QString marked = QStringLiteral("O'Neil专线100%准时 \"%1\" 到达");
  {
    auto db = Server().Db().Acquire();
    server::TAccessModeScope mode(*db, server::EAccessMode::Server);
    // The newest listing of board 26 that has no receiver, which are the conditions the main list
    // itself sends for 陆运.
    infoId = db->Scalar(QStringLiteral("SELECT max(InfoId) FROM VInfo WHERE Foruminfo1 = 26 AND ReceiverUserId = 0"))
                 .toLongLong();
    // The old text is kept so that it can be put back at the end; the other cases of the suite use
    // the same server.
    oldInfo = db->Scalar(QStringLiteral("SELECT Info FROM WL_info WHERE InfoId = ?"), {infoId}).toString();
    db->Exec(QStringLiteral("UPDATE WL_info SET Info = ? WHERE InfoId = ?"), {marked, infoId});
  }
  ASSERT_GT(infoId, 0);
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  // The first keyword covers the apostrophe and the percent sign, the second the double quotes and
  // the placeholder.
  const QString keywords[] = {QStringLiteral("O'Neil专线100%"), QStringLiteral("\"%1\" 到达")};
  for (const QString &keyword : keywords) {
    SCOPED_TRACE(keyword.toStdString());
    // The filter on the main list.
    if (GMainWindow->butGuoLv->property("tag").toInt() == 1) {
      // On the second pass the filter is still on from the first keyword, and this click turns it
      // off. The wait below then finds tag 0 on both passes.
      ASSERT_TRUE(Click(GMainWindow->butGuoLv));
    }
    ASSERT_TRUE(WaitFor([] { return GMainWindow->butGuoLv->property("tag").toInt() == 0; }));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(TypeText(GMainWindow->InfoView->txtFindTxt, keyword));
    ASSERT_TRUE(Click(GMainWindow->butGuoLv));
    ASSERT_TRUE(WaitFor([] { return GMainWindow->butGuoLv->property("tag").toInt() == 1; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(FDialogs.Count(), 0) << FDialogs.Last().Text.toStdString();
    QString quoted = keyword;
    // An apostrophe is doubled twice, once for the LIKE literal and once for the @strWhere literal
    // around it, so O'Neil is sent as O''''Neil.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''''"));
    // The expected text is put together with + and not with arg, since the second keyword itself
    // contains %1.
    EXPECT_TRUE(MainSql().contains(QStringLiteral("Info like ''%") + quoted + QStringLiteral("%''")))
        << MainSql().toStdString();
    // Only the marked listing holds the keyword, so exactly one row may come back, and its text
    // must be unchanged character for character.
    ASSERT_EQ(GDataModule->CDS_info.RecordCount(), 1);
    EXPECT_EQ(
        GDataModule->CDS_info.CellValue(0, GDataModule->CDS_info.FieldIndex(QStringLiteral("InfoId"))).toLongLong(),
        infoId);
    EXPECT_EQ(GDataModule->CDS_info.CellValue(0, GDataModule->CDS_info.FieldIndex(QStringLiteral("Info"))).toString(),
              marked);
    // The search of the same keyword.
    ASSERT_TRUE(TypeText(GMainWindow->InfoView->txtFindTxt, keyword));
    ASSERT_TRUE(Click(GMainWindow->butFind));
    ASSERT_TRUE(WaitFor([] { return !GMainWindow->InfoView->PanInfoFind->isHidden(); }));
    ASSERT_TRUE(WaitIdle());
    // The search fills its own data set, so the main list's filtered row cannot stand in for this
    // result.
    ASSERT_EQ(GDataModule->CDS_infoFind.RecordCount(), 1);
    EXPECT_EQ(GDataModule->CDS_infoFind.CellValue(0, GDataModule->CDS_infoFind.FieldIndex(QStringLiteral("InfoId")))
                  .toLongLong(),
              infoId);
  }
  auto db = Server().Db().Acquire();
  server::TAccessModeScope mode(*db, server::EAccessMode::Server);
  // Restores the listing's own text for the cases that run after this one.
  db->Exec(QStringLiteral("UPDATE WL_info SET Info = ? WHERE InfoId = ?"), {oldInfo, infoId});
}

// ---- search panel ----------------------------------------------------------------------

TEST_F(MainBoardTest, HistoryAndThePeriodSelector) {
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  board::TFindPanel *panel = GMainWindow->FindPanel;
  ASSERT_TRUE(Click(GMainWindow, QStringLiteral("butHistory")));
  ASSERT_TRUE(WaitFor([] { return GMainWindow->InfoView->panFindOldtxt->text() == QStringLiteral("历史信息"); }));
  ASSERT_TRUE(WaitIdle());
  const QDate today = QDate::currentDate();
  EXPECT_EQ(panel->FPeriod->currentText(), QStringLiteral("30天前"));
  EXPECT_EQ(panel->FEndDate->date(), today);
  // 30天前 names the start of a range that ends today, not a single day.
  EXPECT_EQ(panel->FStartDate->date(), today.addDays(-30));
  const QString sql = FindSql();
  EXPECT_TRUE(sql.contains(QStringLiteral("@tblName = 'VInfoOld'"))) << sql.toStdString();
  // Both ends are included, from the first second of the start day to the last second of today, so
  // 30天前 covers 31 calendar days.
  EXPECT_TRUE(sql.contains(QStringLiteral("(publishTime between  ''%1 00:00:00'' and ''%2 23:59:59'')")
                               .arg(today.addDays(-30).toString(QStringLiteral("yyyy-MM-dd")),
                                    today.toString(QStringLiteral("yyyy-MM-dd")))))
      << sql.toStdString();
  EXPECT_TRUE(sql.endsWith(QStringLiteral(" and ReceiverUserId = 0'")));
  EXPECT_TRUE(panel->OldFindMemo->toPlainText().endsWith(QStringLiteral("的信息")));
  EXPECT_EQ(GMainWindow->pgMain->currentWidget(), GMainWindow->tabMain);

  const struct {
    const char *Period;
    // Days to go back from today for the start date.
    int Days;  // -1: blank boxes
  } periods[] = {{"1天前", 1}, {"7天前", 7}, {"90天前", 90}, {"所有时间", -1}};
  for (const auto &p : periods) {
    SCOPED_TRACE(p.Period);
    // Choosing a period is enough to rewrite the dates and the condition; no button is pressed.
    // The selector starts on 30天前, which is not in the table, so each step is a real change of the
    // selection.
    panel->FPeriod->setCurrentText(QString::fromUtf8(p.Period));
    if (p.Days < 0) {
      // Trimmed, because a blank date box may still hold a space as its text.
      EXPECT_EQ(panel->FStartDate->text().trimmed(), QString());
      EXPECT_EQ(panel->FEndDate->text().trimmed(), QString());
      // The two leading spaces are part of the expected text, and the quotes are already doubled
      // for @strWhere.
      EXPECT_EQ(GMainWindow->InfoList->OldFindWhereStr, QStringLiteral("  publishTime >= ''1900-01-01 00:00:00''"));
    } else {
      EXPECT_EQ(panel->FEndDate->date(), today);
      EXPECT_EQ(panel->FStartDate->date(), today.addDays(-p.Days));
      EXPECT_TRUE(GMainWindow->InfoList->OldFindWhereStr.contains(
          today.addDays(-p.Days).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")));
    }
  }
  // The panel's own search with a departure place and a board.
  panel->cbForuminfo1->setCurrentText(QStringLiteral("陆运"));
  panel->SetDeparture(PlaceId(GDataModule->Q_LoopDeparture, QStringLiteral("河北")));
  // Taken before the click, because the wait below recognises the new read by a changed statement.
  const QString before = FindSql();
  ASSERT_TRUE(Click(panel->butOldFind));
  ASSERT_TRUE(WaitFor([&] { return FindSql() != before; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(FindSql().contains(QStringLiteral(" and Foruminfo1 = 26 and departure1 = "))) << FindSql().toStdString();
  // A side without a choice is described as 【全部】, here the destination.
  EXPECT_TRUE(panel->OldFindMemo->toPlainText().startsWith(QStringLiteral("从【河北】到【全部】")))
      << panel->OldFindMemo->toPlainText().toStdString();
}

// 高级搜索 opens the panel without reading; the panel's search then reads the
// old listings with the fragment of the last entry point (我的接收 here).
TEST_F(MainBoardTest, AdvancedSearchWaitsForThePanelsSearch) {
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  ASSERT_TRUE(Click(GMainWindow, QStringLiteral("butMyReceive")));
  ASSERT_TRUE(WaitFor([] { return GMainWindow->InfoView->panFindOldtxt->text() == QStringLiteral("我的接收"); }));
  ASSERT_TRUE(WaitIdle());
  // This fragment stays in ForuTag when 高级搜索 opens the panel, and it returns at the end of the
  // full statement below.
  EXPECT_EQ(GMainWindow->InfoList->ForuTag, QStringLiteral("  and ReceiverUserId = 2"));
  EXPECT_TRUE(FindSql().contains(QStringLiteral("@tblName = 'VInfoFind'")));
  const QString before = FindSql();
  ASSERT_TRUE(Click(GMainWindow->butFindGaoJi));
  ASSERT_TRUE(WaitFor([] { return GMainWindow->InfoView->panFindOldtxt->text() == QStringLiteral("高级搜索"); }));
  // The earlier rows are dropped and the count label is emptied, so nothing of 我的接收 remains on
  // view while the panel waits.
  EXPECT_FALSE(GDataModule->CDS_infoFind.Active());
  EXPECT_FALSE(GMainWindow->InfoView->PanInfoFind->isHidden());
  EXPECT_TRUE(GMainWindow->InfoView->LabInfoFindNum->text().isEmpty());
  EXPECT_EQ(GMainWindow->FindPanel->FPeriod->currentText(), QStringLiteral("所有时间"));
  EXPECT_EQ(FindSql(), before);  // nothing read
  GMainWindow->FindPanel->cbForuminfo1->setCurrentText(QStringLiteral("陆运"));
  ASSERT_TRUE(Click(GMainWindow->FindPanel->butOldFind));
  ASSERT_TRUE(WaitFor([&] { return FindSql() != before; }));
  ASSERT_TRUE(WaitIdle());
  // The whole statement is compared to fix the order of its parts: the open period, the board,
  // then ForuTag. The two spaces before the last "and" come from ForuTag itself.
  EXPECT_EQ(FindSql(),
            QStringLiteral("exec GetPage @tblName = 'VInfoOld',@fldName ='InfoId',@doCount = 0,@pageSize=100,"
                           "@pageindex=1,@OrderType=1,@strWhere ='  publishTime >= ''1900-01-01 00:00:00'' and "
                           "Foruminfo1 = 26  and ReceiverUserId = 2'"));
  EXPECT_TRUE(GDataModule->CDS_infoFind.Active());
}

// The new-listing poll is enabled by reads, not restarted: paging does not
// postpone it.
TEST_F(MainBoardTest, PagingKeepsThePollsCountdown) {
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  // There must be a second page to turn to.
  ASSERT_GE(GMainWindow->InfoList->Main().AllPages, 2);
  QTimer *poll = GMainWindow->TimerReadInfo;
  // LogIn stopped the poll, so the case starts it again, with ten minutes to run so that it does
  // not fire while the case is at work.
  poll->setInterval(600000);
  poll->start();
  // Lets more than 30 ms pass first, so that a restart would show: the remaining time would go
  // back up towards 600000 instead of staying at or below the value noted next.
  ASSERT_TRUE(WaitFor([&] { return poll->remainingTime() < 600000 - 30; }));
  const int before = poll->remainingTime();
  ASSERT_TRUE(Click(GMainWindow->InfoView->FNextPage));  // 下一页
  // CurrentPage counts from zero, so 1 is the second page.
  ASSERT_TRUE(WaitFor([] { return GMainWindow->InfoList->Main().CurrentPage == 1; }));
  ASSERT_TRUE(WaitIdle());
  // Handles events still queued after the read, so that a late change to the timer is seen by the
  // checks below.
  QApplication::processEvents();
  EXPECT_TRUE(poll->isActive());
  EXPECT_LE(poll->remainingTime(), before);
}

}  // namespace
}  // namespace vtl::test
