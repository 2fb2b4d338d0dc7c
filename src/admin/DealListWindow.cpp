/*
 * Lists the deal requests sent to the member, one server page at a time, and opens the reply
 * window, the listing or a deletion for the current row. Showing the window starts readSendList;
 * FPages then runs the count, Counted starts the page read, and MergePage puts the sorted page
 * into the shared CDS_VSendBargain that the grid and the reply window both use. The callbacks set
 * in WireReader tie these steps together and switch the buttons while a read runs. Controls of the
 * main window are looked up by name and skipped when the list is not docked in it.
 */
#include "admin/DealListWindow.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "admin/DealAnswerDialog.h"
#include "admin/DealSql.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Paging.h"
#include "platform/core/Utils.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DataSetTableModel.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TDealListWindow *GDealListWindow = nullptr;

using ui::TDataSetTableModel;

namespace {

// The deal's key does double duty: it identifies the grid's rows and is the field beneath the
// button column.
const QString kButtonField = QStringLiteral("bargainID");
const QString kButtonText = QStringLiteral("成交信息");

// Asks by field name and not by column number, so the answer holds when columns are added or
// reordered. A column without a field, or a model without a dataset, gives false.
bool IsField(const TDataSetTableModel *Imodel, int Icolumn, const char *Iname) {
  const int field = Imodel->FieldIndexOf(Icolumn);
  TDataSet *ds = Imodel->DataSet();
  return ds && field >= 0 && ds->Fields(field)->FieldName().compare(QLatin1String(Iname), Qt::CaseInsensitive) == 0;
}

// Dates as dates, the state as its words, and the button column's caption.
class TDealGridModel : public TDataSetTableModel {
 public:
  using TDataSetTableModel::TDataSetTableModel;

  bool IsButton(int Icolumn) const { return IsField(this, Icolumn, "bargainID"); }

  QVariant data(const QModelIndex &Iindex, int Irole) const override {
    const int c = Iindex.column();
    if (Irole == Qt::DisplayRole || Irole == Qt::AccessibleTextRole) {
      // The cell's real value is the deal's key, which the user should not see or hear read out.
      if (IsButton(c)) return kButtonText;
      // The edit role gives the raw value, so states and dates are converted from the data and not
      // from already formatted text.
      const QVariant v = TDataSetTableModel::data(Iindex, Qt::EditRole);
      if (IsField(this, c, "State")) return StateText(v);
      if (IsField(this, c, "SendTime") || IsField(this, c, "replyTime")) {
        if (v.isNull() || !v.isValid()) return QString();
        const QDateTime t = v.toDateTime();
        // A value that cannot be read as a date is shown as it stands and not hidden.
        return t.isValid() ? DateToStr(t.date()) : v.toString();
      }
      // Asks for the display text even when the accessible text was wanted, so a screen reader
      // gets what the screen shows.
      return TDataSetTableModel::data(Iindex, Qt::DisplayRole);
    }
    if (Irole == Qt::DecorationRole && IsField(this, c, "State")) {
      const QVariant v = TDataSetTableModel::data(Iindex, Qt::EditRole);
      // Only the states 1 and 2 have an icon, matching StateText: 2 gets the apply mark, 1 the
      // cancel mark, and anything else none.
      if (v.isNull() || (v.toInt() != 1 && v.toInt() != 2)) return {};
      return QApplication::style()->standardIcon(v.toInt() == 2 ? QStyle::SP_DialogApplyButton
                                                                : QStyle::SP_DialogCancelButton);
    }
    return TDataSetTableModel::data(Iindex, Irole);
  }

  // A null state and any number other than 1 or 2 give an empty text.
  static QString StateText(const QVariant &Iv) {
    if (Iv.isNull() || !Iv.isValid()) return {};
    switch (Iv.toInt()) {
      case 1:
        return QStringLiteral("未成交");
      case 2:
        return QStringLiteral("已成交");
      default:
        return {};
    }
  }
};

// The "设置成交" column: a push button drawn in every row.
class TButtonDelegate : public QStyledItemDelegate {
 public:
  TButtonDelegate(const TDealGridModel *Imodel, QObject *Iparent) : QStyledItemDelegate(Iparent), FModel(Imodel) {}
  // Only paints the button; no widget exists in the cell. Presses arrive through the grid's
  // clicked and activated signals, connected in BuildGrid.
  void paint(QPainter *Ipainter, const QStyleOptionViewItem &Ioption, const QModelIndex &Iindex) const override {
    if (!FModel->IsButton(Iindex.column())) return QStyledItemDelegate::paint(Ipainter, Ioption, Iindex);
    QStyleOptionButton button;
    // Leaves a margin inside the cell: with a row height of 30 the button is 24 high.
    button.rect = Ioption.rect.adjusted(4, 3, -4, -3);
    button.text = kButtonText;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget *w = Ioption.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, Ipainter, w);
  }

 private:
  // Not owned. The model and this delegate are both children of the grid.
  const TDealGridModel *FModel;
};

// The grid says so when it has no row.
class TDealGrid : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  void paintEvent(QPaintEvent *Ievent) override {
    // The grid paints first, so the notice lies on top of the empty area.
    QTableView::paintEvent(Ievent);
    if (model() && model()->rowCount() > 0) return;
    // A scroll area's paint event belongs to its viewport, so the painter has to be opened on that
    // and not on the grid.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("<没有数据显示>"));
  }
};

// A control of the main window, found by name from the docked list; absent
// when the list is not docked.
template <typename T>
T *HostControl(const QWidget *Iwidget, const char *Iname) {
  const QWidget *top = Iwidget->window();
  // window() returns the widget itself when it is a top-level window, which means there is no host
  // to search.
  if (!top || top == Iwidget) return nullptr;
  return top->findChild<T *>(QLatin1String(Iname));
}

// The rows of Isource in descending InfoId order (the hidden "ID" column's
// sort), equal listings keeping the server's order.
void CopySorted(const TClientDataSet &Isource, TClientDataSet &Itarget) {
  TClientDataSet sorted;
  // Starts as a full copy, so a source without an InfoId field is passed on in its own order.
  sorted.SetData(Isource);
  const int info = Isource.FieldIndex(QStringLiteral("InfoId"));
  if (info >= 0) {
    const int n = Isource.RecordCount();
    // Row numbers are sorted, not rows, so the source stays untouched. With the InfoIds 7, 9, 7
    // the order becomes 1, 0, 2.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      // Compared as numbers, so 10 comes before 9 in the descending order; as text it would not.
      return Isource.CellValue(a, info).toLongLong() > Isource.CellValue(b, info).toLongLong();
    });
    // Clears the rows but keeps the fields, so the rows can be appended again with their values in
    // field order.
    sorted.EmptyDataSet();
    for (int r : order) {
      std::vector<QVariant> values;
      values.reserve(size_t(Isource.FieldCount()));
      for (int f = 0; f < Isource.FieldCount(); ++f) values.push_back(Isource.CellValue(r, f));
      sorted.AppendRow(std::move(values));
    }
    // Appending leaves the cursor at the end; the list should open on its first row.
    sorted.First();
  }
  Itarget.SetData(sorted);
}

}  // namespace

TDealListWindow::TDealListWindow(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmSendBargain"));
  setWindowTitle(QStringLiteral("接收到的成交请求"));
  setAccessibleName(windowTitle());
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // The order matters: WireReader's callbacks use the grid's model and the buttons, and
  // SetPageButtons goes through the array that BuildBar fills.
  BuildGrid();
  layout->addWidget(FDealGrid, 1);
  BuildBar();
  layout->addWidget(FPagingBar);
  WireReader();
  SetPageButtons(false);
  // Replies are started from the button column; this button stays hidden, though the reads still
  // switch it on and off.
  butRece->hide();
}

TDealListWindow::~TDealListWindow() {
  // The bodies use this window: they end before it goes.
  delete FPages;
  // The reply window has no parent, so it is deleted here. Its destructor clears the global, and
  // deleting a null pointer does nothing.
  delete GDealAnswerDialog;
  if (GDealListWindow == this) GDealListWindow = nullptr;
}

void TDealListWindow::BuildGrid() {
  FDealGrid = new TDealGrid(this);
  FDealGrid->setObjectName(QStringLiteral("cxGridInfo"));
  FDealGrid->setAccessibleName(QStringLiteral("接收到的成交请求"));
  FDealGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FDealGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FDealGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FDealGrid->verticalHeader()->setDefaultSectionSize(30);
  FDealGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FDealGrid->horizontalHeader()->setFixedHeight(30);
  FDealGrid->horizontalHeader()->setSectionsMovable(true);
  FDealGrid->horizontalHeader()->setStretchLastSection(false);
  auto *model = new TDealGridModel(FDealGrid);
  // RestoreLayout casts FModel back to TDealGridModel, so nothing but that class may be assigned
  // here.
  FModel = model;
  FModel->SetReadOnly(true);
  FModel->SetKeyField(kButtonField);
  // The columns marked false are hidden. Changing the number of columns also makes a saved layout
  // unusable, because RestoreLayout compares the count.
  FModel->SetColumns({
      {QStringLiteral("InfoId"), QStringLiteral("ID"), false},
      {QStringLiteral("UserName"), QStringLiteral("发信会员")},
      {QStringLiteral("contactperson"), QStringLiteral("联系人")},
      {QStringLiteral("SendTime"), QStringLiteral("发信时间")},
      {QStringLiteral("SendNote"), QStringLiteral("发信内容")},
      {QStringLiteral("ReceiveNote"), QStringLiteral("回复内容")},
      {QStringLiteral("replyTime"), QStringLiteral("回复时间")},
      {QStringLiteral("bargain"), QStringLiteral("成交"), false},
      {QStringLiteral("State"), QStringLiteral("成交状态")},
      {kButtonField, QStringLiteral("设置成交")},
  });
  FDealGrid->setModel(FModel);
  // The view does not take ownership of a delegate; the grid passed as its parent does.
  FDealGrid->setItemDelegate(new TButtonDelegate(model, FDealGrid));
  // Has to follow setModel, which gives the view a new selection model.
  FModel->SetSelectionModel(FDealGrid->selectionModel());
  if (GDataModule) FModel->SetDataSource(&GDataModule->DS_VSendBargain);
  // The model pointer is captured with its own type because IsButton does not exist on the base
  // class.
  ui::ConnectGuarded(FDealGrid, &QTableView::clicked, this, [this, model](const QModelIndex &Iindex) {
    if (model->IsButton(Iindex.column())) butReceClick();
  });
  // Enter or a double-click opens the listing; Enter on the button cell
  // answers (the mouse presses it through the click above).
  ui::ConnectGuarded(FDealGrid, &QTableView::activated, this, [this, model](const QModelIndex &Iindex) {
    if (!model->IsButton(Iindex.column()))
      butVInfoClick();
    else if (QApplication::mouseButtons() == Qt::NoButton)
      butReceClick();
  });
}

void TDealListWindow::BuildBar() {
  FPagingBar = new QWidget(this);
  FPagingBar->setObjectName(QStringLiteral("RzPanel2"));
  FPagingBar->setAccessibleName(QStringLiteral("翻页和操作"));
  auto *row = new QHBoxLayout(FPagingBar);
  row->setContentsMargins(4, 2, 4, 2);
  // The three arrays run in parallel: entry i gives the object name, the caption and the move of
  // the same button.
  static const char *const kNames[4] = {"RzBitBtn3", "RzBitBtn4", "RzBitBtn5", "RzBitBtn6"};
  static const char *const kCaptions[4] = {"首页", "上一页", "下一页", "尾页"};
  static const TMove kMoves[4] = {MoveFirst, MovePrior, MoveNext, MoveLast};
  for (int i = 0; i < 4; ++i) {
    QPushButton *b = ui::NamedButton(FPagingBar, kNames[i], QString::fromUtf8(kCaptions[i]));
    PageButtons[size_t(i)] = b;
    row->addWidget(b);
    // Copied per button, since the handler runs long after the loop has ended.
    const TMove m = kMoves[i];
    ui::ConnectGuarded(b, &QPushButton::clicked, this, [this, m](auto &&...) { MovePage(m); });
  }
  FProgress = new QLabel(QStringLiteral("第 0 页"), FPagingBar);
  FProgress->setObjectName(QStringLiteral("Label3"));
  ui::SetLiveLabel(FProgress);
  FProgress->setAccessibleDescription(QStringLiteral("页码"));
  row->addWidget(FProgress);
  row->addStretch();
  butVInfo = ui::NamedButton(FPagingBar, "butVInfo", QStringLiteral("查看信息"));
  butReDel = ui::NamedButton(FPagingBar, "butReDel", QStringLiteral("删除"));
  butRece = ui::NamedButton(FPagingBar, "butRece", QStringLiteral("回复"));
  FClose = ui::NamedButton(FPagingBar, "RzBitBtn2", QStringLiteral("关闭"));
  for (QPushButton *b : {butVInfo, butReDel, butRece, FClose}) row->addWidget(b);
  ui::ConnectGuarded(butVInfo, &QPushButton::clicked, this, [this](auto &&...) { butVInfoClick(); });
  ui::ConnectDeferred(butReDel, &QPushButton::clicked, this, [this] { butReDelClick(); });
  ui::ConnectGuarded(butRece, &QPushButton::clicked, this, [this](auto &&...) { butReceClick(); });
  ui::ConnectGuarded(FClose, &QPushButton::clicked, this, [this](auto &&...) { CloseClick(); });
}

// ---- workers --------------------------------------------------------------

void TDealListWindow::WireReader() {
  FPages = new client::TPagedReader(QStringLiteral("BMDReadInfo"), QStringLiteral("BMDInfoNum"), this);
  // Called for both the count and the page read. It takes wherestr and the page position at the
  // time of the call, so these must be set before a read starts.
  FPages->Statement = [this](bool IdoCount) {
    return admin::DealPageSql(IdoCount, FPages->PageSize, FPages->CurrentPage, wherestr);
  };
  FPages->OnPage = [this](TClientDataSet &Ipage) { MergePage(Ipage); };
  FPages->OnCount = [this] { Counted(); };
  FPages->OnReadEnd = [this](bool IdoCount) {
    // A finished count is not the end of the load: Counted has the page read follow, and only that
    // one reports completion.
    if (IdoCount) return;
    SetPanInfo(QStringLiteral("下载数据完成!"));
    TClientDataSet &list = GDataModule->CDS_VSendBargain;
    // With an empty list the view and reply buttons stay disabled, as Busy left them.
    if (list.Active() && !list.IsEmpty())
      for (QPushButton *b : {butVInfo, butRece, FClose}) b->setEnabled(true);
  };
  FPages->OnReadStart = [this](bool) { Busy(true); };
  FPages->OnIdle = [this] { Busy(false); };
}

// Switching off only hides the busy mark. The buttons come back in OnReadEnd, and only when there
// are rows to act on.
void TDealListWindow::Busy(bool Ion) {
  if (Ion) {
    SetPanInfo(QStringLiteral("下载数据中..."));
    butVInfo->setEnabled(false);
    butRece->setEnabled(false);
  }
  if (QLabel *busy = HostControl<QLabel>(this, "imgReadInfo")) busy->setVisible(Ion);
}

void TDealListWindow::SetPanInfo(const QString &Itext) {
  if (QLabel *pan = HostControl<QLabel>(this, "panInfo")) pan->setText(Itext);
}

void TDealListWindow::SetPageButtons(bool Ion) {
  // All four buttons switch together, whatever the current page is.
  for (QPushButton *b : PageButtons) b->setEnabled(Ion);
}

void TDealListWindow::Counted() {
  // With no page or a single one there is nowhere to move.
  SetPageButtons(FPages->AllPages >= 2);
  // The page is read even when the count found nothing, so the grid is refreshed and old rows
  // disappear.
  ShowPageData();
}

void TDealListWindow::MergePage(TClientDataSet &Ipage) {
  // CurrentPage counts from 0, so the first page is shown as 1.
  ui::SetLiveText(FProgress, PageOfPages(FPages->CurrentPage + 1, FPages->AllPages));
  TClientDataSet &list = GDataModule->CDS_VSendBargain;
  // The sort works within this page only; which rows belong to the page is decided by the server's
  // statement.
  CopySorted(Ipage, list);
  GDataModule->DS_VSendBargain.SetDataSet(&list);
  // ID is set by the reply window and brings the answered deal back as the current row; 0 means
  // there is none to look for.
  if (ID != 0) list.Locate(QStringLiteral("bargainID"), ID);
  // Done once, with the first page, because the fallback sizes the columns by their contents.
  // Later pages leave the user's widths alone.
  if (!FLayoutRestored && FModel->columnCount() > 0) {
    FLayoutRestored = true;
    RestoreLayout();
  }
  FPagingBar->setEnabled(true);
}

// ---- showing, layout and closing ---------------------------------------------

void TDealListWindow::showEvent(QShowEvent *Ievent) {
  QDialog::showEvent(Ievent);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, and need no new read.
  if (Ievent->spontaneous()) return;
  // Exceptions must not leave a Qt event handler, so the read runs inside the guard.
  ui::Guard([this] {
    readSendList();
    FPagingBar->setEnabled(true);
  });
}

QString TDealListWindow::LayoutPath() { return QDir(AppPath()).filePath(QStringLiteral("SendBargain.ini")); }

void TDealListWindow::RestoreLayout() {
  QHeaderView *h = FDealGrid->horizontalHeader();
  if (QFileInfo::exists(LayoutPath())) {
    QSettings ini(LayoutPath(), QSettings::IniFormat);
    // A missing key gives an empty array, which is treated like a missing file.
    const QByteArray state = ini.value(QStringLiteral("cxGridInfo/Header")).toByteArray();
    // A file of another column set is left aside.
    if (!state.isEmpty() && ini.value(QStringLiteral("cxGridInfo/Columns")).toInt() == h->count() &&
        h->restoreState(state))
      return;
  }
  // Reached when there is no file, its column count differs, or the header rejects the stored
  // state.
  FDealGrid->resizeColumnsToContents();
  // The button column fits its button, not the key it stands on.
  const auto *model = static_cast<TDealGridModel *>(FModel);
  // Widens the button column when needed and never narrows it. A caption 60 pixels wide asks for
  // at least 88, of which the painted button leaves 8 as its margin.
  for (int c = 0; c < h->count(); ++c)
    if (model->IsButton(c))
      h->resizeSection(c, qMax(h->sectionSize(c), FDealGrid->fontMetrics().horizontalAdvance(kButtonText) + 28));
}

void TDealListWindow::SaveLayout() {
  QHeaderView *h = FDealGrid->horizontalHeader();
  // A header without columns would overwrite a good layout with an empty one.
  if (h->count() == 0) return;
  QDir().mkpath(QFileInfo(LayoutPath()).absolutePath());
  QSettings ini(LayoutPath(), QSettings::IniFormat);
  ini.setValue(QStringLiteral("cxGridInfo/Columns"), h->count());
  ini.setValue(QStringLiteral("cxGridInfo/Header"), h->saveState());
  // Writes the file now, so the status tested next tells whether it worked. A failure is only
  // logged and does not stop the window from closing.
  ini.sync();
  if (ini.status() != QSettings::NoError) qWarning() << "grid layout not stored: SendBargain.ini";
}

void TDealListWindow::CloseClick() {
  // The layout is saved first, while the dataset is still open and the header has its columns.
  SaveLayout();
  close();
  GDataModule->CDS_VSendBargain.Close();
  // When docked, takes the main window's stack back to its first page.
  if (auto *pages = HostControl<QStackedWidget>(this, "pgInfo")) pages->setCurrentIndex(0);
}

// ---- reads and page moves -----------------------------------------------------

void TDealListWindow::readSendList() {
  if (MainHost()) MainHost()->checkConned();
  // Restart and wherestr come before ReadCount, because the count's statement is built from them.
  // The page follows by itself through Counted.
  FPages->Restart(admin::kDealPageSize);
  wherestr = admin::DealWhere(GUserID);
  FPages->ReadCount();
}

// Reads the current page again and keeps the known page count; after a change in the number of
// deals use readSendList instead.
void TDealListWindow::ShowPageData() { FPages->ReadPage(); }

void TDealListWindow::MovePage(TMove Imove) {
  if (MainHost()) MainHost()->checkConned();
  FPages->Move(Imove);
}

// ---- row actions ----------------------------------------------------------------

QString TDealListWindow::RowValue(const char *Ifield) const {
  TClientDataSet &list = GDataModule->CDS_VSendBargain;
  if (!list.Active() || list.IsEmpty()) return {};
  TField *f = list.FindField(QLatin1String(Ifield));
  // A null field is treated like a missing one, so callers see an empty string for both.
  return f && !f->IsNull() ? f->AsString() : QString();
}

void TDealListWindow::butReceClick() {
  // Without a current row the sender is empty and does not match, so the window still opens; its
  // answer buttons then report that there is nothing to reply to.
  if (RowValue("SendUserId") == QString::number(GUserID)) {
    ShowMessage(QStringLiteral("不能回复本人发的信息！"));
    return;
  }
  GFormCaption = QStringLiteral("收到成交信息请求");
  // Created on first use and kept for later replies. It follows the shared data source, so it
  // shows the row that is current now.
  if (!GDealAnswerDialog) GDealAnswerDialog = new TDealAnswerDialog;
  // show() alone would leave a minimised window minimised.
  if (GDealAnswerDialog->isMinimized()) GDealAnswerDialog->showNormal();
  GDealAnswerDialog->show();
  GDealAnswerDialog->raise();
  GDealAnswerDialog->activateWindow();
}

void TDealListWindow::butVInfoClick() {
  const QString id = RowValue("infoId");
  if (id.isEmpty()) {
    ShowMessage(QStringLiteral("没有信息可显示！"));
    return;
  }
  // The listing is opened by the main window through a hook; when no hook is set nothing happens.
  if (MainHost() && MainHost()->Hooks.ShowInfoById) MainHost()->Hooks.ShowInfoById(id);
}

void TDealListWindow::butReDelClick() {
  if (!GDataModule->CDS_VSendBargain.Active()) return;
  // Taken before the question is asked, so the deal the user saw is the one deleted even if a read
  // replaces the rows meanwhile.
  const QString id = RowValue("bargainID");
  if (id.isEmpty()) return;
  if (!AskOkCancel(QStringLiteral("是否确认删除该信息？"), QStringLiteral("删除确认"))) return;
  try {
    remote::GQueryFacade->ExecAnSql(admin::DeleteDealSql(id.toLongLong()));
  } catch (const EAbort &) {
    // An abort is passed on without the error box.
    throw;
  } catch (...) {
    ErrorBox(QStringLiteral("信息删除失败,请稍候再试！"), QStringLiteral("删除信息"));
    return;
  }
  // Starts with a new count, because one deal fewer can mean one page fewer.
  readSendList();
  FPagingBar->setEnabled(true);
  ShowInfo(QStringLiteral("信息已删除"));
}

}  // namespace vtl
