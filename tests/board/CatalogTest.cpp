/*
 * Drives the two catalog windows, one for places and one for boards, as a user would, and checks
 * the result on the server. A test selects a row in the tree on page 0, presses an action button,
 * fills in the edit form on page 1 and saves; a successful save returns to page 0, and a refusal
 * shows a message and stays on the form. Dialogs are scripted: their texts are recorded, and
 * answers to questions are queued before the press that raises them. Database checks run their own
 * queries against the server, so they do not depend on what the window shows.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

#include "PublishFixture.h"
#include "board/BoardHooks.h"
#include "platform/ui/DBLookupCombo.h"
#include "platform/ui/DataSetTreeModel.h"

using namespace vtl;
using namespace vtl::board::test;
using vtl::test::Click;
using vtl::test::TypeInto;
using vtl::test::WaitFor;

namespace {

// Owns at most one window of each sort and offers steps for selecting, pressing and counting. The
// helpers that need a window expect it to have been opened first.
class CatalogTest : public TPublishFixture {
 protected:
  void SetUp() override {
    TPublishFixture::SetUp();
    // The publishing window starts hidden, so finding it visible later shows that a hook opened
    // it.
    FInfo->hide();
  }
  // The windows go before the base fixture takes down what they work on. The two globals may point
  // at these same windows, so they are only cleared, not deleted.
  void TearDown() override {
    FAddr.reset();
    FBoards.reset();
    GPlacesWindow = nullptr;
    GBoardsWindow = nullptr;
    TPublishFixture::TearDown();
  }
  TCatalogWindow *OpenPlaces(int Itype) {
    FAddr = std::make_unique<TCatalogWindow>(PlacesCatalog());
    // The type is set before show, because it decides which tree the window displays.
    FAddr->PlaceType = Itype;
    FAddr->show();
    EXPECT_TRUE(WaitFor([this] { return FAddr->isVisible(); }));
    // The fixture keeps ownership; the pointer ends with the next OpenPlaces or with TearDown.
    return FAddr.get();
  }
  TCatalogWindow *OpenBoards() {
    FBoards = std::make_unique<TCatalogWindow>(BoardsCatalog());
    FBoards->show();
    EXPECT_TRUE(WaitFor([this] { return FBoards->isVisible(); }));
    return FBoards.get();
  }
  // Clicks the tree row with key Ikey as a user does.
  static bool Select(QTreeView *Itree, ui::TDataSetTreeModel *Imodel, int Ikey) {
    // A key that is not in the tree gives false instead of a click at some other row.
    const QModelIndex at = Imodel->IndexOfKey(Ikey);
    if (!at.isValid()) return false;
    // A row outside the visible part cannot be clicked, so it is scrolled into view before its
    // rectangle is read.
    Itree->scrollTo(at);
    const QRect r = Itree->visualRect(at);
    QTest::mouseClick(Itree->viewport(), Qt::LeftButton, {}, r.center());
    return Itree->currentIndex() == at;
  }
  // Clicks a button whose action may ask or refuse, and waits for it.
  bool Press(QPushButton *Ib) {
    // Both values are noted before the click, and success means that a new dialog or another page
    // appeared within 3 seconds. A refusal therefore counts as success too, and tests check the
    // outcome themselves.
    const int boxes = FDialogs.Count();
    // If both windows exist, the pages of the places window are watched. A test that uses both has
    // to finish with the boards before it opens the places.
    QStackedWidget *pages = FAddr ? FAddr->FPages : FBoards->FPages;
    const int page = pages->currentIndex();
    return Click(Ib) && WaitFor([&] { return FDialogs.Count() > boxes || pages->currentIndex() != page; }, 3000);
  }
  void PressSilently(QPushButton *Ib) {  // an action that shows nothing and stays on its page
    ASSERT_TRUE(Click(Ib));
    vtl::test::Pause(50);
  }
  // The condition goes into the SQL text as it is, so a quote inside a name must already be
  // doubled by the caller.
  int PlaceCount(const QString &Iwhere) { return ServerCount("select count(*) as n from WL_Addr where " + Iwhere); }
  int BoardCount(const QString &Iwhere) {
    return ServerCount("select count(*) as n from WL_Foruminfo where " + Iwhere);
  }
  // Gives -1 if there is no such place. The name is pasted into the SQL as well, with its quotes
  // doubled by the caller.
  int PlaceId(const QString &Iname, int Iparent) {
    const auto rows = ServerRows(
        QStringLiteral("select AddrID from WL_Addr where AddrName = '%1' and ParentID = %2").arg(Iname).arg(Iparent),
        {"AddrID"});
    return rows.empty() ? -1 : rows[0][0].toInt();
  }
  // Adds a place named Iname under Iparent (or at the top with -1) through the window.
  void AddPlace(int Iparent, const QString &Iname, const QString &Iorder = QString()) {
    // A parent of -1 clears the selection, which makes the add button create a place at the top
    // level.
    if (Iparent >= 0) {
      ASSERT_TRUE(Select(FAddr->FTree, FAddr->TreeModel, Iparent));
    } else {
      FAddr->FTree->setCurrentIndex({});
    }
    ASSERT_TRUE(Press(FAddr->Button(ECatalogAction::AddUnderSelection)));
    ASSERT_EQ(FAddr->FPages->currentIndex(), 1);
    ASSERT_TRUE(TypeText(FAddr->FNameEdit, Iname));
    // An empty order is typed as an empty box, and the window then saves 99.
    ASSERT_TRUE(TypeText(FAddr->FOrderEdit, Iorder));
    // Press is also content with a refusal dialog, so this does not prove that the place was
    // saved.
    ASSERT_TRUE(Press(FAddr->FSave));
  }

  std::unique_ptr<TCatalogWindow> FAddr;
  std::unique_ptr<TCatalogWindow> FBoards;
};

TEST_F(CatalogTest, PlaceTreeOfEachType) {
  // Type 0 is the departure tree and type 1 the destination tree; each has a single root.
  for (int type : {0, 1}) {
    OpenPlaces(type);
    EXPECT_EQ(FAddr->TreeModel->rowCount(), 1);
    EXPECT_EQ(FAddr->TreeModel->index(0, 0).data().toString(),
              type ? QStringLiteral("目的地") : QStringLiteral("出发地"));
    EXPECT_TRUE(FAddr->FTree->isExpanded(FAddr->TreeModel->index(0, 0)));
    EXPECT_TRUE(FAddr->Button(ECatalogAction::AddUnderSelection)->isEnabled());
    FAddr->close();
    // Closing the window also has to close the dataset behind the tree.
    EXPECT_FALSE(FAddr->Nodes().Active());
  }
}

TEST_F(CatalogTest, PlaceAddUnderTheSelectedPlaceThenDuplicateAndEmptyAreRefused) {
  OpenPlaces(0);
  ASSERT_TRUE(Select(FAddr->FTree, FAddr->TreeModel, 3));  // 北京
  ASSERT_TRUE(Press(FAddr->Button(ECatalogAction::AddUnderSelection)));
  EXPECT_TRUE(FAddr->FParentChooser->isVisible());
  EXPECT_EQ(FAddr->FParentChooser->currentText(), QStringLiteral("北京"));
  // The quote would end an SQL literal and %s would upset a format string, so the name must pass
  // through both untouched.
  const QString name = QStringLiteral("新区'%s");
  ASSERT_TRUE(TypeText(FAddr->FNameEdit, name));
  ASSERT_TRUE(TypeText(FAddr->FOrderEdit, "5"));
  ASSERT_TRUE(Press(FAddr->FSave));
  EXPECT_EQ(FDialogs.Count(), 0) << FDialogs.Last().Text.toStdString();
  EXPECT_EQ(FAddr->FPages->currentIndex(), 0);
  const auto rows = ServerRows("select * from WL_Addr where ParentID = 3 and AddrName = '新区''%s'",
                               {"AddrLevel", "AddrType", "shunxu"});
  ASSERT_EQ(rows.size(), 1u);
  // The new place lies one level below 北京, at 3. Type 0 is stored as false, and the order is the 5
  // typed above.
  EXPECT_EQ(rows[0], (QVariantList{3, false, 5}));
  EXPECT_TRUE(FAddr->TreeModel->IndexOfKey(PlaceId("新区''%s", 3)).isValid());

  const struct {
    const char *name;
    const char *message;
  } refusals[] = {{"新区'%s", "地区名称重复，请重新输入！"}, {"", "地区名称不能为空，请重新输入！"}};
  for (const auto &r : refusals) {
    SCOPED_TRACE(r.message);
    ASSERT_TRUE(Select(FAddr->FTree, FAddr->TreeModel, 3));
    ASSERT_TRUE(Press(FAddr->Button(ECatalogAction::AddUnderSelection)));
    ASSERT_TRUE(TypeText(FAddr->FNameEdit, QString::fromUtf8(r.name)));
    // The refusal dialog ends this wait, since the page does not change.
    ASSERT_TRUE(Press(FAddr->FSave));
    EXPECT_EQ(FDialogs.Last().Text, QString::fromUtf8(r.message));
    EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("新增地区"));
    EXPECT_EQ(FAddr->FPages->currentIndex(), 1);
    // Goes back to the tree directly; the cancel button could ask a question first.
    FAddr->FPages->setCurrentIndex(0);
  }
  // The count is still 1, so the refused duplicate added no row.
  EXPECT_EQ(PlaceCount("ParentID = 3 and AddrName = '新区''%s'"), 1);
}

TEST_F(CatalogTest, PlaceAtTheTopWithoutASelectionAndOrderDefault) {
  OpenPlaces(1);
  AddPlace(-1, QStringLiteral("火星"));
  EXPECT_FALSE(FAddr->FParentChooser->isVisible());
  const auto rows =
      ServerRows("select * from WL_Addr where AddrName = '火星'", {"ParentID", "AddrLevel", "AddrType", "shunxu"});
  ASSERT_EQ(rows.size(), 1u);
  // Without a selection the parent is -1 and the level 1. Type 1 is stored as true, and the empty
  // order becomes 99.
  EXPECT_EQ(rows[0], (QVariantList{-1, 1, true, 99}));
}

TEST_F(CatalogTest, PlaceDeleteRefusesParentsAndAsksFirst) {
  OpenPlaces(0);
  // The new place has nothing below it, so it can be deleted, while its parent 北京 cannot.
  AddPlace(3, QStringLiteral("待删"));
  const int id = PlaceId("待删", 3);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(Select(FAddr->FTree, FAddr->TreeModel, 3));
  ASSERT_TRUE(Press(FAddr->Button(ECatalogAction::Delete)));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("该地区下面还有下级地区，请首先将下级地区删除，然后再删除该地区！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除地区"));
  // The refusal comes first, because the row has to survive it for the second round.
  for (bool answer : {false, true}) {
    ASSERT_TRUE(Select(FAddr->FTree, FAddr->TreeModel, id));
    // The question is answered during the click, so the answer must be queued before it.
    FDialogs.PushAnswer(answer);
    ASSERT_TRUE(Press(FAddr->Button(ECatalogAction::Delete)));
    EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认删除？"));
    EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除确认"));
    EXPECT_EQ(PlaceCount(QStringLiteral("AddrID = %1").arg(id)), answer ? 0 : 1);
  }
  EXPECT_FALSE(FAddr->TreeModel->IndexOfKey(id).isValid());
  EXPECT_EQ(PlaceCount("AddrID = 3"), 1);
}

// Editing compares with the place's own parent and level and leaves the
// place itself out: a new order alone saves, a sibling's name is refused,
// whatever the last add left behind.
TEST_F(CatalogTest, PlaceEditChecksAgainstItsOwnSiblings) {
  OpenPlaces(0);
  AddPlace(3, QStringLiteral("北京新区"));                 // the last add: parent 北京, level 3
  ASSERT_TRUE(Select(FAddr->FTree, FAddr->TreeModel, 6));  // 朝阳 under 北京
  ASSERT_TRUE(Press(FAddr->Button(ECatalogAction::Edit)));
  EXPECT_EQ(FAddr->FNameEdit->text(), QStringLiteral("朝阳"));
  ASSERT_TRUE(TypeText(FAddr->FOrderEdit, "1"));
  ASSERT_TRUE(Press(FAddr->FSave));
  // No dialog at all has appeared so far, so the place was not taken for a duplicate of itself.
  EXPECT_EQ(FDialogs.Count(), 0) << FDialogs.Last().Text.toStdString();
  EXPECT_EQ(PlaceCount("AddrID = 6 and shunxu = 1 and AddrName = '朝阳'"), 1);

  const int heBei = PlaceId("河北", 1);
  AddPlace(heBei, QStringLiteral("河北新区"));  // the last add: another parent
  ASSERT_TRUE(Select(FAddr->FTree, FAddr->TreeModel, 6));
  ASSERT_TRUE(Press(FAddr->Button(ECatalogAction::Edit)));
  // 东城 is a sibling under 北京. Checked against 河北, the parent used by the last add, the name would
  // wrongly pass.
  ASSERT_TRUE(TypeText(FAddr->FNameEdit, QStringLiteral("东城")));
  ASSERT_TRUE(Press(FAddr->FSave));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("地区名称重复，请重新输入！"));
  EXPECT_EQ(PlaceCount("AddrID = 6 and AddrName = '朝阳'"), 1);
}

TEST_F(CatalogTest, CancelAsksOnlyAfterTheNameChanged) {
  OpenPlaces(0);
  ASSERT_TRUE(Select(FAddr->FTree, FAddr->TreeModel, 6));
  ASSERT_TRUE(Press(FAddr->Button(ECatalogAction::Edit)));
  ASSERT_TRUE(Press(FAddr->FCancel));  // unchanged: straight back
  EXPECT_EQ(FDialogs.Count(), 0);
  EXPECT_EQ(FAddr->FPages->currentIndex(), 0);
  ASSERT_TRUE(Press(FAddr->Button(ECatalogAction::Edit)));
  ASSERT_TRUE(TypeText(FAddr->FNameEdit, QStringLiteral("朝阳区")));
  // After a "no" the form stays open with the changed name, so the second round can press cancel
  // again and answer "yes".
  for (bool answer : {false, true}) {
    FDialogs.PushAnswer(answer);
    // Taken anew in each round, so the wait needs a further dialog and is not met by the earlier
    // one.
    const int boxes = FDialogs.Count();
    ASSERT_TRUE(Click(FAddr->FCancel));
    ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() > boxes; }));
    EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认取消保存？"));
    EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("取消确认"));
    EXPECT_EQ(FAddr->FPages->currentIndex(), answer ? 0 : 1);
  }
  EXPECT_EQ(PlaceCount("AddrID = 6 and AddrName = '朝阳'"), 1);
}

TEST_F(CatalogTest, OrderBoxTakesDigitsOnly) {
  OpenPlaces(0);
  ASSERT_TRUE(Press(FAddr->Button(ECatalogAction::AddUnderSelection)));
  FAddr->FOrderEdit->setFocus();
  // The letters, the minus sign and the blank are dropped, leaving 1234.
  QTest::keyClicks(FAddr->FOrderEdit, "1a2-3 x4");
  EXPECT_EQ(FAddr->FOrderEdit->text(), QStringLiteral("1234"));
  // The filter must still let editing keys through.
  QTest::keyClick(FAddr->FOrderEdit, Qt::Key_Backspace);
  EXPECT_EQ(FAddr->FOrderEdit->text(), QStringLiteral("123"));
}

TEST_F(CatalogTest, BoardsAddTopAndSubBoardsWithRefusals) {
  OpenBoards();
  EXPECT_EQ(FBoards->TreeModel->rowCount(), 3);  // 海运, 陆运, 空运
  ASSERT_TRUE(Press(FBoards->Button(ECatalogAction::AddTop)));
  EXPECT_FALSE(FBoards->FParentChooser->isVisible());
  ASSERT_TRUE(TypeText(FBoards->FNameEdit, QStringLiteral("铁路'%")));
  ASSERT_TRUE(Press(FBoards->FSave));
  // The quote is doubled for SQL. Level 1, parent -1 and order 99 are what a top-level board gets
  // when no order is typed.
  EXPECT_EQ(BoardCount("Foruminfo = '铁路''%' and ParentID = -1 and ForuminfoLevel = 1 and shunxu = 99"), 1);

  ASSERT_TRUE(Select(FBoards->FTree, FBoards->TreeModel, 26));  // 陆运
  ASSERT_TRUE(Press(FBoards->Button(ECatalogAction::AddChild)));
  EXPECT_TRUE(FBoards->FParentChooser->isVisible());
  EXPECT_EQ(FBoards->FParentChooser->currentText(), QStringLiteral("陆运"));
  ASSERT_TRUE(TypeText(FBoards->FNameEdit, QStringLiteral("冷藏")));
  ASSERT_TRUE(TypeText(FBoards->FOrderEdit, "7"));
  ASSERT_TRUE(Press(FBoards->FSave));
  // The parent 陆运 is at level 1, so its sub-board is stored at level 2.
  EXPECT_EQ(BoardCount("Foruminfo = '冷藏' and ParentID = 26 and ForuminfoLevel = 2 and shunxu = 7"), 1);

  const struct {
    const char *name;
    const char *message;
  } refusals[] = {{"冷藏", "版块名称重复，请重新输入！"}, {"", "版块名称不能为空，请重新输入！"}};
  for (const auto &r : refusals) {
    SCOPED_TRACE(r.message);
    ASSERT_TRUE(Select(FBoards->FTree, FBoards->TreeModel, 26));
    ASSERT_TRUE(Press(FBoards->Button(ECatalogAction::AddChild)));
    ASSERT_TRUE(TypeText(FBoards->FNameEdit, QString::fromUtf8(r.name)));
    // Neither name may be saved: the first was added just above under the same parent, the second
    // is empty.
    ASSERT_TRUE(Press(FBoards->FSave));
    EXPECT_EQ(FDialogs.Last().Text, QString::fromUtf8(r.message));
    EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("新增版块"));
    FBoards->FPages->setCurrentIndex(0);
  }
  // Under a level-3 board the parent chooser starts on the first possible parent.
  ASSERT_TRUE(Select(FBoards->FTree, FBoards->TreeModel, 33));
  ASSERT_TRUE(Press(FBoards->Button(ECatalogAction::AddChild)));
  EXPECT_EQ(FBoards->ParentId, FBoards->Parents().CellValue(0, 0).toInt());
}

TEST_F(CatalogTest, BoardsDeleteAndEdit) {
  OpenBoards();
  ASSERT_TRUE(Select(FBoards->FTree, FBoards->TreeModel, 26));
  // Board 26 has sub-boards, so the window refuses without asking for confirmation.
  ASSERT_TRUE(Press(FBoards->Button(ECatalogAction::Delete)));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("该版块下面还有小版块，请首先将小版块删除，然后再删除该版块！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除版块"));
  ASSERT_TRUE(Select(FBoards->FTree, FBoards->TreeModel, 38));  // 快运, no sub-boards
  // Queued for the confirmation question that the next press raises.
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Press(FBoards->Button(ECatalogAction::Delete)));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认删除？"));
  EXPECT_EQ(BoardCount("ForuminfoID = 38"), 0);

  // A new order alone saves; a sibling's name is refused.
  ASSERT_TRUE(Select(FBoards->FTree, FBoards->TreeModel, 27));  // 整车
  ASSERT_TRUE(Press(FBoards->Button(ECatalogAction::Edit)));
  ASSERT_TRUE(TypeText(FBoards->FOrderEdit, "3"));
  // Earlier steps have already shown dialogs. After clearing them, a count of 0 speaks for this
  // save alone.
  FDialogs.Clear();
  ASSERT_TRUE(Press(FBoards->FSave));
  EXPECT_EQ(FDialogs.Count(), 0) << FDialogs.Last().Text.toStdString();
  EXPECT_EQ(BoardCount("ForuminfoID = 27 and shunxu = 3 and Foruminfo = '整车'"), 1);
  ASSERT_TRUE(Select(FBoards->FTree, FBoards->TreeModel, 27));
  ASSERT_TRUE(Press(FBoards->Button(ECatalogAction::Edit)));
  // 零担 is another board under the same parent as 整车.
  ASSERT_TRUE(TypeText(FBoards->FNameEdit, QStringLiteral("零担")));
  ASSERT_TRUE(Press(FBoards->FSave));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("版块名称重复，请重新输入！"));
  // The refused edit left the form open, and the tree page is needed for the next selection.
  FBoards->FPages->setCurrentIndex(0);
  // A top-level board right after an edit is a new board.
  ASSERT_TRUE(Select(FBoards->FTree, FBoards->TreeModel, 27));
  ASSERT_TRUE(Press(FBoards->Button(ECatalogAction::AddTop)));
  ASSERT_TRUE(TypeText(FBoards->FNameEdit, QStringLiteral("管道")));
  ASSERT_TRUE(Press(FBoards->FSave));
  EXPECT_EQ(BoardCount("Foruminfo = '管道' and ParentID = -1"), 1);
  // Board 27 was the last one edited and is still selected. It must keep its name, or the new
  // board would have overwritten it.
  EXPECT_EQ(BoardCount("ForuminfoID = 27 and Foruminfo = '整车'"), 1);
}

TEST_F(CatalogTest, ASaveChangesTheStampAnotherClientReads) {
  // A second connection, so the stamp is read as another client would see it.
  auto other = NewHelper();
  ASSERT_TRUE(other);
  // Runs the query anew on each call, so the value is the server's current one.
  auto stamp = [&] {
    TClientDataSet *s = other->OpenDataset(QStringLiteral("exec GetIntiInfo"));
    return s->FieldByName(QStringLiteral("updateSysSet"))->AsString();
  };
  const QString before = stamp();
  OpenBoards();
  ASSERT_TRUE(Press(FBoards->Button(ECatalogAction::AddTop)));
  ASSERT_TRUE(TypeText(FBoards->FNameEdit, QStringLiteral("快递")));
  ASSERT_TRUE(Press(FBoards->FSave));
  const QString afterBoard = stamp();
  EXPECT_NE(afterBoard, before);
  // The boards are finished before the places open, because from then on Press watches the places
  // window.
  FBoards->close();
  OpenPlaces(0);
  AddPlace(3, QStringLiteral("亦庄"));
  // Compared with the stamp after the board save, so the place save has to change it once more by
  // itself.
  EXPECT_NE(stamp(), afterBoard);
}

TEST_F(CatalogTest, HooksOpenTheWindowsModally) {
  GPlacesWindow = new TCatalogWindow(PlacesCatalog());
  // The fixture takes ownership of the window that the global points at, so TearDown deletes it
  // once.
  FAddr.reset(GPlacesWindow);
  GBoardsWindow = new TCatalogWindow(BoardsCatalog());
  FBoards.reset(GBoardsWindow);
  InstallBoardHooks(FHost.Hooks);
  QString root;
  // The hook returns only after its window closes, so the answer is set up beforehand. It reads
  // the tree while the window is open and then closes it.
  vtl::test::TModalAnswer answer([&](QWidget *Iw) {
    if (Iw == GPlacesWindow) root = GPlacesWindow->TreeModel->index(0, 0).data().toString();
    // Closes whichever window came up, so an unexpected one does not hold up the test.
    Iw->close();
  });
  FHost.Hooks.ShowPlaceMaintenance(1);
  EXPECT_TRUE(answer.Answered());
  EXPECT_EQ(root, QStringLiteral("目的地"));
  EXPECT_EQ(GPlacesWindow->PlaceType, 1);
  int boards = 0;
  // The second modal call gets an answer of its own.
  vtl::test::TModalAnswer answer2([&](QWidget *Iw) {
    if (Iw == GBoardsWindow) boards = GBoardsWindow->TreeModel->rowCount();
    Iw->close();
  });
  FHost.Hooks.ShowBoardMaintenance();
  // Stays 0 if a window other than the boards window came up.
  EXPECT_EQ(boards, 3);
  FHost.Hooks.ShowPublish();
  EXPECT_TRUE(FInfo->isVisible());
}

}  // namespace
