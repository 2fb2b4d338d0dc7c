#pragma once
// Who a data connection speaks for.  A connection starts anonymous; a
// member's log-in (GetUserInfo with the right password, or the session key
// of an earlier log-in presented with the service log-in) binds it to that
// member until it closes.  The request at hand runs under its connection's
// session (TSessionScope), which the authorizer, the procedures and the
// database's row rules read through CurrentSession().
#include <QtGlobal>
#include <mutex>

namespace vtl::server {

struct TMember {
  qint64 Id = 0;  // the member's UserId; 0: nobody has logged in
  bool Admin = false;
  bool Known() const { return Id != 0; }
};

class TMemberSession {
 public:
  TMember Get() const {
    std::lock_guard g(FLock);
    return FMember;
  }
  void Bind(const TMember &Imember) {
    std::lock_guard g(FLock);
    FMember = Imember;
  }

 private:
  mutable std::mutex FLock;
  TMember FMember;
};

// The session of the request the calling thread serves; nullptr while the
// thread does the server's own work.
TMemberSession *CurrentSession();
// The member of that session (nobody when there is none).
TMember CurrentMember();
// Whether the request at hand comes from a connection nobody has logged in
// on (the server's own work and direct callers have no session: not so).
bool NobodyLoggedIn();

// Makes Isession current on this thread for the scope's life.
class TSessionScope {
 public:
  explicit TSessionScope(TMemberSession *Isession);
  ~TSessionScope();
  TSessionScope(const TSessionScope &) = delete;
  TSessionScope &operator=(const TSessionScope &) = delete;

 private:
  TMemberSession *FPrevious;
};

}  // namespace vtl::server
