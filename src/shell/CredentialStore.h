#pragma once
// Where the remembered password rests: the desktop's credential store
// (Secret Service or KWallet through QtKeychain), never the settings file.
// Where no store answers, nothing is remembered, and the log-in window says
// so next to "记住密码".
#include <QString>
#include <functional>

class QObject;

namespace vtl {

// One answer of the store to a read.
struct TStoredPassword {
  enum TKind { Found, NotFound, Unavailable };
  TKind Kind = NotFound;
  QString Password;  // when Found
  QString Reason;    // when Unavailable: why (for the log)
};

class TCredentialStore {
 public:
  virtual ~TCredentialStore() = default;
  // False when the password could not be stored (nothing was kept).
  virtual bool WritePassword(const QString &Ikey, const QString &Ipassword) = 0;
  // Empty when none is stored or the store does not answer.
  virtual QString ReadPassword(const QString &Ikey) = 0;
  virtual void DeletePassword(const QString &Ikey) = 0;
  // Asks for the password without waiting for the store: Idone runs on
  // Icontext's thread with the answer, whenever it comes (a locked keyring
  // answers once the user unlocked it), and never after Icontext is gone.
  // A store that answers at once may call Idone before this returns; this
  // default does, through ReadPassword.
  virtual void ReadPasswordLater(const QString &Ikey, QObject *Icontext,
                                 std::function<void(const TStoredPassword &)> Idone);
};

// The installed store (the system's one unless a test installed another).
TCredentialStore &GCredentialStore();
// Installs Istore (not owned; nullptr restores the system's) and returns the
// previous one.
TCredentialStore *SetCredentialStore(TCredentialStore *Istore);

// The system's store.  Writes and deletes wait at most Itimeout ms for an
// answer; reads for the log-in window do not wait at all.  A failure is
// logged and makes Unavailable() true until the store answers again: every
// call asks the store afresh, so a keyring unlocked later is used.
class TSystemCredentialStore : public TCredentialStore {
 public:
  explicit TSystemCredentialStore(int ItimeoutMs = 3000) : FTimeoutMs(ItimeoutMs) {}
  bool WritePassword(const QString &Ikey, const QString &Ipassword) override;
  QString ReadPassword(const QString &Ikey) override;
  void DeletePassword(const QString &Ikey) override;
  void ReadPasswordLater(const QString &Ikey, QObject *Icontext,
                         std::function<void(const TStoredPassword &)> Idone) override;
  // The last exchange with the store failed.
  bool Unavailable() const { return FUnavailable; }

 private:
  void MarkUnavailable(const QString &Ireason);
  void MarkAvailable() { FUnavailable = false; }
  int FTimeoutMs;
  bool FUnavailable = false;
};

}  // namespace vtl
