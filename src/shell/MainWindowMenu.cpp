// The main window's toolbar and "系统设置" menu, the windows it docks on its
// host pages and the rules that close them, the statistics panel, the
// picture compression of uploads, the resize zones and the working-set trim.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "board/FindPanel.h"
#include "board/HelpWindow.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/FramelessHelper.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/AboutBox.h"
#include "shell/Connect.h"
#include "shell/MainWindow.h"
#include "shell/Pictures.h"

namespace vtl {

namespace {

// Ties a toolbar button's object name to its picture file. WireToolbar looks the button up in
// tbrMain by this name, so a button renamed without changing the table loses its picture; a name
// that matches no button is skipped.
struct TPicture {
  const char *Name;
  const char *File;
};

// The toolbar's pictures beside the program.
const TPicture kToolPictures[] = {
    {"RzToolButton4", "wodefabu.bmp"},     {"butMyReceive", "wodejieshou.bmp"}, {"butMyBargain", "wodechengjiao.bmp"},
    {"butMyShouCang", "wodeshoucang.bmp"}, {"butHistory", "lishixinxi.bmp"},    {"butSysSet", "xitongshezhi.bmp"},
    {"butQiYeKu", "qiyeku.bmp"},           {"butAbout", "guanyu.bmp"},          {"butHelp", "bangzhu.bmp"},
    {"butMinFrm", "zuixiaohua.bmp"},       {"butMaxFrm", "zuidahua.bmp"},       {"butClose", "tuichu.bmp"},
};

}  // namespace

// Creates the entries only; WireToolbar connects them through the action pointers stored here, so
// this has to run before it. Entries appear in the order of the add calls.
void TMainWindow::BuildSettingsMenu() {
  FrmPM = new QMenu(this);
  FrmPM->setObjectName(QStringLiteral("FrmPM"));
  FrmPM->setAccessibleName(QStringLiteral("系统设置"));
  // The menu controller's colours: selection from the light to the dark
  // green, menu and icon bar light grey.
  FrmPM->setStyleSheet(
      QStringLiteral("QMenu { background: rgb(240,240,240); border: 1px solid rgb(62,129,78); }"
                     "QMenu::item { padding: 6px 24px 6px 30px; }"
                     "QMenu::item:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                     " stop:0 rgb(144,204,70), stop:1 rgb(62,129,78)); color: white; }"
                     "QMenu::separator { height: 1px; background: rgb(144,204,70); margin: 2px 6px; }"));
  const auto add = [this](const char *Iname, const QString &Itext, const char *Ipicture) {
    QAction *a = FrmPM->addAction(ShellPicture(QLatin1String(Ipicture)), Itext);
    a->setObjectName(QLatin1String(Iname));
    return a;
  };
  menuFontColor = add("menuFontColor", QStringLiteral("字体/颜色"), "yanse.bmp");
  menuFontColor->setVisible(false);
  menuPassword = add("menuPassword", QStringLiteral("修改密码"), "mima.bmp");
  menuProfile = add("menuProfile", QStringLiteral("修改用户资料"), "ziliao.bmp");
  FUpgradeMenu = add("N12", QStringLiteral("自动升级客户端"), "shengji.bmp");
  // With the seven entries below it hidden, this line is the last thing in the menu; QMenu
  // collapses separators at the end by default, so it is not drawn then.
  FrmPM->addSeparator()->setObjectName(QStringLiteral("menuAdminLine"));
  menuMembers = add("menuMembers", QStringLiteral("会员管理"), "huiyuan.bmp");
  menuOnline = add("menuOnline", QStringLiteral("会员在线统计"), "tongji.bmp");
  menuMemberTypes = add("menuMemberTypes", QStringLiteral("会员类型"), "leixing.bmp");
  menuBoards = add("menuBoards", QStringLiteral("版块管理"), "bankuai.bmp");
  menuDeparture = add("menuDeparture", QStringLiteral("出发地管理"), "chufadiguanli.bmp");
  menuDestination = add("menuDestination", QStringLiteral("目的地管理"), "mudidiguanli.bmp");
  menuAdverts = add("menuAdverts", QStringLiteral("广告管理"), "guanggao.bmp");
  for (QAction *a : {menuMembers, menuOnline, menuMemberTypes, menuBoards, menuDeparture, menuDestination, menuAdverts})
    a->setVisible(false);  // shown for administrators when the board bar is built
}

// Call it once, after BuildSettingsMenu: a second call would create another favourites menu and
// another running timer. The handlers read Hooks when clicked, so hooks may be filled in after the
// wiring.
void TMainWindow::WireToolbar() {
  for (const TPicture &p : kToolPictures)
    if (auto *b = tbrMain->findChild<QToolButton *>(QLatin1String(p.Name))) {
      b->setIcon(ShellPicture(QLatin1String(p.File)));
      b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      b->setIconSize(QSize(24, 24));
    }
  const auto button = [this](const char *Iname) { return tbrMain->findChild<QToolButton *>(QLatin1String(Iname)); };
  OnClick(FMyListings, &QToolButton::clicked, this, [this] { RzToolButton2Click(); });
  OnClick(button("butMyReceive"), &QToolButton::clicked, this, [this] { RzToolButton3Click(); });
  OnClick(button("butMyBargain"), &QToolButton::clicked, this, [this] { butMyBargainClick(); });
  OnClick(button("butHistory"), &QToolButton::clicked, this, [this] { RzToolButton7Click(); });
  OnClick(button("butQiYeKu"), &QToolButton::clicked, this, [this] { butQiYeKuClick(); });
  OnClick(button("butAbout"), &QToolButton::clicked, this, [this] { butAboutClick(); });
  OnClick(button("butHelp"), &QToolButton::clicked, this, [this] { butHelpClick(); });

  QToolButton *favourites = button("butMyShouCang");
  menuShouCang = new QMenu(this);
  menuShouCang->setObjectName(QStringLiteral("menuShouCang"));
  menuShouCang->setAccessibleName(QStringLiteral("我的收藏"));
  favourites->setMenu(menuShouCang);
  favourites->setPopupMode(QToolButton::InstantPopup);
  ui::SetMenuButtonReachable(favourites);

  OnClick(menuFontColor, &QAction::triggered, this, [this] {
    if (Hooks.ShowFontColours) Hooks.ShowFontColours();
  });
  OnClick(menuPassword, &QAction::triggered, this, [this] {
    // checkConned throws EAbort when the connection is gone, so the hook is reached only while
    // connected. The font and upgrade entries have no such check.
    checkConned();
    if (Hooks.ShowPasswordChange) Hooks.ShowPasswordChange();
  });
  OnClick(menuProfile, &QAction::triggered, this, [this] {
    checkConned();
    if (Hooks.ShowOwnProfile) Hooks.ShowOwnProfile();
  });
  OnClick(FUpgradeMenu, &QAction::triggered, this, [this] {
    if (Hooks.ShowUpgrade) Hooks.ShowUpgrade();
  });
  OnClick(menuMembers, &QAction::triggered, this, [this] { menuMembersClick(); });
  OnClick(menuOnline, &QAction::triggered, this, [this] { menuOnlineClick(); });
  OnClick(menuMemberTypes, &QAction::triggered, this,
          [this] { menuModalClick(QStringLiteral("会员类型"), Hooks.ShowMemberTypes); });
  OnClick(menuBoards, &QAction::triggered, this,
          [this] { menuModalClick(QStringLiteral("版块管理"), Hooks.ShowBoardMaintenance); });
  OnClick(menuDeparture, &QAction::triggered, this, [this] {
    // The place maintenance hook takes an argument, 0 for departures and 1 for destinations, so it
    // is wrapped. The wrapper itself is never empty, hence the test for an unset hook inside it.
    menuModalClick(QStringLiteral("出发地管理"), [this] {
      if (Hooks.ShowPlaceMaintenance) Hooks.ShowPlaceMaintenance(0);
    });
  });
  OnClick(menuDestination, &QAction::triggered, this, [this] {
    menuModalClick(QStringLiteral("目的地管理"), [this] {
      if (Hooks.ShowPlaceMaintenance) Hooks.ShowPlaceMaintenance(1);
    });
  });
  OnClick(menuAdverts, &QAction::triggered, this, [this] { menuAdvertsClick(); });

  // Leaving a host page closes what it held.
  connect(pgInfo, &QStackedWidget::currentChanged, this, [this](int Iindex) {
    if (Iindex == 0) CloseDocked(THostPage::SubInfo);
  });
  connect(pgMain, &QStackedWidget::currentChanged, this, [this](int Iindex) {
    if (Iindex == 0) CloseDocked(THostPage::SubMain);
  });

  totalUsers->installEventFilter(this);
  totalUsers->setAccessibleName(QStringLiteral("统计"));
  totalUsers->setCursor(Qt::PointingHandCursor);

  // The working set is trimmed every 3 s for as long as the program runs.
  TimerTrim = new QTimer(this);
  TimerTrim->setObjectName(QStringLiteral("TimerTrim"));
  TimerTrim->setInterval(3000);
  // malloc_trim(0) gives free heap memory back to the system. FTrimming drops a tick that arrives
  // while a trim is under way; without glibc the tick does nothing.
  connect(TimerTrim, &QTimer::timeout, this, [this] {
    if (FTrimming) return;
    FTrimming = true;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    FTrimming = false;
  });
  TimerTrim->start();
}

// ---- docking --------------------------------------------------------------------

void TMainWindow::DockWindow(QWidget *Iwindow, THostPage Ipage) {
  // Slot 0 belongs to SubInfo and slot 1 to SubMain; DockedOn and CloseDocked use the same
  // mapping, so change all three together.
  const int slot = Ipage == THostPage::SubInfo ? 0 : 1;
  QWidget *page = slot == 0 ? tabSubInfo : tabSubMain;
  QStackedWidget *pages = slot == 0 ? pgInfo : pgMain;
  // One window at a time on a page: the one docked before is closed.
  if (FDocked[slot] && FDocked[slot] != Iwindow) FDocked[slot]->close();
  // Stored only after the previous window was closed, since overwriting the slot first would lose
  // the pointer to it. Docking the same window again skips the close and just refits and shows it.
  FDocked[slot] = Iwindow;
  // setParent turns a top-level window into a child of the page and also hides it, which is why
  // show() is needed at the end.
  Iwindow->setParent(page, Qt::Widget);
  Iwindow->setGeometry(page->rect());
  // The docked window keeps filling its page as the main window resizes.
  page->installEventFilter(this);
  pages->setCurrentWidget(page);
  Iwindow->show();
}

// Returns the window only while it is alive and still a child of the host page. The QPointer turns
// null when the window is deleted, and one that was moved to another parent no longer counts as
// docked.
QWidget *TMainWindow::DockedOn(THostPage Ipage) const {
  const QPointer<QWidget> &w = FDocked[Ipage == THostPage::SubInfo ? 0 : 1];
  return w && w->parentWidget() == (Ipage == THostPage::SubInfo ? tabSubInfo : tabSubMain) ? w.data() : nullptr;
}

// Closes the docked window if it is visible; a hidden one is only forgotten. The slot is emptied
// in both cases, so the next DockWindow on this page finds nothing to close.
void TMainWindow::CloseDocked(THostPage Ipage) {
  QPointer<QWidget> &w = FDocked[Ipage == THostPage::SubInfo ? 0 : 1];
  if (QWidget *docked = DockedOn(Ipage); docked && docked->isVisible()) docked->close();
  w.clear();
}

// ---- toolbar --------------------------------------------------------------------

void TMainWindow::butMyBargainClick() {
  // Both checks come before any change: offline, checkConned throws EAbort, and while
  // MainReading() is true the click is ignored, so the page keeps its present window.
  checkConned();
  if (MainReading()) return;
  CloseDocked(THostPage::SubInfo);
  FindPanel->txtOldFindTxt->clear();
  if (!Hooks.ShowReceivedDeals) return;
  Hooks.ShowReceivedDeals();
  pgInfo->setCurrentWidget(tabSubInfo);
  pgMain->setCurrentWidget(tabMain);
}

void TMainWindow::butQiYeKuClick() {
  if (!(GIsAdmin == 1 || GVipName == QStringLiteral("金牌"))) {
    InfoBox(QStringLiteral("很抱歉，您没有这个权限，您也可以发布信息获取权限！"), QStringLiteral("Vantrel"));
    return;
  }
  checkConned();
  if (FindReading()) return;
  CloseDocked(THostPage::SubInfo);
  if (!Hooks.ShowMemberList) return;
  Hooks.ShowMemberList(TMemberListFace::Directory);
  pgInfo->setCurrentWidget(tabSubInfo);
  pgMain->setCurrentWidget(tabMain);
}

void TMainWindow::butAboutClick() {
  pgMain->setCurrentWidget(tabMain);
  if (GHelpWindow && GHelpWindow->isVisible()) GHelpWindow->close();
  if (GAboutBox) GAboutBox->exec();
}

void TMainWindow::butHelpClick() {
  if (Hooks.ShowHelp) Hooks.ShowHelp();
}

void TMainWindow::butSendInfoClick() {
  // The panel's text doubles as the state flag: StartAddrRefresh sets exactly this text and
  // replaces it on success or error. If the wording changes, it has to change in both places, or
  // publishing is no longer held back during the refresh.
  if (panInfo->text() == QStringLiteral("正在更新地址信息...")) {
    InfoBox(QStringLiteral("系统正在更新地址信息，请稍候再发布信息，大概需要2-4分钟!"), QStringLiteral("Vantrel"));
    return;
  }
  GFormCaption = QStringLiteral("发布信息");
  if (Hooks.ShowPublish) Hooks.ShowPublish();
}

// ---- settings menu ----------------------------------------------------------------

void TMainWindow::menuMembersClick() {
  checkConned();
  GFormCaption = QStringLiteral("会员管理");
  CloseDocked(THostPage::SubInfo);
  pgMain->setCurrentWidget(tabMain);
  if (!Hooks.ShowMemberList) return;
  Hooks.ShowMemberList(TMemberListFace::Administration);
  pgInfo->setCurrentWidget(tabSubInfo);
}

void TMainWindow::menuOnlineClick() {
  checkConned();
  GFormCaption = QStringLiteral("会员管理");
  CloseDocked(THostPage::SubInfo);
  if (!Hooks.ShowMemberList) return;
  Hooks.ShowMemberList(TMemberListFace::Statistics);
  pgMain->setCurrentWidget(tabSubMain);
}

// Common path of the entries that only set a caption and run one hook. checkConned comes before
// the override cursor: its EAbort would otherwise skip the restore and leave the wait cursor on.
// The cursor is restored before the hook runs, so a dialog opened there does not start under it.
void TMainWindow::menuModalClick(const QString &Icaption, const std::function<void()> &Ihook) {
  checkConned();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  GFormCaption = Icaption;
  QGuiApplication::restoreOverrideCursor();
  if (Ihook) Ihook();
}

void TMainWindow::menuAdvertsClick() {
  checkConned();
  GFormCaption = QStringLiteral("广告管理");
  CloseDocked(THostPage::SubInfo);
  if (!Hooks.ShowAdverts) return;
  Hooks.ShowAdverts();
  pgMain->setCurrentWidget(tabSubMain);
}

void TMainWindow::totalUsersClick() {
  checkConned();
  totalUsers->setText(QStringLiteral("正在刷新..."));
  if (Hooks.RefreshStatistics) Hooks.RefreshStatistics();
}

bool TMainWindow::eventFilter(QObject *Iobj, QEvent *Ievent) {
  // Taken on the press: a press the label left to its parents would reach the
  // window within its bottom resize zone and start a resize instead.
  if (Iobj == totalUsers && Ievent->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent *>(Ievent)->button() == Qt::LeftButton) {
    // Posted rather than called: totalUsersClick can leave by EAbort, and Qt does not support
    // exceptions passing through its event delivery. Returning true consumes the press.
    ui::PostGuarded(this, [this] { totalUsersClick(); });
    return true;
  }
  if (InfoView && Iobj == InfoView->txtFindTxt && Ievent->type() == QEvent::FocusIn) txtFindTxtEnter();
  if (Ievent->type() == QEvent::Resize && (Iobj == tabSubInfo || Iobj == tabSubMain)) {
    const THostPage host = Iobj == tabSubInfo ? THostPage::SubInfo : THostPage::SubMain;
    if (QWidget *docked = DockedOn(host)) docked->setGeometry(static_cast<QWidget *>(Iobj)->rect());
  }
  return QWidget::eventFilter(Iobj, Ievent);
}

// ---- helpers used elsewhere --------------------------------------------------------

bool TMainWindow::CompressMainFun(const QString &Ifilename, int IpressQuality, int Iwidth, int Iheight) {
  // Filled first and stored only on success: if CompressPictureFile throws, jpgFile and
  // UserPicStream keep their contents. Failure is reported by that exception; the result is true
  // whenever the call returns.
  QByteArray out;
  QImage image;
  CompressPictureFile(Ifilename, IpressQuality, Iwidth, Iheight, out, image);
  jpgFile = image;
  // Appended, not replaced: the bytes of successive pictures follow each other until other code
  // empties UserPicStream.
  UserPicStream.append(out);
  return true;
}

// Gives the upload bytes in Iout and the image in Iimage, and throws std::runtime_error if the
// file cannot be opened or decoded. A bitmap is converted to JPEG and stretched to Iwidth by
// Iheight; any other file is read as a JPEG and its bytes pass through unchanged, so quality and
// size have no effect on it.
void TMainWindow::CompressPictureFile(const QString &Ifilename, int IpressQuality, int Iwidth, int Iheight,
                                      QByteArray &Iout, QImage &Iimage) {
  QFile file(Ifilename);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("无法打开图片文件：%1").arg(Ifilename).toStdString());
  const QByteArray bytes = file.readAll();
  QByteArray &out = Iout;
  out.clear();
  if (Ifilename.contains(QStringLiteral(".bmp"), Qt::CaseInsensitive)) {
    QImage image;
    if (!image.loadFromData(bytes, "BMP") || image.isNull())
      throw std::runtime_error(QStringLiteral("不是有效的BMP图片：%1").arg(Ifilename).toStdString());
    // Through a JPEG of the given quality first, then stretched to the size.
    QByteArray first;
    QBuffer firstBuf(&first);
    firstBuf.open(QIODevice::WriteOnly);
    image.save(&firstBuf, "JPEG", IpressQuality);
    QImage jpeg;
    jpeg.loadFromData(first, "JPEG");
    // The proportions are not kept: an 800x600 bitmap with 200x200 asked for is squeezed to
    // 200x200. A width or height of 0 or less becomes 1, because scaling to an empty size gives a
    // null image.
    const QImage scaled =
        jpeg.scaled(qMax(1, Iwidth), qMax(1, Iheight), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // Also catches a failed first pass: its result is not tested, but then jpeg and scaled are
    // null, and saving a null image returns false.
    if (!scaled.save(&buf, "JPEG", IpressQuality))
      throw std::runtime_error(QStringLiteral("图片压缩失败：%1").arg(Ifilename).toStdString());
    Iimage = scaled;
  } else {
    QBuffer in(const_cast<QByteArray *>(&bytes));
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, "JPEG");
    QImage image;
    if (!reader.canRead() || !reader.read(&image) || image.isNull())
      throw std::runtime_error(QStringLiteral("不是有效的JPEG图片：%1").arg(Ifilename).toStdString());
    out = bytes;
    Iimage = image;
  }
}

// The user's time format is a Windows locale setting; Linux has no per-user
// time format for a program to set, and the process-wide formats set at
// start-up already hold "HH:mm".  Nothing outside the program changes.
void TMainWindow::SetSysTimeFormat(const QString &) {}

// Turns the edges found at Ipos into one number. Each test compares the whole flag set, so a
// corner never matches a single edge: top and left together give 13, top alone 12. A position at
// no edge gives 0.
int TMainWindow::NcHitTest(const QPoint &Ipos, const QSize &Isize) {
  const Qt::Edges e = ui::TFramelessHelper::HitTest(Ipos, Isize, 20);
  if (e == (Qt::TopEdge | Qt::LeftEdge)) return 13;
  if (e == (Qt::BottomEdge | Qt::RightEdge)) return 17;
  if (e == (Qt::TopEdge | Qt::RightEdge)) return 14;
  if (e == (Qt::BottomEdge | Qt::LeftEdge)) return 16;
  if (e == Qt::TopEdge) return 12;
  if (e == Qt::LeftEdge) return 10;
  if (e == Qt::RightEdge) return 11;
  if (e == Qt::BottomEdge) return 15;
  return 0;
}

}  // namespace vtl
