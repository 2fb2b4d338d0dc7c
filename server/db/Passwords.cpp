/*
 * Hashes and checks members' passwords and makes session keys with libsodium. What a client sends
 * goes through ClearPassword first, and the clear text then goes to HashPassword or
 * PasswordMatches. Functions that call libsodium first run EnsureSodium.
 */
#include "db/Passwords.h"

#include <sodium.h>

#include <cctype>
#include <stdexcept>

#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "protocol/AnsiCodec.h"

namespace vtl::server {
namespace {

void EnsureSodium() {
  // The static runs sodium_init once even when several threads arrive together; a failure is
  // remembered and throws at each call.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

QString Hex(const unsigned char *Ibytes, size_t In) {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(Ibytes), qsizetype(In)).toHex());
}

}  // namespace

QString HashPassword(const QString &Iclear) {
  EnsureSodium();
  const QByteArray clear = Iclear.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, clear.constData(), quint64(clear.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory hashing a password");
  return QString::fromLatin1(out);
}

bool PasswordMatches(const QString &Ihash, const QString &Iclear) {
  if (!IsPasswordHash(Ihash)) return false;
  EnsureSodium();
  const QByteArray hash = Ihash.toLatin1();
  const QByteArray clear = Iclear.toUtf8();
  // The hash text carries its own salt and cost limits, so older hashes still verify after the
  // limits in HashPassword change.
  return crypto_pwhash_str_verify(hash.constData(), clear.constData(), quint64(clear.size())) == 0;
}

bool IsPasswordHash(const QString &Istored) {
  // crypto_pwhash_STRBYTES counts the closing zero byte, so a genuine hash is shorter than it.
  return Istored.startsWith(QLatin1String("$argon2id$")) && Istored.size() < int(crypto_pwhash_STRBYTES);
}

QString ClearPassword(const QString &Iscrambled) {
  const QString key = GSettings().ScrambleKey;
  // Scrambled text is pairs of hex digits, so "abc" (odd length) or "pass" (not hex) comes back
  // unchanged.
  if (Iscrambled.size() < 2 || Iscrambled.size() % 2 != 0) return Iscrambled;
  for (QChar c : Iscrambled)
    if (!isxdigit(c.toLatin1())) return Iscrambled;
  return FromAnsi(UnscrambleHexBytes(Iscrambled, ToAnsi(key)));
}

QString NewSessionKey() {
  EnsureSodium();
  unsigned char key[32];
  randombytes_buf(key, sizeof key);
  return Hex(key, sizeof key);
}

QString SessionKeyDigest(const QString &Ikey) {
  EnsureSodium();
  const QByteArray key = Ikey.toLatin1();
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(key.constData()),
                     quint64(key.size()), nullptr, 0);
  return Hex(digest, sizeof digest);
}

}  // namespace vtl::server
