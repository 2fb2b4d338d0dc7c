// The tree over key, parent and caption fields.
#include <QAbstractItemModelTester>
#include <QTreeView>

#include "QtTestEnv.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DataSetTreeModel.h"

using namespace vtl;
using namespace vtl::ui;

namespace {

// Members are destroyed in reverse order, so the model goes first, then the source and the data
// set it was connected to.
struct TPlaces : testing::Test {
  TClientDataSet cds;
  TDataSource ds;
  TDataSetTreeModel m;
  void SetUp() override {
    cds.AddField("AddrID", ftInteger);
    cds.AddField("ParentID", ftInteger);
    cds.AddField("AddrName", ftString, 50);
    cds.CreateDataSet();
    // The rows cover the awkward parents: 7 and 8 name each other, 9 names itself, 10 has a null
    // parent, and 1 names key 0, which no row has. Key 5 comes after 4 although it belongs under
    // 2.
    const struct {
      int id;
      QVariant parent;
      const char *name;
    } rows[] = {
        {1, 0, "全国"}, {2, 1, "河北"}, {3, 2, "石家庄"},           {4, 1, "北京"}, {5, 2, "唐山"}, {7, 8, "环甲"},
        {8, 7, "环乙"}, {9, 9, "自己"}, {10, QVariant(), "无上级"},
    };
    for (const auto &r : rows) cds.AppendRow({r.id, r.parent, QString::fromUtf8(r.name)});
    // Puts the cursor on key 1, the row the selection test expects to be current at the start.
    cds.First();
    ds.SetDataSet(&cds);
    m.SetFields("AddrID", "ParentID", "AddrName");
    m.SetDataSource(&ds);
  }
  QString Caption(const QModelIndex &Ii) const { return m.data(Ii).toString(); }
};

}  // namespace

TEST_F(TPlaces, BuildsTheHierarchyInDataSetOrder) {
  // Checks the model's structure and signals against Qt's rules and aborts the program on the
  // first violation.
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Top level: the root, the row closing the loop, the self-parented and the
  // parentless rows.
  QStringList top;
  for (int r = 0; r < m.rowCount(); ++r) top << Caption(m.index(r, 0));
  // Of the ring 7 and 8, row 8 stays at the top and 7 hangs below it; were both placed under each
  // other, neither could be reached from the root.
  EXPECT_EQ(top, (QStringList{QStringLiteral("全国"), QStringLiteral("环乙"), QStringLiteral("自己"),
                              QStringLiteral("无上级")}));
  const QModelIndex hebei = m.IndexOfKey(2);
  ASSERT_TRUE(hebei.isValid());
  EXPECT_EQ(Caption(m.parent(hebei)), QStringLiteral("全国"));
  ASSERT_EQ(m.rowCount(hebei), 2);
  EXPECT_EQ(Caption(m.index(0, 0, hebei)), QStringLiteral("石家庄"));
  EXPECT_EQ(Caption(m.index(1, 0, hebei)), QStringLiteral("唐山"));
  EXPECT_EQ(m.KeyOf(m.index(1, 0, hebei)).toInt(), 5);
  // RowRole is the zero-based position in the data set, not in the tree: key 4 is the fourth row
  // appended, hence 3.
  EXPECT_EQ(m.data(m.IndexOfKey(4), TDataSetTreeModel::RowRole).toInt(), 3);
  EXPECT_EQ(Caption(m.parent(m.IndexOfKey(7))), QStringLiteral("环乙"));
  EXPECT_FALSE(m.IndexOfKey(99).isValid());
}

TEST_F(TPlaces, CurrentRowFollowsBothWaysAndEditsShow) {
  QTreeView view;
  view.setModel(&m);
  m.SetSelectionModel(view.selectionModel());
  EXPECT_EQ(m.KeyOf(view.currentIndex()).toInt(), 1);
  // Moving the data set's cursor has to move the view; setCurrentIndex below tests the opposite
  // direction.
  cds.Locate("AddrID", 5);
  EXPECT_EQ(Caption(view.currentIndex()), QStringLiteral("唐山"));
  view.setCurrentIndex(m.IndexOfKey(4));
  EXPECT_EQ(cds.FieldByName("AddrName")->AsString(), QStringLiteral("北京"));
  cds.Edit();
  cds.FieldByName("AddrName")->SetAsString(QStringLiteral("北京市"));
  // The new caption shows while the edit is still pending, before Post.
  EXPECT_EQ(Caption(m.IndexOfKey(4)), QStringLiteral("北京市"));
  cds.Post();
  EXPECT_EQ(Caption(m.IndexOfKey(4)), QStringLiteral("北京市"));
  cds.Close();
  EXPECT_EQ(m.rowCount(), 0);
}
