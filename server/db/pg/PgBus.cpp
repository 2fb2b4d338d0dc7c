/*
 * Listens for PostgreSQL notifications on one connection and sends them over another. Start
 * connects on the caller's thread, then Run loops between waiting, Deliver and Reconnect. While it
 * runs, FListen belongs to that thread and needs no lock; FNotify is shared by the senders under
 * FNotifyLock. Stop ends either wait through the pipe.
 */
#include "db/pg/PgBus.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "db/DbConnection.h"
#include "db/pg/PgConnection.h"

namespace vtl::server {

namespace {

bool PlainChannel(const QString &Iname) {
  // PostgreSQL cuts identifiers at 63 bytes, so a longer name would come back shortened and match
  // no handler. With ASCII alone allowed, 63 characters are 63 bytes.
  if (Iname.isEmpty() || Iname.size() > 63) return false;
  for (QChar c : Iname)
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  return true;
}

}  // namespace

TPgBus::TPgBus(QString Iconninfo, TLogFn Ilog) : FConninfo(std::move(Iconninfo)), FLog(std::move(Ilog)) {}

TPgBus::~TPgBus() { Stop(); }

void TPgBus::Listen(const QString &Ichannel, THandler Ihandler) {
  if (!PlainChannel(Ichannel)) throw std::invalid_argument("not a plain channel name: " + Ichannel.toStdString());
  FHandlers[Ichannel] = std::move(Ihandler);
}

void TPgBus::Connect() {
  auto conn = std::make_unique<TPgConnection>();
  conn->Open(FConninfo);
  for (const auto &entry : FHandlers) conn->ExecScript(QStringLiteral("LISTEN ") + PgQuoteName(entry.first));
  FPid = PQbackendPID(conn->Handle());
  // Kept only once every LISTEN has succeeded: a failure on the way closes the new connection and
  // leaves FListen as it was.
  FListen = std::move(conn);
}

void TPgBus::Start() {
  if (FThread.joinable()) return;
  Connect();
  if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("bus: no wake-up pipe");
  FStopping = false;
  FThread = std::thread([this] { Run(); });
}

void TPgBus::Stop() {
  if (FThread.joinable()) {
    // Set before the write, so that the thread finds it true when the byte wakes it. The join
    // comes before the closing below because the thread polls both the pipe and FListen's socket.
    FStopping = true;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(FWake[1], &b, 1);
    FThread.join();
  }
  for (int &fd : FWake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  FListen.reset();
  FPid = 0;
  std::lock_guard<std::mutex> g(FNotifyLock);
  FNotify.reset();
}

bool TPgBus::Wait(int Ims) {
  // The byte Stop writes is not read back, so the pipe stays readable and a later wait ends at
  // once too.
  pollfd fd{FWake[0], POLLIN, 0};
  while (poll(&fd, 1, Ims) < 0 && errno == EINTR) {
  }
  return !FStopping;
}

void TPgBus::Run() {
  while (!FStopping) {
    if (!FListen) {
      Reconnect();
      continue;
    }
    pollfd fds[2] = {{PQsocket(FListen->Handle()), POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (FStopping) return;
    if (fds[0].revents == 0) continue;
    PGconn *c = FListen->Handle();
    const bool read = PQconsumeInput(c) != 0;
    // Done before the connection is judged, so that notifications libpq already holds survive a
    // failed read.
    Deliver();
    if (!read || PQstatus(c) == CONNECTION_BAD) {
      if (FLog)
        FLog(QStringLiteral("bus: connection lost (%1), connecting again")
                 .arg(QString::fromUtf8(PQerrorMessage(c)).trimmed()));
      FListen.reset();
      FPid = 0;
    }
  }
}

void TPgBus::Reconnect() {
  int pause = 100;
  while (Wait(pause)) {
    try {
      Connect();
    } catch (const std::exception &) {
      // While connecting fails, the waits go 100, 200, 400, 800, 1600 and then 2000 ms.
      pause = std::min(pause * 2, 2000);
      continue;
    }
    ++FReconnections;
    if (FLog) FLog(QStringLiteral("bus: connected again"));
    if (FReconnected) FReconnected();
    return;
  }
}

void TPgBus::Deliver() {
  PGconn *c = FListen->Handle();
  while (PGnotify *n = PQnotifies(c)) {
    const QString channel = QString::fromUtf8(n->relname);
    const QByteArray payload(n->extra);
    // Frees the channel and payload strings too, hence the copies above.
    PQfreemem(n);
    auto it = FHandlers.find(channel);
    if (it == FHandlers.end()) continue;
    try {
      it->second(payload);
    } catch (const std::exception &e) {
      if (FLog) FLog(QStringLiteral("bus: handler of %1 failed: %2").arg(channel, QString::fromUtf8(e.what())));
    }
  }
}

void TPgBus::Notify(const QString &Ichannel, const QByteArray &Ipayload) {
  std::lock_guard<std::mutex> g(FNotifyLock);
  for (int attempt = 0;; ++attempt) {
    try {
      if (!FNotify) {
        auto conn = std::make_unique<TPgConnection>();
        conn->Open(FConninfo);
        FNotify = std::move(conn);
      }
      Notify(*FNotify, Ichannel, Ipayload);
      return;
    } catch (const ESqlError &) {
      // A connection the database dropped: one more try on a new one.
      const bool lost = FNotify && PQstatus(FNotify->Handle()) == CONNECTION_BAD;
      // A connection lost on attempt 0 gives way to a new one for attempt 1, whose failure is
      // raised. If Open failed, FNotify is null and the error is raised at once.
      if (lost) FNotify.reset();
      if (!lost || attempt > 0) throw;
    }
  }
}

void TPgBus::Notify(TPgConnection &Iconn, const QString &Ichannel, const QByteArray &Ipayload) {
  Iconn.Query(QStringLiteral("SELECT pg_notify($1, $2)"), {Ichannel, QString::fromUtf8(Ipayload)});
}

}  // namespace vtl::server
