// The signed information file, release paths and version numbers.
#include <sodium.h>

#include "platform/upgrade/ReleasePath.h"
#include "platform/upgrade/UpgradeError.h"
#include "platform/upgrade/VersionNumber.h"
#include "support/Printers.h"
#include "upgrade/ReleaseFixture.h"

namespace vtl::test {
namespace {

using namespace vtl::upgrade;

using ReleaseTest = TReleaseFixture;

TEST_F(ReleaseTest, SignedInformationFileReadsBackWithEveryFile) {
  const TReleaseManifest m = ReadSignedManifest(InfoText(), FKeys.Public);
  EXPECT_EQ(m.Version, QStringLiteral("1.10"));
  // The three source files; the information file does not list itself.
  ASSERT_EQ(m.Files.size(), 3);
  for (const char *path : {"VTLClient", "a.txt", "sub/b.txt"}) {
    const TReleaseFile *f = m.Find(QLatin1String(path));
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(f->Size, QFileInfo(Source(path)).size()) << path;
    EXPECT_EQ(f->Sha256, FileSha256(Source(path))) << path;
    EXPECT_EQ(ReadFile(Release(f->Path)), ReadFile(Source(path))) << path;
  }
  EXPECT_NO_THROW(VerifyFiles(FRelease.path(), m));
}

TEST_F(ReleaseTest, ChangedFileFailsItsDigest) {
  ASSERT_TRUE(WriteFile(Release(QStringLiteral("a.txt")), "bad a"));  // same size, other bytes
  // The information file was not touched, so its signature still holds and reading it succeeds;
  // the changed file is noticed only by VerifyFiles.
  const TReleaseManifest m = ReadSignedManifest(InfoText(), FKeys.Public);
  EXPECT_THROW(VerifyFiles(FRelease.path(), m), EUpgradeError);
  ASSERT_TRUE(QFile::remove(Release(QStringLiteral("sub/b.txt"))));
  // Restores a.txt, so that the missing sub/b.txt is the only reason left for the second failure.
  ASSERT_TRUE(WriteFile(Release(QStringLiteral("a.txt")), "new a"));
  EXPECT_THROW(VerifyFiles(FRelease.path(), m), EUpgradeError);
}

// Change receives a copy of the valid text and returns the text to be read. OtherKey makes the
// test check it with the public key of a different pair.
struct TTamper {
  const char *Name;
  std::function<QByteArray(QByteArray)> Change;
  bool OtherKey = false;
};

TEST_F(ReleaseTest, TamperedOrForeignInformationFileIsRefused) {
  // The size case turns the 5 of a.txt into 6. The added line is well formed, with 64 hex digits
  // as its digest, and stands before the signature, so it falls into the signed part. The last
  // case leaves the text alone and changes only the key.
  const TTamper cases[] = {
      {"version raised", [](QByteArray t) { return t.replace("version 1.10", "version 9.10"); }},
      {"size changed", [](QByteArray t) { return t.replace(" 5 a.txt", " 6 a.txt"); }},
      {"file line added",
       [](QByteArray t) { return t.insert(t.indexOf("signature"), "file " + QByteArray(64, 'a') + " 1 evil.sh\n"); }},
      {"signature cut", [](QByteArray t) { return t.left(t.size() - 10) + '\n'; }},
      {"signature dropped", [](QByteArray t) { return t.left(t.indexOf("signature")); }},
      {"signed with another key", [](QByteArray t) { return t; }, true},
  };
  for (const TTamper &c : cases) {
    const QByteArray key = c.OtherKey ? NewKeyPair().Public : FKeys.Public;
    const QByteArray text = c.Change(InfoText());
    EXPECT_THROW(ReadSignedManifest(text, key), EUpgradeError) << c.Name;
  }
  // The counter-check: the unchanged text with the right key is accepted, so the refusals above
  // come from the changes.
  EXPECT_NO_THROW(ReadSignedManifest(InfoText(), FKeys.Public));
}

TEST(ReleasePathTest, OnlyRelativePathsInsideTheFolderPass) {
  // Backslashes and drive letters are refused on every platform, and ".." even where it would stay
  // inside, as in "sub/..". The bar separates paths in the server's list, and a line break would
  // split a line of the information file.
  const std::pair<const char *, bool> cases[] = {
      {"VTLClient", true},
      {"leaflet/leaflet.js", true},
      {"a b.txt", true},
      {"..", false},
      {"../VTLServer.db", false},
      {"sub/../../x", false},
      {"sub/..", false},
      {"./a", false},
      {"/etc/passwd", false},
      {"\\windows\\x", false},
      {"C:x", false},
      {"c:\\Windows\\x", false},
      {"C:/Windows/x", false},
      {"a//b", false},
      {"a\\..\\b", false},
      {"", false},
      {"a|b", false},
      {"a\nb", false},
  };
  for (const auto &[path, safe] : cases) EXPECT_EQ(IsSafeReleasePath(QString::fromUtf8(path)), safe) << path;
}

// A manifest that names a path outside the folder is refused even when its
// signature is good: the signer's tool never writes one, so it is signed here
// by hand.
TEST(ReleasePathTest, SignedManifestWithAnUnsafePathIsRefused) {
  // libsodium has to be initialised before it is used directly; it returns 0 the first time, 1 if
  // that was already done, and a negative number on failure.
  ASSERT_GE(sodium_init(), 0);
  const TKeyPair keys = NewKeyPair();
  for (const char *path : {"../evil.sh", "/etc/cron.d/x", "C:/Windows/evil.exe", "c:\\evil.exe", "a/../../b"}) {
    // Follows the layout of the information file by hand. The signature covers exactly these
    // bytes, and its own line is appended afterwards.
    const QByteArray body = "VTLRelease 1\nversion 2.0\nfile " + Sha256("x").toHex() + " 1 " + path + "\n";
    QByteArray sig(crypto_sign_BYTES, '\0');
    // The length output may be null because a detached signature has the fixed size
    // crypto_sign_BYTES, which sig already has.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(body.constData()), quint64(body.size()),
                         reinterpret_cast<const unsigned char *>(keys.Secret.constData()));
    EXPECT_THROW(ReadSignedManifest(body + "signature " + sig.toHex() + "\n", keys.Public), EUpgradeError) << path;
    TReleaseManifest m{QStringLiteral("2.0"), {TReleaseFile{QString::fromUtf8(path), 1, Sha256("x")}}};
    // The signing side refuses the same paths, so such a manifest can't be produced through
    // SignManifest either.
    EXPECT_THROW(SignManifest(m, keys.Secret), EUpgradeError) << path;
  }
}

TEST(VersionNumberTest, PartsCompareAsNumbers) {
  // Parts compare as numbers, so 1.10 is above 1.9 because 10 > 9, although text order would say
  // otherwise. Missing parts count as zero, which makes "1.0" equal to "1" and puts "1.1" above an
  // empty version.
  const std::tuple<const char *, const char *, int> cases[] = {
      {"1.10", "1.9", 1},     {"1.9", "1.10", -1}, {"1.0", "1", 0}, {"2", "1.99", 1},
      {"1.2.10", "1.2.9", 1}, {"1.1", "", 1},      {"", "", 0},     {"10", "9", 1},
  };
  for (const auto &[a, b, sign] : cases) {
    const int r = CompareVersions(QLatin1String(a), QLatin1String(b));
    // Reduces the result to -1, 0 or 1, so only its sign matters and not its size.
    EXPECT_EQ((r > 0) - (r < 0), sign) << a << " vs " << b;
  }
  EXPECT_GT(VersionCode(QStringLiteral("1.10")), VersionCode(QStringLiteral("1.9")));
  // Each part takes three decimal digits: 1 * 1000000 + 2 * 1000 + 3 = 1002003.
  EXPECT_EQ(VersionCode(QStringLiteral("1.2.3")), 1002003);
  EXPECT_TRUE(IsVersionText(QStringLiteral("1.10")));
  for (const char *bad : {"", "1.", ".1", "1..2", "v1", "1.2a"}) EXPECT_FALSE(IsVersionText(QLatin1String(bad))) << bad;
}

}  // namespace
}  // namespace vtl::test
