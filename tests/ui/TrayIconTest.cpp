// The tray wrapper remembers every balloon, with or without a system tray.
#include "QtTestEnv.h"
#include "platform/ui/TrayIcon.h"

using namespace vtl::ui;

TEST(TrayIcon, RecordsBalloons) {
  TTrayIcon tray;
  // Without a balloon the optional is empty, which differs from a balloon with empty texts.
  EXPECT_FALSE(tray.LastBalloon().has_value());
  tray.SetHint(QStringLiteral("Vantrel软件1.0.0.1"));
  tray.Show();
  EXPECT_TRUE(tray.Visible());
  tray.ShowBalloon(QStringLiteral("Vantrel温馨提示"), QStringLiteral("网络已断开，请重新登录或退出系统！"),
                   TBalloonIcon::Info, 10000);
  tray.ShowBalloon("b", "second", TBalloonIcon::Warning, 3000);
  ASSERT_EQ(tray.History().size(), 2u);
  // The history runs from oldest to newest: front() is the first balloon shown, LastBalloon() the
  // latest one.
  const TBalloon &first = tray.History().front();
  EXPECT_EQ(first.Title, QStringLiteral("Vantrel温馨提示"));
  EXPECT_EQ(first.Text, QStringLiteral("网络已断开，请重新登录或退出系统！"));
  EXPECT_EQ(first.Icon, TBalloonIcon::Info);
  EXPECT_EQ(first.Msecs, 10000);
  ASSERT_TRUE(tray.LastBalloon().has_value());
  EXPECT_EQ(tray.LastBalloon()->Text, "second");
  EXPECT_EQ(tray.LastBalloon()->Icon, TBalloonIcon::Warning);
  EXPECT_EQ(tray.Hint(), QStringLiteral("Vantrel软件1.0.0.1"));
  tray.ClearHistory();
  EXPECT_FALSE(tray.LastBalloon().has_value());
}

TEST(TrayIcon, HistoryIsBounded) {
  TTrayIcon tray;
  // Show() is not called here, yet the balloons are still recorded. The loop adds 25 more than the
  // history holds.
  for (int i = 0; i < TTrayIcon::HistoryLimit + 25; ++i) tray.ShowBalloon("t", QString::number(i));
  ASSERT_EQ(int(tray.History().size()), TTrayIcon::HistoryLimit);
  // The oldest entries make room: 0 to 24 are gone, so 25 is now in front and the last number,
  // HistoryLimit + 24, is at the end.
  EXPECT_EQ(tray.History().front().Text, "25");
  EXPECT_EQ(tray.LastBalloon()->Text, QString::number(TTrayIcon::HistoryLimit + 24));
}
