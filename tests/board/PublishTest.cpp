/*
 * Drives the publishing window from opening to closing and checks the results in three places: the
 * row stored on the server, the message boxes shown and the read counters of the host. Most tests
 * start from FillValidForm, change one thing, press the publish button through ClickOk and then
 * read the rows back with Published. Success closes the window and a refusal leaves it open, so
 * tests that publish more than once depend on the order of their cases or show the window again.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "PublishFixture.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DBLookupCombo.h"

using namespace vtl;
using namespace vtl::board::test;
using vtl::test::Click;
using vtl::test::WaitFor;

namespace {

// Adds access to the member's rows by column name and a small friends list. The fixture is built
// anew for each test, so Published starts out empty.
class PublishTest : public TPublishFixture {
 protected:
  // ServerRows returns values in the order of this list, and Field finds them by position in it. A
  // column has to be added here before a test can ask for it.
  const QStringList kFields = {"Info",           "DepartureName",    "DestinationName", "ForuminfoName",
                               "Foruminfo1",     "Foruminfo2",       "Foruminfo3",      "departure1",
                               "departure2",     "destination1",     "destination2",    "publisherUserId",
                               "ReceiverUserId", "ReceiverUserName", "AutoPublishNum",  "AutoSendTime"};
  // The member's listings on the server, newest first.
  std::vector<QVariantList> Published() {
    return ServerRows(
        QStringLiteral("select * from WL_info where publisherUserId = %1 order by InfoId desc").arg(kUser), kFields);
  }
  // A name that is not in kFields gives an invalid QVariant, which reads as 0 or as empty text.
  QVariant Field(const QVariantList &Irow, const char *Iname) { return Irow.value(kFields.indexOf(Iname)); }
  // Friends of the member: a group row and two friends.
  void SeedFriends() {
    TClientDataSet &f = GDataModule->CDS_Friends;
    f.Close();
    f.ClearFields();
    f.AddField("FriendsID", ftInteger);
    f.AddField("ParentID", ftInteger);
    f.AddField("FriendsName", ftString, 100);
    f.AddField("FriendsUserId", ftInteger);
    f.CreateDataSet();
    // The group row has no FriendsUserId, and the two friends point to it through ParentID 100001.
    f.AppendRow({QVariant(100001), QVariant(-1), QVariant(QStringLiteral("我的好友")), QVariant()});
    f.AppendRow({QVariant(100002), QVariant(100001), QVariant(QStringLiteral("王五")), QVariant(5)});
    f.AppendRow({QVariant(100003), QVariant(100001), QVariant(QStringLiteral("赵六")), QVariant(6)});
    f.First();
    // The window is already visible from SetUp, and show() does nothing to a visible widget, so it
    // has to be hidden first.
    FInfo->hide();
    FInfo->show();  // the opening step reads the friends again
  }
};

TEST_F(PublishTest, OpeningResetsTimesKeypadReceiverAndRepeat) {
  // These values differ from the opening state, so the checks below show that reopening resets
  // them.
  FInfo->txtAutoPublishNum->setValue(4);
  FInfo->panKey->show();
  FInfo->hide();
  FInfo->show();
  const QDateTime now = QDateTime::currentDateTime();
  // The two minutes leave room for a time kept to the minute and for the clock moving on during
  // the test.
  EXPECT_LE(std::abs(FInfo->txtPublishTime->dateTime().secsTo(now)), 120);
  EXPECT_EQ(FInfo->txtPublishTime->dateTime().secsTo(FInfo->txtInvalidTime->dateTime()), 24 * 3600);
  EXPECT_EQ(FInfo->txtPublishTime->text(), FInfo->txtPublishTime->dateTime().toString("yyyy-MM-dd HH:mm"));
  EXPECT_TRUE(FInfo->panKey->isHidden());
  EXPECT_EQ(FInfo->txtReceiverUserId->currentText(), QStringLiteral("全部"));
  EXPECT_FALSE(FInfo->txtReceiverUserId->isEnabled());
  EXPECT_EQ(FInfo->txtAutoPublishNum->value(), 0);
  EXPECT_EQ(FInfo->LookupDeparture->text(), QStringLiteral("全部"));
  EXPECT_EQ(FInfo->windowTitle(), QStringLiteral("发布信息"));
  EXPECT_EQ(FInfo->size(), QSize(835, 526));
}

TEST_F(PublishTest, PublishesTheRowAndReadsTheListsAgain) {
  // Apostrophes, a doubled apostrophe, percent signs and a semicolon all mean something in SQL or
  // in text templates; the stored text must equal the typed one exactly.
  const QString text = QStringLiteral("it's 100% 满载; 50%'s 定金 ''");
  FillValidForm(text);
  ASSERT_TRUE(ClickOk());
  EXPECT_EQ(FDialogs.Count(), 0) << FDialogs.Last().Text.toStdString();
  EXPECT_FALSE(FInfo->isVisible());
  // The counters run from SetUp, so 1 also shows that opening and filling the form caused no reads
  // or checks.
  EXPECT_EQ(FHost.Checks, 1);
  EXPECT_EQ(FHost.Reads, 1);
  EXPECT_EQ(FHost.OwnReads, 1);
  const auto rows = Published();
  ASSERT_EQ(rows.size(), 1u);
  const QVariantList &r = rows.front();
  EXPECT_EQ(Field(r, "Info").toString(), text);
  EXPECT_EQ(Field(r, "DepartureName").toString(), QStringLiteral("北京-朝阳"));
  EXPECT_EQ(Field(r, "DestinationName").toString(), QStringLiteral("上海-浦东新区"));
  // The name joins the second and third level, 整车 and 高栏车; the first level, 陆运, appears only as an
  // id.
  EXPECT_EQ(Field(r, "ForuminfoName").toString(), QStringLiteral("整车高栏车"));
  EXPECT_EQ(Field(r, "Foruminfo1").toInt(), 26);
  EXPECT_EQ(Field(r, "Foruminfo2").toInt(), 27);
  EXPECT_EQ(Field(r, "Foruminfo3").toInt(), 33);
  EXPECT_EQ(Field(r, "departure1").toInt(), 3);       // 北京
  EXPECT_EQ(Field(r, "departure2").toInt(), 6);       // 朝阳
  EXPECT_EQ(Field(r, "destination1").toInt(), 0);     // below 中国 the country is left out
  EXPECT_EQ(Field(r, "destination2").toInt(), 1348);  // 上海
  EXPECT_EQ(Field(r, "ReceiverUserId").toInt(), 0);
  EXPECT_EQ(Field(r, "ReceiverUserName").toString(), QStringLiteral("全部"));
  EXPECT_EQ(Field(r, "AutoPublishNum").toInt(), -1);  // the spinner left at 0
  EXPECT_EQ(Field(r, "AutoSendTime").toInt(), 1);
}

TEST_F(PublishTest, RepeatSpinnersGoIntoTheRow) {
  FillValidForm();
  FInfo->txtAutoPublishNum->setValue(3);
  FInfo->txtAutoSendTime->setValue(15);
  ASSERT_TRUE(ClickOk());
  const auto rows = Published();
  ASSERT_EQ(rows.size(), 1u);
  // The stored count is the spinner's value less one: 3 becomes 2, and 0 becomes -1 in the test
  // above. The interval is stored as entered.
  EXPECT_EQ(Field(rows[0], "AutoPublishNum").toInt(), 2);
  EXPECT_EQ(Field(rows[0], "AutoSendTime").toInt(), 15);
}

// Each case breaks its own condition and every later one: the message shown
// is the earliest refusal, so the order of the checks shows.
TEST_F(PublishTest, RefusalsComeInOrderAndSendNothing) {
  // The enumerators must stay in the order in which the window makes its checks, because the
  // comparisons below use them as numbers. With from = Places, for example, the destination, the
  // privilege and the length are broken while the earlier fields stay valid.
  enum TBreak { Fields = 0, Level3, Places, Right, Length };
  const struct {
    TBreak from;
    const char *message;
  } cases[] = {
      {Fields, "带*号的内容不能为空，请检查！"}, {Level3, "带*号的内容不能为空，请检查！"},
      {Places, "请选择出发地和目的地！"},        {Right, "您没有发布到版块【陆运】的权限，请提高您的会员等级!"},
      {Length, "发布的信息不能超过255个字符！"},
  };
  FillValidForm();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    // A refusal keeps the window open with the broken values in it, so each round starts by making
    // the form valid again.
    FillValidForm();
    if (c.from <= Fields) FInfo->MemoInfo->clear();
    if (c.from <= Level3) FInfo->cbForuminfo3->setCurrentIndex(-1);
    if (c.from <= Places) FInfo->LookupDestination->setText(QStringLiteral("全部"));
    // The form is filled for board 陆运, which this list lacks.
    if (c.from <= Right) GPrivilege = QStringLiteral("海运;空运");
    // The first case needs an empty text, which cannot be too long as well, so it leaves the
    // length alone.
    if (c.from <= Length && c.from != Fields) FInfo->MemoInfo->setPlainText(QString(256, QChar(u'货')));
    FDialogs.Clear();
    ASSERT_TRUE(ClickOk());
    ASSERT_EQ(FDialogs.Count(), 1);
    EXPECT_EQ(FDialogs.Last().Text, QString::fromUtf8(c.message));
    EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("发布信息"));
    EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
    EXPECT_TRUE(FInfo->isVisible());
    // Put back for the next round; without it the last case would stop at the privilege check and
    // never reach the length.
    GPrivilege = QStringLiteral("海运;陆运");
  }
  EXPECT_TRUE(Published().empty());
  EXPECT_EQ(FHost.Reads, 0);
}

TEST_F(PublishTest, ConnectionDownIsRefusedFirst) {
  FInfo->MemoInfo->clear();  // a later refusal would hold too
  auto live = std::move(remote::GQueryFacade);
  // This facade never connects, which stands for a lost connection. The logged-in one is kept in
  // live and put back at the end.
  remote::GQueryFacade = std::make_unique<remote::TQueryFacade>(FServer->DataBasePort());
  ASSERT_TRUE(ClickOk());
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("连接已断开，请稍候重试！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("发布信息"));
  // Zero shows that the refusal comes before the window asks the host to check the connection.
  EXPECT_EQ(FHost.Checks, 0);
  remote::GQueryFacade = std::move(live);
}

TEST_F(PublishTest, TextOf255IsAcceptedAnd256Refused) {
  // 256 goes first because its refusal leaves the window open for the second round; 255 is
  // published and closes it. One row must therefore remain at the end.
  for (int length : {256, 255}) {
    SCOPED_TRACE(length);
    FillValidForm(QString(length, QChar(u'a')));
    FDialogs.Clear();
    ASSERT_TRUE(ClickOk());
    EXPECT_EQ(FDialogs.Count(), length > 255 ? 1 : 0);
  }
  const auto rows = Published();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Field(rows[0], "Info").toString().size(), 255);
}

TEST_F(PublishTest, BoardWithoutSubBoardsPublishesWithLevelThreeZero) {
  FillValidForm();
  ASSERT_TRUE(Choose(FInfo->cbForuminfo2, QStringLiteral("冷链运输")));
  // An empty third chooser lifts the need for a third level. The refusal test has no choice there
  // either, but its chooser still offers items, so it is turned down.
  EXPECT_EQ(FInfo->cbForuminfo3->count(), 0);
  ASSERT_TRUE(ClickOk());
  EXPECT_EQ(FDialogs.Count(), 0);
  const auto rows = Published();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Field(rows[0], "Foruminfo2").toInt(), 29);
  EXPECT_EQ(Field(rows[0], "Foruminfo3").toInt(), 0);
  EXPECT_EQ(Field(rows[0], "ForuminfoName").toString(), QStringLiteral("冷链运输"));
}

TEST_F(PublishTest, FriendOnlyAndUntickedReceivers) {
  SeedFriends();
  EXPECT_EQ(FInfo->txtReceiverUserId->count(), 3);  // 全部, 王五, 赵六; the group is no receiver
  const struct {
    bool tickAfter;  // the box's state at publishing
    int receiver;
    const char *name;
  } cases[] = {{true, 5, "王五"}, {false, 0, "全部"}};
  // The first round leaves the box ticked and publishes to 王五 (5). The second chooses the same
  // friend and then unticks the box, which must drop the choice and publish to 全部 (0).
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round closed the window by publishing.
    FInfo->show();
    FillValidForm();
    ASSERT_TRUE(vtl::test::Tick(FInfo->FFriendsOnly, true));
    EXPECT_TRUE(FInfo->txtReceiverUserId->isEnabled());
    ASSERT_TRUE(Choose(FInfo->txtReceiverUserId, QStringLiteral("王五")));
    if (!c.tickAfter) {
      ASSERT_TRUE(vtl::test::Tick(FInfo->FFriendsOnly, false));
      EXPECT_EQ(FInfo->txtReceiverUserId->currentText(), QStringLiteral("全部"));
      EXPECT_FALSE(FInfo->txtReceiverUserId->isEnabled());
    }
    ASSERT_TRUE(ClickOk());
    const auto rows = Published();
    // Published sorts by InfoId downwards, so rows[0] is the row of this round even when the
    // earlier one is still there.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(Field(rows[0], "ReceiverUserId").toInt(), c.receiver);
    EXPECT_EQ(Field(rows[0], "ReceiverUserName").toString(), QString::fromUtf8(c.name));
  }
}

TEST_F(PublishTest, KeypadAppendsDeletesAndCloses) {
  ASSERT_TRUE(Click(FInfo->FKeypad));
  ASSERT_TRUE(FInfo->panKey->isVisible());
  EXPECT_EQ(FInfo->panKey->pos(), QPoint(65, 304));
  const char *keys[] = {"1",  "2",  "3",    "4",    "5",    "6",      "7",      "8",    "9",    "0",
                        ".",  ",",  ";",    "-",    "/",    ">",      "急",     "需",   "要",   "求",
                        "有", "发", "到",   "回",   "去",   "货",     "车",     "吨",   "米",   "元",
                        "我", "你", "向上", "防潮", "易碎", "危险品", "回程车", "空格", "退格", "关闭"};
  QStringList shown;
  // The buttons are compared in child order, so the test fixes the sequence of the keys as well as
  // their captions.
  for (auto *p : FInfo->panKey->findChildren<QPushButton *>()) shown << p->text();
  QStringList expected;
  for (const char *k : keys) expected << QString::fromUtf8(k);
  EXPECT_EQ(shown, expected);
  // setPlainText leaves the cursor at the start, yet the keys are expected after 货: the keypad
  // adds at the end of the text, not at the cursor.
  FInfo->MemoInfo->setPlainText(QStringLiteral("货"));
  for (const char *k : {"急", "回程车", "1"})
    ASSERT_TRUE(Click(FInfo->panKey, QStringLiteral("key_") + QString::fromUtf8(k)));
  ASSERT_TRUE(Click(FInfo->panKey, QStringLiteral("butSpace")));
  ASSERT_TRUE(Click(FInfo->panKey, QStringLiteral("key_吨")));
  EXPECT_EQ(FInfo->MemoInfo->toPlainText(), QStringLiteral("货急回程车1 吨"));
  // The first press takes off 吨 and the second the space before it.
  ASSERT_TRUE(Click(FInfo->panKey, QStringLiteral("butBack")));
  ASSERT_TRUE(Click(FInfo->panKey, QStringLiteral("butBack")));
  EXPECT_EQ(FInfo->MemoInfo->toPlainText(), QStringLiteral("货急回程车1"));
  ASSERT_TRUE(Click(FInfo->panKey, QStringLiteral("butCloseKey")));
  EXPECT_TRUE(FInfo->panKey->isHidden());
}

TEST_F(PublishTest, CancelAsksAndClosesOnlyOnOk) {
  // Declining comes first, since accepting closes the window and leaves no button for another
  // round.
  for (bool answer : {false, true}) {
    FDialogs.PushAnswer(answer);
    const int boxes = FDialogs.Count();
    ASSERT_TRUE(ClickAndWait(FInfo->butCancel, [&] { return FDialogs.Count() > boxes; }));
    EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("确认取消发布信息吗？"));
    EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("Vantrel"));
    EXPECT_EQ(FDialogs.Last().Buttons, TDialogButtons::OkCancel);
    EXPECT_EQ(FInfo->isVisible(), !answer);
  }
}

TEST_F(PublishTest, ServerRefusalKeepsTheWindowOpen) {
  FillValidForm();
  // The trigger makes every insert into WL_info fail, so the form passes all local checks and the
  // refusal comes from the database. Server mode is set only while the trigger is created and is
  // back to Client before the click.
  auto lease = FServer->Db().Acquire();
  lease->SetMode(server::EAccessMode::Server);
  lease->Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON WL_info BEGIN SELECT RAISE(ABORT, 'no'); END"));
  lease->SetMode(server::EAccessMode::Client);
  ASSERT_TRUE(ClickOk());
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("信息发布失败,请重试"));
  // A failure at the server has the caption 信息发布, while the local refusals use 发布信息.
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("信息发布"));
  EXPECT_TRUE(FInfo->isVisible());
  EXPECT_EQ(FHost.Reads, 0);
}

// Every control a user acts on or reads, in the four windows, carries an
// object name and an accessible name.
TEST_F(PublishTest, ControlsCarryObjectAndAccessibleNames) {
  TCatalogWindow places(PlacesCatalog());
  TCatalogWindow boards(BoardsCatalog());
  for (QWidget *window : std::initializer_list<QWidget *>{FInfo.get(), FPicker.get(), &places, &boards}) {
    SCOPED_TRACE(window->objectName().toStdString());
    for (QWidget *w : window->findChildren<QWidget *>()) {
      bool inside = false;
      // Looks for an enclosing spin box, combo box or item view below the window. Parts of such a
      // control, like the line edit inside a spin box, are covered by the names of the control
      // itself.
      for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        inside =
            inside || p->inherits("QAbstractSpinBox") || p->inherits("QComboBox") || p->inherits("QAbstractItemView");
      auto *label = qobject_cast<QLabel *>(w);
      // Labels count only when they show text; other widgets count by their class.
      const bool facing = label ? !label->text().isEmpty()
                                : w->inherits("QAbstractButton") || w->inherits("QComboBox") ||
                                      w->inherits("QLineEdit") || w->inherits("QAbstractSpinBox") ||
                                      w->inherits("QPlainTextEdit") || w->inherits("QAbstractItemView");
      if (inside || !facing || w->objectName().startsWith("qt_")) continue;
      EXPECT_FALSE(w->objectName().isEmpty())
          << w->metaObject()->className() << " " << w->accessibleName().toStdString();
      // A plain label may go without an accessible name because its text can serve as one. A label
      // whose text contains '<' is taken as markup and needs a name, as does every other control.
      EXPECT_FALSE(w->accessibleName().isEmpty() && (!label || label->text().contains('<')))
          << w->objectName().toStdString();
    }
  }
}

}  // namespace
