// The paged-list reader against a stand-in for the server: which statements
// run, in what order, and what reaches the owner.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <condition_variable>
#include <mutex>

#include "client/PagedReader.h"
#include "platform/core/BackgroundWorker.h"
#include "support/Wait.h"

using namespace vtl;
using vtl::client::TPagedReader;
using vtl::test::WaitFor;

namespace {

int GArgc = 1;
char GArg0[] = "test_client";
char *GArgv[] = {GArg0, nullptr};

class TAppEnvironment : public testing::Environment {
 public:
  void SetUp() override { FApp = std::make_unique<QCoreApplication>(GArgc, GArgv); }
  void TearDown() override { FApp.reset(); }

 private:
  std::unique_ptr<QCoreApplication> FApp;
};
[[maybe_unused]] testing::Environment *const GEnv = testing::AddGlobalTestEnvironment(new TAppEnvironment);

// One row of one column.
void Fill(TClientDataSet *Iset, const char *Ifield, const QVariant &Ivalue) {
  TClientDataSet rows;
  rows.AddField(QLatin1String(Ifield), ftInteger);
  rows.AppendRow({Ivalue});
  rows.Open();
  Iset->SetData(rows);
}

// A server whose page reads wait until they are let go, one at a time.
class TGatedServer {
 public:
  void Open(TClientDataSet *Iset, const QString &Isql) {
    std::unique_lock lock(FMutex);
    FRun << Isql;
    FCond.wait(lock, [this] { return FOpen > 0; });
    --FOpen;
    Fill(Iset, "Page", Isql.section(QLatin1Char(' '), 1).toInt());
  }
  void Release(int In = 1) {
    {
      std::lock_guard lock(FMutex);
      FOpen += In;
    }
    FCond.notify_all();
  }
  QStringList Run() {
    std::lock_guard lock(FMutex);
    return FRun;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCond;
  int FOpen = 0;
  QStringList FRun;
};

}  // namespace

// Reads asked for while one runs are not lost and not all run: the one
// that follows carries the page asked for last, and the owner ends on it.
TEST(PagedReader, AReadAskedForWhileOneRunsFollowsItWithTheLastPage) {
  TGatedServer server;
  TPagedReader reader(QStringLiteral("BMDReadInfo"), QStringLiteral("BMDInfoNum"));
  reader.AllPages = 5;
  reader.Statement = [&](bool) { return QStringLiteral("page %1").arg(reader.CurrentPage); };
  reader.OpenPage = [&](TClientDataSet *Is, const QString &Isql) { server.Open(Is, Isql); };
  QList<int> shown;
  int ends = 0, idles = 0;
  reader.OnPage = [&](TClientDataSet &Ipage) { shown << Ipage.FieldByName(QStringLiteral("Page"))->AsInteger(); };
  reader.OnReadEnd = [&](bool IdoCount) { ends += IdoCount ? 100 : 1; };
  reader.OnIdle = [&] { ++idles; };

  reader.ReadPage();
  ASSERT_TRUE(WaitFor([&] { return server.Run().size() == 1; }));
  reader.Move(MoveNext);
  reader.Move(MoveLast);
  EXPECT_TRUE(reader.Reading());
  server.Release(2);
  ASSERT_TRUE(WaitFor([&] { return !reader.Reading(); }));
  EXPECT_EQ(server.Run(), (QStringList{QStringLiteral("page 0"), QStringLiteral("page 4")}));
  EXPECT_EQ(shown, (QList<int>{0, 4}));
  EXPECT_EQ(reader.PageStatement(), QStringLiteral("page 4"));
  EXPECT_EQ(reader.PageWorker()->objectName(), QStringLiteral("BMDReadInfo"));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(idles, 1);
}

// The count sets the page count from "Total"; moves stay inside the pages;
// a new query starts from the first page again.
TEST(PagedReader, CountsPagesAndMovesWithinThem) {
  TPagedReader reader(QStringLiteral("page"), QStringLiteral("count"));
  reader.Restart(100);
  QStringList run;
  reader.Statement = [&](bool IdoCount) {
    return QStringLiteral("%1 %2").arg(IdoCount ? "count" : "page").arg(reader.CurrentPage);
  };
  reader.OpenPage = [&](TClientDataSet *Is, const QString &Isql) {
    run << Isql;
    Fill(Is, "InfoId", 1);
  };
  reader.OpenCount = [&](TClientDataSet *Is, const QString &Isql) {
    run << Isql;
    Fill(Is, "Total", 250);
  };
  int counted = 0;
  reader.OnCount = [&] { ++counted; };

  reader.ReadCount();
  ASSERT_TRUE(WaitFor([&] { return !reader.Reading(); }));
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(reader.AllRecords, 250);
  EXPECT_EQ(reader.AllPages, 3);
  EXPECT_EQ(reader.Label(), QStringLiteral("第1/3页,共250条"));

  const struct {
    TPageMove Move;
    int Page;
  } moves[] = {{MoveLast, 2}, {MoveNext, 2}, {MovePrior, 1}, {MoveFirst, 0}, {MovePrior, 0}};
  for (const auto &m : moves) {
    reader.Move(m.Move);
    ASSERT_TRUE(WaitFor([&] { return !reader.Reading(); }));
    EXPECT_EQ(reader.CurrentPage, m.Page);
    EXPECT_EQ(run.last(), QStringLiteral("page %1").arg(m.Page));
  }
  reader.Move(MoveLast);
  ASSERT_TRUE(WaitFor([&] { return !reader.Reading(); }));
  reader.Restart(50);
  EXPECT_EQ(reader.CurrentPage, 0);
  EXPECT_EQ(reader.PageSize, 50);
}

// A read that fails reaches no owner's hand-over and still ends: the list
// is not left busy.
TEST(PagedReader, AFailedReadEndsAndLeavesTheListIdle) {
  TPagedReader reader(QStringLiteral("page"), QStringLiteral("count"));
  reader.Statement = [](bool) { return QStringLiteral("x"); };
  reader.OpenPage = [](TClientDataSet *, const QString &) { throw std::runtime_error("server went away"); };
  bool paged = false, idle = false;
  reader.OnPage = [&](TClientDataSet &) { paged = true; };
  reader.OnIdle = [&] { idle = true; };
  reader.ReadPage();
  ASSERT_TRUE(WaitFor([&] { return idle; }));
  EXPECT_FALSE(paged);
  EXPECT_FALSE(reader.Reading());
}
