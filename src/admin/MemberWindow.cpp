/*
 * Shows one member record in a form with five modes: registration, new member, edit, read-only
 * card and own profile. The openers at the end put a record into the data module's CDS_VUserInfo,
 * create a window and run the set-up of its mode, which decides what is visible and enabled;
 * OpenMemberCard alone shows what the set already holds. Bound boxes write to the record
 * themselves, while password, boards, fee and role are carried over by WriteRecord once CheckSave
 * has passed. That record set is shared, so closing a window cancels an edit or insert that was
 * not posted.
 */
#include "admin/MemberWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "admin/MemberListWindow.h"
#include "admin/UserSql.h"
#include "local/DataModule.h"
#include "platform/core/AppSettings.h"
#include "platform/core/ConfigFile.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Utils.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBLookupCombo.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TMemberWindow *GMemberWindow = nullptr;

using ui::TDBEdit;
using ui::TDBLookupCombo;

namespace {

const QString kTitle = QStringLiteral("用户资料");

// Dereferences GDataModule without a check, so callers need it to exist; closeEvent, which may run
// late, tests it first.
TClientDataSet &Record() { return GDataModule->CDS_VUserInfo; }

// One captioned row of a form: the label (with the red mark of a required
// box) and the control, which is read by the label's text.
template <typename T>
T *AddRow(QGridLayout *Igrid, QWidget *Iparent, int Irow, int Icol, const char *Iname, const QString &Icaption,
          bool Irequired, T *Icontrol) {
  auto *label = new QLabel(Icaption, Iparent);
  // The label is named after its control: txtMobile gets a label called labtxtMobile.
  label->setObjectName(QStringLiteral("lab") + QLatin1String(Iname));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setBuddy(Icontrol);
  Icontrol->setObjectName(QLatin1String(Iname));
  Icontrol->setAccessibleName(Icaption);
  // Each logical column takes three grid columns, for label, control and mark: Icol 0 uses 0 to 2
  // and Icol 1 uses 3 to 5. BuildAdvancedPage relies on this to hide its second column.
  Igrid->addWidget(label, Irow, Icol * 3);
  Igrid->addWidget(Icontrol, Irow, Icol * 3 + 1);
  if (Irequired) {
    auto *mark = new QLabel(QStringLiteral("*"), Iparent);
    mark->setObjectName(QStringLiteral("labStar") + QLatin1String(Iname));
    mark->setStyleSheet(QStringLiteral("color: red;"));
    // Each mark says which field must be filled.
    mark->setAccessibleName(QString(Icaption).remove(QStringLiteral("：")) + QStringLiteral("必填"));
    Igrid->addWidget(mark, Irow, Icol * 3 + 2);
  }
  return Icontrol;
}

// A box bound this way shows the field and can write it back, but typed text may wait in the box;
// CheckSave and WriteRecord push it through with UpdateRecord.
TDBEdit *BoundEdit(QWidget *Iparent, const char *Ifield) {
  auto *e = new TDBEdit(Iparent);
  e->SetDataSource(&GDataModule->DS_VUserInfo);
  e->SetDataField(QLatin1String(Ifield));
  return e;
}

// With Ifield the chosen key is tied to that field of the record. Without it the combo only lists,
// and the caller moves the key both ways, as ShowBoards and WriteRecord do for the two boards.
TDBLookupCombo *LookupCombo(QWidget *Iparent, TDataSource *Ilist, const char *Ikey, const char *Ishown,
                            const char *Ifield = nullptr) {
  auto *c = new TDBLookupCombo(Iparent);
  c->SetListSource(Ilist);
  c->SetListFields(QLatin1String(Ikey), QLatin1String(Ishown));
  if (Ifield) {
    c->SetDataSource(&GDataModule->DS_VUserInfo);
    c->SetDataField(QLatin1String(Ifield));
  }
  return c;
}

// A missing field and an empty set both give an empty text, so callers need no checks of their
// own.
QString FieldText(const char *Iname) {
  TField *f = Record().FindField(QLatin1String(Iname));
  return f && !Record().IsEmpty() ? f->AsString() : QString();
}

// Fills a gap only: a value already in the field is kept, and a missing field is passed over.
void SetIfEmpty(const char *Iname, const QVariant &Ivalue) {
  TField *f = Record().FindField(QLatin1String(Iname));
  if (f && (f->IsNull() || f->AsString().isEmpty())) f->SetValue(Ivalue);
}

// The key of the current row of a local query; 0 when it has none.
int CurrentKey(TDataSet &Iquery, const char *Ifield) {
  if (!Iquery.Active() || Iquery.IsEmpty()) return 0;
  TField *f = Iquery.FindField(QLatin1String(Ifield));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// Opens just the lists that are still closed. Without a connection they stay closed and the call
// returns quietly, which is why ShowBoards tests Active before it uses one.
void OpenCatalogs() {
  for (TLocalQuery *q : {&GDataModule->Q_VForuminfo1, &GDataModule->Q_VForuminfo2, &GDataModule->Q_LoopDeparture,
                         &GDataModule->Q_VVip, &GDataModule->Q_VVIPLeiXing})
    if (!q->Active() && GDataModule->conn.Connected()) q->Open();
}

// Reads Isql into the record set and binds its source.
void ReadRecord(const QString &Isql) {
  OpenCatalogs();
  TClientDataSet &rec = Record();
  // A pending edit or insert is dropped explicitly before the set is closed and filled with
  // another record.
  if (rec.State() == dsEdit || rec.State() == dsInsert) rec.Cancel();
  rec.Close();
  remote::GQueryFacade->OpenDataset(&rec, Isql);
  GDataModule->DS_VUserInfo.SetDataSet(&rec);
}

// A fresh window; one still open lets go of the record first.
TMemberWindow *FreshWindow() {
  // Closing runs closeEvent of the old window, which cancels what it had pending in the shared
  // record.
  if (GMemberWindow && GMemberWindow->isVisible()) GMemberWindow->close();
  auto *w = new TMemberWindow;
  // The closed window is deleted later, from the event loop. By then the global points to the new
  // window, and the old destructor leaves it alone.
  GMemberWindow = w;
  return w;
}

}  // namespace

TMemberWindow::TMemberWindow(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmUserInfo"));
  setWindowTitle(kTitle);
  setAccessibleName(kTitle);
  // The openers keep no pointer to own the window, so it has to delete itself when closed.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(760, 600);
  auto *layout = new QVBoxLayout(ClientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  rzToolMain = new QWidget(ClientArea());
  rzToolMain->setObjectName(QStringLiteral("rzToolMain"));
  auto *tool = new QHBoxLayout(rzToolMain);
  tool->setContentsMargins(4, 2, 4, 2);
  butToolReg = ui::NamedButton(rzToolMain, "butToolReg", QStringLiteral("注册"));
  tool->addWidget(butToolReg);
  tool->addStretch();
  layout->addWidget(rzToolMain);
  FPages = new QTabWidget(ClientArea());
  FPages->setObjectName(QStringLiteral("cxPageControl1"));
  FPages->setAccessibleName(kTitle);
  layout->addWidget(FPages, 1);
  // The pages create the buttons that are connected below, so both must be built first.
  BuildBasicPage();
  BuildAdvancedPage();
  // Passing false keeps Save from refreshing the member list; the save buttons on the pages pass
  // true.
  ui::ConnectGuarded(butToolReg, &QPushButton::clicked, this, [this](auto &&...) { Save(false); });
  ui::ConnectGuarded(butSave, &QPushButton::clicked, this, [this](auto &&...) { Save(true); });
  ui::ConnectGuarded(butSave2, &QPushButton::clicked, this, [this](auto &&...) { Save(true); });
  ui::ConnectGuarded(butCancel, &QPushButton::clicked, this, [this](auto &&...) { butCancelClick(); });
  ui::ConnectGuarded(FCancelPicture, &QPushButton::clicked, this, [this](auto &&...) { butCancelClick(); });
  ui::ConnectGuarded(butAdd100User, &QPushButton::clicked, this, [this](auto &&...) { butAdd100UserClick(); });
}

TMemberWindow::~TMemberWindow() {
  // During a replacement the global already names the newer window and must survive this
  // destructor.
  if (GMemberWindow == this) GMemberWindow = nullptr;
}

void TMemberWindow::BuildBasicPage() {
  FBasicPage = new QWidget(FPages);
  FBasicPage->setObjectName(QStringLiteral("cxTabSheet1"));
  FPages->addTab(FBasicPage, QStringLiteral("会员基本资料"));
  auto *outer = new QGridLayout(FBasicPage);
  // PanReg stays centred in the page, as the window resizes.
  outer->setRowStretch(0, 1);
  outer->setRowStretch(2, 1);
  outer->setColumnStretch(0, 1);
  outer->setColumnStretch(2, 1);
  PanReg = new QWidget(FBasicPage);
  PanReg->setObjectName(QStringLiteral("PanReg"));
  PanReg->setAccessibleName(QStringLiteral("会员基本资料"));
  outer->addWidget(PanReg, 1, 1);
  auto *grid = new QGridLayout(PanReg);
  int row = 0;
  txtUserName =
      AddRow(grid, PanReg, row++, 0, "txtUserName", QStringLiteral("用户名："), true, BoundEdit(PanReg, "UserName"));
  // The two password boxes are plain edits bound to no field; WriteRecord alone puts the password
  // into the record, after scrambling it.
  txtPassword = AddRow(grid, PanReg, row++, 0, "txtPassword", QStringLiteral("密码："), true, new QLineEdit(PanReg));
  txtPassword2 =
      AddRow(grid, PanReg, row++, 0, "txtPassword2", QStringLiteral("确认密码："), true, new QLineEdit(PanReg));
  for (QLineEdit *e : {txtPassword, txtPassword2}) e->setEchoMode(QLineEdit::Password);
  txtCorporatenName = AddRow(grid, PanReg, row++, 0, "txtCorporatenName", QStringLiteral("公司名称："), true,
                             BoundEdit(PanReg, "corporatename"));
  txtcontactperson = AddRow(grid, PanReg, row++, 0, "txtcontactperson", QStringLiteral("联系人："), true,
                            BoundEdit(PanReg, "contactperson"));
  txtContact =
      AddRow(grid, PanReg, row++, 0, "txtContact", QStringLiteral("联系电话："), true, BoundEdit(PanReg, "contact"));
  txtMobile = AddRow(grid, PanReg, row++, 0, "txtMobile", QStringLiteral("手机："), true, BoundEdit(PanReg, "mobile"));
  txtFax = AddRow(grid, PanReg, row++, 0, "txtFax", QStringLiteral("传真："), false, BoundEdit(PanReg, "FAX"));
  TxtEmil = AddRow(grid, PanReg, row++, 0, "TxtEmil", QStringLiteral("电子邮箱："), false, BoundEdit(PanReg, "Email"));
  txtAddr =
      AddRow(grid, PanReg, row++, 0, "txtAddr", QStringLiteral("详细地址："), false, BoundEdit(PanReg, "address"));
  // Given no record field, unlike the region below, so the choice reaches Foruminfo1 only through
  // WriteRecord.
  cbForuminfo1 = AddRow(grid, PanReg, row++, 0, "cbForuminfo1", QStringLiteral("一级版块："), true,
                        LookupCombo(PanReg, &GDataModule->DS_VForuminfo1, "ForuminfoID", "Foruminfo"));
  FRegion = AddRow(grid, PanReg, row++, 0, "dxDBLookupTreeView1", QStringLiteral("所在地区："), true,
                   LookupCombo(PanReg, &GDataModule->DS_LoopDeparture, "AddrID", "AddrFullName", "AddrId"));
  FRegion->SetSyncListCursor(false);
  auto *note = new ui::TDBMemo(PanReg);
  note->SetDataSource(&GDataModule->DS_VUserInfo);
  note->SetDataField(QStringLiteral("corpNote"));
  note->setMaximumHeight(70);
  txtCorpNote = AddRow(grid, PanReg, row++, 0, "txtCorpNote", QStringLiteral("公司简介："), false, note);

  panBut = new QWidget(PanReg);
  panBut->setObjectName(QStringLiteral("panBut"));
  panBut->setAccessibleName(QStringLiteral("注册按钮"));
  // Lets eventFilter see the double click that reveals the bulk copy button.
  panBut->installEventFilter(this);
  auto *buttons = new QGridLayout(panBut);
  chkTongYi = new QCheckBox(panBut);
  chkTongYi->setObjectName(QStringLiteral("chkTongYi"));
  const QString terms = QStringLiteral("我同意条款《Vantrel物流信息平台》各项条款");
  chkTongYi->setAccessibleName(terms);
  // The box is its indicator; the link beside it carries the words.
  chkTongYi->setFixedSize(chkTongYi->sizeHint());
  // The link is the configured web site with /terms.html appended, and it opens outside the
  // program.
  labTongYi = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(ConfigDefault(EConfigKey::AboutWebSite) + QStringLiteral("/terms.html"), terms),
                         panBut);
  labTongYi->setObjectName(QStringLiteral("labTongYi"));
  labTongYi->setOpenExternalLinks(true);
  labTongYi->setAccessibleName(terms);
  buttons->addWidget(chkTongYi, 0, 0);
  buttons->addWidget(labTongYi, 0, 1, 1, 3);
  butSave = ui::NamedButton(panBut, "butSave", QStringLiteral("注册"));
  butCancel = ui::NamedButton(panBut, "butCancel", QStringLiteral("取消"));
  butAdd100User = ui::NamedButton(panBut, "butAdd100User", QStringLiteral("批量复制100个用户"));
  // Stays hidden until the button panel is double-clicked.
  butAdd100User->hide();
  buttons->addWidget(butSave, 1, 1);
  buttons->addWidget(butCancel, 1, 2);
  buttons->addWidget(butAdd100User, 1, 3);
  // Spans label, control and mark columns, below the last captioned row.
  grid->addWidget(panBut, row, 0, 1, 3);
}

void TMemberWindow::BuildAdvancedPage() {
  FPicturePage = new QWidget(FPages);
  FPicturePage->setObjectName(QStringLiteral("cxTabSheet2"));
  FPages->addTab(FPicturePage, QStringLiteral("会员高级资料"));
  auto *outer = new QGridLayout(FPicturePage);
  outer->setRowStretch(0, 1);
  outer->setRowStretch(2, 1);
  outer->setColumnStretch(0, 1);
  outer->setColumnStretch(2, 1);
  pnlPicN = new QWidget(FPicturePage);
  pnlPicN->setObjectName(QStringLiteral("pnlPicN"));
  pnlPicN->setAccessibleName(QStringLiteral("会员高级资料"));
  outer->addWidget(pnlPicN, 1, 1);
  auto *grid = new QGridLayout(pnlPicN);
  int row = 0;
  cbVipID = AddRow(grid, pnlPicN, row++, 0, "cbVipID", QStringLiteral("会员等级"), false,
                   LookupCombo(pnlPicN, &GDataModule->DS_VVip, "VipID", "VIP", "VipID"));
  cbVipID->SetSyncListCursor(false);
  txtRegDate = AddRow(grid, pnlPicN, row++, 0, "txtRegDate", QStringLiteral("会员注册时间"), false,
                      BoundEdit(pnlPicN, "RegDate"));
  txtRegDate->SetForceReadOnly(true);
  txtVIPEndTime = AddRow(grid, pnlPicN, row++, 0, "txtVIPEndTime", QStringLiteral("会员到期时间"), false,
                         BoundEdit(pnlPicN, "VIPEndTime"));
  cbFee = AddRow(grid, pnlPicN, row++, 0, "cbFee", QStringLiteral("缴费情况"), false, new QComboBox(pnlPicN));
  // The order carries meaning: index 0 is saved as Fee true and index 1 as false.
  cbFee->addItems({QStringLiteral("已交"), QStringLiteral("未交")});
  cbVipType = AddRow(grid, pnlPicN, row++, 0, "cbVipType", QStringLiteral("会员类型"), false,
                     LookupCombo(pnlPicN, &GDataModule->DS_VVIPLeiXing, "ID", "VIPLeiXing", "VipType"));
  cbVipType->SetSyncListCursor(false);
  txtprivilege =
      AddRow(grid, pnlPicN, row++, 0, "txtprivilege", QStringLiteral("会员权限"), false, new QLineEdit(pnlPicN));
  // Never typed into: ShowPrivilege fills it from the chosen member level.
  txtprivilege->setEnabled(false);
  cbIsAdmin = AddRow(grid, pnlPicN, row++, 0, "cbIsAdmin", QStringLiteral("会员身份"), false, new QComboBox(pnlPicN));
  // The index itself is saved as IsAdmin, so 0 has to stay the ordinary user and 1 the
  // administrator.
  cbIsAdmin->addItems({QStringLiteral("普通用户"), QStringLiteral("高级管理员")});
  txtLeiJiJE =
      AddRow(grid, pnlPicN, row++, 0, "txtLeiJiJE", QStringLiteral("累计缴费"), false, BoundEdit(pnlPicN, "LeiJiJE"));
  // Routes the key presses through eventFilter, which lets only digits in.
  txtLeiJiJE->installEventFilter(this);
  txtLastLoginTime = AddRow(grid, pnlPicN, row++, 0, "txtLastLoginTime", QStringLiteral("最后登录时间"), false,
                            BoundEdit(pnlPicN, "LastLoginTime"));
  // The row counter is not advanced here, so that the unit label below lands in the same row, in
  // the column otherwise used for the required mark.
  txtonlineTimes = AddRow(grid, pnlPicN, row, 0, "txtonlineTimes", QStringLiteral("累计在线时长"), false,
                          BoundEdit(pnlPicN, "onlineTimes"));
  auto *unit = new QLabel(QStringLiteral("小时"), pnlPicN);
  unit->setObjectName(QStringLiteral("labHours"));
  grid->addWidget(unit, row++, 2);
  txtbargainNum = AddRow(grid, pnlPicN, row++, 0, "txtbargainNum", QStringLiteral("累计成交信息数"), false,
                         BoundEdit(pnlPicN, "bargainNum"));
  txtInfoNum = AddRow(grid, pnlPicN, row++, 0, "txtInfoNum", QStringLiteral("累计发布信息数"), false,
                      BoundEdit(pnlPicN, "InfoNum"));
  for (QWidget *w : {static_cast<QWidget *>(txtLastLoginTime), static_cast<QWidget *>(txtonlineTimes),
                     static_cast<QWidget *>(txtbargainNum), static_cast<QWidget *>(txtInfoNum)})
    w->setEnabled(false);
  // Kept in the record but not shown.
  int hidden = 0;
  // These controls go into logical column 1, that is grid columns 3 to 5, beginning at the first
  // free row; the loop below hides them by that position.
  cbSex = AddRow(grid, pnlPicN, row + hidden++, 1, "cbSex", QStringLiteral("性别"), false, new QComboBox(pnlPicN));
  // The index equals the stored number, with 0 as the blank choice.
  cbSex->addItems({QString(), QStringLiteral("男"), QStringLiteral("女")});
  txtbusiness = AddRow(grid, pnlPicN, row + hidden++, 1, "txtbusiness", QStringLiteral("主营业务*"), false,
                       BoundEdit(pnlPicN, "business"));
  txtRoute1 = AddRow(grid, pnlPicN, row + hidden++, 1, "txtRoute1", QStringLiteral("专线1"), false,
                     BoundEdit(pnlPicN, "Route1"));
  txtRoute2 = AddRow(grid, pnlPicN, row + hidden++, 1, "txtRoute2", QStringLiteral("专线2"), false,
                     BoundEdit(pnlPicN, "Route2"));
  txtRoute3 = AddRow(grid, pnlPicN, row + hidden++, 1, "txtRoute3", QStringLiteral("专线3"), false,
                     BoundEdit(pnlPicN, "Route3"));
  cbForuminfo2 = AddRow(grid, pnlPicN, row + hidden++, 1, "cbForuminfo2", QStringLiteral("二级版块*"), false,
                        LookupCombo(pnlPicN, &GDataModule->DS_VForuminfo2, "ForuminfoID", "Foruminfo"));
  // Labels and controls are hidden together because both sit at column 3 or beyond. Widgets that
  // are not direct items of the grid, such as the inner parts of a combo, have index -1 and are
  // left alone.
  for (QWidget *w : pnlPicN->findChildren<QWidget *>())
    if (grid->indexOf(w) >= 0) {
      int r = 0, c = 0, rs = 0, cs = 0;
      grid->getItemPosition(grid->indexOf(w), &r, &c, &rs, &cs);
      if (c >= 3) w->hide();
    }
  auto *buttons = new QHBoxLayout;
  butSave2 = ui::NamedButton(pnlPicN, "butSave2", QStringLiteral("保存"));
  FCancelPicture = ui::NamedButton(pnlPicN, "RzBitBtn2", QStringLiteral("取消"));
  buttons->addStretch();
  buttons->addWidget(butSave2);
  buttons->addWidget(FCancelPicture);
  // Placed under both columns: the visible rows end at 11 and the hidden ones take 12 to 17, so
  // the buttons go to row 18.
  grid->addLayout(buttons, row + hidden, 0, 1, 3);
  // Keeps the permission text in step with the level while the user is still choosing.
  connect(cbVipID, &TDBLookupCombo::KeyChosen, this, [this] { ShowPrivilege(); });
}

// Handles two watched objects: the button panel, where a double click reveals the bulk copy, and
// the accumulated fee box, where keys are filtered. Returning true consumes the event; all else
// goes to the base class.
bool TMemberWindow::eventFilter(QObject *Iobj, QEvent *Ievent) {
  if (Iobj == panBut && Ievent->type() == QEvent::MouseButtonDblClick) {
    butAdd100User->show();
    return true;
  }
  if (Iobj == txtLeiJiJE && Ievent->type() == QEvent::KeyPress) {
    // Digits only: every other typed character is dropped, Backspace too.
    const auto *key = static_cast<QKeyEvent *>(Ievent);
    const QString text = key->text();
    // Keys that produce no text, such as the arrows, count as not typed and pass, so the caret can
    // still be moved. "7" passes as well, while "a" and "." are swallowed.
    const bool typed = !text.isEmpty() || key->key() == Qt::Key_Backspace;
    if (typed && !(text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))) return true;
  }
  return TBaseWindow::eventFilter(Iobj, Ievent);
}

// ---- set-ups ----------------------------------------------------------------

void TMemberWindow::SetTabsVisible(bool Ion) { FPages->tabBar()->setVisible(Ion); }

// Carries the record's two board ids into the unbound combos. An id of 12 moves the list query to
// the row with ForuminfoID 12 and makes 12 the combo's key. The query is moved as well because
// WriteRecord falls back on its current row when a combo has no key.
void TMemberWindow::ShowBoards() {
  OpenCatalogs();
  const QString board1 = FieldText("Foruminfo1");
  const QString board2 = FieldText("Foruminfo2");
  if (GDataModule->Q_VForuminfo1.Active() && !board1.isEmpty())
    GDataModule->Q_VForuminfo1.Locate(QStringLiteral("ForuminfoID"), board1);
  // An empty id becomes an invalid key, which clears the choice instead of looking for an empty
  // id.
  cbForuminfo1->SetKeyValue(board1.isEmpty() ? QVariant() : QVariant(board1));
  if (GDataModule->Q_VForuminfo2.Active() && !board2.isEmpty())
    GDataModule->Q_VForuminfo2.Locate(QStringLiteral("ForuminfoID"), board2);
  cbForuminfo2->SetKeyValue(board2.isEmpty() ? QVariant() : QVariant(board2));
}

void TMemberWindow::ShowPasswordFromRecord() {
  // The server keeps only a hash of the password: an empty box keeps it.
  for (QLineEdit *e : {txtPassword, txtPassword2}) {
    e->clear();
    e->setPlaceholderText(QStringLiteral("不修改密码请留空"));
  }
}

// Looks the text up in the level list by the combo's key, so it follows the choice on screen even
// before the record is saved. Without a key the box is emptied.
void TMemberWindow::ShowPrivilege() {
  const QVariant key = cbVipID->KeyValue();
  txtprivilege->setText(
      key.isValid() ? GDataModule->Q_VVip.Lookup(QStringLiteral("VipID"), key, QStringLiteral("privilege")).toString()
                    : QString());
}

void TMemberWindow::ShowAdvancedChoices() {
  TField *fee = Record().FindField(QStringLiteral("Fee"));
  // A missing or null value gives -1, nothing chosen. WriteRecord skips -1, so an unknown fee or
  // role is not turned into a definite one by a save.
  cbFee->setCurrentIndex(!fee || fee->IsNull() ? -1 : (fee->AsBoolean() ? 0 : 1));
  TField *admin = Record().FindField(QStringLiteral("IsAdmin"));
  cbIsAdmin->setCurrentIndex(!admin || admin->IsNull() ? -1 : (admin->AsInteger() == 1 ? 1 : 0));
  TField *sex = Record().FindField(QStringLiteral("sex"));
  // The stored number is clamped to the three entries: 5 would show entry 2 and -1 the blank one.
  cbSex->setCurrentIndex(!sex || sex->IsNull() ? 0 : qBound(0, sex->AsInteger(), 2));
  ShowPrivilege();
}

void TMemberWindow::SetupRegistration() {
  FMode = TUserInfoMode::Registration;
  SetTabsVisible(false);
  FPicturePage->setEnabled(false);
  // Besides hiding the page, this keeps fee and role out of the save, because WriteRecord writes
  // them only while this tab is visible.
  FPages->setTabVisible(1, false);
  for (QLineEdit *e : {txtPassword, txtPassword2}) {
    e->setEnabled(true);
    e->clear();
  }
  // An empty key shows no board, so the user has to pick the required one.
  cbForuminfo1->SetKeyValue({});
  cbForuminfo2->SetKeyValue({});
  rzToolMain->show();
  chkTongYi->setChecked(false);
  panBut->show();
}

// Unlike registration, this leaves the advanced page available, so level, fee and role can be set
// right away.
void TMemberWindow::SetupNewMember() {
  FMode = TUserInfoMode::NewMember;
  cbForuminfo1->SetKeyValue({});
  cbForuminfo2->SetKeyValue({});
  txtPassword->clear();
  txtPassword2->clear();
  rzToolMain->hide();
  chkTongYi->setChecked(false);
  // Run on the appended record, where fields that are still null show as no choice.
  ShowAdvancedChoices();
  if (isMinimized()) showNormal();
}

// Expects the record to have been read already. Returns false when there is none, and the caller
// then has to dispose of the window.
bool TMemberWindow::SetupEdit() {
  FMode = TUserInfoMode::Edit;
  if (!Record().Active() || Record().IsEmpty()) {
    ErrorBox(QStringLiteral("没有找到相关的会员信息！"), QStringLiteral("搜索会员"));
    return false;
  }
  // The record is in edit state from the start, so bound boxes can write to it; leaving without
  // saving makes closeEvent cancel it.
  Record().Edit();
  ShowPasswordFromRecord();
  ShowBoards();
  ShowAdvancedChoices();
  // Visible here, so a save also writes fee and role.
  FPages->setTabVisible(1, true);
  butSave->setText(QStringLiteral("保存"));
  butSave->setAccessibleName(butSave->text());
  butSave->show();
  PanReg->setEnabled(true);
  chkTongYi->setChecked(true);
  // Leaves the id of the opened member with the list window, if there is one.
  if (GMemberListWindow) GMemberListWindow->bkUserId = RecordUserId();
  rzToolMain->hide();
  panBut->show();
  SetTabsVisible(true);
  // The user name is fixed once the member exists.
  txtUserName->setEnabled(false);
  if (isMinimized()) showNormal();
  return true;
}

// Read-only view: the record is never put into edit state, the form is disabled and its buttons
// are hidden. It shows whatever record the shared set holds.
void TMemberWindow::SetupCard() {
  FMode = TUserInfoMode::Card;
  txtPassword->clear();
  txtPassword2->clear();
  ShowBoards();
  FPages->setTabVisible(1, false);
  butSave->hide();
  butAdd100User->hide();
  PanReg->setEnabled(false);
  chkTongYi->setChecked(true);
  if (GMemberListWindow) GMemberListWindow->bkUserId = RecordUserId();
  rzToolMain->hide();
  panBut->hide();
  SetTabsVisible(false);
}

// Calls Edit without a check, so the caller must make sure that a record was found, as
// OpenOwnProfile does.
void TMemberWindow::SetupOwnProfile() {
  FMode = TUserInfoMode::OwnProfile;
  Record().Edit();
  ShowPasswordFromRecord();
  ShowBoards();
  // Keeps members from seeing their fee and role here, and keeps WriteRecord from writing them.
  FPages->setTabVisible(1, false);
  butSave->setText(QStringLiteral("保存"));
  butSave->setAccessibleName(butSave->text());
  butSave->show();
  chkTongYi->setChecked(true);
  PanReg->setEnabled(true);
  rzToolMain->hide();
  panBut->show();
  txtUserName->setEnabled(false);
  SetTabsVisible(false);
}

void TMemberWindow::FormShow() {
  GFormCaption = QStringLiteral("会员信息");
  TBaseWindow::FormShow();
  FPages->setCurrentIndex(0);
}

// Returns 0 for a closed or empty set, for a record still being inserted and for a null id, so a
// positive result means a stored member.
int TMemberWindow::RecordUserId() const {
  if (!Record().Active() || Record().IsEmpty() || Record().State() == dsInsert) return 0;
  TField *f = Record().FindField(QStringLiteral("UserId"));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// ---- save, cancel, bulk copy ----------------------------------------------

bool TMemberWindow::CheckSave() {
  // Text made of blanks alone counts as empty. These local checks come first and the query for the
  // name last, so an incomplete form costs no round trip.
  for (QLineEdit *e : {static_cast<QLineEdit *>(txtUserName), static_cast<QLineEdit *>(txtCorporatenName),
                       static_cast<QLineEdit *>(txtcontactperson), static_cast<QLineEdit *>(txtContact),
                       static_cast<QLineEdit *>(txtMobile)})
    if (e->text().trimmed().isEmpty()) {
      ErrorBox(QStringLiteral("带*号的内容不能为空，请检查！"), kTitle);
      return false;
    }
  // The board is judged by the text shown and the region by its key.
  if (cbForuminfo1->currentText().isEmpty() || !FRegion->KeyValue().isValid()) {
    ErrorBox(QStringLiteral("带*号的内容不能为空，请检查！"), kTitle);
    return false;
  }
  const TDataSetState state = Record().State();
  if (state == dsInsert || state == dsEdit) {
    // Only a new record needs a password. When editing, two empty boxes are equal and pass, and
    // the old password stays.
    if (state == dsInsert && txtPassword->text().isEmpty()) {
      ErrorBox(QStringLiteral("密码不能为空，请重新输入！"), kTitle);
      FPages->setCurrentIndex(0);
      txtPassword->setFocus();
      return false;
    }
    if (txtPassword2->text() != txtPassword->text()) {
      ErrorBox(QStringLiteral("输入的两次密码不一致，请重新输入！"), kTitle);
      return false;
    }
  }
  if (!chkTongYi->isChecked()) {
    ErrorBox(QStringLiteral("您必须同意《Vantrel物流信息平台》各项条款方可注册！"), kTitle);
    return false;
  }
  // The edit may still hold text that did not reach the field.
  txtUserName->UpdateRecord();
  const QString name = Record().FieldByName(QStringLiteral("UserName"))->AsString();
  // The member's own id goes into the name check along with the name; a record being inserted has
  // no id yet and passes 0.
  const int own = state == dsInsert ? 0 : RecordUserId();
  if (remote::GQueryFacade->GetCount(QStringLiteral("WL_UserInfo"), QStringLiteral("UserName"),
                                     admin::NameCheckValue(name, own)) > 0) {
    ErrorBox(QStringLiteral("会员名称已被占用，请重新输入！"), QStringLiteral("注册会员"));
    txtUserName->setFocus();
    return false;
  }
  return true;
}

// Gathers everything the bound boxes do not deliver by themselves. CheckSave has to come first,
// since nothing is validated here.
void TMemberWindow::WriteRecord() {
  TClientDataSet &rec = Record();
  if (rec.State() != dsInsert && rec.State() != dsEdit) rec.Edit();
  // Text still waiting in a bound box would be missing from the posted record without this.
  for (TDBEdit *e : findChildren<TDBEdit *>())
    if (e->Pending()) e->UpdateRecord();
  const QVariant board1 = cbForuminfo1->KeyValue();
  // The combo's key wins; without one the current row of the board list is used, and 0 if that
  // list is closed, empty or has no id.
  rec.FieldByName(QStringLiteral("Foruminfo1"))
      ->SetAsInteger(board1.isValid() ? board1.toInt() : CurrentKey(GDataModule->Q_VForuminfo1, "ForuminfoID"));
  const QVariant board2 = cbForuminfo2->KeyValue();
  rec.FieldByName(QStringLiteral("Foruminfo2"))
      ->SetAsInteger(board2.isValid() ? board2.toInt() : CurrentKey(GDataModule->Q_VForuminfo2, "ForuminfoID"));
  // An empty password writes nothing the server keeps: the old one stays.
  const QString password = txtPassword->text().trimmed();
  rec.FieldByName(QStringLiteral("Password"))
      ->SetAsString(password.isEmpty() ? QString() : ScrambleHex(password, GSettings().ScrambleKey));
  // Taken once, so that the dates filled below all carry the same moment. Dates already present,
  // such as the registration date of an existing member, are kept.
  const QDateTime now = QDateTime::currentDateTime();
  for (const char *name : {"LastLoginTime", "LastLogoutTime", "RegDate", "VIPEndTime"}) SetIfEmpty(name, now);
  for (const char *name : {"onlineTimes", "LeiJiJE"}) SetIfEmpty(name, 0);
  // Fee and role are written only in modes that show the advanced page, and only when something is
  // chosen; otherwise the record keeps what it has.
  if (FPages->isTabVisible(1)) {
    if (cbFee->currentIndex() >= 0) rec.FieldByName(QStringLiteral("Fee"))->SetAsBoolean(cbFee->currentIndex() == 0);
    if (cbIsAdmin->currentIndex() >= 0)
      rec.FieldByName(QStringLiteral("IsAdmin"))->SetAsInteger(cbIsAdmin->currentIndex());
  }
  rec.FieldByName(QStringLiteral("sex"))->SetAsInteger(1);
}

// Checks, fills the record, posts it, refreshes the list and closes, in that order. A failed check
// or a refused post leaves the window open for correction.
void TMemberWindow::Save(bool IfromButton) {
  if (!CheckSave()) return;
  WriteRecord();
  remote::TQueryFacade &helper = *remote::GQueryFacade;
  // While this setting is off, SQL Server numbers inserted rows itself and refuses an explicit
  // identity value. The ON statement is run on both ways out of the Post.
  helper.ExecAnSql(QStringLiteral("set IDENTITY_INSERT WL_UserInfo OFF"));
  try {
    Record().Post();
  } catch (const std::exception &e) {
    helper.ExecAnSql(QStringLiteral("set IDENTITY_INSERT WL_UserInfo ON"));
    // The database's own words go to the log; the member reads what failed.
    qWarning().noquote() << "member record: the save was refused:" << e.what();
    // Leaves before the refresh and the close, so the typed values stay on screen. The message is
    // rebuilt as UTF-8 because a standard exception carries plain bytes.
    throw std::runtime_error(
        QStringLiteral("会员资料未能保存：服务器拒绝了这些内容，请检查带*号的内容后重试。").toStdString());
  }
  helper.ExecAnSql(QStringLiteral("set IDENTITY_INSERT WL_UserInfo ON"));
  // Registration leaves the list alone, and a hidden or absent list has nothing to refresh.
  if (IfromButton && FMode != TUserInfoMode::Registration && GMemberListWindow && GMemberListWindow->isVisible())
    GMemberListWindow->ShowPageData();
  // The record has been posted by now, so closeEvent finds no edit to cancel.
  close();
}

void TMemberWindow::butCancelClick() {
  // A disabled form, as in the card, cannot hold unsaved input and closes without a question.
  if (PanReg->isEnabled() && !AskOkCancel(QStringLiteral("是否确认退出？"), QStringLiteral("退出确认"))) return;
  close();
}

// Uses the record on screen as a pattern and posts kBulkCopies copies of it, each under its own
// user name. The copies are posted one by one, and those before a failing one are not taken back
// here.
void TMemberWindow::butAdd100UserClick() {
  TClientDataSet &rec = Record();
  for (TDBEdit *e : findChildren<TDBEdit *>())
    if (e->Pending()) e->UpdateRecord();
  QStringList texts;
  // The values are copied before the first Append, because after it the fields belong to a new
  // blank record.
  for (int i = 0; i < rec.FieldCount(); ++i) texts << rec.Fields(i)->AsString();
  const int name = rec.FieldIndex(QStringLiteral("UserName"));
  for (int i = 0; i < kBulkCopies; ++i) {
    butAdd100User->setText(QStringLiteral("正在添加") + QString::number(i));
    // The loop does not return to the event loop, so the progress text would not appear without an
    // immediate repaint.
    butAdd100User->repaint();
    rec.Append();
    // Starts at 1 and so leaves the first field unset in each copy. Empty texts are skipped too,
    // and the user name gets the counter appended: "demo" becomes "demo0", "demo1" and so on.
    for (int f = 1; f < rec.FieldCount(); ++f)
      if (!texts[f].isEmpty()) rec.Fields(f)->SetText(f == name ? texts[f] + QString::number(i) : texts[f]);
    rec.Fields(0)->SetReadOnly(true);
    rec.Post();
  }
  if (GMemberListWindow && GMemberListWindow->isVisible()) GMemberListWindow->ShowPageData();
  close();
}

void TMemberWindow::closeEvent(QCloseEvent *Ievent) {
  // An unsaved record goes back to what the server holds.
  if (GDataModule) {
    // Only reached while the data module exists, since the window may be closed after it is gone.
    TClientDataSet &rec = Record();
    if (rec.State() == dsEdit || rec.State() == dsInsert) rec.Cancel();
  }
  TBaseWindow::closeEvent(Ievent);
  // Docked on a host page it is no window, and closing alone only hides it.
  if (Ievent->isAccepted() && !isWindow()) deleteLater();
}

// ---- openers ------------------------------------------------------------------

void OpenRegistration() {
  ReadRecord(admin::RegistrationReadSql());
  // The read opens the set with its fields, and the append gives the form a blank record to fill.
  Record().Append();
  TMemberWindow *w = FreshWindow();
  w->SetupRegistration();
  // Inside the main window the form is docked on a host page; without a host it opens as a window
  // of its own.
  if (MainHost())
    MainHost()->DockWindow(w, THostPage::SubMain);
  else
    w->show();
  w->raise();
}

void OpenNewMember() {
  ReadRecord(admin::NewMemberReadSql());
  Record().Append();
  TMemberWindow *w = FreshWindow();
  w->SetupNewMember();
  // Blocks until the form is closed. The window deletes itself on closing, so it must not be used
  // after this call.
  w->exec();
}

void OpenMemberEdit(int IuserId) {
  ReadRecord(admin::MemberReadSql(IuserId));
  TMemberWindow *w = FreshWindow();
  if (!w->SetupEdit()) {
    // A window that was never shown is never closed either, so deletion on close would not take
    // place.
    w->deleteLater();
    return;
  }
  w->show();
  w->raise();
}

// Reads no record itself: the caller must have the wanted member in the shared set already.
void OpenMemberCard() {
  // ReadRecord, which normally opens the lists, may not have run on this path, and ShowBoards
  // needs them to locate the boards.
  OpenCatalogs();
  TMemberWindow *w = FreshWindow();
  w->SetupCard();
  w->show();
  w->raise();
}

void OpenMemberCardById(int IuserId) {
  ReadRecord(admin::MemberReadSql(IuserId));
  // Checked before a window is built, so an unknown id gives a message and not an empty card.
  if (Record().IsEmpty()) {
    ErrorBox(QStringLiteral("没有找到相关的会员信息！"), QStringLiteral("搜索会员"));
    return;
  }
  OpenMemberCard();
}

void OpenOwnProfile() {
  ReadRecord(admin::MemberReadSql(GUserID));
  // This check is what allows SetupOwnProfile to call Edit straight away.
  if (Record().IsEmpty()) {
    ErrorBox(QStringLiteral("没有找到相关的会员信息！"), QStringLiteral("搜索会员"));
    return;
  }
  TMemberWindow *w = FreshWindow();
  w->SetupOwnProfile();
  w->show();
  w->raise();
}

}  // namespace vtl
