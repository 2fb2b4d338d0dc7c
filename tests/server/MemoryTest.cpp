// VTLServer hands memory back after large requests: a run of them leaves the
// server's resident size near where it was before.  The server runs as its
// own process, so that its size is not mixed with the test's.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include "ServerProcess.h"
#include "TestClient.h"
#include "support/Wait.h"

using namespace vtl;
using namespace vtl::server;
using namespace vtl::server::test;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// VTLServer on five free ports over a fresh demo database.
class TMemoryServer : public TServerProcess {
 public:
  explicit TMemoryServer(const QString &Idir)
      : TServerProcess(QStringLiteral(VTL_SERVER_EXE),
                       {QStringLiteral("--db"), Idir + QStringLiteral("/server.db"), QStringLiteral("--data-base-port"),
                        QStringLiteral("0"), QStringLiteral("--chat-port"), QStringLiteral("0"),
                        QStringLiteral("--statement-timeout-ms"), QStringLiteral("120000")},
                       Idir + QStringLiteral("/server.log")) {}
  uint16_t Port() const { return Ok() ? TServerProcess::Port() : 0; }
};

// Ibytes letters that zlib cannot pack to nothing.
QString Letters(qsizetype Ibytes, quint32 Iseed) {
  QRandomGenerator gen(Iseed);
  QString s(Ibytes, Qt::Uninitialized);
  for (QChar &c : s) c = QLatin1Char(char('a' + gen.bounded(26)));
  return s;
}

QString Page(QString Icondition, int Ipage = 1) {
  return QStringLiteral(
             "exec GetPage @tblName = 'VInfo',@fldName ='InfoId',@doCount = 0,@pageSize=50,"
             "@pageindex=%1,@OrderType=1,@strWhere ='%2'")
      .arg(Ipage)
      .arg(Icondition.replace(QLatin1Char('\''), QStringLiteral("''")));
}

}  // namespace

TEST(ServerMemory, LargeRequestsLeaveTheResidentSizeWhereItWas) {
  QTemporaryDir dir;
  TMemoryServer server(dir.path());
  ASSERT_NE(server.Port(), 0) << "VTLServer did not start";
  TTestClient c(server.Port());
  ASSERT_EQ(c.LoginService(), 1001);
  // The ordinary working set first: pages, a member list, a write.
  for (int i = 1; i <= 5; ++i) c.Open(Page(QStringLiteral("Foruminfo1 = 26"), i));
  c.Open(QStringLiteral("select * from WL_UserInfo"));
  c.Exec(QStringLiteral("update WL_info set bargain = 0 where InfoId = 1"));
  const qint64 before = server.Resident();
  ASSERT_GT(before, 0);
  qint64 peak = before;

  // Scaled to run in under a minute on a small machine; each step alone
  // still leaves far more than the margin behind when memory is not handed
  // back.  Conditions of 15 MB.
  for (int i = 0; i < 2; ++i) {
    const QString literal = Letters(15 * 1000 * 1000, quint32(i));
    EXPECT_EQ(c.Open(Page(QStringLiteral("Info <> '%1'").arg(literal)))->RecordCount(), 50);
    peak = std::max(peak, server.Resident());
  }
  // Eight different IN lists of 1 MB.
  for (int i = 0; i < 8; ++i) {
    QString list;
    for (int k = i; list.size() < 1000 * 1000; k += 8) list += QString::number(k) + QLatin1Char(',');
    list += QLatin1String("0");
    auto ds = c.Open(QStringLiteral("select count(*) as n from WL_info where InfoId in (%1)").arg(list));
    EXPECT_GT(ds->Fields(0)->AsString().toInt(), 0);
    peak = std::max(peak, server.Resident());
  }
  // Ten texts of 8 MB, written and read back in turn.
  for (int i = 0; i < 10; ++i) {
    const QString text = Letters(8 * 1000 * 1000, quint32(100 + i / 2));
    if (i % 2 == 0) {
      EXPECT_EQ(c.Exec(QStringLiteral("update WL_info set Info = '%1' where InfoId = 1").arg(text)), 1);
    } else {
      auto ds = c.Open(QStringLiteral("select cast(Info as blob) as t from WL_info where InfoId = 1"));
      EXPECT_EQ(ds->Fields(0)->AsBytes().size(), text.size());
    }
    peak = std::max(peak, server.Resident());
  }
  // The heap is handed back on a worker after each reply: wait for it.
  qint64 after = 0;
  const bool back = vtl::test::WaitFor(
      [&] {
        after = server.Resident();
        return after >= 0 && after - before <= 50 * kMiB;
      },
      30000);
  std::printf("server RSS before %.1f MiB, highest seen %.1f MiB, after %.1f MiB\n", double(before) / kMiB,
              double(peak) / kMiB, double(after) / kMiB);
  EXPECT_TRUE(back) << "before " << before / kMiB << " MiB, after " << after / kMiB << " MiB";
  // And it still serves.
  EXPECT_EQ(c.Open(Page(QStringLiteral("Foruminfo1 = 26")))->RecordCount(), 50);
}
