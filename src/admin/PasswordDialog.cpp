/*
 * Lets the logged-in user change their own password. The constructor builds four labelled rows and
 * two buttons, and FormShow refills them from the session each time the dialog is shown. The OK
 * handler checks the entries against the session's password and each other, writes the new one to
 * WL_UserInfo, then updates the session and closes. The session globals GUserName, GPassWord and
 * GUserID must therefore be filled before the dialog is used.
 */
#include "admin/PasswordDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/core/AppSettings.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Utils.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TPasswordDialog *GPasswordDialog = nullptr;

TPasswordDialog::TPasswordDialog(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmPassWord"));
  setWindowTitle(QStringLiteral("修改密码"));
  setAccessibleName(windowTitle());
  resize(360, 250);
  auto *grid = new QGridLayout(ClientArea());
  grid->setContentsMargins(24, 16, 24, 16);
  // Builds one grid row, label in column 0 and edit in column 1, and returns the edit for the
  // caller to keep. The label's object name is the edit's with "lab" in front, so "OldPassword"
  // gives "labOldPassword".
  const auto row = [&](int Irow, const char *Iname, const QString &Icaption) {
    auto *label = new QLabel(Icaption, ClientArea());
    label->setObjectName(QStringLiteral("lab") + QLatin1String(Iname));
    auto *edit = new QLineEdit(ClientArea());
    edit->setObjectName(QLatin1String(Iname));
    edit->setAccessibleName(Icaption);
    label->setBuddy(edit);
    grid->addWidget(label, Irow, 0);
    grid->addWidget(edit, Irow, 1);
    return edit;
  };
  UserName = row(0, "UserName", QStringLiteral("用户名："));
  UserName->setEnabled(false);
  OldPassword = row(1, "OldPassword", QStringLiteral("旧密码："));
  NewPassWord = row(2, "NewPassWord", QStringLiteral("新密码："));
  FConfirmPassword = row(3, "NewPassWord2", QStringLiteral("确认新密码："));
  for (QLineEdit *e : {OldPassword, NewPassWord, FConfirmPassword}) e->setEchoMode(QLineEdit::Password);
  auto *buttons = new QHBoxLayout;
  butOk = new QPushButton(QStringLiteral("确定"), ClientArea());
  butOk->setObjectName(QStringLiteral("butOk"));
  butOk->setAccessibleName(butOk->text());
  butCancel = new QPushButton(QStringLiteral("取消"), ClientArea());
  butCancel->setObjectName(QStringLiteral("butCancel"));
  butCancel->setAccessibleName(butCancel->text());
  buttons->addStretch();
  buttons->addWidget(butOk);
  buttons->addWidget(butCancel);
  grid->addLayout(buttons, 4, 0, 1, 2);
  ui::ConnectGuarded(butOk, &QPushButton::clicked, this, [this](auto &&...) { butOkClick(); });
  ui::ConnectGuarded(butCancel, &QPushButton::clicked, this, [this](auto &&...) { close(); });
}

TPasswordDialog::~TPasswordDialog() {
  // Clears the global only if it still points here, so destroying an older dialog leaves a newer
  // one registered.
  if (GPasswordDialog == this) GPasswordDialog = nullptr;
}

void TPasswordDialog::FormShow() {
  GFormCaption = QStringLiteral("修改密码");
  TBaseWindow::FormShow();
  UserName->setText(GUserName);
  // Entries from an earlier showing must not reappear.
  for (QLineEdit *e : {OldPassword, NewPassWord, FConfirmPassword}) e->clear();
}

void TPasswordDialog::butOkClick() {
  // The old password is compared with the session's copy in memory, without a query. Each failed
  // check returns before anything is written.
  if (OldPassword->text() != GPassWord) {
    ShowError(QStringLiteral("旧密码不正确，请重新输入!"));
    OldPassword->setFocus();
    return;
  }
  if (NewPassWord->text().size() < 3) {
    ShowError(QStringLiteral("新密码不能小于3个字符！，请重新输入!"));
    OldPassword->setFocus();
    return;
  }
  if (FConfirmPassword->text() != NewPassWord->text()) {
    ShowError(QStringLiteral("输入的两次新密码不一致！，请重新输入!"));
    OldPassword->setFocus();
    return;
  }
  const QString password = NewPassWord->text().trimmed();
  // The column receives the scrambled form, while the session keeps the plain text. If this call
  // throws, the lines below are skipped and GPassWord keeps the old value.
  remote::GQueryFacade->ExecAnSql(QStringLiteral("update WL_UserInfo set Password = '") +
                                  ScrambleHex(password, GSettings().ScrambleKey) + QStringLiteral("' Where UserId = ") +
                                  QString::number(GUserID));
  // The session and the remembered log-in take the new password, so that a
  // second change and the next automatic log-in use it.
  GPassWord = password;
  if (MainHost() && MainHost()->Hooks.PasswordChanged) MainHost()->Hooks.PasswordChanged(password);
  ShowInfo(QStringLiteral("密码修改成功，请记住新密码"));
  close();
}

}  // namespace vtl
