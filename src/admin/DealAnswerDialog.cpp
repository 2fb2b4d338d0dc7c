/*
 * Shows the current row of the shared deal dataset and turns the user's decision into SQL
 * statements and a chat text. The bound controls follow DS_VSendBargain, while the click handlers
 * read the same row again through RowValue. Both handlers end in Answer, which also hands the
 * deal's id to the list window so that the re-read list can return to that row.
 */
#include "admin/DealAnswerDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "admin/DealListWindow.h"
#include "admin/DealSql.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"
#include "platform/core/LogCaught.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DBLabel.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/Guard.h"
#include "remote/ChatClient.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TDealAnswerDialog *GDealAnswerDialog = nullptr;

namespace {

const QString kFailed = QStringLiteral("回复信息发送失败，请稍候再试!");

// GDataModule must exist before this is called; there is no null check here.
TClientDataSet &Deals() { return GDataModule->CDS_VSendBargain; }

// A closed set, an empty set and an unknown field all give an empty string, so callers have one
// case to test.
QString RowValue(const char *Ifield) {
  TClientDataSet &set = Deals();
  if (!set.Active() || set.IsEmpty()) return {};
  TField *f = set.FindField(QLatin1String(Ifield));
  return f ? f->AsString() : QString();
}

// The chat server takes the message or the answer fails: a lost session is
// not reported as sent.
void SayToMember(const QString &IuserId, const QString &Itext) {
  remote::TChatClient *c = remote::GChatClient.get();
  if (!c || !c->IsConning()) throw std::runtime_error("chat server not connected");
  c->SaySome(IuserId, Itext);
  // The second check catches a session that dropped during the send; throwing takes the caller to
  // its failure path.
  if (!c->IsConning()) throw std::runtime_error("chat server connection lost");
}

}  // namespace

TDealAnswerDialog::TDealAnswerDialog(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmReceQQ"));
  setWindowTitle(QStringLiteral("收到成交信息请求"));
  setAccessibleName(windowTitle());
  resize(460, 470);
  auto *outer = new QVBoxLayout(ClientArea());
  outer->setContentsMargins(14, 10, 14, 10);
  auto *grid = new QGridLayout;
  int row = 0;
  // Puts the caption and its control on the next grid row and then advances, so the order of the
  // calls is the order on screen.
  const auto caption = [&](const char *Iname, const QString &Itext, QWidget *Ibuddy) {
    auto *l = new QLabel(Itext, ClientArea());
    l->setObjectName(QStringLiteral("lab") + QLatin1String(Iname));
    l->setBuddy(Ibuddy);
    grid->addWidget(l, row, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(Ibuddy, row++, 1);
  };
  SendNote = new ui::TDBMemo(ClientArea());
  SendNote->setObjectName(QStringLiteral("SendNote"));
  SendNote->setAccessibleName(QStringLiteral("请求信息"));
  SendNote->SetDataField(QStringLiteral("SendNote"));
  // The request is only shown here; the member's own text goes into ReceDemo.
  SendNote->SetForceReadOnly(true);
  SendNote->setFixedHeight(90);
  caption("SendNote", QStringLiteral("请求信息"), SendNote);
  // Iname serves as both the object name and the dataset column, so changing it changes which
  // value is shown.
  const auto field = [&](const char *Iname, const QString &Itext) {
    auto *v = new ui::TDBLabel(ClientArea());
    v->setObjectName(QLatin1String(Iname));
    v->SetDataField(QLatin1String(Iname));
    ui::SetLiveLabel(v, Itext);  // read as its caption and its value
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->setWordWrap(true);
    caption(Iname, Itext, v);
    return v;
  };
  corporatename = field("corporatename", QStringLiteral("公司名称"));
  contact = field("contact", QStringLiteral("电话"));
  FAX = field("FAX", QStringLiteral("传真"));
  contactperson = field("contactperson", QStringLiteral("联系人"));
  mobile = field("mobile", QStringLiteral("手机"));
  Route1 = field("Route1", QStringLiteral("地区"));
  // A plain label, not a bound one: the row holds only the type's id, and ShowVipType turns it
  // into a name.
  VipType = new QLabel(ClientArea());
  VipType->setObjectName(QStringLiteral("VipType"));
  ui::SetLiveLabel(VipType, QStringLiteral("会员类型"));
  caption("VipType", QStringLiteral("会员类型"), VipType);
  // This preset text is sent as the reply when the user agrees without changing it.
  ReceDemo = new QPlainTextEdit(QStringLiteral("同意成交！"), ClientArea());
  ReceDemo->setObjectName(QStringLiteral("ReceDemo"));
  ReceDemo->setAccessibleName(QStringLiteral("回复："));
  // Tab moves on to the buttons instead of entering a tab character.
  ReceDemo->setTabChangesFocus(true);
  ReceDemo->setFixedHeight(90);
  caption("ReceDemo", QStringLiteral("回复："), ReceDemo);
  outer->addLayout(grid);

  auto *buttons = new QHBoxLayout;
  butOk = ui::NamedButton(ClientArea(), "butOk", QStringLiteral("同意成交"));
  butCancel = ui::NamedButton(ClientArea(), "butCancel", QStringLiteral("不同意成交"));
  butClose = ui::NamedButton(ClientArea(), "butClose", QStringLiteral("关闭"));
  buttons->addStretch();
  for (QPushButton *b : {butOk, butCancel, butClose}) buttons->addWidget(b);
  outer->addLayout(buttons);
  outer->addStretch();
  ui::ConnectGuarded(butOk, &QPushButton::clicked, this, [this](auto &&...) { butOkClick(); });
  ui::ConnectGuarded(butCancel, &QPushButton::clicked, this, [this](auto &&...) { butCancelClick(); });
  ui::ConnectGuarded(butClose, &QPushButton::clicked, this, [this](auto &&...) { close(); });

  // Without a data module the window is still built, but its fields stay unbound.
  if (GDataModule) {
    TDataSource *source = &GDataModule->DS_VSendBargain;
    SendNote->SetDataSource(source);
    for (ui::TDBLabel *l : {corporatename, contact, FAX, contactperson, mobile, Route1}) l->SetDataSource(source);
    // The member type is not bound, so both a move to another row and a change of the data have to
    // refresh it.
    connect(source, &TDataSource::CurrentChanged, this, [this] { ShowVipType(); });
    connect(source, &TDataSource::DataChanged, this, [this](int) { ShowVipType(); });
  }
}

TDealAnswerDialog::~TDealAnswerDialog() {
  // Clears the global only when it points here, so the deal list creates a new window next time
  // instead of using a dead pointer.
  if (GDealAnswerDialog == this) GDealAnswerDialog = nullptr;
}

void TDealAnswerDialog::FormShow() {
  TBaseWindow::FormShow();
  ShowVipType();
}

// Looks the id up in the local type table. With no row, no id or a closed table the label is
// cleared, so no name from an earlier row remains.
void TDealAnswerDialog::ShowVipType() {
  const QString kind = RowValue("VipType");
  QString name;
  if (!kind.isEmpty() && GDataModule && GDataModule->Q_VVIPLeiXing.Active())
    name = GDataModule->Q_VVIPLeiXing.Lookup(QStringLiteral("ID"), kind, QStringLiteral("VIPLeiXing")).toString();
  ui::SetLiveText(VipType, name);
}

void TDealAnswerDialog::butOkClick() {
  const QString id = RowValue("bargainID");
  // An empty id means there is no current row, so there is nothing to address an answer to.
  if (id.isEmpty()) {
    ShowMessage(QStringLiteral("没有信息可回复"));
    return;
  }
  // Read once, so the stored reply and the chat message carry the same text.
  const QString reply = ReceDemo->toPlainText();
  Answer(admin::AgreeSqls(id.toLongLong(), reply, GUserID, RowValue("InfoID").toLongLong()),
         admin::AgreeMessage(reply));
}

// A refusal passes on no reply text; whatever stands in ReceDemo is not used.
void TDealAnswerDialog::butCancelClick() {
  const QString id = RowValue("bargainID");
  if (id.isEmpty()) {
    ShowMessage(QStringLiteral("没有信息可回复"));
    return;
  }
  Answer(admin::RefuseSqls(id.toLongLong(), GUserID, RowValue("InfoID").toLongLong()), admin::RefuseMessage());
}

void TDealAnswerDialog::Answer(const QStringList &Isqls, const QString &Imessage) {
  // Id and sender are taken before anything is sent, so the later steps keep to this deal even if
  // the dataset moves on.
  const QString id = RowValue("bargainID");
  const QString sender = RowValue("SendUserId");
  // MergePage looks for this id after the re-read and makes the deal current again.
  if (GDealListWindow) GDealListWindow->ID = id.toInt();
  try {
    remote::TQueryFacade *helper = remote::GQueryFacade.get();
    // Thrown inside the try so that a missing connection ends in the same failure box as a failed
    // batch.
    if (!helper) throw std::runtime_error("no data connection");
    // The statements are only queued here; BathExec sends them together. If it throws, neither the
    // success box nor the chat message follows.
    for (const QString &sql : Isqls) helper->AddBathExecSql(sql);
    helper->BathExec();
    ShowInfo(QStringLiteral("回复信息发送成功!"));
    SayToMember(sender, Imessage);
  } catch (const EAbort &) {
    // An abort is passed on without a log entry or a failure box.
    throw;
  } catch (...) {
    LogCaught("deal reply");
    ShowError(kFailed);
    // The window stays open with the reply text intact, so the user can try again.
    return;
  }
  close();
  // Reads the current page again without a new count, since an answer does not add or remove a
  // deal.
  if (GDealListWindow) GDealListWindow->ShowPageData();
}

}  // namespace vtl
