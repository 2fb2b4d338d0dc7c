// The member window: a new member entered by an administrator with every
// check of the save, the edit's name check, the registration from the
// log-in window, and the card of the company directory.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest/QTest>

#include "AdminFixture.h"
#include "admin/MemberListWindow.h"
#include "admin/MemberWindow.h"
#include "local/DataModule.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBLookupCombo.h"
#include "platform/ui/MainHost.h"
#include "session/SessionState.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

// Picks the item showing Itext, as a user choosing it from the list.
bool Choose(QComboBox *Ibox, const QString &Itext) {
  // findText gives -1 for a missing text. That is reported as a failure with the item and the box
  // named, and the caller goes on unless it looks at the result.
  const int i = Ibox->findText(Itext);
  if (i < 0) {
    ADD_FAILURE() << "no item " << Itext.toStdString() << " in " << Ibox->objectName().toStdString();
    return false;
  }
  Ibox->setCurrentIndex(i);
  // Qt emits activated only when a user picks an item, not for setCurrentIndex. Without this line,
  // handlers connected to that signal would not see the choice.
  emit Ibox->activated(i);
  return true;
}

// Fills the required boxes of the basic page.
void FillRequired(TMemberWindow *Iw, const QString &Iname) {
  // The passwords and the agreement are left out on purpose, so that a test can run into those
  // checks after the required boxes are filled.
  TypeText(Iw->txtUserName, Iname);
  TypeText(Iw->txtCorporatenName, QStringLiteral("新会员物流有限公司"));
  TypeText(Iw->txtcontactperson, QStringLiteral("孙立"));
  TypeText(Iw->txtContact, QStringLiteral("010-88886666"));
  TypeText(Iw->txtMobile, QStringLiteral("13900001111"));
  Choose(Iw->cbForuminfo1, QStringLiteral("陆运"));
  // A failed ASSERT leaves only this helper. The calling test carries on, but is already marked as
  // failed.
  ASSERT_GT(Iw->FRegion->count(), 0);
  Iw->FRegion->setCurrentIndex(0);
  emit Iw->FRegion->activated(0);
}

// SetUp starts the client without logging in, so the registration tests can begin at the log-in
// window. The other tests log in themselves.
class MemberWindowTest : public TAdminFixture {
 protected:
  void SetUp() override {
    TAdminFixture::SetUp();
    StartClient();
  }
  // Clicks Ibutton and returns the text of the box it showed (empty: none).
  QString SaveAnswer(QPushButton *Ibutton) {
    // The count is taken before the click, so the text of an older box is never returned as the
    // answer to this one. An empty result means that the save showed no box.
    const int before = FDialogs.Count();
    Click(Ibutton);
    return FDialogs.Count() > before ? FDialogs.Last().Text : QString();
  }
};

// Each step mends just the fault named by the last answer, so the next save runs into the next
// check. Six saves give five refusals and one empty answer.
TEST_F(MemberWindowTest, NewMemberIsRefusedUntilEveryCheckPasses) {
  ASSERT_TRUE(Login(QStringLiteral("admin"), QStringLiteral("admin888")));
  TMemberListWindow *list = ShowList(int(TMemberListFace::Administration));
  QStringList answers;
  // Set up before the click on butAdd, because Answered() is tested straight after that click and
  // the handler must have run by then.
  TModalAnswer answer([&](QWidget *Imodal) {
    // A QPointer, because a successful save can delete the window while this handler is still
    // running. It turns null then, and the test of w at the end stays valid.
    QPointer<TMemberWindow> w = qobject_cast<TMemberWindow *>(Imodal);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Mode(), TUserInfoMode::NewMember);
    EXPECT_FALSE(w->rzToolMain->isVisible());
    EXPECT_FALSE(w->chkTongYi->isChecked());
    answers << SaveAnswer(w->butSave);  // nothing filled
    FillRequired(w, QStringLiteral("newmember"));
    answers << SaveAnswer(w->butSave);  // no password
    TypeText(w->txtPassword, QStringLiteral("abc123"));
    TypeText(w->txtPassword2, QStringLiteral("abc124"));
    answers << SaveAnswer(w->butSave);  // passwords differ
    TypeText(w->txtPassword2, QStringLiteral("abc123"));
    answers << SaveAnswer(w->butSave);  // agreement not ticked
    Tick(w->chkTongYi, true);
    // Everything else is valid by now, so the swap to an existing member's name leaves the name as
    // the only reason for a refusal.
    TypeText(w->txtUserName, QStringLiteral("hbsd"));
    answers << SaveAnswer(w->butSave);  // name taken
    TypeText(w->txtUserName, QStringLiteral("newmember"));
    answers << SaveAnswer(w->butSave);  // saved
    // If the last save was refused unexpectedly, the window would stay open and keep the modal
    // call from returning. Closing it lets the test go on to its comparisons.
    if (w && w->isVisible()) w->close();
  });
  Click(list, QStringLiteral("butAdd"));
  ASSERT_TRUE(answer.Answered());
  // Comparing the whole list checks the order and number of the answers as well as their texts.
  // The final empty string is the save that went through.
  EXPECT_EQ(answers,
            (QStringList{QStringLiteral("带*号的内容不能为空，请检查！"), QStringLiteral("密码不能为空，请重新输入！"),
                         QStringLiteral("输入的两次密码不一致，请重新输入！"),
                         QStringLiteral("您必须同意《Vantrel物流信息平台》各项条款方可注册！"),
                         QStringLiteral("会员名称已被占用，请重新输入！"), QString()}));
  // The row is read from the table, not from the window. The forum box shows 陆运, but the column
  // holds its number, 26.
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'newmember' and sex = 1 and corporatename = '新会员物流有限公司'"
                                      " and Foruminfo1 = 26 and RegDate is not null")),
            1);
  // The list shows the new member after its refresh.
  ASSERT_TRUE(WaitListIdle());
  EXPECT_TRUE(ClickRow(list->FMemberGrid, QStringLiteral("会员姓名"), QStringLiteral("newmember")));
}

TEST_F(MemberWindowTest, EditKeepsTheNameAndRefusesAnotherMembersName) {
  ASSERT_TRUE(Login(QStringLiteral("admin"), QStringLiteral("admin888")));
  TMemberListWindow *list = ShowList(int(TMemberListFace::Administration));
  ASSERT_TRUE(ClickRow(list->FMemberGrid, QStringLiteral("会员姓名"), QStringLiteral("sdjy")));
  Click(list, QStringLiteral("butEdit"));
  // This window is reached through the global right after the click, with no modal handler. The
  // QPointer later tells when the window has been deleted.
  QPointer<TMemberWindow> w = GMemberWindow;
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Mode(), TUserInfoMode::Edit);
  EXPECT_FALSE(w->txtUserName->isEnabled());
  EXPECT_TRUE(w->chkTongYi->isChecked());
  // Only a hash is kept: the box stays empty, and empty keeps the password.
  EXPECT_EQ(w->txtPassword->text(), QString());
  EXPECT_FALSE(w->txtPassword->placeholderText().isEmpty());
  EXPECT_EQ(w->cbForuminfo1->currentText(), QStringLiteral("陆运"));
  EXPECT_EQ(w->butSave->text(), QStringLiteral("保存"));
  EXPECT_EQ(list->bkUserId, 3);
  // The user-name box is disabled while editing: the rename goes through
  // the record, as another opener could.
  GDataModule->CDS_VUserInfo.FieldByName(QStringLiteral("UserName"))->SetAsString(QStringLiteral("hbsd"));
  EXPECT_EQ(SaveAnswer(w->butSave), QStringLiteral("会员名称已被占用，请重新输入！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("注册会员"));
  // A refusal must leave the window open, as the corrected save below is made in the same one.
  ASSERT_TRUE(w);
  // The name sdjy is in the table too, but on the edited row itself, so the save must not count it
  // as taken.
  GDataModule->CDS_VUserInfo.FieldByName(QStringLiteral("UserName"))->SetAsString(QStringLiteral("sdjy"));
  TypeText(w->txtcontactperson, QStringLiteral("李明亮"));
  // 累计缴费 takes digits only; Backspace is dropped as well.
  w->FPages->setCurrentIndex(1);
  TypeText(w->txtLeiJiJE, QStringLiteral("12a3"));
  QTest::keyClick(w->txtLeiJiJE, Qt::Key_Backspace);
  // The letter of 12a3 is dropped, which leaves 123. A Backspace that worked would have cut this
  // to 12.
  EXPECT_EQ(w->txtLeiJiJE->text(), QStringLiteral("123"));
  // Read before the save, while the record is still the edited one. The query below compares it
  // with the first 16 characters of the stored date, the length of 2026-03-05 10:00, so seconds
  // play no part.
  const QString regDate = GDataModule->CDS_VUserInfo.FieldByName(QStringLiteral("RegDate"))->AsString();
  EXPECT_EQ(SaveAnswer(w->butSave2), QString());
  ASSERT_TRUE(WaitFor([&] { return !w; }));
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'sdjy' and contactperson = '李明亮' and LeiJiJE = 123")), 1);
  // A filled registration date is left as it was.
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'sdjy' and substr(RegDate, 1, 16) = '%1'").arg(regDate)), 1);
  // The refreshed page selects the edited member again.
  ASSERT_TRUE(WaitListIdle());
  EXPECT_EQ(list->CurrentUserId(), 3);
}

TEST_F(MemberWindowTest, OwnProfileAndCardByIdThroughTheHooks) {
  ASSERT_TRUE(Login(QStringLiteral("hbsd"), QStringLiteral("hbsd123")));
  MainHost()->Hooks.ShowOwnProfile();
  QPointer<TMemberWindow> w = GMemberWindow;
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Mode(), TUserInfoMode::OwnProfile);
  EXPECT_FALSE(w->txtUserName->isEnabled());
  EXPECT_EQ(w->txtUserName->text(), QStringLiteral("hbsd"));
  EXPECT_EQ(w->txtPassword->text(), QString());
  // Page 1 is the one the edit test opens to type 累计缴费. A member looking at the own profile gets
  // neither that page nor the tab bar leading to it.
  EXPECT_FALSE(w->FPages->isTabVisible(1));
  EXPECT_FALSE(w->FPages->tabBar()->isVisible());
  EXPECT_TRUE(w->chkTongYi->isChecked());
  TypeText(w->txtMobile, QStringLiteral("13911112222"));
  EXPECT_EQ(SaveAnswer(w->butSave), QString());
  ASSERT_TRUE(WaitFor([&] { return !w; }));
  // The flag is part of the condition, so the test also fails if saving the own profile made the
  // member an administrator.
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'hbsd' and mobile = '13911112222' and IsAdmin = 0")), 1);

  // The friends window's member search opens a card by id.
  MainHost()->Hooks.ShowMemberCard(QStringLiteral("5"));
  ASSERT_TRUE(GMemberWindow);
  EXPECT_EQ(GMemberWindow->Mode(), TUserInfoMode::Card);
  EXPECT_EQ(GMemberWindow->txtUserName->text(), QStringLiteral("shph"));
  // No member has this id, so the answer is a message instead of a card.
  MainHost()->Hooks.ShowMemberCard(QStringLiteral("999"));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("没有找到相关的会员信息！"));
}

TEST_F(MemberWindowTest, RegistrationFromTheLogInWindowCreatesAMemberWhoCanLogIn) {
  Click(GLoginWindow, QStringLiteral("ButReg"));
  QPointer<TMemberWindow> w = GMemberWindow;
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Mode(), TUserInfoMode::Registration);
  // Registration is shown inside the main window's sub page, and before anyone has logged in.
  EXPECT_EQ(w->parentWidget(), GMainWindow->tabSubMain);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->rzToolMain->isVisible());
  EXPECT_FALSE(w->FPages->tabBar()->isVisible());
  EXPECT_TRUE(w->panBut->isVisible());
  // The record is already in insert state when the window opens, so what is typed goes into a new
  // row and not over an existing one.
  EXPECT_EQ(GDataModule->CDS_VUserInfo.State(), dsInsert);
  FillRequired(w, QStringLiteral("zhuce01"));
  TypeText(w->txtPassword, QStringLiteral("zc123"));
  TypeText(w->txtPassword2, QStringLiteral("zc123"));
  EXPECT_EQ(SaveAnswer(w->butSave), QStringLiteral("您必须同意《Vantrel物流信息平台》各项条款方可注册！"));
  Tick(w->chkTongYi, true);
  EXPECT_EQ(SaveAnswer(w->butSave), QString());
  ASSERT_TRUE(WaitFor([&] { return !w; }));
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'zhuce01' and sex = 1")), 1);
  // The log-in window is there again, and the new member logs in.
  ASSERT_TRUE(GLoginWindow);
  EXPECT_TRUE(GLoginWindow->isVisible());
  // Logging in closes the circle: the password as stored by the registration must match what the
  // log-in sends for the same text.
  ASSERT_TRUE(Login(QStringLiteral("zhuce01"), QStringLiteral("zc123")));
  EXPECT_EQ(GUserName, QStringLiteral("zhuce01"));
}

// Text that reaches the edits without typing (an assistive tool, an input
// method that sets the whole text) is saved as typed text is.
TEST_F(MemberWindowTest, RegistrationSavesTextAnAssistiveToolSet) {
  Click(GLoginWindow, QStringLiteral("ButReg"));
  QPointer<TMemberWindow> w = GMemberWindow;
  ASSERT_TRUE(w);
  const std::pair<QLineEdit *, QString> fields[] = {
      {w->txtUserName, QStringLiteral("zhuce02")},   {w->txtCorporatenName, QStringLiteral("辅助功能物流有限公司")},
      {w->txtcontactperson, QStringLiteral("孙立")}, {w->txtContact, QStringLiteral("010-88886666")},
      {w->txtMobile, QStringLiteral("13900002222")},
  };
  for (const auto &[edit, text] : fields) {
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(edit);
    ASSERT_TRUE(a);
    // This sets the value without key events. QLineEdit emits textEdited only for a user's edits,
    // so code listening to that signal alone would miss the new text and save an empty field.
    a->setText(QAccessible::Value, text);
    // Checked at once, to tell a text that never reached the box from one that the save lost.
    ASSERT_EQ(edit->text(), text);
  }
  Choose(w->cbForuminfo1, QStringLiteral("陆运"));
  ASSERT_GT(w->FRegion->count(), 0);
  w->FRegion->setCurrentIndex(0);
  emit w->FRegion->activated(0);
  TypeText(w->txtPassword, QStringLiteral("zc456"));
  TypeText(w->txtPassword2, QStringLiteral("zc456"));
  Tick(w->chkTongYi, true);
  EXPECT_EQ(SaveAnswer(w->butSave), QString());
  ASSERT_TRUE(WaitFor([&] { return !w; }));
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'zhuce02' and corporatename = '辅助功能物流有限公司'")), 1);
}

TEST_F(MemberWindowTest, DirectoryOfAGoldMemberShowsCardsAndAsksTheMessagingWindows) {
  ASSERT_TRUE(Login(QStringLiteral("hbsd"), QStringLiteral("hbsd123")));
  // The level is a precondition: the rest of the test describes what a member of this level gets
  // to see.
  ASSERT_EQ(GVipName, QStringLiteral("金牌"));
  QStringList requests, chats;
  // The hooks are replaced by recorders, so no messaging window has to open. A chat is noted as id
  // and name, for example 4/gzhy.
  MainHost()->Hooks.OpenFriendRequest = [&](const QString &Iid) { requests << Iid; };
  MainHost()->Hooks.OpenChat = [&](const QString &Iid, const QString &Iname) {
    chats << Iid + QLatin1Char('/') + Iname;
  };
  TMemberListWindow *list = ShowList(int(TMemberListFace::Directory));
  EXPECT_EQ(list->pgUserInfo->currentIndex(), 1);
  EXPECT_TRUE(list->FCompanyGrid->isVisible());
  EXPECT_FALSE(list->FMemberGrid->isVisible());
  EXPECT_EQ(list->FCompanyGrid->model()->rowCount(), 13);

  ASSERT_TRUE(ClickRow(list->FCompanyGrid, QStringLiteral("会员姓名"), QStringLiteral("hbsd")));
  Click(list, QStringLiteral("RzBitBtn14"));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("不能加自已为好友！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("加为好友"));
  ASSERT_TRUE(ClickRow(list->FCompanyGrid, QStringLiteral("会员姓名"), QStringLiteral("gzhy")));
  Click(list, QStringLiteral("RzBitBtn14"));
  Click(list, QStringLiteral("RzBitBtn15"));
  // The list holds only the id of gzhy. This also proves that the refused click on the own row
  // sent no request.
  EXPECT_EQ(requests, QStringList{QStringLiteral("4")});
  EXPECT_EQ(chats, QStringList{QStringLiteral("4/gzhy")});

  Click(list, QStringLiteral("butUserInfo"));
  QPointer<TMemberWindow> card = GMemberWindow;
  ASSERT_TRUE(card);
  EXPECT_EQ(card->Mode(), TUserInfoMode::Card);
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(card->txtCorporatenName->text(), QStringLiteral("广州恒远国际货运代理有限公司"));
  EXPECT_EQ(card->txtcontactperson->text(), QStringLiteral("陈志强"));
  EXPECT_EQ(card->cbForuminfo1->currentText(), QStringLiteral("海运"));
  // The card is for reading only: its panel is disabled and the save button hidden, and the
  // password box stays empty.
  EXPECT_FALSE(card->PanReg->isEnabled());
  EXPECT_FALSE(card->butSave->isVisible());
  EXPECT_FALSE(card->panBut->isVisible());
  EXPECT_TRUE(card->txtPassword->text().isEmpty());
  EXPECT_EQ(list->bkUserId, 4);
  card->close();
  // The first card must be gone before the double-click, or the global could still point to it and
  // the checks below would prove nothing.
  ASSERT_TRUE(WaitFor([&] { return !card; }));
  // A double-click on a row opens the card as well.
  ASSERT_TRUE(ClickRow(list->FCompanyGrid, QStringLiteral("会员姓名"), QStringLiteral("shph")));
  QTableView *grid = list->FCompanyGrid;
  // Item views take mouse events on their viewport, and visualRect is in viewport coordinates. The
  // current index is the row that ClickRow has just selected.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(grid->currentIndex()).center());
  ASSERT_TRUE(GMemberWindow);
  EXPECT_EQ(GMemberWindow->txtCorporatenName->text(), QStringLiteral("上海浦航海运有限公司"));
  EXPECT_EQ(GMemberWindow->Mode(), TUserInfoMode::Card);
}

}  // namespace
}  // namespace vtl::test
