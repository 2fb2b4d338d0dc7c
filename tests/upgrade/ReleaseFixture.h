#pragma once
// A signed release to test with: a few client files in a source folder, a
// key pair made for the test, and the release folder vtl-release would make.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/upgrade/ReleaseFolder.h"
#include "platform/upgrade/ReleaseManifest.h"

namespace vtl::test {

inline bool WriteFile(const QString &Ipath, const QByteArray &Ibytes) {
  QDir().mkpath(QFileInfo(Ipath).absolutePath());
  QFile f(Ipath);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Ibytes) == Ibytes.size();
}

inline QByteArray ReadFile(const QString &Ipath) {
  QFile f(Ipath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The event loop the sockets and the upgrade component need, made once per
// test program (the window tests make a QApplication of their own instead).
inline void EnsureCoreApplication() {
  static int argc = 1;
  static char name[] = "test_upgrade";
  static char *argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

class TReleaseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FKeys = upgrade::NewKeyPair();
    // A file of some size, so that a download reports progress on the way.
    QByteArray big(300 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 1024);
    ASSERT_TRUE(WriteFile(Source("VTLClient"), big));
    ASSERT_TRUE(WriteFile(Source("a.txt"), "new a"));
    ASSERT_TRUE(WriteFile(Source("sub/b.txt"), "new b"));
    FManifest = upgrade::BuildRelease(FSource.path(), FRelease.path(), QStringLiteral("1.10"), FKeys.Secret);
  }

  QString Source(const char *Ipath) const { return QDir(FSource.path()).filePath(QLatin1String(Ipath)); }
  QString Release(const QString &Ipath) const { return QDir(FRelease.path()).filePath(Ipath); }
  QByteArray InfoText() const { return ReadFile(Release(upgrade::InfoFileName())); }

  QTemporaryDir FSource, FRelease;
  upgrade::TKeyPair FKeys;
  upgrade::TReleaseManifest FManifest;
};

}  // namespace vtl::test
