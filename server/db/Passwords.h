#pragma once
// Members' passwords and session keys as the server keeps them: a password
// only as a salted Argon2id hash (libsodium's crypto_pwhash_str at its
// interactive limits), a session key only as its BLAKE2b digest.  Neither
// can be turned back into what it was made from.
#include <QString>

namespace vtl::server {

// The stored form of a clear password.
QString HashPassword(const QString &Iclear);
// Whether Iclear is the password Ihash was made from (false for a value
// that is not a hash of this kind).
bool PasswordMatches(const QString &Ihash, const QString &Iclear);
// Whether Istored is a hash HashPassword made (an older database keeps the
// scrambled password instead).
bool IsPasswordHash(const QString &Istored);

// The clear password of the form clients send and older databases keep:
// ScrambleHex with the configured ScrambleKey.  A text that does not
// unscramble is taken as the password itself.
QString ClearPassword(const QString &Iscrambled);

// A new session key (64 hex digits of randomness) and the digest it is
// kept and looked up by.
QString NewSessionKey();
QString SessionKeyDigest(const QString &Ikey);

}  // namespace vtl::server
