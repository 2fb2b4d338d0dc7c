// The bytes the data connections hold stay within their bounds: a reply too
// large for one connection, or requests and replies past what all of them
// may hold together, are refused with -1 and a message; small requests
// (writes included) are still served, and a request body that stops
// arriving is not held until the idle limit.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <mutex>

#include "TestClient.h"
#include "support/Wait.h"

using namespace vtl;
using namespace vtl::server;
using namespace vtl::server::test;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

struct TLog {
  std::mutex Lock;
  QStringList Lines;
  QStringList With(const char *Iword) {
    std::lock_guard<std::mutex> g(Lock);
    return Lines.filter(QLatin1String(Iword));
  }
};

// A server whose connections may hold 4 MiB each and 6 MiB together.
std::unique_ptr<TServerApp> StartBounded(const QString &Idir, const std::shared_ptr<TLog> &Ilog,
                                         int IsendTimeoutMs = 60000) {
  TAppOptions o;
  o.DbPath = Idir + QStringLiteral("/server.db");
  o.DataBasePort = 0;
  o.Workers = 2;
  o.CacheMillis = 0;
  o.SendTimeoutMs = IsendTimeoutMs;
  o.ConnectionHeldMiB = 4;
  o.TotalHeldMiB = 6;
  auto app = std::make_unique<TServerApp>(o, [Ilog](const QString &Iline) {
    std::lock_guard<std::mutex> g(Ilog->Lock);
    Ilog->Lines << Iline;
  });
  app->Start();
  app->Server().RunInBackground();
  return app;
}

// The server's message for a request, or "" when it was served.
template <typename F>
std::string Refusal(F Irequest) {
  try {
    Irequest();
  } catch (const EServerError &e) {
    return e.what();
  }
  return {};
}

// A statement of about Ibytes bytes that writes Itag into the first listing.
QString LongUpdate(const QString &Itag, qsizetype Ibytes) {
  return QStringLiteral(
             "update WL_info set Info = '%1' || substr('%2', 1, 0) where InfoId = (select min(InfoId) from "
             "WL_info)")
      .arg(Itag, QString(Ibytes, QLatin1Char('x')));
}

QString FirstInfo(TTestClient &Ic) {
  auto ds = Ic.Open(QStringLiteral("select Info from WL_info where InfoId = (select min(InfoId) from WL_info)"));
  return ds->Fields(0)->AsString();
}

}  // namespace

TEST(ServerHeldBytes, ReplyOverTheConnectionBoundIsRefused) {
  QTemporaryDir dir;
  auto log = std::make_shared<TLog>();
  auto app = StartBounded(dir.path(), log);
  TTestClient c(app->Server().DataPorts()[0]);
  ASSERT_EQ(c.LoginService(), 1001);
  // Random bytes do not pack: a reply of about 5 MiB.
  const std::string error = Refusal([&] { c.Open(QStringLiteral("select randomblob(5000000) as b")); });
  EXPECT_NE(error.find("refused: a connection may hold at most 4194304 bytes"), std::string::npos) << error;
  EXPECT_EQ(log->With("refused").size(), 1);
  // The connection goes on, and a reply within the bound is served.
  EXPECT_EQ(c.Open(QStringLiteral("select randomblob(3000000) as b"))->Fields(0)->AsBytes().size(), 3000000);
  EXPECT_TRUE(vtl::test::WaitFor([&] { return app->Server().HeldBytes() == 0; }));
}

TEST(ServerHeldBytes, PastTheTotalLargeWorkIsRefusedAndSmallWritesServed) {
  QTemporaryDir dir;
  auto log = std::make_shared<TLog>();
  auto app = StartBounded(dir.path(), log);
  const uint16_t port = app->Server().DataPorts()[0];
  auto holder = std::make_unique<TTestClient>(port);
  ASSERT_EQ(holder->LoginService(), 1001);
  // A 5 MiB statement of which 3.5 MiB arrive: held as received.
  const qint64 announced = 5 * kMiB;
  holder->SendRaw(TTestClient::Int(int32_t(announced)) + TTestClient::Int(int32_t(announced)) + TTestClient::Int(1) +
                  TTestClient::Int(int32_t(announced - 8)) + QByteArray(int(3.5 * kMiB), 'x'));
  ASSERT_TRUE(vtl::test::WaitFor([&] { return app->Server().HeldBytes() >= 3 * kMiB; }));

  TTestClient c(port);
  ASSERT_EQ(c.LoginService(), 1001);
  const QString before = FirstInfo(c);
  struct {
    const char *Name;
    std::function<void()> Run;
  } refused[] = {
      {"3 MiB statement", [&] { c.Exec(LongUpdate(QStringLiteral("large write"), 3 * kMiB)); }},
      {"3 MiB reply", [&] { c.Open(QStringLiteral("select randomblob(3000000) as b")); }},
  };
  for (const auto &r : refused) {
    const std::string error = Refusal(r.Run);
    EXPECT_NE(error.find("the server's connections hold"), std::string::npos) << r.Name << ": " << error;
  }
  EXPECT_EQ(FirstInfo(c), before);  // the refused write did nothing
  // Small requests are served, and a write that was answered is there.
  EXPECT_EQ(c.Exec(LongUpdate(QStringLiteral("small write"), 1000)), 1);
  EXPECT_EQ(FirstInfo(c), QStringLiteral("small write"));
  // A large reply that reports a write it made goes out whatever the bound.
  EXPECT_EQ(c.Open(QStringLiteral("update WL_info set Info = 'returned' where InfoId = (select min(InfoId) from "
                                  "WL_info) returning randomblob(3000000) as b"))
                ->Fields(0)
                ->AsBytes()
                .size(),
            3000000);
  EXPECT_EQ(FirstInfo(c), QStringLiteral("returned"));
  // A blob write has no reply to carry the refusal: its connection closes.
  {
    TTestClient blob(port);
    ASSERT_EQ(blob.LoginService(), 1001);
    blob.Blob(QStringLiteral("update WL_UserPic set Pic = :Pbob where UserId = 1"), QByteArray(int(3 * kMiB), 'p'));
    EXPECT_TRUE(blob.WaitClosed(10));
  }
  EXPECT_NE(c.Open(QStringLiteral("select coalesce(length(Pic), 0) as n from WL_UserPic where UserId = 1"))
                ->Fields(0)
                ->AsString(),
            QString::number(3 * kMiB));

  holder.reset();  // gone: what it held is free again
  ASSERT_TRUE(vtl::test::WaitFor([&] { return app->Server().HeldBytes() == 0; }));
  EXPECT_EQ(c.Exec(LongUpdate(QStringLiteral("large write"), 3 * kMiB)), 1);
  EXPECT_EQ(FirstInfo(c), QStringLiteral("large write"));
  EXPECT_EQ(c.Open(QStringLiteral("select randomblob(3000000) as b"))->Fields(0)->AsBytes().size(), 3000000);
  EXPECT_EQ(log->With("refused").size(), 3) << log->With("refused").join(QLatin1Char('\n')).toStdString();
}

TEST(ServerHeldBytes, StalledRequestBodyIsClosedAfterTheSendLimit) {
  QTemporaryDir dir;
  auto log = std::make_shared<TLog>();
  auto app = StartBounded(dir.path(), log, 300);
  TTestClient staller(app->Server().DataPorts()[0]);
  ASSERT_EQ(staller.LoginService(), 1001);
  staller.SendRaw(TTestClient::Int(int32_t(4 * kMiB)) + TTestClient::Int(int32_t(4 * kMiB)) + TTestClient::Int(1) +
                  TTestClient::Int(int32_t(4 * kMiB - 8)) + QByteArray(int(kMiB), 'x'));
  // Without the limit the body would be held for the idle limit (ten minutes).
  EXPECT_TRUE(staller.WaitClosed(30));
  EXPECT_EQ(log->With("request stalled").size(), 1);
  EXPECT_TRUE(vtl::test::WaitFor([&] { return app->Server().HeldBytes() == 0; }));
}
