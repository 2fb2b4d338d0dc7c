/*
 * Lays out a fixed-size form for a new listing, checks what was entered and sends it to the server
 * as one SQL insert. The constructor runs the Build methods, which create the controls and connect
 * them to the click handlers. FormShow then resets the times, the receiver and the repeat count.
 * ButOkClick drives a publish: it tests the connection, runs CheckEntries, fills a TInfoRow and
 * executes the insert. Part of that row comes from the controls and part from the current records
 * of the GDataModule queries, so both must agree when the button is pressed.
 */
#include "board/PublishWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextCursor>

#include "board/InfoSql.h"
#include "board/PlacePicker.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"
#include "platform/core/SqlText.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/DBLookupCombo.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TPublishWindow *GPublishWindow = nullptr;

namespace {

// Also serves as a marker: in the hidden place fields it means no place has been chosen yet, and
// in the receiver list it means no single receiver.
const QString kAll = QStringLiteral("全部");
const QString kCaption = QStringLiteral("发布信息");

// The keys that append their caption to the listing text.
const char *const kKeys[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",    "8",    "9",    "0",      ".",     ",",  ";",
                             "-",  "/",  ">",  "急", "需", "要", "求",   "有",   "发",   "到",     "回",    "去", "货",
                             "车", "吨", "米", "元", "我", "你", "向上", "防潮", "易碎", "危险品", "回程车"};

QLabel *NewLabel(QWidget *Iparent, const char *Iname, const QString &Itext, const QRect &Igeometry,
                 bool Istarred = false) {
  // The red star is rich text inside the caption, so the accessible name carries the word 必填
  // instead of markup.
  auto *l = new QLabel(Istarred ? Itext + QStringLiteral("<font color=red>*</font>") : Itext, Iparent);
  l->setObjectName(QLatin1String(Iname));
  l->setAccessibleName(Istarred ? Itext + QStringLiteral(" 必填") : Itext);
  l->setGeometry(Igeometry);
  return l;
}

QPushButton *NewButton(QWidget *Iparent, const char *Iname, const QString &Itext, const QRect &Igeometry) {
  auto *b = new QPushButton(Itext, Iparent);
  b->setObjectName(QLatin1String(Iname));
  b->setAccessibleName(Itext);
  b->setGeometry(Igeometry);
  b->setFocusPolicy(Qt::StrongFocus);
  return b;
}

// A closed or empty set, an unknown field and a null value each give 0, so a row can be filled
// without testing every level first.
int CurrentInt(TDataSet &Iset, const QString &Ifield) {
  if (!Iset.Active() || Iset.IsEmpty()) return 0;
  TField *f = Iset.FindField(Ifield);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

QString CurrentText(TDataSet &Iset, const QString &Ifield) {
  if (!Iset.Active() || Iset.IsEmpty()) return {};
  TField *f = Iset.FindField(Ifield);
  return f ? f->AsString() : QString();
}

// Tests each pointer before following it; a missing facade or client counts as not connected.
bool FacadeConnected() {
  using remote::GQueryFacade;
  return GQueryFacade && GQueryFacade->FDataClient && GQueryFacade->FDataClient->IsConnected();
}

}  // namespace

// BuildKeypad comes last, so its panel is created on top of the controls it overlaps.
TPublishWindow::TPublishWindow(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmInfo"));
  setWindowTitle(kCaption);
  // The controls sit at fixed places: the window keeps its size.
  setFixedSize(835, 526);
  QWidget *client = ClientArea();
  BuildBoards(client);
  BuildPlaces(client);
  BuildText(client);
  BuildTimes(client);
  BuildReceiver(client);
  BuildButtons(client);
  BuildKeypad(client);
}

void TPublishWindow::BuildBoards(QWidget *Iclient) {
  NewLabel(Iclient, "labForuminfo", QStringLiteral("发布版块："), QRect(20, 16, 80, 24), true);
  // Without a data module the sources stay null and the choosers are built with no list behind
  // them.
  TDataSource *sources[3] = {};
  if (GDataModule)
    sources[0] = &GDataModule->DS_VForuminfo1, sources[1] = &GDataModule->DS_VForuminfo2,
    sources[2] = &GDataModule->DS_VForuminfo3;
  // Pointers to the members, so that one loop can create the three choosers and store each in its
  // own field. They sit 180 pixels apart, at x = 110, 290 and 470.
  ui::TDBLookupCombo **combos[3] = {&cbForuminfo1, &cbForuminfo2, &cbForuminfo3};
  const char *names[3] = {"cbForuminfo1", "cbForuminfo2", "cbForuminfo3"};
  const char *spoken[3] = {"一级版块", "二级版块", "三级版块"};
  for (int i = 0; i < 3; ++i) {
    auto *c = new ui::TDBLookupCombo(Iclient);
    c->setObjectName(QLatin1String(names[i]));
    c->setAccessibleName(QString::fromUtf8(spoken[i]));
    c->setGeometry(110 + i * 180, 14, 170, 26);
    c->SetListFields(QStringLiteral("ForuminfoID"), QStringLiteral("Foruminfo"));
    c->SetListSource(sources[i]);
    *combos[i] = c;
  }
}

void TPublishWindow::BuildPlaces(QWidget *Iclient) {
  NewLabel(Iclient, "labChuFa", QStringLiteral("出发地："), QRect(20, 56, 80, 24), true);
  NewLabel(Iclient, "labMuDi", QStringLiteral("目的地："), QRect(420, 56, 80, 24), true);
  txtAddrChuFa = new QLineEdit(Iclient);
  txtAddrChuFa->setObjectName(QStringLiteral("txtAddrChuFa"));
  txtAddrChuFa->setAccessibleName(QStringLiteral("出发地："));
  txtAddrChuFa->setGeometry(110, 54, 190, 26);
  txtAddrMuDi = new QLineEdit(Iclient);
  txtAddrMuDi->setObjectName(QStringLiteral("txtAddrMuDi"));
  txtAddrMuDi->setAccessibleName(QStringLiteral("目的地："));
  txtAddrMuDi->setGeometry(500, 54, 190, 26);
  // The visible place fields cannot be typed in. The event filter lets a double click on either
  // one open the picker, as its button does.
  for (QLineEdit *e : {txtAddrChuFa, txtAddrMuDi}) {
    e->setReadOnly(true);
    e->installEventFilter(this);
  }
  FChooseDeparture = NewButton(Iclient, "RzBitBtn1", QStringLiteral("选择出发地"), QRect(306, 54, 96, 26));
  FChooseDestination = NewButton(Iclient, "RzBitBtn4", QStringLiteral("选择目的地"), QRect(696, 54, 96, 26));
  // These hidden fields, not the visible ones, are what CheckEntries and ButOkClick read. They
  // start as 全部, which CheckEntries refuses, so a place must be chosen for both before anything is
  // published.
  LookupDeparture = new QLineEdit(kAll, Iclient);
  LookupDeparture->setObjectName(QStringLiteral("LookupDeparture"));
  LookupDeparture->setAccessibleName(QStringLiteral("出发地"));
  LookupDestination = new QLineEdit(kAll, Iclient);
  LookupDestination->setObjectName(QStringLiteral("LookupDestination"));
  LookupDestination->setAccessibleName(QStringLiteral("目的地"));
  LookupDeparture->hide();
  LookupDestination->hide();
  ui::ConnectDeferred(FChooseDeparture, &QPushButton::clicked, this, [this] { ChooseDepartureClick(); });
  ui::ConnectDeferred(FChooseDestination, &QPushButton::clicked, this, [this] { ChooseDestinationClick(); });
}

void TPublishWindow::BuildText(QWidget *Iclient) {
  NewLabel(Iclient, "labInfo", QStringLiteral("信息内容："), QRect(20, 96, 80, 24), true);
  MemoInfo = new QPlainTextEdit(Iclient);
  MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
  MemoInfo->setAccessibleName(QStringLiteral("信息内容："));
  MemoInfo->setGeometry(110, 94, 682, 180);
  FKeypad = NewButton(Iclient, "RzBitBtn3", QStringLiteral("小键盘"), QRect(20, 126, 80, 26));
  ui::ConnectGuarded(FKeypad, &QPushButton::clicked, this, [this](auto &&...) { KeypadClick(); });
}

void TPublishWindow::BuildTimes(QWidget *Iclient) {
  NewLabel(Iclient, "labPublishTime", QStringLiteral("发布时间："), QRect(20, 292, 80, 24), true);
  NewLabel(Iclient, "labInvalidTime", QStringLiteral("有效时间："), QRect(420, 292, 80, 24), true);
  // The format matters beyond display: ButOkClick stores the text of these fields, so the
  // configured date and time formats decide how both times are written into the row.
  const QString format = GFormatSettings().ShortDateFormat + QLatin1Char(' ') + GFormatSettings().ShortTimeFormat;
  auto make = [&](const char *Iname, const QString &Ispoken, const QRect &Igeometry) {
    auto *e = new QDateTimeEdit(Iclient);
    e->setObjectName(QLatin1String(Iname));
    e->setAccessibleName(Ispoken);
    e->setDisplayFormat(format);
    e->setCalendarPopup(true);
    e->setGeometry(Igeometry);
    return e;
  };
  txtPublishTime = make("txtPublishTime", QStringLiteral("发布时间："), QRect(110, 290, 190, 26));
  txtInvalidTime = make("txtInvalidTime", QStringLiteral("有效时间："), QRect(500, 290, 190, 26));

  auto *l1 = NewLabel(Iclient, "labAutoPublishNum", QStringLiteral("重复发布"), QRect(20, 332, 80, 24));
  txtAutoPublishNum = new QSpinBox(Iclient);
  txtAutoPublishNum->setObjectName(QStringLiteral("txtAutoPublishNum"));
  // ButOkClick stores this value minus one, so the range 0 to 10 becomes -1 to 9 in the row.
  txtAutoPublishNum->setRange(0, 10);
  txtAutoPublishNum->setGeometry(110, 330, 60, 26);
  auto *l2 = NewLabel(Iclient, "labAutoSendEvery", QStringLiteral("次，          每隔  "), QRect(176, 332, 120, 24));
  txtAutoSendTime = new QSpinBox(Iclient);
  txtAutoSendTime->setObjectName(QStringLiteral("txtAutoSendTime"));
  // Setting the range also lifts the spin box from its initial 0 to 1. FormShow does not touch
  // this value, so the last interval is kept between uses.
  txtAutoSendTime->setRange(1, 120);
  txtAutoSendTime->setGeometry(300, 330, 60, 26);
  auto *l3 = NewLabel(Iclient, "labAutoSendTime", QStringLiteral("分钟发送一次"), QRect(366, 332, 100, 24));
  l1->setBuddy(txtAutoPublishNum);
  l3->setBuddy(txtAutoSendTime);
  Q_UNUSED(l2);
  txtAutoPublishNum->setAccessibleName(QStringLiteral("重复发布次数"));
  txtAutoSendTime->setAccessibleName(QStringLiteral("每隔分钟发送一次"));
}

void TPublishWindow::BuildReceiver(QWidget *Iclient) {
  FFriendsOnly = new QCheckBox(QStringLiteral("仅发送给好友"), Iclient);
  FFriendsOnly->setObjectName(QStringLiteral("cxCheckBox1"));
  FFriendsOnly->setAccessibleName(FFriendsOnly->text());
  FFriendsOnly->setGeometry(500, 330, 110, 26);
  txtReceiverUserId = new QComboBox(Iclient);
  txtReceiverUserId->setObjectName(QStringLiteral("txtReceiverUserId"));
  txtReceiverUserId->setAccessibleName(QStringLiteral("接收好友"));
  txtReceiverUserId->setGeometry(612, 330, 180, 26);
  // Matches the unticked check box; FriendsOnlyClick keeps the two in step from here on.
  txtReceiverUserId->setEnabled(false);
  // Uses toggled rather than clicked, so the chooser also follows a change of the box made by
  // code.
  ui::ConnectGuarded(FFriendsOnly, &QCheckBox::toggled, this, [this](auto &&...) { FriendsOnlyClick(); });
  // Must come after the combo box is created, because FillReceivers reads and refills it.
  FillReceivers();
}

void TPublishWindow::BuildButtons(QWidget *Iclient) {
  ButOk = NewButton(Iclient, "ButOk", QStringLiteral("发布"), QRect(300, 420, 100, 34));
  butCancel = NewButton(Iclient, "butCancel", QStringLiteral("取消"), QRect(430, 420, 100, 34));
  // With default and auto-default off, a dialog does not choose this button for an Enter pressed
  // in another control, which would publish a half-filled form.
  ButOk->setDefault(false);
  ButOk->setAutoDefault(false);
  butCancel->setAutoDefault(false);
  ui::ConnectDeferred(ButOk, &QPushButton::clicked, this, [this] { ButOkClick(); });
  ui::ConnectDeferred(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
}

void TPublishWindow::BuildKeypad(QWidget *Iclient) {
  panKey = new QFrame(Iclient);
  panKey->setObjectName(QStringLiteral("panKey"));
  panKey->setAccessibleName(QStringLiteral("小键盘"));
  panKey->setFrameShape(QFrame::Box);
  panKey->setAutoFillBackground(true);
  panKey->setGeometry(65, 304, 712, 110);
  int n = 0;
  // Places buttons in the order of the calls, 14 to a row. The 15th has n = 14, which gives column
  // 0, row 1 and the position (6, 40). The 37 caption keys and 3 command keys make 40, so two more
  // fit in the third row; a fourth row would start at y = 108 in a frame 110 high.
  auto place = [&](QPushButton *Ib, int Iwidth) {
    const int col = n % 14, row = n / 14;
    Ib->setGeometry(6 + col * 50, 6 + row * 34, Iwidth, 30);
    ++n;
  };
  for (const char *k : kKeys) {
    const QString caption = QString::fromUtf8(k);
    auto *b = NewButton(panKey, "", caption, {});
    // The name is set here and not through NewButton, which reads names as Latin-1 and would
    // garble a Chinese caption such as 急.
    b->setObjectName(QStringLiteral("key_") + caption);
    // Clicking a key must not take the keyboard focus away from the control being edited.
    b->setFocusPolicy(Qt::NoFocus);
    place(b, 46);
    // The caption is captured by value because the loop variable is gone by the time the key is
    // clicked.
    ui::ConnectGuarded(b, &QPushButton::clicked, this, [this, caption](auto &&...) { KeyClick(caption); });
  }
  auto *space = NewButton(panKey, "butSpace", QStringLiteral("空格"), {});
  auto *back = NewButton(panKey, "butBack", QStringLiteral("退格"), {});
  auto *close = NewButton(panKey, "butCloseKey", QStringLiteral("关闭"), {});
  for (QPushButton *b : {space, back, close}) {
    b->setFocusPolicy(Qt::NoFocus);
    place(b, 46);
  }
  ui::ConnectGuarded(space, &QPushButton::clicked, this, [this](auto &&...) { KeyClick(QStringLiteral(" ")); });
  ui::ConnectGuarded(back, &QPushButton::clicked, this, [this](auto &&...) { BackspaceClick(); });
  ui::ConnectGuarded(close, &QPushButton::clicked, panKey, [this](auto &&...) { panKey->hide(); });
  panKey->hide();
}

// Only watches: the double click still goes on to the base class. The picker is handed to
// PostGuarded instead of being called here, since OpenPicker runs a nested event loop through
// exec.
bool TPublishWindow::eventFilter(QObject *Iwatched, QEvent *Ievent) {
  if (Ievent->type() == QEvent::MouseButtonDblClick) {
    if (Iwatched == txtAddrChuFa) ui::PostGuarded(this, [this] { ChooseDepartureClick(); });
    if (Iwatched == txtAddrMuDi) ui::PostGuarded(this, [this] { ChooseDestinationClick(); });
  }
  return TBaseWindow::eventFilter(Iwatched, Ievent);
}

// Starts a new listing with a validity of 24 hours from now, no repeats and no single receiver.
// The text, boards, places, sending interval and friends-only box stay as they were left.
void TPublishWindow::FormShow() {
  TBaseWindow::FormShow();
  const QDateTime now = QDateTime::currentDateTime();
  txtPublishTime->setDateTime(now);
  txtInvalidTime->setDateTime(now.addSecs(24 * 3600));
  panKey->hide();
  FillReceivers();
  // Overrides the earlier choice that FillReceivers has just restored.
  txtReceiverUserId->setCurrentIndex(0);
  txtAutoPublishNum->setValue(0);
}

void TPublishWindow::FillReceivers() {
  // Remembered by name, because clearing the list loses both the index and the item data. If the
  // name is no longer there, the choice falls back to 全部.
  const QString keep = txtReceiverUserId->currentText();
  txtReceiverUserId->clear();
  txtReceiverUserId->addItem(kAll, 0);
  TDataSet *friends = GDataModule ? &GDataModule->CDS_Friends : nullptr;
  // Both column indexes stay at -1 when the friends set is missing or closed or lacks a field; the
  // list then holds only 全部.
  const int user = friends && friends->Active() ? friends->FieldIndex(QStringLiteral("FriendsUserId")) : -1;
  const int name = user >= 0 ? friends->FieldIndex(QStringLiteral("FriendsName")) : -1;
  if (name >= 0)
    for (int r = 0; r < friends->RecordCount(); ++r) {
      const QVariant &id = friends->CellValue(r, user);
      // The id travels as item data, where ReceiverId picks it up. Rows with a null or zero id are
      // skipped, since 0 stands for everyone.
      if (!id.isNull() && id.toInt() != 0) txtReceiverUserId->addItem(friends->CellValue(r, name).toString(), id);
    }
  const int at = txtReceiverUserId->findText(keep);
  txtReceiverUserId->setCurrentIndex(at < 0 ? 0 : at);
}

void TPublishWindow::FriendsOnlyClick() {
  txtReceiverUserId->setEnabled(FFriendsOnly->isChecked());
  // Unticking goes back to 全部, so a friend chosen earlier cannot remain as the receiver behind a
  // disabled chooser.
  if (!FFriendsOnly->isChecked()) txtReceiverUserId->setCurrentIndex(0);
}

void TPublishWindow::ChooseDepartureClick() { OpenPicker(true); }

void TPublishWindow::ChooseDestinationClick() { OpenPicker(false); }

// One picker serves both places. Its target and page are set before exec, which does not return
// until the picker closes. Without a picker the click does nothing.
void TPublishWindow::OpenPicker(bool Ideparture) {
  TPlacePicker *picker = GPlacePicker;
  if (!picker) return;
  GFormCaption = Ideparture ? QStringLiteral("选择出发地") : QStringLiteral("选择目的地");
  picker->SetTarget(this);
  picker->ShowPage(Ideparture);
  picker->exec();
}

void TPublishWindow::KeypadClick() {
  // The same place as in BuildKeypad. The panel spans y = 304 to 414, covering the repeat and
  // receiver controls but leaving the buttons at y = 420 free.
  panKey->move(65, 304);
  panKey->show();
  panKey->raise();
}

void TPublishWindow::KeyClick(const QString &Icaption) {
  // textCursor returns a copy, so the edit shows the new position only after setTextCursor. Moving
  // to the end also drops any selection, so a key appends text and never replaces some.
  QTextCursor c = MemoInfo->textCursor();
  c.movePosition(QTextCursor::End);
  c.insertText(Icaption);
  MemoInfo->setTextCursor(c);
}

void TPublishWindow::BackspaceClick() {
  MemoInfo->setFocus();
  // The end of the text is the target here too, wherever the user left the cursor. Dropping the
  // selection first keeps deletePreviousChar to a single character; on an empty text it does
  // nothing.
  QTextCursor c = MemoInfo->textCursor();
  c.movePosition(QTextCursor::End);
  c.deletePreviousChar();
  MemoInfo->setTextCursor(c);
}

void TPublishWindow::butCancelClick() {
  if (AskOkCancel(QStringLiteral("确认取消发布信息吗？"), DefaultCaption())) close();
}

// Steps 2 to 6 of a publish: every refusal shows its message and ends.
bool TPublishWindow::CheckEntries() {
  const QString empty = QStringLiteral("带*号的内容不能为空，请检查！");
  // The third board level is left out here because it is required only when it has entries, which
  // the next test decides. A text of blanks alone is not empty and passes.
  if (cbForuminfo1->currentIndex() < 0 || cbForuminfo2->currentIndex() < 0 || MemoInfo->toPlainText().isEmpty() ||
      txtPublishTime->text().isEmpty() || txtInvalidTime->text().isEmpty()) {
    ErrorBox(empty, kCaption);
    return false;
  }
  // GDataModule is used without a test: ButOkClick checks it before calling this method.
  TDataSet &level3 = GDataModule->Q_VForuminfo3;
  if (level3.Active() && !level3.IsEmpty() && cbForuminfo3->currentIndex() < 0) {
    ErrorBox(empty, kCaption);
    return false;
  }
  if (LookupDeparture->text() == kAll || LookupDestination->text() == kAll) {
    ErrorBox(QStringLiteral("请选择出发地和目的地！"), kCaption);
    return false;
  }
  // The right to publish is tested on the first level only, with the name from the query's current
  // record; the message shows the chooser's text.
  const QString board = CurrentText(GDataModule->Q_VForuminfo1, QStringLiteral("Foruminfo")).trimmed();
  if (!GPrivilege.contains(board)) {
    ErrorBox(QStringLiteral("您没有发布到版块【") + cbForuminfo1->currentText() +
                 QStringLiteral("】的权限，请提高您的会员等级!"),
             kCaption);
    return false;
  }
  // size counts UTF-16 units: a common Chinese character or a line break is one, an emoji usually
  // two. Exactly 255 is accepted, 256 is refused.
  if (MemoInfo->toPlainText().size() > kMaxInfoLength) {
    ErrorBox(QStringLiteral("发布的信息不能超过255个字符！"), kCaption);
    return false;
  }
  return true;
}

int TPublishWindow::ReceiverId() const {
  if (txtReceiverUserId->currentText() == kAll) return 0;
  return txtReceiverUserId->currentData().toInt();
}

// Nothing is written until the connection and the entries have passed. The window closes only
// after the insert succeeds, so a failure leaves the entries in place for another try.
void TPublishWindow::ButOkClick() {
  if (!FacadeConnected()) {
    ErrorBox(QStringLiteral("连接已断开，请稍候重试！"), kCaption);
    return;
  }
  if (TMainHost *host = MainHost()) host->checkConned();
  if (!GDataModule || !CheckEntries()) return;

  board::TInfoRow row;
  TDataSet &dep = GDataModule->Q_LoopDeparture, &dest = GDataModule->Q_LoopDestination;
  // Locate makes the chosen place the current record, which CurrentInt then reads. The departure
  // takes AddrID2 to AddrID4 and the destination AddrID2 to AddrID5. If the name is not found, the
  // ids keep the values TInfoRow starts with.
  if (dep.Active() && dep.Locate(QStringLiteral("AddrFullName"), LookupDeparture->text()))
    for (int i = 0; i < 3; ++i) row.Departure[i] = CurrentInt(dep, QStringLiteral("AddrID%1").arg(i + 2));
  if (dest.Active() && dest.Locate(QStringLiteral("AddrFullName"), LookupDestination->text()))
    for (int i = 0; i < 4; ++i) row.Destination[i] = CurrentInt(dest, QStringLiteral("AddrID%1").arg(i + 2));
  // The board ids come from the current records of the three queries, not from the choosers. A
  // third level without entries gives 0.
  row.Foruminfo[0] = CurrentInt(GDataModule->Q_VForuminfo1, QStringLiteral("ForuminfoID"));
  row.Foruminfo[1] = CurrentInt(GDataModule->Q_VForuminfo2, QStringLiteral("ForuminfoID"));
  row.Foruminfo[2] = CurrentInt(GDataModule->Q_VForuminfo3, QStringLiteral("ForuminfoID"));
  row.DepartureName = LookupDeparture->text();
  row.DestinationName = LookupDestination->text();
  // Levels two and three are joined without a separator; the first level is not part of this name.
  row.ForuminfoName = cbForuminfo2->currentText() + cbForuminfo3->currentText();
  row.Info = MemoInfo->toPlainText();
  row.Publisher = GUserID;
  row.Receiver = ReceiverId();
  row.ReceiverName = txtReceiverUserId->currentText();
  row.PublishTime = txtPublishTime->text();
  row.InvalidTime = txtInvalidTime->text();
  // One less than shown: 0 becomes -1, 1 becomes 0 and 10 becomes 9.
  row.AutoPublishNum = txtAutoPublishNum->value() - 1;
  row.AutoSendTime = txtAutoSendTime->value();
  // Written in a fixed format, unlike the publish and expiry times, which follow the configured
  // one.
  row.CreatTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  try {
    remote::GQueryFacade->ExecAnSql(board::InfoInsertSql(row));
  } catch (const std::exception &) {
    ErrorBox(QStringLiteral("信息发布失败,请重试"), QStringLiteral("信息发布"));
    return;
  }
  close();
  // Refreshes the lists after the insert, so the new listing can appear in them. The hook is
  // optional and is tested before the call.
  if (TMainHost *host = MainHost()) {
    host->ReadInfo();
    if (host->Hooks.ReadOwnListings) host->Hooks.ReadOwnListings();
  }
}

}  // namespace vtl
