/*
 * Keeps one session pointer per thread; scopes nest, each restoring the pointer it replaced, so
 * they must end in reverse order on their own thread.
 */
#include "db/MemberSession.h"

namespace vtl::server {
namespace {
thread_local TMemberSession *GCurrent = nullptr;
}

TMemberSession *CurrentSession() { return GCurrent; }

TMember CurrentMember() { return GCurrent ? GCurrent->Get() : TMember{}; }

bool NobodyLoggedIn() { return GCurrent && !GCurrent->Get().Known(); }

TSessionScope::TSessionScope(TMemberSession *Isession) : FPrevious(GCurrent) { GCurrent = Isession; }

TSessionScope::~TSessionScope() { GCurrent = FPrevious; }

}  // namespace vtl::server
