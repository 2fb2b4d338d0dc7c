// vtl-release: makes the signed client releases VTLServer serves (--updates).
//
//   vtl-release keygen SECRET_KEY_FILE PUBLIC_KEY_FILE
//   vtl-release build SOURCE_DIR RELEASE_DIR VERSION SECRET_KEY_FILE
//
// "build" copies every file under SOURCE_DIR (a build tree's client files)
// into RELEASE_DIR and writes the information file AutoUpgraderPro.inf:
// the version, each file's path, size and SHA-256, signed with the secret
// key.  Keys are hex text; the client checks releases with the public key
// (its setting UpdatePublicKey).
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "platform/upgrade/ReleaseFolder.h"
#include "platform/upgrade/UpgradeError.h"

namespace {

using namespace vtl::upgrade;

int Usage() {
  std::fprintf(stderr,
               "usage: vtl-release keygen SECRET_KEY_FILE PUBLIC_KEY_FILE\n"
               "       vtl-release build SOURCE_DIR RELEASE_DIR VERSION SECRET_KEY_FILE\n");
  return 2;
}

void WriteText(const QString &Ipath, const QByteArray &Itext, bool Isecret) {
  QSaveFile f(Ipath);
  if (!f.open(QIODevice::WriteOnly) || f.write(Itext + '\n') != Itext.size() + 1 || !f.commit())
    throw EUpgradeError(QStringLiteral("cannot write %1").arg(Ipath));
  if (Isecret) QFile::setPermissions(Ipath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  try {
    if (a.size() == 4 && a[1] == QLatin1String("keygen")) {
      const TKeyPair k = NewKeyPair();
      WriteText(a[2], k.Secret.toHex(), true);
      WriteText(a[3], k.Public.toHex(), false);
      return 0;
    }
    if (a.size() == 6 && a[1] == QLatin1String("build")) {
      QFile keyFile(a[5]);
      if (!keyFile.open(QIODevice::ReadOnly)) throw EUpgradeError(QStringLiteral("cannot read %1").arg(a[5]));
      const QByteArray key = KeyFromHex(keyFile.read(1024), kSecretKeyBytes);
      if (key.isEmpty()) throw EUpgradeError(QStringLiteral("%1 holds no secret key").arg(a[5]));
      const TReleaseManifest m = BuildRelease(a[2], a[3], a[4], key);
      std::printf("release %s: %lld files in %s\n", qPrintable(m.Version), (long long)m.Files.size(), qPrintable(a[3]));
      return 0;
    }
  } catch (const EUpgradeError &e) {
    std::fprintf(stderr, "vtl-release: %s\n", e.what());
    return 1;
  }
  return Usage();
}
