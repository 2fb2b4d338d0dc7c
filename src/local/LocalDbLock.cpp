/*
 * Puts a whole-file advisory lock on one descriptor: Open creates the file, Lock repeats TryLock
 * until the mode is granted or the wait runs out, and Close gives back both file and lock. A mode
 * is recorded only once the system has granted it, so a refused change leaves FMode telling what
 * is still held.
 */
#include "local/LocalDbLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <thread>

namespace vtl {

namespace {

// How often a waiting Lock looks again.
constexpr auto kRetryInterval = std::chrono::milliseconds(5);

}  // namespace

TLocalDbLock::~TLocalDbLock() { Close(); }

bool TLocalDbLock::Open(const QString &Ipath) {
  Close();
  FFd = ::open(QFile::encodeName(Ipath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  return FFd >= 0;
}

void TLocalDbLock::Close() {
  if (FFd < 0) return;
  ::close(FFd);  // closing the last descriptor of the description drops the lock
  FFd = -1;
  FMode = NotHeld;
}

int TLocalDbLock::TryLock(TMode Imode) {
  // The empty braces also zero l_pid, which F_OFD_SETLK requires.
  struct flock fl = {};
  fl.l_type = Imode == Exclusive ? F_WRLCK : Imode == Shared ? F_RDLCK : F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // the whole file
  for (;;) {
    if (::fcntl(FFd, F_OFD_SETLK, &fl) == 0) {
      FMode = Imode;
      return 1;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? 0 : -1;
  }
}

bool TLocalDbLock::Lock(TMode Imode, int IwaitMs) {
  if (FFd < 0) return false;
  if (FMode == Imode) return true;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const int got = TryLock(Imode);
    // Only 0, a conflict, is worth waiting for; a refusal by the system ends the loop at once.
    if (got != 0) return got > 0;
    if (clock.elapsed() >= IwaitMs) return false;
    std::this_thread::sleep_for(kRetryInterval);
  }
}

QString LocalDbLockFileName(const QString &Idb) { return Idb + QStringLiteral(".lock"); }

}  // namespace vtl
