#pragma once
// Where the remembered password rests: the desktop's credential store
// (Secret Service or KWallet through QtKeychain), never the settings file.
// Where no store answers, nothing is remembered and one line says so.
#include <QString>

namespace vtl {

class TCredentialStore {
 public:
  virtual ~TCredentialStore() = default;
  // False when the password could not be stored (nothing was kept).
  virtual bool WritePassword(const QString &Ikey, const QString &Ipassword) = 0;
  // Empty when none is stored or the store does not answer.
  virtual QString ReadPassword(const QString &Ikey) = 0;
  virtual void DeletePassword(const QString &Ikey) = 0;
};

// The installed store (the system's one unless a test installed another).
TCredentialStore &GCredentialStore();
// Installs Istore (not owned; nullptr restores the system's) and returns the
// previous one.
TCredentialStore *SetCredentialStore(TCredentialStore *Istore);

// The system's store.  Each call waits at most Itimeout ms for an answer;
// after the first failure it stops asking for the rest of the process and
// logs that remembering the password is unavailable.
class TSystemCredentialStore : public TCredentialStore {
 public:
  explicit TSystemCredentialStore(int ItimeoutMs = 3000) : FTimeoutMs(ItimeoutMs) {}
  bool WritePassword(const QString &Ikey, const QString &Ipassword) override;
  QString ReadPassword(const QString &Ikey) override;
  void DeletePassword(const QString &Ikey) override;
  bool Unavailable() const { return FUnavailable; }

 private:
  void MarkUnavailable(const QString &Ireason);
  int FTimeoutMs;
  bool FUnavailable = false;
};

}  // namespace vtl
