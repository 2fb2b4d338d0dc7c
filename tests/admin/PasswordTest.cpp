// The password window: its three checks, and a change that the session and
// the remembered log-in follow, so that a second change and the next log-in
// take the new password.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "AdminFixture.h"
#include "admin/PasswordDialog.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/MainHost.h"
#include "protocol/MemberLogIn.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/LoginStore.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

class PasswordTest : public TAdminFixture {
 protected:
  void SetUp() override {
    TAdminFixture::SetUp();
    StartClient();
    ASSERT_TRUE(Login(QStringLiteral("hbsd"), QStringLiteral("hbsd123"), true));
  }
  // Whether the server takes Ipassword for hbsd (it keeps only a hash,
  // and the member record's password column stays empty).
  bool ServerTakes(const QString &Ipassword) {
    TClientDataSet set;
    remote::GQueryFacade->OpenDataset(
        &set, proc::MemberLogInSql(QStringLiteral("hbsd"), ScrambleHex(Ipassword, GSettings().ScrambleKey)));
    TClientDataSet column;
    remote::GQueryFacade->OpenDataset(&column,
                                      QStringLiteral("select Password from WL_UserInfo where UserName = 'hbsd'"));
    EXPECT_EQ(column.FieldByName(QStringLiteral("Password"))->AsString(), QString());
    return set.RecordCount() == 1;
  }
  // Opens the window through the hook and answers it with Iold, Inew, Inew2;
  // returns the texts of the boxes it showed.
  QStringList Change(const QString &Iold, const QString &Inew, const QString &Inew2) {
    const int before = FDialogs.Count();
    TModalAnswer answer([&](QWidget *Imodal) {
      auto *w = qobject_cast<TPasswordDialog *>(Imodal);
      ASSERT_TRUE(w);
      EXPECT_EQ(w->UserName->text(), QStringLiteral("hbsd"));
      EXPECT_FALSE(w->UserName->isEnabled());
      TypeText(w->OldPassword, Iold);
      TypeText(w->NewPassWord, Inew);
      TypeText(w->FConfirmPassword, Inew2);
      Click(w->butOk);
      if (w->isVisible()) Click(w->butCancel);
    });
    MainHost()->Hooks.ShowPasswordChange();
    EXPECT_TRUE(answer.Answered());
    QStringList out;
    const auto records = FDialogs.Records();
    for (size_t i = size_t(before); i < records.size(); ++i) out << records[i].Text;
    return out;
  }
};

TEST_F(PasswordTest, ChecksRefuseAndLeaveThePasswordAlone) {
  const struct {
    QString Old, New, New2, Text;
  } cases[] = {
      {QStringLiteral("wrong"), QStringLiteral("abc"), QStringLiteral("abc"),
       QStringLiteral("旧密码不正确，请重新输入!")},
      {QStringLiteral("hbsd123"), QStringLiteral("ab"), QStringLiteral("ab"),
       QStringLiteral("新密码不能小于3个字符！，请重新输入!")},
      {QStringLiteral("hbsd123"), QStringLiteral("abc"), QStringLiteral("abd"),
       QStringLiteral("输入的两次新密码不一致！，请重新输入!")},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Change(c.Old, c.New, c.New2), QStringList{c.Text}) << c.Text.toStdString();
    EXPECT_EQ(GPassWord, QStringLiteral("hbsd123"));
    EXPECT_TRUE(ServerTakes(QStringLiteral("hbsd123")));
  }
  EXPECT_EQ(FStore.Items[RememberedPasswordKey()], QStringLiteral("hbsd123"));
}

TEST_F(PasswordTest, SecondChangeAndNextLogInUseTheNewPassword) {
  // Three characters are enough.
  EXPECT_EQ(Change(QStringLiteral("hbsd123"), QStringLiteral("n3w"), QStringLiteral("n3w")),
            QStringList{QStringLiteral("密码修改成功，请记住新密码")});
  EXPECT_EQ(GPassWord, QStringLiteral("n3w"));
  EXPECT_EQ(FStore.Items[RememberedPasswordKey()], QStringLiteral("n3w"));
  EXPECT_EQ(Change(QStringLiteral("n3w"), QStringLiteral("second9"), QStringLiteral("second9")),
            QStringList{QStringLiteral("密码修改成功，请记住新密码")});
  EXPECT_EQ(FStore.Items[RememberedPasswordKey()], QStringLiteral("second9"));
  EXPECT_TRUE(ServerTakes(QStringLiteral("second9")));
  EXPECT_FALSE(ServerTakes(QStringLiteral("n3w")));

  // The next start fills the remembered password, and it logs in.
  ShowLoginWindow();
  ASSERT_TRUE(GLoginWindow);
  ASSERT_TRUE(WaitFor([] { return GLoginWindow->Password->text() == QStringLiteral("second9"); }));
  GMainWindow->labState->setText(QStringLiteral("系统准备就绪..."));
  GLoginWindow->ConnectTimerTimeout();
  Click(GLoginWindow, QStringLiteral("butLogin"));
  ASSERT_TRUE(WaitFor([] { return !GLoginWindow; }));
  EXPECT_EQ(GPassWord, QStringLiteral("second9"));
  EXPECT_EQ(GUserID, 2);
}

}  // namespace
}  // namespace vtl::test
