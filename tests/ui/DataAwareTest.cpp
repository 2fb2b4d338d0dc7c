// The table model and the bound label and edit over a client dataset.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <memory>

#include "QtTestEnv.h"
#include "platform/core/Dialogs.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBLabel.h"
#include "platform/ui/DataSetTableModel.h"

using namespace vtl;
using namespace vtl::ui;

namespace {

// A listing-like set: InfoId (read-only key), Title, Price, Hits.
struct TListing : testing::Test {
  TClientDataSet cds;
  TDataSource ds;
  TScriptedDialogs dlg;
  // Declared after dlg and so destroyed before it: the scope must not outlive the dialogs it
  // refers to.
  std::unique_ptr<TDialogsScope> scope;

  void SetUp() override {
    scope = std::make_unique<TDialogsScope>(dlg);
    cds.Name = "CDS_info";
    // AppendRow still fills this read-only key below, while a test that sets it through the field
    // has to lift the flag first.
    cds.AddField("InfoId", ftInteger)->SetReadOnly(true);
    cds.AddField("Title", ftString, 60)->DisplayLabel = QStringLiteral("信息内容");
    cds.AddField("Price", ftFloat);
    cds.AddField("Hits", ftInteger);
    cds.CreateDataSet();
    // Model row r holds InfoId 105 - r. RecNo counts from 1 and model rows from 0, so record 2 is
    // row 1 with InfoId 104.
    for (int id = 105; id > 100; --id) AddRow(id);  // newest first: 105..101
    cds.First();
    ds.SetDataSet(&cds);
  }
  // Price and Hits derive from the id, so tests can compute what they expect: 105 gives 157.5 and
  // 0, 104 gives 156 and 6.
  void AddRow(int Iid) { cds.AppendRow({Iid, QStringLiteral("信息%1").arg(Iid), Iid * 1.5, Iid % 7}); }
  // Rows Iids in a second set, for AppendData.
  std::unique_ptr<TClientDataSet> Batch(std::initializer_list<int> Iids) {
    // The fields repeat the fixture's names, types and order, so the rows fit when they are
    // appended to cds. Ids are kept in the order given, and a caller that adds a page below passes
    // descending ones.
    auto b = std::make_unique<TClientDataSet>();
    b->AddField("InfoId", ftInteger);
    b->AddField("Title", ftString, 60);
    b->AddField("Price", ftFloat);
    b->AddField("Hits", ftInteger);
    b->CreateDataSet();
    for (int id : Iids) b->AppendRow({id, QStringLiteral("信息%1").arg(id), id * 1.5, id % 7});
    return b;
  }
  static QVariant Cell(const QAbstractItemModel &Im, int Irow, int Icol, int Irole = Qt::DisplayRole) {
    return Im.data(Im.index(Irow, Icol), Irole);
  }
};

}  // namespace

TEST_F(TListing, ModelShowsEveryFieldByDefault) {
  TDataSetTableModel m;
  // The tester checks the model's signals and indexes on each change and aborts on a breach. It is
  // attached before the data source, so the step from no rows to five is checked too.
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  m.SetDataSource(&ds);
  ASSERT_EQ(m.rowCount(), 5);
  ASSERT_EQ(m.columnCount(), 4);
  EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "InfoId");
  EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("信息内容"));
  // Row headers count from 1 like RecNo, so section 2 reads 3.
  EXPECT_EQ(m.headerData(2, Qt::Vertical).toInt(), 3);
  EXPECT_EQ(Cell(m, 0, 0).toString(), "105");
  EXPECT_EQ(Cell(m, 4, 1).toString(), QStringLiteral("信息101"));
  // The edit role gives the number itself and not its display text; row 1 is id 104, so 156.
  EXPECT_EQ(Cell(m, 1, 2, Qt::EditRole).toDouble(), 104 * 1.5);
  EXPECT_EQ(Cell(m, 0, 0, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  // A text column returns no alignment at all, which leaves the view to use its default.
  EXPECT_FALSE(Cell(m, 0, 1, Qt::TextAlignmentRole).isValid());
  EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);  // read-only field
  EXPECT_TRUE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(TListing, ColumnListCaptionsHiddenAndReadOnly) {
  TDataSetTableModel m;
  m.SetDataSource(&ds);
  // After field and caption come the visible and read-only flags. InfoId is hidden and NoSuchField
  // does not exist, so both are left out without an error, and Title and Hits become columns 0 and
  // 1.
  m.SetColumns({{"Title", QStringLiteral("内容"), true, false},
                {"InfoId", QString(), false, false},
                {"NoSuchField", "x", true, false},
                {"Hits", QStringLiteral("点击"), true, true}});
  ASSERT_EQ(m.columnCount(), 2);
  EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("内容"));
  EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("点击"));
  // Column and field numbers differ as soon as a column list is set: Hits is shown as column 1 but
  // is field 3 of the dataset.
  EXPECT_EQ(m.FieldIndexOf(1), 3);
  EXPECT_EQ(m.ColumnOf("InfoId"), -1);
  EXPECT_TRUE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
  m.SetColumnVisible("InfoId", true);
  EXPECT_EQ(m.columnCount(), 3);
  // A hidden column keeps its place in the list, so InfoId reappears between Title and Hits and
  // not at the end.
  EXPECT_EQ(m.ColumnOf("InfoId"), 1);
  // The model's own flag overrides the columns: Title was editable above. setData has to check it
  // as well, because it can be called without asking flags first.
  m.SetReadOnly(true);
  EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m.setData(m.index(0, 0), "x"));
}

TEST_F(TListing, RowsAddedAtTheEndOrTopAreInsertedNotReset) {
  TDataSetTableModel m;
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  m.SetDataSource(&ds);
  m.SetKeyField("InfoId");
  QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
  QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

  cds.AppendData(*Batch({100, 99}));  // a further page below
  EXPECT_EQ(changed.count(), 0);      // the rows already shown are left alone
  ASSERT_EQ(inserted.count(), 1);
  // Arguments 1 and 2 of rowsInserted are the first and last new row. Five rows were shown, so the
  // two new ones are rows 5 and 6.
  EXPECT_EQ(inserted[0][1].toInt(), 5);
  EXPECT_EQ(inserted[0][2].toInt(), 6);
  EXPECT_EQ(m.rowCount(), 7);
  EXPECT_EQ(Cell(m, 6, 0).toString(), "99");

  cds.First();
  // Insert places the new record before the current one, so the call to First decides that it
  // becomes row 0.
  cds.Insert();  // a new listing on top
  cds.FieldByName("Title")->SetAsString(QStringLiteral("最新"));
  // The key is read-only in this set, so the flag is lifted before the field is written.
  cds.FieldByName("InfoId")->SetReadOnly(false);
  cds.FieldByName("InfoId")->SetAsInteger(106);
  cds.Post();
  ASSERT_EQ(inserted.count(), 2);
  EXPECT_EQ(inserted[1][1].toInt(), 0);
  EXPECT_EQ(inserted[1][2].toInt(), 0);
  EXPECT_EQ(Cell(m, 0, 1).toString(), QStringLiteral("最新"));

  // The ids now run 106, 105, 104, 103 and so on, so 103 is row 3. Deleting it leaves seven of the
  // eight rows.
  cds.Locate("InfoId", 103);
  cds.Delete();
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 3);
  EXPECT_EQ(m.rowCount(), 7);
  EXPECT_EQ(reset.count(), 0);

  // An edit and an append under one DisableControls: the old rows are
  // signalled too, since the dataset could not say which of them changed.
  changed.clear();
  // Both changes reach the model as one notice at EnableControls, which therefore has to yield an
  // insert for row 98 as well as a refresh of the edited row.
  cds.DisableControls();
  cds.First();
  cds.Edit();
  cds.FieldByName("Title")->SetAsString(QStringLiteral("改过"));
  cds.Post();
  cds.AppendData(*Batch({98}));
  cds.EnableControls();
  EXPECT_EQ(inserted.count(), 3);
  EXPECT_EQ(m.rowCount(), 8);
  EXPECT_EQ(Cell(m, 0, 1).toString(), QStringLiteral("改过"));
  ASSERT_GE(changed.count(), 1);
  // The refreshed range starts at row 0, the row that was edited.
  EXPECT_EQ(changed.last()[0].toModelIndex().row(), 0);

  auto other = Batch({1, 2, 3});
  // None of the new keys was shown before, so there is nothing to keep: the insert count stays at
  // 3 and only the reset tells the view.
  cds.SetData(*other);  // the whole content replaced: a reset
  EXPECT_GE(reset.count(), 1);
  EXPECT_EQ(inserted.count(), 3);
  EXPECT_EQ(m.rowCount(), 3);
}

TEST_F(TListing, EditsOfARowRefreshItWithoutReset) {
  TDataSetTableModel m;
  m.SetDataSource(&ds);
  QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
  // Record 2 is model row 1, InfoId 104.
  cds.SetRecNo(2);
  cds.Edit();
  cds.FieldByName("Title")->SetAsString(QStringLiteral("改"));
  EXPECT_EQ(Cell(m, 1, 1).toString(), QStringLiteral("改"));  // the edit buffer shows
  ASSERT_GE(changed.count(), 1);
  EXPECT_EQ(changed.last()[0].toModelIndex().row(), 1);
  cds.Cancel();
  // Cancel drops the edit buffer, so the model must read the stored title again.
  EXPECT_EQ(Cell(m, 1, 1).toString(), QStringLiteral("信息104"));
  EXPECT_EQ(reset.count(), 0);
}

TEST_F(TListing, SetDataWritesThroughTheDataset) {
  TDataSetTableModel m;
  m.SetDataSource(&ds);
  int posts = 0;
  cds.BeforePost = [&](TDataSet *) { ++posts; };
  // Writing to row 3 moves the dataset to record 4, edits and posts at once. The single BeforePost
  // and the return to dsBrowse show that no edit is left open.
  EXPECT_TRUE(m.setData(m.index(3, 1), QStringLiteral("新内容")));
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(cds.State(), dsBrowse);
  EXPECT_EQ(cds.RecNo(), 4);
  EXPECT_EQ(cds.FieldByName("Title")->AsString(), QStringLiteral("新内容"));

  // A value that does not convert is reported in an error box and makes setData return false. The
  // edit is undone, so the set is back in dsBrowse and the cell still shows 105 % 7, which is 0.
  EXPECT_FALSE(m.setData(m.index(0, 3), "abc"));  // not an integer
  EXPECT_EQ(cds.State(), dsBrowse);
  EXPECT_EQ(Cell(m, 0, 3).toString(), QString::number(105 % 7));
  EXPECT_EQ(dlg.Last().Kind, TDialogKind::Error);

  // EAbort is the silent way out: setData fails and the row gets its old title back as above, but
  // no further box appears. The count is taken beforehand because the conversion error has already
  // shown one.
  cds.BeforePost = [](TDataSet *) { throw EAbort(); };  // a write-back that aborts
  const int boxes = dlg.Count();
  EXPECT_FALSE(m.setData(m.index(1, 1), "y"));
  EXPECT_EQ(dlg.Count(), boxes);
  EXPECT_EQ(cds.State(), dsBrowse);
  EXPECT_EQ(Cell(m, 1, 1).toString(), QStringLiteral("信息104"));
}

TEST_F(TListing, CurrentRowFollowsBothWays) {
  TDataSetTableModel m;
  m.SetDataSource(&ds);
  QTableView view;
  view.setModel(&m);
  m.SetSelectionModel(view.selectionModel());
  // Handing over the selection model already places the view on the dataset's current record,
  // before anything moves.
  EXPECT_EQ(view.currentIndex().row(), 0);
  cds.SetRecNo(4);
  EXPECT_EQ(view.currentIndex().row(), 3);
  // The other direction: row 1 in the view makes record 2 current, whichever column was picked.
  view.setCurrentIndex(m.index(1, 2));
  EXPECT_EQ(cds.RecNo(), 2);
  // Rows merged on top keep the view on the same listing.
  const int id = cds.FieldByName("InfoId")->AsInteger();
  cds.First();
  cds.Insert();
  // Only Hits is set, so the new row has no InfoId and the Locate below cannot stop at it.
  cds.FieldByName("Hits")->SetAsInteger(1);
  cds.Post();
  cds.Locate("InfoId", id);
  EXPECT_EQ(cds.RecNo(), 3);  // one row further down than before
  // InfoId 104 was record 2. With one row on top it is record 3, which is view row 2.
  EXPECT_EQ(view.currentIndex().row(), 2);
  EXPECT_EQ(Cell(m, view.currentIndex().row(), 0).toString(), QString::number(id));
}

TEST_F(TListing, CurrentRowFollowsThroughASortingProxy) {
  TDataSetTableModel m;
  m.SetDataSource(&ds);
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&m);
  // The proxy turns the order round: source row 4, id 101, becomes proxy row 0. Model and view
  // rows therefore agree only when the indexes are mapped through the proxy both ways.
  proxy.sort(0, Qt::AscendingOrder);  // 101 first
  QTableView view;
  view.setModel(&proxy);
  m.SetSelectionModel(view.selectionModel());
  cds.Locate("InfoId", 104);
  // Compares the id and not the row number: 104 is source row 1 but proxy row 3.
  EXPECT_EQ(proxy.data(proxy.index(view.currentIndex().row(), 0)).toString(), "104");
  view.setCurrentIndex(proxy.index(0, 0));
  EXPECT_EQ(cds.FieldByName("InfoId")->AsInteger(), 101);
}

TEST_F(TListing, RefusedRowChangeSendsTheViewBack) {
  TDataSetTableModel m;
  m.SetDataSource(&ds);
  QTableView view;
  view.setModel(&m);
  m.SetSelectionModel(view.selectionModel());
  // Any post now fails, and with it any move away from a changed record.
  cds.BeforePost = [](TDataSet *) { throw std::runtime_error("写回失败"); };
  cds.Edit();
  cds.FieldByName("Title")->SetAsString("x");
  view.setCurrentIndex(m.index(3, 0));  // leaving the row posts, which fails
  EXPECT_EQ(dlg.Last().Text, QStringLiteral("写回失败"));
  EXPECT_EQ(cds.RecNo(), 1);
  // The view had already gone to row 3 when the post failed, so the model has to set it back, or
  // it would show another row as current than the dataset has.
  EXPECT_EQ(view.currentIndex().row(), 0);
}

TEST_F(TListing, LabelFollowsTheCurrentRow) {
  TDBLabel label;
  label.SetDataSource(&ds);
  label.SetDataField("Title");
  EXPECT_EQ(label.text(), QStringLiteral("信息105"));
  cds.Next();
  EXPECT_EQ(label.text(), QStringLiteral("信息104"));
  cds.Edit();
  cds.FieldByName("Title")->SetAsString(QStringLiteral("编辑中"));
  // The label shows the edit buffer before any post, and Cancel brings the stored title back.
  EXPECT_EQ(label.text(), QStringLiteral("编辑中"));
  cds.Cancel();
  EXPECT_EQ(label.text(), QStringLiteral("信息104"));
  // The accessible name has to move along with the text, or a screen reader would read an earlier
  // row.
  EXPECT_EQ(label.accessibleName(), QStringLiteral("信息104"));
  // A closed set has no current record, so the label must not keep the last title.
  cds.Close();
  EXPECT_EQ(label.text(), QString());
}

TEST_F(TListing, EditShowsAndWritesBack) {
  TDBEdit edit;
  edit.SetDataSource(&ds);
  edit.SetDataField("Title");
  EXPECT_EQ(edit.text(), QStringLiteral("信息105"));
  EXPECT_FALSE(edit.isReadOnly());
  // With everything selected the first key replaces the old title. That same key puts the dataset
  // into dsEdit, and the field follows the typing without a post.
  edit.selectAll();
  QTest::keyClicks(&edit, "abc");
  EXPECT_EQ(cds.State(), dsEdit);
  EXPECT_EQ(cds.FieldByName("Title")->AsString(), "abc");
  EXPECT_EQ(edit.text(), "abc");
  cds.Post();
  // Row 0, field 1: the stored cell and not the edit buffer, so this proves that the post went
  // through.
  EXPECT_EQ(cds.CellValue(0, 1).toString(), "abc");
  cds.Next();
  EXPECT_EQ(edit.text(), QStringLiteral("信息104"));
}

TEST_F(TListing, EditOfANumberWritesWhenItConverts) {
  TDBEdit edit;
  edit.SetDataSource(&ds);
  edit.SetDataField("Hits");
  edit.clear();
  // A lone minus sign is no integer yet, so the edit keeps it as pending text and leaves the field
  // alone. After "-12" the text converts, is written and is no longer pending.
  QTest::keyClicks(&edit, "-");
  EXPECT_TRUE(edit.Pending());
  QTest::keyClicks(&edit, "12");
  EXPECT_FALSE(edit.Pending());
  EXPECT_EQ(cds.FieldByName("Hits")->AsInteger(), -12);
  QTest::keyClicks(&edit, "x");
  EXPECT_TRUE(edit.Pending());
  // Emitted by hand, since no focus change happens here. The text "-12x" is refused with an error
  // box, and the edit goes back to the field's last value, -12.
  emit edit.editingFinished();  // the rest does not convert: refused
  EXPECT_EQ(dlg.Last().Kind, TDialogKind::Error);
  EXPECT_EQ(edit.text(), "-12");
  EXPECT_EQ(cds.FieldByName("Hits")->AsInteger(), -12);
}

TEST_F(TListing, EditOfAReadOnlyFieldIsReadOnly) {
  TDBEdit edit;
  edit.SetDataSource(&ds);
  edit.SetDataField("InfoId");
  EXPECT_TRUE(edit.isReadOnly());
  EXPECT_EQ(edit.text(), "105");
  QTest::keyClicks(&edit, "9");
  // The key press must not even start an edit.
  EXPECT_EQ(cds.State(), dsBrowse);
  TDBEdit title;
  title.SetDataSource(&ds);
  title.SetDataField("Title");
  // Forcing can only add to what makes an edit read-only. Once it is lifted, the field and the
  // state of the set decide again.
  title.SetForceReadOnly(true);
  EXPECT_TRUE(title.isReadOnly());
  cds.Close();
  title.SetForceReadOnly(false);
  EXPECT_TRUE(title.isReadOnly());  // nothing to edit in a closed set
}

TEST_F(TListing, LookupColumnShowsTheOtherSetsText) {
  // Declared before the model, which is given its address, so the model is destroyed first.
  TClientDataSet vip;
  vip.AddField("VipID", ftInteger);
  vip.AddField("VIP", ftString, 20);
  vip.CreateDataSet();
  vip.AppendRow({0, QStringLiteral("普通")});
  vip.AppendRow({3, QStringLiteral("黄金")});
  vip.AppendRow({3, QStringLiteral("重复")});  // the first match wins
  vip.First();
  TDataSetTableModel m;
  m.SetDataSource(&ds);
  // The last entry names the lookup: the set to search, its key field and the field to show. It is
  // empty for InfoId, which shows its own value.
  m.SetColumns({{"InfoId", QString(), true, false, {}},
                {"Hits", QStringLiteral("会员类型"), true, false, {&vip, "VipID", "VIP"}}});
  // Hits are id % 7: 105->0, 104->6, 103->5, 102->4, 101->3.
  struct Case {
    int row;
    QString want;
  };
  // Row 1 has Hits 6, a key the other set lacks at this point, and so shows an empty text instead
  // of the number.
  const Case cases[] = {{0, QStringLiteral("普通")}, {1, QString()}, {4, QStringLiteral("黄金")}};
  for (const auto &c : cases) EXPECT_EQ(Cell(m, c.row, 1).toString(), c.want) << c.row;
  EXPECT_EQ(Cell(m, 4, 1, Qt::EditRole).toInt(), 3);  // the key itself for editing
  QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
  vip.Append();
  vip.FieldByName("VipID")->SetAsInteger(6);
  vip.FieldByName("VIP")->SetAsString(QStringLiteral("钻石"));
  vip.Post();
  // The new row changes only the lookup set, so the model has to watch that set too. Key 6 now has
  // a match, and row 1 turns from empty to its text.
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(Cell(m, 1, 1).toString(), QStringLiteral("钻石"));
  m.SetColumnCaption("InfoId", QStringLiteral("编号"));
  EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("编号"));
}
