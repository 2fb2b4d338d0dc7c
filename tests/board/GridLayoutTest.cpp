/*
 * Checks which columns of a listing grid start hidden, how wide they become, and how a layout
 * saved to an ini file returns in a new grid. The tests build a grid without data, restore a
 * layout if they need one, then fill the set and bind the model. Grids of one test share a data
 * source, so a grid is unbound before another takes its place. The files live in a temporary
 * directory that goes away with the fixture.
 */
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>

#include "BoardFixture.h"
#include "platform/core/Utils.h"

using namespace vtl;
using namespace vtl::board;
using namespace vtl::board::test;

namespace {

// A listing set with the grid's fields and a few rows, bound to a grid.
class GridLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    FSource.SetDataSet(&FSet);
  }

  // A new page: the rows replace the set's content, as a page read does.
  void Fill(int Irows) {
    // The rows are built in a separate set and handed over in one SetData call. Even listings are
    // marked as dealt, odd ones not, so two rows are enough to show both texts of that column.
    TClientDataSet page;
    page.AddField("InfoId", ftInteger);
    page.AddField("ForuminfoName", ftString, 20);
    page.AddField("DepartureName", ftString, 50);
    page.AddField("DestinationName", ftString, 50);
    page.AddField("Info", ftString, 200);
    page.AddField("publishTime", ftDateTime);
    page.AddField("invalidTime", ftDateTime);
    page.AddField("bargain", ftBoolean);
    page.CreateDataSet();
    const QDateTime t(QDate(2026, 3, 4), QTime(9, 5));
    for (int i = 1; i <= Irows; ++i)
      page.AppendRow({i, QStringLiteral("陆运"), QStringLiteral("上海"), QStringLiteral("北京"),
                      QStringLiteral("货物信息 %1").arg(i), t, QVariant(), i % 2 == 0});
    FSet.SetData(page);
  }

  std::unique_ptr<TInfoGrid> NewGrid(const QString &Iformat = QStringLiteral("hh:mm")) {
    auto *model = new TInfoGridModel(Iformat);
    auto g = std::make_unique<TInfoGrid>(model, true);
    model->setParent(g.get());
    g->SetDefaultHidden({"InfoId", "invalidTime", "bargain"});
    g->resize(800, 400);
    return g;
  }

  TClientDataSet FSet;
  TDataSource FSource;
  QTemporaryDir FDir;
};

TEST_F(GridLayoutTest, WithoutAFileColumnsFitAndDefaultsHide) {
  auto g = NewGrid();
  // Nothing has been saved in the fresh directory, so the restore reports false and the hidden
  // defaults given in NewGrid must still apply after the bind.
  EXPECT_FALSE(g->RestoreLayout(FDir.filePath("Info.ini")));
  Fill(3);
  g->InfoModel()->Bind(&FSource);
  for (const char *k : {"InfoId", "invalidTime", "bargain"}) EXPECT_TRUE(g->ColumnHidden(k)) << k;
  for (const char *k : {"ForuminfoName", "Info", "publishTime", "ChatButton", "MapButton"})
    EXPECT_FALSE(g->ColumnHidden(k)) << k;
  const int info = g->InfoModel()->ColumnOfKey("Info");
  // Fitted to the content: the listing text is wider than the board name.
  EXPECT_GT(g->horizontalHeader()->sectionSize(info),
            g->horizontalHeader()->sectionSize(g->InfoModel()->ColumnOfKey("ForuminfoName")));
  // Captions, the time format and the deal text.
  TInfoGridModel *m = g->InfoModel();
  const char *const captions[][2] = {
      {"InfoId", "ID"},       {"ForuminfoName", "类型"},   {"DepartureName", "出发"},   {"DestinationName", "到达"},
      {"Info", "内容"},       {"publishTime", "发布时间"}, {"invalidTime", "失效时间"}, {"bargain", "成交"},
      {"ChatButton", "消息"}, {"MapButton", "地图"}};
  ASSERT_EQ(m->columnCount(), 10);
  for (const auto &c : captions)
    EXPECT_EQ(m->headerData(m->ColumnOfKey(c[0]), Qt::Horizontal).toString(), QString::fromUtf8(c[1])) << c[0];
  EXPECT_EQ(m->index(0, m->ColumnOfKey("publishTime")).data().toString(), "09:05");
  // Rows here are in stored order: row 1 is listing 2, which is even and so dealt, and row 0 is
  // listing 1. The grid's own model is sorted, so its row 0 is listing 3.
  EXPECT_EQ(m->index(1, m->ColumnOfKey("bargain")).data().toString(), QStringLiteral("已成交"));
  EXPECT_EQ(m->index(0, m->ColumnOfKey("bargain")).data().toString(), QStringLiteral("未成交"));
  EXPECT_FALSE(m->flags(m->index(0, info)) & Qt::ItemIsEditable);
  // Newest first whatever the stored order.
  EXPECT_EQ(g->model()->index(0, 0).data(ui::TDataSetTableModel::KeyRole).toInt(), 3);
}

TEST_F(GridLayoutTest, StoredLayoutComesBackAndSurvivesReloads) {
  const QString path = FDir.filePath("Info.ini");
  {
    auto g = NewGrid();
    Fill(3);
    g->InfoModel()->Bind(&FSource);
    // One default is changed in each direction, a shown column hidden and a hidden one shown, so
    // plain defaults cannot pass for a restored layout.
    g->SetColumnHiddenByKey("DepartureName", true);
    g->SetColumnHiddenByKey("bargain", false);
    g->horizontalHeader()->resizeSection(g->InfoModel()->ColumnOfKey("Info"), 321);
    ASSERT_TRUE(g->SaveLayout(path));
    g->InfoModel()->Bind(nullptr);
  }
  auto g = NewGrid();
  // The layout is read before the model is bound, so the grid has to hold it until then.
  ASSERT_TRUE(g->RestoreLayout(path));
  Fill(4);
  g->InfoModel()->Bind(&FSource);
  const auto check = [&] {
    EXPECT_TRUE(g->ColumnHidden("DepartureName"));
    EXPECT_FALSE(g->ColumnHidden("bargain"));
    EXPECT_TRUE(g->ColumnHidden("InfoId"));
    EXPECT_EQ(g->horizontalHeader()->sectionSize(g->InfoModel()->ColumnOfKey("Info")), 321);
  };
  check();
  Fill(5);  // a new page resets the model
  check();
  EXPECT_EQ(g->model()->rowCount(), 5);
  g->InfoModel()->Bind(nullptr);
}

TEST_F(GridLayoutTest, BrokenFilesAreIgnored) {
  const QString path = FDir.filePath("Info.ini");
  // The first sample has an explicit length because its leading zero byte would end a C string.
  // The second has an empty order, the third names one column and gives it a width far above the
  // 10000 allowed below.
  for (const QByteArray &junk : {QByteArray("\x00\x01garbage", 9), QByteArray("[Layout]\nOrder=\n"),
                                 QByteArray("[Layout]\nOrder=Info\n[Column_Info]\nWidth=99999999\n")}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(junk);
    f.close();
    auto g = NewGrid();
    const bool used = g->RestoreLayout(path);
    Fill(2);
    g->InfoModel()->Bind(&FSource);
    EXPECT_TRUE(g->ColumnHidden("InfoId"));
    EXPECT_FALSE(g->ColumnHidden("Info"));
    // Whether RestoreLayout accepts such a file is left open; its result only goes into the
    // failure message.
    EXPECT_LE(g->horizontalHeader()->sectionSize(g->InfoModel()->ColumnOfKey("Info")), 10000) << used;
    g->InfoModel()->Bind(nullptr);
  }
}

// A showing grid's columns fill its width: the listing text takes up what
// the others leave, also after the user resizes a column, hides one, or the
// window grows.
TEST_F(GridLayoutTest, ShownColumnsFillTheWidth) {
  auto g = NewGrid();
  Fill(3);
  g->InfoModel()->Bind(&FSource);
  g->show();
  QApplication::processEvents();
  QHeaderView *h = g->horizontalHeader();
  const int info = g->InfoModel()->ColumnOfKey("Info");
  const auto fills = [&] { return h->length() == g->viewport()->width(); };
  EXPECT_TRUE(fills()) << h->length() << " vs " << g->viewport()->width();
  const int before = h->sectionSize(info);
  h->resizeSection(g->InfoModel()->ColumnOfKey("ForuminfoName"),
                   h->sectionSize(g->InfoModel()->ColumnOfKey("ForuminfoName")) + 50);
  // The listing text gives up exactly the 50 pixels the other column gained, which keeps the total
  // unchanged.
  EXPECT_EQ(h->sectionSize(info), before - 50);
  EXPECT_TRUE(fills());
  g->SetColumnHiddenByKey("DepartureName", true);
  EXPECT_TRUE(fills());
  g->resize(1000, 400);
  QApplication::processEvents();
  EXPECT_TRUE(fills());
  // Without the listing text the last shown field column fills.
  g->SetColumnHiddenByKey("Info", true);
  EXPECT_TRUE(fills());
  g->InfoModel()->Bind(nullptr);
}

}  // namespace
