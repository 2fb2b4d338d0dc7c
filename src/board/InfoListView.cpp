/*
 * Builds the listing board's widgets and wires only the busy animation; no button gets a click
 * handler here. The constructor stacks a vertical splitter, search panel above main list, over a
 * status bar, and the Build functions fill the public pointers that the code driving the view
 * works with. Each bar takes its four page buttons from one shared function, so glyphs, hints and
 * order agree across all three. The constructor calls SetBusy last, because it uses both the
 * status bar's picture label and the timer.
 */
#include "board/InfoListView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "board/InfoGrid.h"
#include "board/InfoGridModel.h"

namespace vtl::board {

namespace {

// Index i here and in kGlyphs describes the same button, in the order first, previous, next, last.
// Changing the order of one array alone would give a button the wrong hint.
const char *const kHints[4] = {"第一页", "上一页", "下一页", "最后一页"};
const char *const kGlyphs[4] = {"|◀", "◀", "▶", "▶|"};
// The busy picture's frames, one every 200 ms.
const char *const kBusyFrames[4] = {"◐", "◓", "◑", "◒"};

QLabel *NewLabel(QWidget *Iparent, const char *Iname, const QString &Itext = QString()) {
  auto *l = new QLabel(Itext, Iparent);
  l->setObjectName(QLatin1String(Iname));
  return l;
}

// The hint doubles as the accessible name, since the visible text may be a bare glyph such as ◀
// that a screen reader can't announce usefully.
QToolButton *NewButton(QWidget *Iparent, const char *Iname, const QString &Itext, const QString &Ihint) {
  auto *b = new QToolButton(Iparent);
  b->setObjectName(QLatin1String(Iname));
  b->setText(Itext);
  b->setToolTip(Ihint);
  b->setAccessibleName(Ihint);
  b->setAutoRaise(true);
  return b;
}

// Shared by both grids, so a name added here starts out hidden in the main list and in the search
// list alike.
QStringList HiddenColumns() {
  return {QStringLiteral("InfoId"), QStringLiteral("invalidTime"), QStringLiteral("bargain")};
}

}  // namespace

TInfoListView::TInfoListView(QWidget *Iparent) : QWidget(Iparent) {
  setObjectName(QStringLiteral("InfoListView"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *split = new QSplitter(Qt::Vertical, this);
  split->setObjectName(QStringLiteral("splInfo"));
  // Dragging the handle stops at a list's minimum size instead of collapsing it to nothing.
  split->setChildrenCollapsible(false);
  PanInfoFind = BuildFindPanel();
  split->addWidget(PanInfoFind);
  auto *main = new QWidget(split);
  main->setObjectName(QStringLiteral("panInfoMain"));
  auto *mainLayout = new QVBoxLayout(main);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->setSpacing(0);
  mainLayout->addWidget(BuildMainBar());
  InfoModel = new TInfoGridModel(QStringLiteral("hh:mm"), this);
  InfoModel->SetFoldRepeats(true);
  InfoModel->SetAgeTips(true);
  FInfoGrid = new TInfoGrid(InfoModel, true, main);
  FInfoGrid->setObjectName(QStringLiteral("cxGridInfo"));
  FInfoGrid->setAccessibleName(QStringLiteral("信息列表"));
  FInfoGrid->SetDefaultHidden(HiddenColumns());
  mainLayout->addWidget(FInfoGrid, 1);
  split->addWidget(main);
  layout->addWidget(split, 1);
  layout->addWidget(BuildStatusBar());
  // An explicit hide keeps the panel hidden when the view itself is shown; until someone shows it,
  // the main list has the whole splitter.
  PanInfoFind->hide();
  FBusyTimer = new QTimer(this);
  FBusyTimer->setInterval(200);
  connect(FBusyTimer, &QTimer::timeout, this, [this] {
    // Wraps within the four frames: after frame 3, (3 + 1) % 4 gives 0.
    FBusyFrame = (FBusyFrame + 1) % 4;
    imgReadInfo->setText(QString::fromUtf8(kBusyFrames[FBusyFrame]));
  });
  SetBusy(false);
}

// The bar must already have its layout, because the buttons are appended to it; they land after
// whatever was added before the call. Inames is a plain pointer in spite of the [4], so the
// compiler won't catch a shorter array.
std::array<QToolButton *, 4> TInfoListView::PageButtons(QWidget *Ibar, const char *const Inames[4]) {
  std::array<QToolButton *, 4> out{};
  for (int i = 0; i < 4; ++i) {
    out[size_t(i)] = NewButton(Ibar, Inames[i], QString::fromUtf8(kGlyphs[i]), QString::fromUtf8(kHints[i]));
    Ibar->layout()->addWidget(out[size_t(i)]);
  }
  return out;
}

QWidget *TInfoListView::BuildMainBar() {
  auto *bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("panInfoBar"));
  auto *l = new QHBoxLayout(bar);
  l->setContentsMargins(4, 2, 4, 2);
  panBanKuai = NewLabel(bar, "panBanKuai");
  l->addWidget(panBanKuai);
  txtFindTxt = new QLineEdit(bar);
  txtFindTxt->setObjectName(QStringLiteral("txtFindTxt"));
  txtFindTxt->setAccessibleName(QStringLiteral("搜索"));
  // The stretch of 1 gives the search box the bar's spare width, which pushes the buttons to the
  // right edge.
  l->addWidget(txtFindTxt, 1);
  ButNewInfo = NewButton(bar, "ButNewInfo", QStringLiteral("刷新"), QStringLiteral("刷新"));
  l->addWidget(ButNewInfo);
  static const char *const names[4] = {"RzBitBtn11", "RzBitBtn12", "RzBitBtn18", "RzBitBtn19"};
  const auto b = PageButtons(bar, names);
  // Relies on the first, previous, next, last order of PageButtons; b[1], for example, is the ◀
  // button.
  FFirstPage = b[0], FPreviousPage = b[1], FNextPage = b[2], FLastPage = b[3];
  return bar;
}

QFrame *TInfoListView::BuildFindPanel() {
  auto *pan = new QFrame(this);
  pan->setObjectName(QStringLiteral("PanInfoFind"));
  auto *layout = new QVBoxLayout(pan);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *bar = new QFrame(pan);
  bar->setObjectName(QStringLiteral("panInfoFindBar"));
  auto *l = new QHBoxLayout(bar);
  l->setContentsMargins(4, 2, 4, 2);
  panFindOldtxt = NewLabel(bar, "panFindOldtxt");
  l->addWidget(panFindOldtxt);
  l->addStretch(1);
  static const char *const names[4] = {"RzBitBtn13", "RzBitBtn14", "RzBitBtn15", "RzBitBtn16"};
  const auto b = PageButtons(bar, names);
  FFindFirstPage = b[0], FFindPreviousPage = b[1], FFindNextPage = b[2], FFindLastPage = b[3];
  LabInfoFindNum = NewLabel(bar, "LabInfoFindNum");
  l->addWidget(LabInfoFindNum);
  FCloseFind = NewButton(bar, "RzBitBtn17", QStringLiteral("✕"), QStringLiteral("关闭历史信息"));
  l->addWidget(FCloseFind);
  layout->addWidget(bar);
  // Created empty and without a layout, so code that adds controls has to arrange them itself.
  PanFindWhere = new QWidget(pan);
  PanFindWhere->setObjectName(QStringLiteral("PanFindWhere"));
  layout->addWidget(PanFindWhere);
  // Shows dates, where the main list's model is given a time of day, hh:mm.
  InfoFindModel = new TInfoGridModel(QStringLiteral("yyyy-MM-dd"), this);
  InfoFindModel->SetGreyExpired(true);
  FFindGrid = new TInfoGrid(InfoFindModel, false, pan);
  FFindGrid->setObjectName(QStringLiteral("cxGridInfoFind"));
  FFindGrid->setAccessibleName(QStringLiteral("搜索结果"));
  FFindGrid->SetDefaultHidden(HiddenColumns());
  layout->addWidget(FFindGrid, 1);
  return pan;
}

QWidget *TInfoListView::BuildStatusBar() {
  auto *bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("panInfoStatus"));
  auto *l = new QHBoxLayout(bar);
  l->setContentsMargins(4, 2, 4, 2);
  imgReadInfo = NewLabel(bar, "imgReadInfo");
  // The label's text is a changing glyph, so this fixed name is what tells assistive tools what it
  // means.
  imgReadInfo->setAccessibleName(QStringLiteral("下载数据中..."));
  l->addWidget(imgReadInfo);
  FPageLabel = NewLabel(bar, "label3");
  l->addWidget(FPageLabel);
  l->addStretch(1);
  static const char *const names[4] = {"RzBitBtn2", "RzBitBtn3", "RzBitBtn4", "RzBitBtn5"};
  const auto b = PageButtons(bar, names);
  FBottomFirstPage = b[0], FBottomPreviousPage = b[1], FBottomNextPage = b[2], FBottomLastPage = b[3];
  return bar;
}

// Calls aren't counted: one SetBusy(false) stops the picture however many times it was switched
// on. FBusyFrame survives a stop, so the next run resumes at the frame where the last one ended.
void TInfoListView::SetBusy(bool Ion) {
  imgReadInfo->setVisible(Ion);
  if (Ion) {
    imgReadInfo->setText(QString::fromUtf8(kBusyFrames[FBusyFrame]));
    FBusyTimer->start();
  } else {
    FBusyTimer->stop();
  }
}

// The timer is the only record of the busy state, so this stays right even while the window, and
// with it the picture, isn't visible.
bool TInfoListView::Busy() const { return FBusyTimer->isActive(); }

}  // namespace vtl::board
