// A listing grid as a screen reader sees it: the shown columns only, and
// keyboard focus on the first shown column of the current row.
#include <QAccessible>
#include <QHeaderView>
#include <QTest>
#include <memory>
#include <ostream>

#include "BoardFixture.h"

using namespace vtl;
using namespace vtl::board;
using namespace vtl::board::test;

namespace {

class GridAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    FSource.SetDataSet(&FSet);
    FSet.AddField("InfoId", ftInteger);
    FSet.AddField("ForuminfoName", ftString, 20);
    FSet.AddField("DepartureName", ftString, 50);
    FSet.AddField("DestinationName", ftString, 50);
    FSet.AddField("Info", ftString, 200);
    FSet.AddField("publishTime", ftDateTime);
    FSet.AddField("invalidTime", ftDateTime);
    FSet.AddField("bargain", ftBoolean);
    FSet.CreateDataSet();
    const QDateTime t(QDate(2026, 3, 4), QTime(9, 5));
    for (int i = 1; i <= 3; ++i)
      FSet.AppendRow({i, QStringLiteral("陆运"), QStringLiteral("上海"), QStringLiteral("北京%1").arg(i),
                      QStringLiteral("货物信息 %1").arg(i), t, t.addDays(3), true});
    FSet.First();
    auto *model = new TInfoGridModel(QStringLiteral("hh:mm"));
    FGrid = std::make_unique<TInfoGrid>(model, true);
    model->setParent(FGrid.get());
    FGrid->SetDefaultHidden({"InfoId", "invalidTime", "bargain"});
    FGrid->resize(900, 300);
    model->Bind(&FSource);
    FGrid->show();
  }

  QAccessibleTableInterface *Table() {
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(FGrid.get());
    return i ? i->tableInterface() : nullptr;
  }

  TClientDataSet FSet;
  TDataSource FSource;
  std::unique_ptr<TInfoGrid> FGrid;
};

const char *const kShown[] = {"类型", "出发", "到达", "内容", "发布时间", "消息", "地图"};

TEST_F(GridAccessibilityTest, HiddenColumnsAreNotReported) {
  QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(FGrid.get());
  ASSERT_TRUE(grid);
  QAccessibleTableInterface *table = grid->tableInterface();
  ASSERT_TRUE(table);
  ASSERT_EQ(table->columnCount(), 7);
  EXPECT_EQ(table->rowCount(), 3);
  // The header row and the row indicator column, as the table view has them.
  EXPECT_EQ(grid->childCount(), (3 + 1) * (7 + 1));
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(table->columnDescription(c), QString::fromUtf8(kShown[c])) << c;
    QAccessibleInterface *header = grid->child(c + 1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(header->text(QAccessible::Name), QString::fromUtf8(kShown[c])) << c;
  }
  // Every header and cell a reader walks through: nothing of the hidden ones.
  for (int i = 0; i < grid->childCount(); ++i) {
    QAccessibleInterface *child = grid->child(i);
    ASSERT_TRUE(child) << i;
    EXPECT_EQ(grid->indexOfChild(child), i);
    for (const char *hidden : {"ID", "失效时间", "成交", "已成交"})
      EXPECT_NE(child->text(QAccessible::Name), QString::fromUtf8(hidden)) << i;
  }
  // Row 0 is the newest listing (id 3).
  QAccessibleInterface *first = table->cellAt(0, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("陆运"));
  EXPECT_EQ(table->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("北京3"));
  EXPECT_EQ(first->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name), QStringLiteral("类型"));
  EXPECT_EQ(table->cellAt(0, 7), nullptr);
}

TEST_F(GridAccessibilityTest, ColumnsShownOrHiddenLaterAreFollowed) {
  FGrid->SetColumnHiddenByKey("bargain", false);
  ASSERT_EQ(Table()->columnCount(), 8);
  FGrid->SetColumnHiddenByKey("Info", true);
  ASSERT_EQ(Table()->columnCount(), 7);
  for (int c = 0; c < 7; ++c) EXPECT_NE(Table()->columnDescription(c), QStringLiteral("内容")) << c;
  // 类型 出发 到达 发布时间 成交 消息 地图
  EXPECT_EQ(Table()->columnDescription(4), QStringLiteral("成交"));
}

TEST_F(GridAccessibilityTest, KeyboardFocusStartsOnTheFirstShownColumn) {
  const int first = FGrid->InfoModel()->ColumnOfKey("ForuminfoName");
  FGrid->setFocus();
  QApplication::processEvents();
  const QModelIndex current = FGrid->currentIndex();
  ASSERT_TRUE(current.isValid());
  EXPECT_EQ(current.column(), first);
  QAccessibleInterface *focus = QAccessible::queryAccessibleInterface(FGrid.get())->focusChild();
  ASSERT_TRUE(focus);
  EXPECT_EQ(focus->text(QAccessible::Name), QStringLiteral("陆运"));
  // The data set moving the current row keeps the column shown.
  FSet.Last();
  QApplication::processEvents();
  EXPECT_EQ(FGrid->currentIndex().row(), FGrid->ViewRow(FSet.RecNo() - 1));
  EXPECT_EQ(FGrid->currentIndex().column(), first);
  // Keys move along shown columns only.
  QTest::keyClick(FGrid.get(), Qt::Key_Home);
  EXPECT_EQ(FGrid->currentIndex().column(), first);
  const int row = FGrid->currentIndex().row();
  QTest::keyClick(FGrid.get(), row == 0 ? Qt::Key_Down : Qt::Key_Up);
  EXPECT_NE(FGrid->currentIndex().row(), row);
  EXPECT_FALSE(FGrid->isColumnHidden(FGrid->currentIndex().column()));
  // Hiding the column the current cell is in moves it to a shown one.
  FGrid->SetColumnHiddenByKey("ForuminfoName", true);
  EXPECT_EQ(FGrid->currentIndex().column(), FGrid->InfoModel()->ColumnOfKey("DepartureName"));
}

}  // namespace
