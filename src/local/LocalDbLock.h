#pragma once
// The lock every running client holds on its database for its whole life, on
// a companion file beside the database (the database's name + ".lock").  It is
// shared while the client works on the database and exclusive only while the
// client compacts, because compaction replaces the file: a client that cannot
// have the lock exclusively leaves the file alone, another client has it open.
//
// The companion file, not the database itself, carries the lock: compaction
// puts a new file under the database's name, and a lock on the old one would
// no longer keep anybody out.  Open-file-description locks: two objects
// conflict even inside one process, and the system lets go of the lock when
// the process ends, however it ends.
#include <QString>

namespace vtl {

class TLocalDbLock {
 public:
  enum TMode { NotHeld, Shared, Exclusive };

  TLocalDbLock() = default;
  ~TLocalDbLock();
  TLocalDbLock(const TLocalDbLock &) = delete;
  TLocalDbLock &operator=(const TLocalDbLock &) = delete;

  // Opens the lock file, creating it when missing; false when it cannot.
  bool Open(const QString &Ipath);
  // Lets go of the lock and closes the file.
  void Close();
  bool IsOpen() const { return FFd >= 0; }
  TMode Mode() const { return FMode; }

  // Takes the lock in Imode, or turns the one held into it in one step (a
  // failed attempt keeps what was held).  Tries again every few milliseconds
  // until IwaitMs have passed; 0 tries once.  False when the file is not open
  // or another holder is in the way.
  bool Lock(TMode Imode, int IwaitMs = 0);
  void Unlock() { Lock(NotHeld); }

 private:
  // 1: done; 0: another holder is in the way; -1: the system refuses.
  int TryLock(TMode Imode);

  int FFd = -1;
  TMode FMode = NotHeld;
};

// The lock file of the database Idb.
QString LocalDbLockFileName(const QString &Idb);

}  // namespace vtl
