// The member-type window: add with the name check, edit, and delete refused
// while a member still holds the level.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

#include "AdminFixture.h"
#include "admin/MemberTypesWindow.h"
#include "local/DataModule.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

class VipTypeTest : public TAdminFixture {
 protected:
  void SetUp() override {
    TAdminFixture::SetUp();
    StartClient();
    ASSERT_TRUE(Login(QStringLiteral("admin"), QStringLiteral("admin888")));
  }
  // Counts rows in the table itself, so the test does not rely on what the window's grid shows.
  int Levels(const QString &Icondition) {
    TClientDataSet set;
    remote::GQueryFacade->OpenDataset(&set, QStringLiteral("select count(*) as N from WL_VIP where ") + Icondition);
    return set.FieldByName(QStringLiteral("N"))->AsInteger();
  }
  void Tick(TMemberTypesWindow *Iw, const QString &Iboard) {
    // Exactly one entry must match, which also makes first() valid. The helper only sets ticks, so
    // boards ticked earlier stay ticked.
    const auto items = Iw->txtprivilege->findItems(Iboard, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << Iboard.toStdString();
    items.first()->setCheckState(Qt::Checked);
  }
};

TEST_F(VipTypeTest, AddCheckEditAndDelete) {
  // All steps run inside this handler, while the hook at the end of the test has the window open.
  TModalAnswer answer([&](QWidget *Imodal) {
    auto *w = qobject_cast<TMemberTypesWindow *>(Imodal);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->FTypeGrid->model()->rowCount(), 4);
    EXPECT_EQ(w->txtprivilege->count(), 3);
    // A new level: an empty name, no boards, a duplicate, then a good one.
    Click(w->butAdd);
    EXPECT_EQ(w->FPages->currentIndex(), 1);
    Click(w->butSave);
    EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("会员类型名称不能为空，请重新输入！"));
    TypeText(w->txtVIPType, QStringLiteral("白金"));
    Click(w->butSave);
    EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("会员权限不能为空，请重新输入！"));
    // Boards are ticked before the duplicate name is tried, so the name is the only thing left to
    // refuse.
    Tick(w, QStringLiteral("海运"));
    Tick(w, QStringLiteral("空运"));
    TypeText(w->txtVIPType, QStringLiteral("金牌"));
    Click(w->butSave);
    EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("会员类型名称重复，请重新输入！"));
    EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("新增会员类型"));
    TypeText(w->txtVIPType, QStringLiteral("白金"));
    // A good save shows no box at all. The count is kept here because Last() would still give the
    // previous refusal.
    const int boxes = FDialogs.Count();
    Click(w->butSave);
    EXPECT_EQ(FDialogs.Count(), boxes) << FDialogs.Last().Text.toStdString();
    EXPECT_EQ(w->FPages->currentIndex(), 0);
    EXPECT_EQ(Levels(QStringLiteral("VIP = '白金' and privilege = '海运;空运'")), 1);
    EXPECT_EQ(w->FTypeGrid->model()->rowCount(), 5);

    // A board is ticked when its name occurs anywhere in the privilege.
    w->SetPrivilegeText(QStringLiteral("远洋海运;航空"));
    // 远洋海运 contains 海运 and ticks that board, but 航空 does not contain 空运, so only one name comes
    // back.
    EXPECT_EQ(w->PrivilegeText(), QStringLiteral("海运"));
    // Edit: the boards are ticked from the privilege; no name check.
    EXPECT_TRUE(ClickRow(w->FTypeGrid, QStringLiteral("会员类型"), QStringLiteral("白金")));
    Click(w->butEdit);
    EXPECT_EQ(w->txtVIPType->text(), QStringLiteral("白金"));
    EXPECT_EQ(w->PrivilegeText(), QStringLiteral("海运;空运"));
    TypeText(w->txtVIPType, QStringLiteral("铂金"));
    Tick(w, QStringLiteral("陆运"));
    Click(w->butSave);
    // 陆运 was ticked last but stands in the middle: the privilege follows the order of the list,
    // not of the clicks.
    EXPECT_EQ(Levels(QStringLiteral("VIP = '铂金' and privilege = '海运;陆运;空运'")), 1);
    // The old name must be gone, which shows that the edit changed the row instead of adding a
    // second one.
    EXPECT_EQ(Levels(QStringLiteral("VIP = '白金'")), 0);

    // Delete: refused while a member holds the level.
    EXPECT_TRUE(ClickRow(w->FTypeGrid, QStringLiteral("会员类型"), QStringLiteral("金牌")));
    // 金牌 is a level that a member holds, as the refusal requires, and its row must still be there
    // afterwards.
    Click(w->butDel);
    EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("还有用户在使用该会员类型，暂不能删除！"));
    EXPECT_EQ(Levels(QStringLiteral("VIP = '金牌'")), 1);
    EXPECT_TRUE(ClickRow(w->FTypeGrid, QStringLiteral("会员类型"), QStringLiteral("铂金")));
    Click(w->butDel);
    EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("已删除成功!"));
    // Deleting shows two boxes, the question and then the result, so the question is the last but
    // one record.
    EXPECT_EQ(FDialogs.Records()[FDialogs.Count() - 2].Text, QStringLiteral("是否确认删除会员类型?"));
    EXPECT_EQ(Levels(QStringLiteral("VIP = '铂金'")), 0);
    EXPECT_EQ(w->FTypeGrid->model()->rowCount(), 4);
    // The window has to be closed here, or the modal call that opened it would not return.
    Click(w->butClose);
  });
  MainHost()->Hooks.ShowMemberTypes();
  // Without this check the test would pass even if the window never opened, since every
  // expectation sits in the handler.
  EXPECT_TRUE(answer.Answered());
}

}  // namespace
}  // namespace vtl::test
