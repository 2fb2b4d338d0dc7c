/*
 * Runs the core helpers on small inputs and compares exact results: GBK conversion, seeded
 * scrambling to hex, address and list parsing, time stamps, ini settings and the warning for a
 * caught exception. The ini tests write a real file in a temporary folder, close it and load it by
 * path, so reading goes through the same route as in use. The code page is shared by the process,
 * so tests with Chinese text set it before they convert.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>

#include "platform/core/AppSettings.h"
#include "platform/core/ConfigFile.h"
#include "platform/core/LogCaught.h"
#include "platform/core/Utils.h"
#include "protocol/AnsiCodec.h"
#include "support/CapturedWarnings.h"
#include "support/Printers.h"

using namespace vtl;

// In GBK 中 is D6 D0 and 国 is B9 FA, so the first four bytes cover two characters.
TEST(AnsiCodec, GbkRoundTripAndBytes) {
  ASSERT_TRUE(SetAnsiCodePage("GBK"));
  QString text = QStringLiteral("中国 abc 石家庄");
  QByteArray bytes = ToAnsi(text);
  EXPECT_EQ(bytes.left(4), QByteArray("\xD6\xD0\xB9\xFA"));
  EXPECT_EQ(FromAnsi(bytes), text);
  EXPECT_EQ(AnsiCodePageLcid(), 2052);
}

// The input is 61 FF 62 D6. Its literal is split after \xFF because a hex escape swallows every
// hex digit that follows, and b is one.
TEST(AnsiCodec, BadBytesBecomeReplacementCharacters) {
  ASSERT_TRUE(SetAnsiCodePage("GBK"));
  // 0xFF is not a GBK byte; a lone lead byte at the end is truncated.
  QString s =
      FromAnsi(QByteArray("a\xFF"
                          "b\xD6",
                          4));
  EXPECT_EQ(s, QString::fromUtf16(u"a\uFFFDb\uFFFD"));
  // A character GBK lacks becomes '?', the rest survives.
  EXPECT_EQ(ToAnsi(QString::fromUtf16(u"x\U0001F600y")), QByteArray("x?y"));
  // A refused name leaves the page set before in force.
  EXPECT_FALSE(SetAnsiCodePage("NO-SUCH-CODEPAGE"));
  EXPECT_EQ(AnsiCodePage(), "GBK");
}

TEST(Scramble, LayoutAndRoundTripEveryByte) {
  QByteArray key("brombaskelt");
  // The result starts with the seed as two hex digits, then takes two for each byte: 2 for no
  // input, 2 + 3 * 2 = 8 for "abc".
  EXPECT_EQ(ScrambleHexBytes(QByteArray(), key).size(), 2);
  QString abc = ScrambleHexBytes("abc", key);
  EXPECT_EQ(abc.size(), 8);
  for (int seed = 0; seed < 256; ++seed)
    EXPECT_EQ(UnscrambleHexBytes(ScrambleHexBytes("abc", key, seed), key), QByteArray("abc")) << seed;
  QByteArray all;
  // Byte 0 is left out: sums are taken modulo 255, so 0 and 255 scramble to the same value and
  // could not be told apart.
  for (int b = 1; b <= 255; ++b) all.append(char(b));
  for (int seed : {0, 1, 127, 254, 255})
    EXPECT_EQ(UnscrambleHexBytes(ScrambleHexBytes(all, key, seed), key), all) << seed;
  // First step by hand: seed 0x10, 'a' = 0x61, key 'b' = 0x62: (0x10+0x61)%255 ^ 0x62 = 0x13.
  EXPECT_TRUE(ScrambleHexBytes("a", key, 0x10) == "1013");
}

TEST(Scramble, ChineseTextAndSeedDependence) {
  SetAnsiCodePage("GBK");
  QString pw = QStringLiteral("密码abc123");
  QString s1 = ScrambleHex(pw, "tarpelush73140586");
  EXPECT_EQ(UnscrambleHex(s1, "tarpelush73140586"), pw);
  // Changing the seed pair alone changes only the first unscrambled byte.
  QString s = ScrambleHexBytes("hello", "brombaskelt", 0x20);
  QString t = s;
  // The first pair holds the seed, so 20 becomes 21. A later byte is recovered from the scrambled
  // pair before it, which is unchanged, so the difference does not spread.
  t.replace(0, 2, "21");
  QByteArray a = UnscrambleHexBytes(s, "brombaskelt"), b = UnscrambleHexBytes(t, "brombaskelt");
  EXPECT_NE(a[0], b[0]);
  EXPECT_EQ(a.mid(1), b.mid(1));
}

TEST(Utils, IsIPv4Table) {
  struct {
    const char *text;
    bool ok;
  } cases[] = {
      {"192.168.0.1", true}, {"010.0.0.255", true}, {"0.0.0.0", true}, {"256.1.1.1", false},
      {"1.2.3", false},      {"1.2.3.4.5", false},  {"1..2.3", false}, {"1.2.3.", false},
      {"localhost", false},  {"", false},           {".1.2.3", false}, {"1.2.3.4 ", false},
  };
  // Four decimal parts up to 255 are needed. Leading zeros pass, while an empty part, a fifth part
  // or a trailing blank fails.
  for (auto &c : cases) EXPECT_EQ(IsIPv4(c.text), c.ok) << c.text;
}

TEST(Utils, SplitKeepsInnerEmptyPartsAndDropsBlankTail) {
  QStringList l;
  SplitToList("a,,b,", l, ',');
  EXPECT_EQ(l, QStringList({"a", "", "b"}));
  // The list is reused on purpose: a call replaces what the list held before.
  SplitToList("a, ", l, ',');
  EXPECT_EQ(l, QStringList({"a"}));
  SplitToList("", l, ',');
  EXPECT_TRUE(l.isEmpty());
  EXPECT_EQ(SplitShared("x|y", '|'), QStringList({"x", "y"}));
}

TEST(Utils, StampsAndAppPath) {
  EXPECT_EQ(NowTimeStr().size(), 8);
  EXPECT_EQ(TimeStamp6().size(), 6);
  EXPECT_EQ(DateStamp8().size(), 8);
  qputenv("VTL_APP_DIR", "/tmp/vtl-app");
  EXPECT_EQ(AppPath(), "/tmp/vtl-app/");
  // The variable belongs to the whole process, so it is removed before a later test can see it.
  qunsetenv("VTL_APP_DIR");
  EXPECT_TRUE(AppPath().endsWith('/'));
}

TEST(Settings, DefaultsAndIniOverrides) {
  TAppSettings s;
  EXPECT_EQ(s.ScrambleKey, "brombaskelt");
  EXPECT_EQ(s.ChatScrambleKey, "tarpelush73140586");
  EXPECT_EQ(s.ServiceAccount, "client");
  QTemporaryDir dir;
  QString ini = dir.filePath("config.ini");
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[VTLClient]\nScrambleKey=otherkey\nServicePassword=\n");
  // QFile buffers what is written; closing puts it on disk before LoadIni opens the file by name.
  f.close();
  EXPECT_TRUE(s.LoadIni(ini));
  EXPECT_EQ(s.ScrambleKey, "otherkey");
  EXPECT_EQ(s.ServicePassword, "31746058");  // empty value keeps the default
  EXPECT_FALSE(s.LoadIni(dir.filePath("missing.ini")));
}

// Every key of config.ini is read through one table; each key's reading
// (absent, empty, not a number, with blanks) as the settings see it.
TEST(ConfigFile, ReadsEveryKeyOfTheTableOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.ini");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      "[VTLClient]\nLoginSvrIp=\nChatSvrPort= 9952 \nLoginSvrPort=abc\nAboutCompany=\xe4\xb8\xad\xe6\x96\x87\n"
      "[Other]\nScrambleKey=ignored\n");
  f.close();
  const TConfigFile ini(path);
  ASSERT_TRUE(ini.Exists());
  // Value tells a present but empty key from an absent one, which gives nullopt. Text fills in the
  // table's default for an absent key, and NonEmpty uses its fallback for an empty one too.
  EXPECT_EQ(ini.Value(EConfigKey::LoginSvrIp), QString());  // present and empty
  EXPECT_EQ(ini.Value(EConfigKey::ChatSvrIp), std::nullopt);
  EXPECT_EQ(ini.Text(EConfigKey::ChatSvrIp), "127.0.0.1");
  EXPECT_EQ(ini.NonEmpty(EConfigKey::LoginSvrIp, "fallback"), "fallback");
  // The blanks around 9952 are ignored, while "abc" gives nullopt and not zero.
  EXPECT_EQ(ini.Number(EConfigKey::ChatSvrPort), 9952);
  EXPECT_EQ(ini.Number(EConfigKey::LoginSvrPort), std::nullopt);
  EXPECT_EQ(ini.Text(EConfigKey::AboutCompany), QString::fromUtf8("中文"));
  EXPECT_EQ(ini.Value(EConfigKey::ScrambleKey), std::nullopt);  // another section

  const TConfigFile missing(dir.filePath("missing.ini"));
  EXPECT_FALSE(missing.Exists());
  EXPECT_EQ(missing.Text(EConfigKey::ScrambleKey), "brombaskelt");
  // The table holds one entry a key, in order, with distinct names.
  QSet<QString> names;
  // The bound is the last enumerator, so a key added after UpdatePublicKey is not covered until
  // the bound moves.
  for (int k = 0; k <= int(EConfigKey::UpdatePublicKey); ++k) {
    const TConfigKeyDef &def = ConfigKeyDef(EConfigKey(k));
    EXPECT_EQ(int(def.Key), k);
    names.insert(QString::fromLatin1(def.Name));
  }
  // A name used twice would collapse in the set and make it smaller than the number of keys.
  EXPECT_EQ(names.size(), int(EConfigKey::UpdatePublicKey) + 1);
}

TEST(LogCaught, WarnsWithWhereAndTheExceptionsText) {
  struct TCase {
    const char *Name;
    std::function<void()> Throw;
    const char *Scope;
    QString Line;
  };
  const TCase cases[] = {
      {"std::exception", [] { throw std::runtime_error("socket gone"); }, nullptr,
       QStringLiteral("hub loop failed: socket gone")},
      {"with a scope", [] { throw std::logic_error("bad state"); }, "chat",
       QStringLiteral("chat hub loop failed: bad state")},
      {"not a std::exception", [] { throw 42; }, nullptr,
       QStringLiteral("hub loop failed: an exception that is not a std::exception")},
  };
  for (const TCase &c : cases) {
    // A fresh capture for each case keeps the lines of earlier cases out of the comparison.
    vtl::test::TCapturedWarnings warnings;
    try {
      c.Throw();
    } catch (...) {
      // LogCaught is not handed the exception; it finds the one being handled, so it must be
      // called inside a catch block.
      LogCaught(c.Scope, "hub loop");
    }
    EXPECT_EQ(warnings.Lines(), QStringList{c.Line}) << c.Name;
  }
}
