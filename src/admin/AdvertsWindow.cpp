/*
 * Shows the adverts in a window of two pages, a list and an editor, and saves texts and pictures
 * through remote::GQueryFacade. ShowList turns to the list and starts the worker FRead, which
 * queries into FTemp and then hands the rows to FAdverts; the grid, CurrentAdId and FillEditor
 * read FAdverts. Two fields steer the editor: isEdit chooses between update and insert and unlocks
 * browsing and uploading, and editAdId names the advert being saved. NewAdvertClick resets both,
 * and the first submit sets them, so texts come before the picture.
 */
#include "admin/AdvertsWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <stdexcept>

#include "admin/AdvertSql.h"
#include "local/DataModule.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DBLookupCombo.h"
#include "platform/ui/DataSetTableModel.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"

namespace vtl {

// Set by whoever first shows the window and cleared again by the destructor.
TAdvertsWindow *GAdvertsWindow = nullptr;

using ui::TDataSetTableModel;

namespace {

const QString kCaption = QStringLiteral("广告管理");
const QString kSubmitFirst = QStringLiteral("请先提交广告其他资料再上传图片!");
// The same pattern as in ParseAdvertTime; the editors are filled with it and parsed with the
// other, so the two must change together.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Positions in the list given to SetColumns in BuildListPage. The model, the delegate and the
// click handler all rely on them, so adding or moving a column there means changing these too.
constexpr int kDelColumn = 5, kEditColumn = 6;

// The list grid: the last two columns are the row's 删除 and 修改 buttons.
class TAdGridModel : public TDataSetTableModel {
 public:
  using TDataSetTableModel::TDataSetTableModel;
  QVariant data(const QModelIndex &Iindex, int Irole) const override {
    // Both button columns are bound to AdId, so without this override their cells would show the
    // number instead of a caption.
    const bool button = Iindex.column() == kDelColumn || Iindex.column() == kEditColumn;
    if (button && (Irole == Qt::DisplayRole || Irole == Qt::AccessibleTextRole))
      return Iindex.column() == kDelColumn ? QStringLiteral("删除") : QStringLiteral("修改");
    if (button && Irole == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return TDataSetTableModel::data(Iindex, Irole);
  }
};

// The 删除 and 修改 cells drawn as push buttons.
class TButtonCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *Ipainter, const QStyleOptionViewItem &Ioption, const QModelIndex &Iindex) const override {
    if (Iindex.column() != kDelColumn && Iindex.column() != kEditColumn)
      return QStyledItemDelegate::paint(Ipainter, Ioption, Iindex);
    QStyleOptionButton button;
    // The inset leaves a gap between neighbouring buttons: a 60 x 24 cell gets a 56 x 20 button.
    button.rect = Ioption.rect.adjusted(2, 2, -2, -2);
    // data() without a role asks for the display text, so the caption comes from TAdGridModel.
    button.text = Iindex.data().toString();
    // The state is fixed because this is only a drawing. There is no button widget in the cell;
    // presses arrive through the view's clicked signal.
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QStyle *style = Ioption.widget ? Ioption.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, Ipainter, Ioption.widget);
  }
  QSize sizeHint(const QStyleOptionViewItem &Ioption, const QModelIndex &Iindex) const override {
    const QSize s = QStyledItemDelegate::sizeHint(Ioption, Iindex);
    // The text size alone would leave no room for the button frame, so 24 pixels of width and 6 of
    // height are added.
    return Iindex.column() == kDelColumn || Iindex.column() == kEditColumn ? s + QSize(24, 6) : s;
  }
};

QLabel *NewLabel(QWidget *Iparent, const char *Iname, const QString &Itext) {
  auto *l = new QLabel(Itext, Iparent);
  l->setObjectName(QLatin1String(Iname));
  return l;
}

QLineEdit *NewEdit(QWidget *Iparent, const char *Iname, const QString &Iaccessible) {
  auto *e = new QLineEdit(Iparent);
  e->setObjectName(QLatin1String(Iname));
  e->setAccessibleName(Iaccessible);
  return e;
}

// The main window's page controls, found by name from the docked window.
template <typename T>
T *HostControl(const QWidget *Iwidget, const char *Iname) {
  // window() returns the widget itself when it stands alone. There is no host to search then, and
  // the result is null, which callers must expect.
  const QWidget *top = Iwidget->window();
  if (!top || top == Iwidget) return nullptr;
  return top->findChild<T *>(QLatin1String(Iname));
}

QString TimeText(const TField *Ifield) {
  // A missing or null field gives an empty text, which leaves a time editor blank and is rejected
  // on submit until it is filled.
  return Ifield && !Ifield->IsNull() ? Ifield->AsDateTime().toString(kTimeFormat) : QString();
}

}  // namespace

TAdvertsWindow::TAdvertsWindow(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmGuangGao"));
  NameResultSet(FAdverts, "CDS_GuangGao", &FAdvertsSource, "DS_GuangGao");
  // No caption of its own: it is named after the menu item that opens it.
  setAccessibleName(kCaption);
  // Docked on a page that holds other panels: it paints its whole area.
  setAutoFillBackground(true);
  FTemp.Name = QStringLiteral("CDS_InfoFindTemp");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pgGuangGao = new QStackedWidget(this);
  pgGuangGao->setObjectName(QStringLiteral("pgGuangGao"));
  // The order fixes the page numbers used throughout: 0 is the list, 1 the editor.
  pgGuangGao->addWidget(BuildListPage());
  pgGuangGao->addWidget(BuildEditPage());
  layout->addWidget(pgGuangGao);

  FRead = std::make_unique<TBackgroundWorker>();
  FRead->setObjectName(QStringLiteral("BMDThread1"));
  FRead->OnError = [](const QString &Itext) { qWarning().noquote() << "advert list read failed:" << Itext; };
  // The query fills FTemp, which no control shows. FAdverts and the grid are touched only inside
  // Synchronize, so the window never displays a half-read list.
  FRead->OnExecute = [this](TBackgroundWorker &Iw) {
    remote::TQueryFacade *helper = remote::GQueryFacade.get();
    if (!helper) throw std::runtime_error("no data connection");
    helper->OpenDataset(&FTemp, admin::AdvertListSql());
    Iw.Synchronize([this] {
      FAdverts.SetData(FTemp);
      FAdvertsSource.SetDataSet(&FAdverts);
      FAdvertGrid->resizeColumnsToContents();
      isEdit = true;
    });
  };
}

TAdvertsWindow::~TAdvertsWindow() {
  // The worker goes first, because its callbacks use this object's data sets and grid, which must
  // still exist while it winds down.
  FRead.reset();
  // The comparison keeps the destruction of some other instance from clearing the pointer to the
  // shared one.
  if (GAdvertsWindow == this) GAdvertsWindow = nullptr;
}

QWidget *TAdvertsWindow::BuildListPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("tabList"));
  page->setAccessibleName(QStringLiteral("广告列表"));
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  auto *head = new QHBoxLayout;
  QLabel *title = NewLabel(page, "labList", QStringLiteral("广告列表"));
  title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
  head->addWidget(title);
  head->addSpacing(20);
  head->addWidget(NewLabel(page, "labTodayCaption", QStringLiteral("今日登录人数：")));
  labTodayNum = NewLabel(page, "labTodayNum", QStringLiteral("---"));
  ui::SetLiveLabel(labTodayNum, QStringLiteral("今日登录人数："));
  head->addWidget(labTodayNum);
  head->addStretch();
  FNewAdvert = ui::NamedButton(page, "RzBmpButton4", QStringLiteral("新增广告"));
  FClose = ui::NamedButton(page, "RzBmpButton3", QStringLiteral("关闭"));
  head->addWidget(FNewAdvert);
  head->addWidget(FClose);
  layout->addLayout(head);

  FAdvertGrid = new QTableView(page);
  FAdvertGrid->setObjectName(QStringLiteral("cxGridInfo"));
  FAdvertGrid->setAccessibleName(QStringLiteral("广告列表"));
  FAdvertGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FAdvertGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FAdvertGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FAdvertGrid->verticalHeader()->hide();
  FAdvertGrid->horizontalHeader()->setStretchLastSection(true);
  FModel = new TAdGridModel(FAdvertGrid);
  FModel->SetReadOnly(true);
  FModel->SetKeyField(QStringLiteral("AdId"));
  TDataSet *boards = GDataModule ? static_cast<TDataSet *>(&GDataModule->Q_Foruminfo) : nullptr;
  // One lookup serves both board columns: the stored ForuminfoID is matched in the board table and
  // the Foruminfo text is shown. Without a data module the lookup has no data set.
  const ui::TGridLookup board{boards, QStringLiteral("ForuminfoID"), QStringLiteral("Foruminfo")};
  FModel->SetColumns({
      {QStringLiteral("AdNote"), QStringLiteral("广告名称")},
      {QStringLiteral("BeginTime"), QStringLiteral("上线时间")},
      {QStringLiteral("EndTime"), QStringLiteral("下线时间")},
      {QStringLiteral("Foruminfo1"), QStringLiteral("大版块"), true, true, board},
      {QStringLiteral("Foruminfo2"), QStringLiteral("小版块"), true, true, board},
      {QStringLiteral("AdId"), QStringLiteral("删除"), true, true},
      {QStringLiteral("AdId"), QStringLiteral("修改"), true, true},
  });
  FModel->SetDataSource(&FAdvertsSource);
  FAdvertGrid->setItemDelegate(new TButtonCellDelegate(FAdvertGrid));
  FAdvertGrid->setModel(FModel);
  // setModel gives the view a new selection model, so this can only be handed over after that
  // call.
  FModel->SetSelectionModel(FAdvertGrid->selectionModel());
  layout->addWidget(FAdvertGrid, 1);

  ui::ConnectGuarded(FNewAdvert, &QPushButton::clicked, this, [this](auto &&...) { NewAdvertClick(); });
  ui::ConnectGuarded(FClose, &QPushButton::clicked, this, [this](auto &&...) { CloseClick(); });
  connect(FAdvertGrid, &QTableView::clicked, this, [this](const QModelIndex &Iindex) {
    // The handlers are posted rather than called in place, so the view finishes with the click
    // before a question box opens or the page changes.
    if (Iindex.column() == kDelColumn) ui::PostGuarded(this, [this] { butDelRowClick(); });
    if (Iindex.column() == kEditColumn) ui::PostGuarded(this, [this] { butEditRowClick(); });
  });
  return page;
}

QWidget *TAdvertsWindow::BuildEditPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("tabEdit"));
  page->setAccessibleName(QStringLiteral("编辑广告"));
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 4, 8, 4);
  auto *head = new QHBoxLayout;
  QLabel *title = NewLabel(page, "labEdit", QStringLiteral("新增广告(请先提交资料，再浏览及上传图片）"));
  title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
  head->addWidget(title);
  head->addStretch();
  FBackToList = ui::NamedButton(page, "RzBmpButton5", QStringLiteral("返回列表"));
  head->addWidget(FBackToList);
  layout->addLayout(head);
  labState = NewLabel(page, "labState", QString());
  ui::SetLiveLabel(labState, QStringLiteral("状态"));
  layout->addWidget(labState);

  auto *step1 = new QGroupBox(QStringLiteral("第一步"), page);
  step1->setObjectName(QStringLiteral("grpStep1"));
  auto *grid = new QGridLayout(step1);
  // Adds a label in column 0 of the given row. The red star only marks a field as required; the
  // check itself is in butFriendsClick.
  const auto caption = [&](int Irow, const char *Iname, const QString &Itext, bool Irequired) {
    QLabel *l = NewLabel(step1, Iname, Irequired ? Itext + QStringLiteral("<font color=red>*</font>") : Itext);
    grid->addWidget(l, Irow, 0, Qt::AlignRight);
  };
  caption(0, "labURL", QStringLiteral("链接网站"), true);
  txtURL = NewEdit(step1, "txtURL", QStringLiteral("链接网站"));
  grid->addWidget(txtURL, 0, 1, 1, 3);
  caption(1, "labMingChen", QStringLiteral("广告名称"), true);
  txtMingChen = NewEdit(step1, "txtMingChen", QStringLiteral("广告名称"));
  grid->addWidget(txtMingChen, 1, 1, 1, 3);
  caption(2, "labTime", QStringLiteral("上线时间段"), true);
  txtBeginTime = NewEdit(step1, "txtBeginTime", QStringLiteral("上线时间"));
  txtEndTime = NewEdit(step1, "txtEndTime", QStringLiteral("下线时间"));
  for (QLineEdit *e : {txtBeginTime, txtEndTime}) {
    // In an input mask "0" permits a digit but does not demand one, so blank or partial times can
    // still be entered. butFriendsClick therefore parses both texts before saving.
    e->setInputMask(QStringLiteral("0000-00-00 00:00:00"));
    e->setMinimumWidth(160);
  }
  grid->addWidget(txtBeginTime, 2, 1);
  grid->addWidget(NewLabel(step1, "labTo", QStringLiteral("--")), 2, 2, Qt::AlignCenter);
  grid->addWidget(txtEndTime, 2, 3);
  caption(3, "labForuminfo1", QStringLiteral("版块选择"), false);
  cbForuminfo1 = new ui::TDBLookupCombo(step1);
  cbForuminfo1->setObjectName(QStringLiteral("cbForuminfo1"));
  cbForuminfo1->setAccessibleName(QStringLiteral("版块选择"));
  grid->addWidget(cbForuminfo1, 3, 1);
  grid->addWidget(NewLabel(step1, "labForuminfo2", QStringLiteral("小版块")), 3, 2, Qt::AlignRight);
  cbForuminfo2 = new ui::TDBLookupCombo(step1);
  cbForuminfo2->setObjectName(QStringLiteral("cbForuminfo2"));
  cbForuminfo2->setAccessibleName(QStringLiteral("小版块"));
  grid->addWidget(cbForuminfo2, 3, 3);
  for (ui::TDBLookupCombo *box : {cbForuminfo1, cbForuminfo2}) {
    box->setMinimumWidth(160);
    // The box shows Foruminfo but its key is ForuminfoID, which is the number that ChosenBoard
    // passes on to the statement.
    box->SetListFields(QStringLiteral("ForuminfoID"), QStringLiteral("Foruminfo"));
    // Delete or Backspace empties a box: the advert then shows on every board.
    box->installEventFilter(this);
    box->setAccessibleDescription(QStringLiteral("按删除键清空"));
  }
  if (GDataModule) {
    cbForuminfo1->SetListSource(&GDataModule->DS_VForuminfo1);
    cbForuminfo2->SetListSource(&GDataModule->DS_VForuminfo2);
  }
  QLabel *hint = NewLabel(step1, "labHint", QStringLiteral("温馨提示：版块为空时将显示在所有版块！"));
  hint->setStyleSheet(QStringLiteral("color: red;"));
  grid->addWidget(hint, 4, 1, 1, 3);
  butFriends = ui::NamedButton(step1, "butFriends", QStringLiteral("提交"));
  grid->addWidget(butFriends, 5, 1);
  grid->setColumnStretch(4, 1);
  layout->addWidget(step1);

  auto *step2 = new QGroupBox(QStringLiteral("第二步"), page);
  step2->setObjectName(QStringLiteral("grpStep2"));
  auto *col = new QVBoxLayout(step2);
  FPicture = NewLabel(step2, "Image1", QString());
  // The fixed size is also the limit to which ShowPicture and BrowseClick scale, so a large
  // picture cannot stretch the page.
  FPicture->setFixedSize(745, 71);
  FPicture->setAlignment(Qt::AlignCenter);
  FPicture->setFrameShape(QFrame::Box);
  FPicture->setAccessibleName(QStringLiteral("广告图片"));
  FPicture->setAccessibleDescription(QStringLiteral("双击选择图片并直接上传"));
  FPicture->installEventFilter(this);
  col->addWidget(FPicture, 0, Qt::AlignHCenter);
  auto *row = new QHBoxLayout;
  row->addWidget(NewLabel(step2, "labFileName", QStringLiteral("上传图片")));
  txtFileName = NewEdit(step2, "txtFileName", QStringLiteral("上传图片"));
  // The path is typed nowhere: BrowseClick is the only place that fills it, and opening another
  // advert or starting a new one clears it.
  txtFileName->setReadOnly(true);
  row->addWidget(txtFileName, 1);
  FBrowse = ui::NamedButton(step2, "RzBmpButton1", QStringLiteral("浏览"));
  FUpload = ui::NamedButton(step2, "RzBmpButton2", QStringLiteral("上传"));
  row->addWidget(FBrowse);
  row->addWidget(FUpload);
  col->addLayout(row);
  layout->addWidget(step2);
  layout->addStretch();

  ui::ConnectGuarded(FBackToList, &QPushButton::clicked, this, [this](auto &&...) { BackToListClick(); });
  ui::ConnectGuarded(butFriends, &QPushButton::clicked, this, [this](auto &&...) { butFriendsClick(); });
  ui::ConnectGuarded(FBrowse, &QPushButton::clicked, this, [this](auto &&...) { BrowseClick(); });
  ui::ConnectGuarded(FUpload, &QPushButton::clicked, this, [this](auto &&...) { UploadClick(); });
  return page;
}

bool TAdvertsWindow::eventFilter(QObject *Iobj, QEvent *Ievent) {
  // The label has no double-click signal of its own, so the event is caught here. The work is
  // posted, because it opens a modal file dialog that should not run inside event delivery.
  if (Iobj == FPicture && Ievent->type() == QEvent::MouseButtonDblClick) {
    ui::PostGuarded(this, [this] { PictureDblClick(); });
    return true;
  }
  if ((Iobj == cbForuminfo1 || Iobj == cbForuminfo2) && Ievent->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(Ievent)->key();
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      // Index -1 means no choice, which ChosenBoard turns into 0. Returning true keeps the key
      // from reaching the box as well.
      static_cast<QComboBox *>(Iobj)->setCurrentIndex(-1);
      return true;
    }
  }
  return QDialog::eventFilter(Iobj, Ievent);
}

// ---- list -------------------------------------------------------------------

void TAdvertsWindow::ShowList() {
  pgGuangGao->setCurrentIndex(0);
  StartRead();
}

void TAdvertsWindow::StartRead() {
  // A request made during a read is dropped, since a second query would write into the same FTemp.
  if (!FRead->Running()) FRead->Start();
}

bool TAdvertsWindow::Reading() const { return FRead->Running(); }

int TAdvertsWindow::CurrentAdId() const {
  const TClientDataSet &ads = FAdverts;
  // 0 stands for no advert: the list is not open yet, was closed by CloseClick, or has no rows.
  // The row handlers stop on it.
  if (!ads.Active() || ads.IsEmpty()) return 0;
  return ads.FieldByName(QStringLiteral("AdId"))->AsInteger();
}

void TAdvertsWindow::butEditRowClick() {
  // FillEditor reads the current record without testing for one, so this check has to come first.
  if (CurrentAdId() == 0) return;
  FillEditor();
  pgGuangGao->setCurrentIndex(1);
}

void TAdvertsWindow::butDelRowClick() {
  const int id = CurrentAdId();
  if (id == 0) return;
  if (!AskOkCancel(QStringLiteral("是否确认删除？"), QStringLiteral("删除确认"))) return;
  // The delete runs on the server before the row leaves the grid; if it throws, the row stays
  // visible.
  remote::GQueryFacade->MyExec(admin::AdvertDeleteSql(id));
  TClientDataSet &ads = FAdverts;
  // The row goes from the grid only; the list is not read again.
  if (ads.Active() && ads.Locate(QStringLiteral("AdId"), id)) ads.Delete();
}

// Needs a current record in FAdverts. Afterwards the editor is tied to that advert: isEdit is true
// and editAdId holds its id, so a submit updates it and an upload goes to it.
void TAdvertsWindow::FillEditor() {
  TClientDataSet &ads = FAdverts;
  txtMingChen->setText(ads.FieldByName(QStringLiteral("AdNote"))->AsString());
  txtBeginTime->setText(TimeText(ads.FieldByName(QStringLiteral("BeginTime"))));
  txtEndTime->setText(TimeText(ads.FieldByName(QStringLiteral("EndTime"))));
  const auto board = [&](const char *Iname) {
    const TField *f = ads.FieldByName(QLatin1String(Iname));
    // A null board is passed on as an empty QVariant, not as key 0.
    return f->IsNull() ? QVariant() : QVariant(f->AsInteger());
  };
  cbForuminfo1->SetKeyValue(board("Foruminfo1"));
  cbForuminfo2->SetKeyValue(board("Foruminfo2"));
  txtURL->setText(ads.FieldByName(QStringLiteral("AdURL"))->AsString());
  editAdId = ads.FieldByName(QStringLiteral("AdId"))->AsInteger();
  const TField *pic = ads.FieldByName(QStringLiteral("adPic"));
  // Empty bytes make ShowPicture clear the label, so the picture of the advert edited before does
  // not linger.
  ShowPicture(pic->IsNull() ? QByteArray() : pic->Value().toByteArray());
  txtFileName->clear();
  ui::SetLiveText(labState, QString());
  isEdit = true;
}

void TAdvertsWindow::ShowPicture(const QByteArray &Ijpeg) {
  QImage image;
  // Bytes that cannot be decoded are treated like no picture at all.
  if (Ijpeg.isEmpty() || !image.loadFromData(Ijpeg)) {
    FPicture->clear();
    return;
  }
  QPixmap pix = QPixmap::fromImage(image);
  // Pictures are only ever reduced here, with their proportions kept: 1490 x 100 becomes 745 x 50,
  // while 300 x 50 is shown as it is.
  if (pix.width() > FPicture->width() || pix.height() > FPicture->height())
    pix = pix.scaled(FPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  FPicture->setPixmap(pix);
}

void TAdvertsWindow::NewAdvertClick() {
  pgGuangGao->setCurrentIndex(1);
  txtMingChen->clear();
  txtURL->clear();
  cbForuminfo1->setCurrentIndex(-1);
  cbForuminfo2->setCurrentIndex(-1);
  txtFileName->clear();
  FPicture->clear();
  ui::SetLiveText(labState, QString());
  // The clock is read once, so both editors start with exactly the same time.
  const QString now = QDateTime::currentDateTime().toString(kTimeFormat);
  txtBeginTime->setText(now);
  txtEndTime->setText(now);
  // The next submit inserts a row, and until then BrowseClick and UploadClick refuse to work.
  // Resetting editAdId drops the link to the advert edited before.
  isEdit = false;
  editAdId = 0;
  txtURL->setFocus();
}

// Going back reads the list again, which is how submitted changes and new adverts reach the grid.
void TAdvertsWindow::BackToListClick() { ShowList(); }

void TAdvertsWindow::CloseClick() {
  // With the data set closed, CurrentAdId returns 0 until ShowList has read the adverts again.
  FAdverts.Close();
  close();
  // Puts the host's page controls back to their first page. A window that is not docked finds
  // none, and a name that is missing is skipped.
  for (const char *name : {"pgMain", "pgInfo"})
    if (auto *pages = HostControl<QStackedWidget>(this, name)) pages->setCurrentIndex(0);
}

// ---- saving -------------------------------------------------------------------

int TAdvertsWindow::ChosenBoard(ui::TDBLookupCombo *Ibox) const {
  // The index is tested first, so an emptied box yields 0, the value for no board, whatever key it
  // last held.
  return Ibox->currentIndex() >= 0 ? Ibox->KeyValue().toInt() : 0;
}

void TAdvertsWindow::butFriendsClick() {
  if (txtURL->text().isEmpty() || txtMingChen->text().isEmpty()) {
    ErrorBox(QStringLiteral("输入的数据不完整,请检查！"), kCaption);
    txtMingChen->setFocus();
    return;
  }
  const QDateTime begin = admin::ParseAdvertTime(txtBeginTime->text());
  const QDateTime end = admin::ParseAdvertTime(txtEndTime->text());
  // Both times must be valid before the statement is built, because an invalid one would be
  // written into it as an empty string.
  if (!begin.isValid() || !end.isValid()) {
    ErrorBox(QStringLiteral("请输入上线时间和下线时间！"), kCaption);
    txtBeginTime->setFocus();
    return;
  }
  admin::TAdvert ad{
      txtURL->text(), txtMingChen->text(), ChosenBoard(cbForuminfo1), ChosenBoard(cbForuminfo2), begin, end};
  if (isEdit) {
    // The advert in the editor: the one just inserted, or the one 修改 opened;
    // the grid's current row may be another.
    const int id = editAdId != 0 ? editAdId : CurrentAdId();
    remote::GQueryFacade->ExecAnSql(admin::AdvertUpdateSql(ad, id));
    // Keeps the id that was really updated, so a following upload goes to the same advert even
    // when it came from the grid's current row.
    editAdId = id;
    ShowMessage(QStringLiteral("提交成功!"));
    return;
  }
  remote::GQueryFacade->ExecAnSql(admin::AdvertInsertSql(ad));
  TClientDataSet &last = GDataModule->CDS_Temp;
  remote::GQueryFacade->OpenDataset(&last, QStringLiteral("Select Top 1 adId From WL_AD Order by AdId Desc"));
  // 0 when the query brings nothing back; UploadClick then returns without sending a picture.
  editAdId = last.Active() && !last.IsEmpty() ? last.FieldByName(QStringLiteral("AdId"))->AsInteger() : 0;
  ShowMessage(QStringLiteral("提交成功,请上传图片!"));
  // From here on a submit updates the row instead of inserting it a second time. An exception from
  // the insert skips this line, so the editor stays in insert mode.
  isEdit = true;
}

// ---- pictures -----------------------------------------------------------------

QString TAdvertsWindow::ChooseFile(const QString &Ititle, const QString &Ifilter) {
  QFileDialog dialog(this, Ititle, QString(), Ifilter);
  dialog.setObjectName(QStringLiteral("dlgOpenPicture"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("jpg"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Cancelling gives an empty string, on which both callers stop without changing anything.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

void TAdvertsWindow::BrowseClick() {
  if (!isEdit) {
    ShowMessage(kSubmitFirst);
    return;
  }
  const QString file = ChooseFile(QStringLiteral("选择广告图片"),
                                  QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp);;JPEG文件（*.jpg） (*.jpg)"));
  if (file.isEmpty()) return;
  txtFileName->setText(file);
  // This is a local preview; nothing is sent before UploadClick. Unlike ShowPicture it also
  // enlarges: 149 x 10 is shown as 745 x 50.
  QImage image(file);
  if (image.isNull())
    FPicture->clear();
  else
    FPicture->setPixmap(
        QPixmap::fromImage(image).scaled(FPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TAdvertsWindow::UploadClick() {
  if (!isEdit) {
    ShowMessage(kSubmitFirst);
    return;
  }
  if (txtFileName->text().isEmpty()) {
    ShowMessage(QStringLiteral("请先选取图片!"));
    return;
  }
  // Without an id there is no row to attach the picture to.
  if (editAdId == 0) return;
  ui::SetLiveText(labState, QStringLiteral("正在上传图片,请稍候...."));
  // The work below keeps the event loop from running, so the text is painted at once; otherwise it
  // would appear only after the upload.
  labState->repaint();
  FBackToList->setEnabled(false);
  QByteArray picture;
  TMainHost *host = MainHost();
  if (!host || !host->Hooks.CompressPicture) throw std::runtime_error("no picture compression");
  if (!host->Hooks.CompressPicture(txtFileName->text(), 90, 400, 40, picture)) return;
  // Shows the compressed bytes, not the chosen file, so the user sees the very picture that is
  // sent next.
  ShowPicture(picture);
  remote::GQueryFacade->UpdateGGPic(editAdId, &picture);
  ui::SetLiveText(labState, QStringLiteral("上传成功!"));
  labState->repaint();
  FBackToList->setEnabled(true);
  ShowMessage(QStringLiteral("上传成功!"));
}

// Chooses, converts and sends a picture in one step, without the file field or the isEdit check.
// The target is the list's current advert, not editAdId.
void TAdvertsWindow::PictureDblClick() {
  const QString file = ChooseFile(QStringLiteral("选择广告图片"),
                                  QStringLiteral("JPEG文件（*.jpg） (*.jpg);;图片文件 (*.jpg *.jpeg *.bmp)"));
  if (file.isEmpty()) return;
  const int id = CurrentAdId();
  if (id == 0) {
    ShowMessage(QStringLiteral("请先在广告列表中选择广告！"));
    return;
  }
  // Throws when the file is not a picture, at a point where neither the preview nor the stored
  // advert has been changed.
  const QByteArray picture = admin::QuickAdvertPicture(file);
  ShowPicture(picture);
  remote::GQueryFacade->UpdateGGPic(id, &picture);
  ShowMessage(QStringLiteral("上传成功"));
}

}  // namespace vtl
