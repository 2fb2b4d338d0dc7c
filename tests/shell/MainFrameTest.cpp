// The main window as a frame: its resize zones, the maximise toggle and the
// tray's restore, the toolbar's rights and the windows it docks with their
// closing rules, the settings menu's hooks, and the picture compression.
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest/QTest>
#include <stdexcept>

#include "MainBoardFixture.h"
#include "board/FindPanel.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "platform/ui/TrayIcon.h"
#include "session/SessionState.h"
#include "shell/MainWindow.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

// The border is 20 pixels deep on each side. In an 800 by 600 window, x or y from 0 to 19 lies in
// the left or top band, and x from 780 or y from 580 in the right or bottom one. A point in two
// bands gets the corner's code: (19, 19) gives 13, while (20, 19) has left the left band and gives
// 12. At (779, 300) no band is met and the answer is 0.
TEST(MainFrame, ResizeZones) {
  const QSize size(800, 600);
  const struct {
    const char *Name;
    QPoint At;
    // The values equal the Win32 hit-test codes, from HTLEFT (10) to HTBOTTOMRIGHT (17); 0 stands
    // for a point outside the resize border.
    int Code;
  } cases[] = {
      {"top-left", {0, 0}, 13},
      {"top-left inner", {19, 19}, 13},
      {"bottom-right", {799, 599}, 17},
      {"bottom-right inner", {780, 580}, 17},
      {"top-right", {790, 5}, 14},
      {"bottom-left", {5, 590}, 16},
      {"top", {400, 0}, 12},
      {"top inner", {20, 19}, 12},
      {"left", {0, 300}, 10},
      {"right", {799, 300}, 11},
      {"bottom", {400, 599}, 15},
      {"inside", {20, 20}, 0},
      {"centre", {400, 300}, 0},
      {"right bound exclusive", {779, 300}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // NcHitTest is static and takes the size as an argument, so the zones are checked without a
    // window or an application folder.
    EXPECT_EQ(TMainWindow::NcHitTest(c.At, size), c.Code);
  }
}

class MainFrameTest : public TMainBoardFixture {};

TEST_F(MainFrameTest, MaximiseToggleAndTrayRestore) {
  CreateMainWindow(Server().DataBasePort());
  const QRect screen = GMainWindow->screen()->geometry();
  // The full form starts at the screen's corner and leaves a strip of 30 pixels at the foot; it is
  // computed from the whole screen geometry, not from the desktop's available area.
  const QRect full(0, 0, screen.width(), screen.height() - 30);
  const QRect normal(20, 20, 800, 600);
  // The first showing maximised the window.
  EXPECT_EQ(GMainWindow->geometry(), full);
  // A double-click on the title toggles between the two forms.
  QTest::mouseDClick(GMainWindow->labBiaoTi, Qt::LeftButton);
  // The toggle starts from the full form that the first showing left, so an odd number of
  // double-clicks ends in the normal form and an even number in the full one.
  EXPECT_EQ(GMainWindow->geometry(), normal);
  QTest::mouseDClick(GMainWindow->labBiaoTi, Qt::LeftButton);
  EXPECT_EQ(GMainWindow->geometry(), full);
  // The button works on the same state as the title: after two double-clicks the window is full,
  // so one click brings it to normal.
  ASSERT_TRUE(Click(GMainWindow->butMaxFrm));
  EXPECT_EQ(GMainWindow->geometry(), normal);
  // Hidden to the tray, then restored: always the normal 800 x 600 window.
  ASSERT_TRUE(Click(GMainWindow->butMinFrm));
  EXPECT_FALSE(GMainWindow->isVisible());
  // Emitting the signal by hand stands in for the user's action on the tray icon, which the test
  // has no way to click.
  emit GMainWindow->TrayIcon->RestoreRequested();
  EXPECT_TRUE(GMainWindow->isVisible());
  EXPECT_EQ(GMainWindow->geometry(), normal);
  EXPECT_EQ(GMainWindow->TrayIcon->Hint(), QStringLiteral("Vantrel软件1.0.0.1"));
}

TEST_F(MainFrameTest, CompanyDirectoryNeedsGoldOrAdministrator) {
  ASSERT_TRUE(LogIn(QStringLiteral("cqlx"), QStringLiteral("cqlx123"))) << FWhy;
  int asked = 0;
  // The hook takes the place of the member list, so the count tells whether the toolbar asked for
  // that window at all.
  GMainWindow->Hooks.ShowMemberList = [&](TMemberListFace) { ++asked; };
  ASSERT_TRUE(Click(GMainWindow, QStringLiteral("butQiYeKu")));
  // The message is awaited before the count is read. A zero afterwards means that the click was
  // handled and refused, not that it is still pending.
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() == 1; }));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Info);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("很抱歉，您没有这个权限，您也可以发布信息获取权限！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("Vantrel"));
  EXPECT_EQ(asked, 0);
  // A refusal leaves the page as it was; switching to the host page before checking the right
  // would show an empty tab.
  EXPECT_EQ(GMainWindow->pgInfo->currentWidget(), GMainWindow->tabInfo);
}

// Docked windows: one per host page, the previous one closed; leaving the
// host page closes what it held.
TEST_F(MainFrameTest, DockedWindowsAndTheirClosingRules) {
  ASSERT_TRUE(LogIn(QStringLiteral("hbsd"), QStringLiteral("hbsd123"))) << FWhy;
  // Docking gives these windows a parent inside the main window, yet they live on the stack. They
  // are destroyed when the body ends, before TearDown frees the main window, and a QWidget leaves
  // its parent on destruction, so the parent does not delete them a second time. The hooks hold
  // references to them and must not run after the body.
  QWidget deals, members, adverts;
  deals.setObjectName(QStringLiteral("deals"));
  // Starts at the value that is not expected, so that finding Directory later proves the hook
  // received it.
  TMemberListFace face = TMemberListFace::Administration;
  // Received deals and the member list share the SubInfo page, which lets the second one push out
  // the first; adverts use SubMain, a page of the outer stack.
  GMainWindow->Hooks.ShowReceivedDeals = [&] { GMainWindow->DockWindow(&deals, THostPage::SubInfo); };
  GMainWindow->Hooks.ShowMemberList = [&](TMemberListFace Iface) {
    face = Iface;
    GMainWindow->DockWindow(&members, THostPage::SubInfo);
  };
  GMainWindow->Hooks.ShowAdverts = [&] { GMainWindow->DockWindow(&adverts, THostPage::SubMain); };

  ASSERT_TRUE(Click(GMainWindow, QStringLiteral("butMyBargain")));
  ASSERT_TRUE(WaitFor([&] { return deals.isVisible(); }));
  EXPECT_EQ(GMainWindow->pgInfo->currentWidget(), GMainWindow->tabSubInfo);
  EXPECT_EQ(GMainWindow->DockedOn(THostPage::SubInfo), &deals);
  EXPECT_EQ(deals.parentWidget(), GMainWindow->tabSubInfo);
  // The docked window keeps filling its page as the main window resizes.
  const QRect page = GMainWindow->tabSubInfo->rect();
  // A child's geometry is given in its parent's coordinates, so a window that fills the page has
  // exactly the page's rect, with its origin at (0, 0).
  EXPECT_EQ(deals.geometry(), page);
  GMainWindow->resize(GMainWindow->width() - 40, GMainWindow->height() - 30);
  // The page takes its new size through the layout, which may run after resize() returns, so the
  // change is awaited before the docked window is compared with it.
  EXPECT_TRUE(WaitFor([&] { return GMainWindow->tabSubInfo->rect() != page; }));
  EXPECT_EQ(deals.geometry(), GMainWindow->tabSubInfo->rect());

  ASSERT_TRUE(Click(GMainWindow, QStringLiteral("butQiYeKu")));  // 金牌: allowed
  ASSERT_TRUE(WaitFor([&] { return members.isVisible(); }));
  EXPECT_EQ(face, TMemberListFace::Directory);
  EXPECT_FALSE(deals.isVisible());
  // The page holds one window at a time: docking the member list hides the deals and replaces them
  // as the answer of DockedOn.
  EXPECT_EQ(GMainWindow->DockedOn(THostPage::SubInfo), &members);

  // Back to the list: the member list closes.
  GMainWindow->Foruminfo1Click(Control<QToolButton>(GMainWindow, QStringLiteral("A26")));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(GMainWindow->pgInfo->currentWidget(), GMainWindow->tabInfo);
  EXPECT_FALSE(members.isVisible());
  // Closing on leaving the page also clears the record of what was docked, so a later docking
  // finds no previous window to close.
  EXPECT_EQ(GMainWindow->DockedOn(THostPage::SubInfo), nullptr);

  // The whole client area, and back.
  GMainWindow->menuAdvertsClick();
  // The caption travels through a global that the menu handler sets, not as an argument of the
  // hook.
  EXPECT_EQ(GFormCaption, QStringLiteral("广告管理"));
  EXPECT_EQ(GMainWindow->pgMain->currentWidget(), GMainWindow->tabSubMain);
  EXPECT_TRUE(adverts.isVisible());
  ASSERT_TRUE(Click(GMainWindow, QStringLiteral("RzToolButton4")));  // 我的发布 returns to the board
  ASSERT_TRUE(WaitFor([] { return GMainWindow->pgMain->currentWidget() == GMainWindow->tabMain; }));
  // The same closing rule holds for the outer stack: leaving tabSubMain hides the window docked
  // there.
  EXPECT_FALSE(adverts.isVisible());
}

TEST_F(MainFrameTest, SettingsMenuOpensThroughTheHooks) {
  ASSERT_TRUE(LogIn(QStringLiteral("admin"), QStringLiteral("admin888"))) << FWhy;
  QStringList calls;
  // Each of these hooks records the caption as it stands at the moment of the call. The entry
  // "types:会员类型" therefore proves that the menu set GFormCaption before opening the window; set
  // afterwards, it would leave the previous caption in the list.
  GMainWindow->Hooks.ShowMemberTypes = [&] { calls << QStringLiteral("types:") + GFormCaption; };
  GMainWindow->Hooks.ShowBoardMaintenance = [&] { calls << QStringLiteral("boards:") + GFormCaption; };
  // Departure and destination places share one hook and differ in the number passed: 0 for
  // departure, 1 for destination.
  GMainWindow->Hooks.ShowPlaceMaintenance = [&](int Itype) {
    calls << QStringLiteral("places%1:").arg(Itype) + GFormCaption;
  };
  GMainWindow->Hooks.ShowPasswordChange = [&] { calls << QStringLiteral("password"); };
  GMainWindow->menuMemberTypes->trigger();
  GMainWindow->menuBoards->trigger();
  GMainWindow->menuDeparture->trigger();
  GMainWindow->menuDestination->trigger();
  GMainWindow->menuPassword->trigger();
  GMainWindow->FUpgradeMenu->trigger();  // nobody filled the upgrade hook: nothing happens
  // Six entries were triggered but five calls are expected, as the upgrade entry has no hook to
  // record it. The joined text below also fixes their order.
  ASSERT_TRUE(WaitFor([&] { return calls.size() == 5; }));
  EXPECT_EQ(calls.join(QLatin1Char(' ')),
            QStringLiteral("types:会员类型 boards:版块管理 places0:出发地管理 places1:目的地管理 password"));
  EXPECT_EQ(FDialogs.Count(), 0);
  // A click on the statistics panel refreshes it through the member list's worker.
  int refreshed = 0;
  GMainWindow->Hooks.RefreshStatistics = [&] { ++refreshed; };
  EXPECT_EQ(GMainWindow->totalUsers->toolTip(), QStringLiteral("单击刷新"));
  ASSERT_TRUE(Click(GMainWindow->totalUsers));
  ASSERT_TRUE(WaitFor([&] { return refreshed == 1; }));
  // The waiting text stays because the hook here merely counts; nothing in the test supplies new
  // figures to replace it.
  EXPECT_EQ(GMainWindow->totalUsers->text(), QStringLiteral("正在刷新..."));
}

// The pictures beside the program show on their buttons; without them the
// buttons keep their text and still work.
TEST_F(MainFrameTest, PicturesBesideTheProgram) {
  const QDir source(QStringLiteral(VTL_SOURCE_DIR "/data/pictures"));
  const QStringList files = source.entryList({QStringLiteral("*.bmp")}, QDir::Files);
  // Guards the test against an empty or wrong source folder, which would otherwise show up later
  // as buttons without icons.
  ASSERT_GE(files.size(), 30);
  for (const QString &f : files)
    ASSERT_TRUE(QFile::copy(source.filePath(f), QDir(GAppDir).filePath(f))) << f.toStdString();
  // The pictures have to be in the application folder by now, as the window's creation step is
  // what puts them on the buttons.
  CreateMainWindow(Server().DataBasePort());
  for (const char *name :
       {"butChuFaDi", "ButMuDiDi", "butGuoLv", "butFind", "butSendInfo", "RzToolButton4", "butSysSet", "butClose"}) {
    SCOPED_TRACE(name);
    QToolButton *b = Control<QToolButton>(GMainWindow, QLatin1String(name));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->icon().isNull());
    EXPECT_FALSE(b->text().isEmpty());
  }
  for (QAction *a : GMainWindow->FrmPM->actions()) {
    // Separators are actions too, but carry neither picture nor text.
    if (a->isSeparator()) continue;
    EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
  }
  // The switch pictures follow the tab.
  const qint64 departureOn = GMainWindow->butChuFaDi->icon().cacheKey();
  GMainWindow->ButMuDiDiClick();
  EXPECT_TRUE(GMainWindow->DestinationTabShowing());
  // Copies of one icon share a cache key, so a changed key shows that another picture was set on
  // the departure button when the destination tab came up.
  EXPECT_NE(GMainWindow->butChuFaDi->icon().cacheKey(), departureOn);
  EXPECT_TRUE(GMainWindow->ButMuDiDi->isChecked());
}

TEST_F(MainFrameTest, MissingPicturesLeaveTheTexts) {
  CreateMainWindow(Server().DataBasePort());
  for (const char *name : {"butChuFaDi", "ButMuDiDi", "butGuoLv", "butFind"}) {
    SCOPED_TRACE(name);
    QToolButton *b = Control<QToolButton>(GMainWindow, QLatin1String(name));
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->icon().isNull());
    EXPECT_FALSE(b->text().isEmpty());
  }
  GMainWindow->pgMain->setCurrentWidget(GMainWindow->tabMain);  // the board, as after a log-in
  // Clicks the real button, which needs its page to be showing, whereas the test with pictures
  // calls the handler directly. Both ways must end on the same tab.
  ASSERT_TRUE(Click(GMainWindow->ButMuDiDi));
  EXPECT_TRUE(GMainWindow->DestinationTabShowing());
  ASSERT_TRUE(Click(GMainWindow->butChuFaDi));
  EXPECT_FALSE(GMainWindow->DestinationTabShowing());
}

// ---- picture compression ---------------------------------------------------------------

TEST_F(MainFrameTest, CompressMainFun) {
  CreateMainWindow(Server().DataBasePort());
  const QString dir = FDir.path() + QLatin1Char('/');
  QImage picture(640, 480, QImage::Format_RGB32);
  picture.fill(QColor(144, 204, 70));
  ASSERT_TRUE(picture.save(dir + QStringLiteral("photo.BMP"), "BMP"));
  ASSERT_TRUE(picture.save(dir + QStringLiteral("photo.jpg"), "JPEG", 80));
  {
    // The inner scope closes the file, so that its text is on disk before CompressMainFun opens
    // it.
    QFile text(dir + QStringLiteral("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a picture\n");
  }
  // A bitmap: scaled to the size, stored as a JPEG.
  GMainWindow->UserPicStream.clear();
  // The upper-case extension is accepted as a bitmap. A 640 by 480 picture comes out as exactly
  // 200 by 200, so the proportions are not kept.
  EXPECT_TRUE(GMainWindow->CompressMainFun(dir + QStringLiteral("photo.BMP"), 90, 200, 200));
  QImage stored;
  ASSERT_TRUE(stored.loadFromData(GMainWindow->UserPicStream, "JPEG"));
  EXPECT_EQ(stored.size(), QSize(200, 200));
  // FF D8 is the marker with which a JPEG stream begins.
  EXPECT_TRUE(GMainWindow->UserPicStream.startsWith("\xFF\xD8"));
  // A JPEG: passed through as it is.
  QFile jpeg(dir + QStringLiteral("photo.jpg"));
  ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
  GMainWindow->UserPicStream.clear();
  EXPECT_TRUE(GMainWindow->CompressMainFun(jpeg.fileName(), 90, 400, 40));
  // Equal bytes show that the file was neither decoded nor scaled, although 400 by 40 was asked of
  // a 640 by 480 picture.
  EXPECT_EQ(GMainWindow->UserPicStream, jpeg.readAll());
  // A text file renamed .jpg: a clear error, the stream untouched.
  GMainWindow->UserPicStream = QByteArray("kept");
  // Caught by hand rather than with EXPECT_THROW, because the message has to name the fault to the
  // user as well.
  try {
    GMainWindow->CompressMainFun(dir + QStringLiteral("notes.jpg"), 90, 200, 200);
    ADD_FAILURE() << "no error for a text file";
  } catch (const std::runtime_error &e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("不是有效的JPEG图片"))) << e.what();
  }
  EXPECT_EQ(GMainWindow->UserPicStream, QByteArray("kept"));
  // Nor as a bitmap, nor a missing file.
  QFile::copy(dir + QStringLiteral("notes.jpg"), dir + QStringLiteral("notes.bmp"));
  EXPECT_THROW(GMainWindow->CompressMainFun(dir + QStringLiteral("notes.bmp"), 90, 200, 200), std::runtime_error);
  EXPECT_THROW(GMainWindow->CompressMainFun(dir + QStringLiteral("missing.jpg"), 90, 200, 200), std::runtime_error);
  // Checked once more after the failures: the stream keeps its old content until a picture has
  // been accepted.
  EXPECT_EQ(GMainWindow->UserPicStream, QByteArray("kept"));
}

}  // namespace
}  // namespace vtl::test
