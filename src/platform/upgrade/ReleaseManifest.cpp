/*
 * Writes, signs and reads the information file, and computes the SHA-256 digests it lists.
 * SignManifest lets Body check and format the manifest, then appends a signature over exactly
 * those bytes. ReadSignedManifest goes the other way: it cuts the text at the signature line,
 * verifies the part before it and only then passes that part to ParseManifestBody. Both directions
 * apply the same rules to version, paths, sizes and duplicates, so a change to the format has to
 * be made in Body and in the parser together. The functions that call libsodium run InitSodium
 * first.
 */
#include "platform/upgrade/ReleaseManifest.h"

#include <sodium.h>

#include <QFile>
#include <QSet>
#include <QStringList>

#include "platform/upgrade/ReleasePath.h"
#include "platform/upgrade/UpgradeError.h"
#include "platform/upgrade/VersionNumber.h"

namespace vtl::upgrade {

namespace {

// Compared with the whole first line, so a text with a different number after the name is refused.
const QByteArray kMagic = QByteArrayLiteral("VTLRelease 1");
const QByteArray kSignature = QByteArrayLiteral("signature ");

// The static is initialised once, even with several threads calling. sodium_init returns 1 when
// the library is already running, hence >= 0; a failure is remembered and makes each later call
// throw.
void InitSodium() {
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw EUpgradeError(QStringLiteral("libsodium cannot start"));
}

[[noreturn]] void Bad(const QString &Iwhat) { throw EUpgradeError(QStringLiteral("升级信息文件无效：%1").arg(Iwhat)); }

// Lines end in a bare newline, and a path cannot smuggle one in because IsSafeReleasePath refuses
// control characters.
QByteArray Body(const TReleaseManifest &Im) {
  if (!IsVersionText(Im.Version)) throw EUpgradeError(QStringLiteral("bad version: %1").arg(Im.Version));
  QByteArray body = kMagic + '\n';
  body += "version " + Im.Version.toUtf8() + '\n';
  QSet<QString> seen;
  for (const TReleaseFile &f : Im.Files) {
    if (!IsSafeReleasePath(f.Path) || f.Path == InfoFileName())
      throw EUpgradeError(QStringLiteral("bad path: %1").arg(f.Path));
    if (seen.contains(f.Path)) throw EUpgradeError(QStringLiteral("path twice: %1").arg(f.Path));
    seen.insert(f.Path);
    if (f.Sha256.size() != 32 || f.Size < 0) throw EUpgradeError(QStringLiteral("bad digest: %1").arg(f.Path));
    body += "file " + f.Sha256.toHex() + ' ' + QByteArray::number(f.Size) + ' ' + f.Path.toUtf8() + '\n';
  }
  return body;
}

TReleaseFile FileLine(const QByteArray &Iline) {
  // "file <64 hex> <size> <path>"; the path may hold blanks.
  const QList<QByteArray> parts = Iline.split(' ');
  if (parts.size() < 4 || parts[1].size() != 64) Bad(QStringLiteral("文件行格式错误"));
  TReleaseFile f;
  f.Sha256 = QByteArray::fromHex(parts[1]);
  bool ok = false;
  f.Size = parts[2].toLongLong(&ok);
  // QByteArray::fromHex skips characters that are not hex digits, so the digest is encoded again
  // and compared to make sure all 64 were digits.
  if (f.Sha256.size() != 32 || f.Sha256.toHex() != parts[1].toLower() || !ok || f.Size < 0)
    Bad(QStringLiteral("文件行格式错误"));
  // The path starts after "file ", the digest, a blank, the size and a blank. For the size "120"
  // that is 5 + 64 + 1 + 3 + 1 = 74. Cutting the line there, rather than using parts[3], keeps
  // blanks in the path.
  const int at = 5 + 64 + 1 + parts[2].size() + 1;
  f.Path = QString::fromUtf8(Iline.mid(at));
  if (!IsSafeReleasePath(f.Path) || f.Path == InfoFileName()) Bad(QStringLiteral("不安全的文件路径 %1").arg(f.Path));
  return f;
}

// Expects Ibody to end with a newline, as both callers arrange; the last piece of the split is
// then empty and can be dropped. A manifest with no file lines is accepted, a blank line is not.
TReleaseManifest ParseManifestBody(const QByteArray &Ibody) {
  QList<QByteArray> lines = Ibody.split('\n');
  lines.removeLast();  // after the final newline
  if (lines.size() < 2 || lines[0] != kMagic || !lines[1].startsWith("version ")) Bad(QStringLiteral("文件头错误"));
  TReleaseManifest m;
  m.Version = QString::fromUtf8(lines[1].mid(8));
  if (!IsVersionText(m.Version)) Bad(QStringLiteral("版本号错误"));
  QSet<QString> seen;
  for (qsizetype i = 2; i < lines.size(); ++i) {
    if (!lines[i].startsWith("file ")) Bad(QStringLiteral("未知的行"));
    TReleaseFile f = FileLine(lines[i]);
    if (seen.contains(f.Path)) Bad(QStringLiteral("重复的文件 %1").arg(f.Path));
    seen.insert(f.Path);
    m.Files << f;
  }
  return m;
}

}  // namespace

// Compares paths exactly, case included. The pointer leads into Files and is valid only while that
// list is unchanged; nullptr means not listed.
const TReleaseFile *TReleaseManifest::Find(const QString &Ipath) const {
  for (const TReleaseFile &f : Files)
    if (f.Path == Ipath) return &f;
  return nullptr;
}

TKeyPair NewKeyPair() {
  InitSodium();
  TKeyPair k;
  k.Public.resize(crypto_sign_PUBLICKEYBYTES);
  k.Secret.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(reinterpret_cast<unsigned char *>(k.Public.data()),
                      reinterpret_cast<unsigned char *>(k.Secret.data()));
  return k;
}

QByteArray KeyFromHex(const QByteArray &Ihex, int Isize) {
  const QByteArray hex = Ihex.trimmed();
  if (hex.size() != 2 * Isize) return {};
  const QByteArray key = QByteArray::fromHex(hex);
  // The size alone is not enough: 63 digits and one stray character still decode to 32 bytes.
  // Encoding the key again exposes the stray character.
  return key.size() == Isize && key.toHex() == hex.toLower() ? key : QByteArray();
}

QByteArray SignManifest(const TReleaseManifest &Imanifest, const QByteArray &IsecretKey) {
  InitSodium();
  // libsodium takes the key as a bare pointer and reads a fixed number of bytes, so a shorter key
  // must be stopped here.
  if (IsecretKey.size() != crypto_sign_SECRETKEYBYTES) throw EUpgradeError(QStringLiteral("not a secret key"));
  const QByteArray body = Body(Imanifest);
  QByteArray sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                       reinterpret_cast<const unsigned char *>(body.constData()), quint64(body.size()),
                       reinterpret_cast<const unsigned char *>(IsecretKey.constData()));
  return body + kSignature + sig.toHex() + '\n';
}

TReleaseManifest ReadSignedManifest(const QByteArray &Itext, const QByteArray &IpublicKey) {
  InitSodium();
  if (IpublicKey.size() != crypto_sign_PUBLICKEYBYTES) Bad(QStringLiteral("没有有效的公钥"));
  if (Itext.size() > kMaxInfoFileBytes) Bad(QStringLiteral("文件过大"));
  // Searches from the end, since the signature is the last line. The leading newline makes it
  // match only at the start of a line.
  const qsizetype at = Itext.lastIndexOf("\n" + kSignature);
  if (at < 0 || !Itext.endsWith('\n')) Bad(QStringLiteral("没有签名"));
  // The newline before the signature line belongs to the body, because Body ended with it when the
  // text was signed; leaving it out would make verification fail.
  const QByteArray body = Itext.left(at + 1);
  const QByteArray hex = Itext.mid(at + 1 + kSignature.size()).chopped(1);
  const QByteArray sig = QByteArray::fromHex(hex);
  // Both lengths are tested before the call, which reads a full signature from the pointer without
  // knowing the buffer's size.
  if (hex.size() != 2 * crypto_sign_BYTES || sig.size() != crypto_sign_BYTES ||
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                  reinterpret_cast<const unsigned char *>(body.constData()), quint64(body.size()),
                                  reinterpret_cast<const unsigned char *>(IpublicKey.constData())) != 0)
    throw EUpgradeError(QStringLiteral("升级信息文件的签名无效"));

  return ParseManifestBody(body);
}

// Uses the signature line only to find where the body ends. An altered text is parsed like any
// other, so the result says nothing about who made it.
TReleaseManifest ReadManifestUnverified(const QByteArray &Itext) {
  if (Itext.size() > kMaxInfoFileBytes) Bad(QStringLiteral("文件过大"));
  const qsizetype at = Itext.lastIndexOf("\n" + kSignature);
  if (at < 0) Bad(QStringLiteral("没有签名"));
  return ParseManifestBody(Itext.left(at + 1));
}

QByteArray Sha256(const QByteArray &Ibytes) {
  InitSodium();
  QByteArray out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char *>(out.data()),
                     reinterpret_cast<const unsigned char *>(Ibytes.constData()), quint64(Ibytes.size()));
  return out;
}

QByteArray FileSha256(const QString &Ipath) {
  InitSodium();
  QFile f(Ipath);
  if (!f.open(QIODevice::ReadOnly)) throw EUpgradeError(QStringLiteral("无法读取文件 %1").arg(Ipath));
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  QByteArray chunk;
  // Reads at most 1 MiB at a time, so memory use does not grow with the file.
  while (!(chunk = f.read(1 << 20)).isEmpty())
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char *>(chunk.constData()), quint64(chunk.size()));
  // An empty read means either the end or an error; without this test a read failure would yield
  // the digest of the first part only.
  if (f.error() != QFileDevice::NoError) throw EUpgradeError(QStringLiteral("无法读取文件 %1").arg(Ipath));
  QByteArray out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256_final(&st, reinterpret_cast<unsigned char *>(out.data()));
  return out;
}

}  // namespace vtl::upgrade
