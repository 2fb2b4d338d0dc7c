#pragma once
// The information file of a release ("AutoUpgraderPro.inf"): the version and,
// for every client file, its path, size and SHA-256, signed with Ed25519.
//
//   VTLRelease 1
//   version 1.10
//   file <sha256 hex> <size> <path>
//   ...
//   signature <Ed25519 signature of every byte above, hex>
//
// Keys travel as hex text: a public key of 32 bytes, a secret key of 64.
#include <QByteArray>
#include <QList>
#include <QString>

namespace vtl::upgrade {

// The fixed name of the information file on the update server and in a
// release folder.
inline const QString &InfoFileName() {
  static const QString s = QStringLiteral("AutoUpgraderPro.inf");
  return s;
}

// The longest information file accepted.
inline constexpr qint64 kMaxInfoFileBytes = 1024 * 1024;

struct TReleaseFile {
  QString Path;       // relative, "/" between folders (IsSafeReleasePath)
  qint64 Size = 0;    // bytes
  QByteArray Sha256;  // 32 bytes
};

struct TReleaseManifest {
  QString Version;
  QList<TReleaseFile> Files;

  const TReleaseFile *Find(const QString &Ipath) const;
};

struct TKeyPair {
  QByteArray Public;  // 32 bytes
  QByteArray Secret;  // 64 bytes
};

// A fresh key pair.
TKeyPair NewKeyPair();
// A key from its hex text (blanks around it ignored); empty when the text
// is not a key of Isize bytes.
QByteArray KeyFromHex(const QByteArray &Ihex, int Isize);
inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSecretKeyBytes = 64;

// The signed text of a manifest.  Throws EUpgradeError when the manifest
// holds a bad version or path or the key is not a secret key.
QByteArray SignManifest(const TReleaseManifest &Imanifest, const QByteArray &IsecretKey);

// Reads a signed text: the signature must verify with IpublicKey before
// anything else is read.  Throws EUpgradeError saying what is wrong.
TReleaseManifest ReadSignedManifest(const QByteArray &Itext, const QByteArray &IpublicKey);

// Reads the manifest of a signed text without looking at its signature:
// for the server, which serves the release it was given.
TReleaseManifest ReadManifestUnverified(const QByteArray &Itext);

// SHA-256 of bytes and of a file (throws EUpgradeError when unreadable).
QByteArray Sha256(const QByteArray &Ibytes);
QByteArray FileSha256(const QString &Ipath);

}  // namespace vtl::upgrade
