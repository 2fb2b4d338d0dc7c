#include "net/DataSession.h"

#include "db/RequestLimits.h"
#include "net/Wire.h"
#include "protocol/Commands.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vtl::server {

namespace {
constexpr int32_t kMaxLoginText = 4096;
// A request or reply at least this large leaves freed heap behind that the
// allocator would keep; it is handed back to the system once answered.
constexpr qsizetype kTrimAfter = 1024 * 1024;
}  // namespace

TDataSession::TDataSession(asio::ip::tcp::socket Isocket, asio::thread_pool &Iworkers, TRequestHandler &Ihandler,
                           TSessionLimits Ilimits, TLogFn Ilog)
    : FSocket(std::move(Isocket)),
      FIdle(FSocket.get_executor()),
      FWorkers(Iworkers),
      FHandler(Ihandler),
      FLimits(Ilimits),
      FLog(std::move(Ilog)) {
  asio::error_code ec;
  const auto ep = FSocket.remote_endpoint(ec);
  if (!ec) FPeer = QString::fromStdString(ep.address().to_string()) + QLatin1Char(':') + QString::number(ep.port());
}

void TDataSession::Start() { ReadLoginLength(); }

void TDataSession::Close() {
  FCancelled = true;
  asio::error_code ec;
  FIdle.cancel();
  FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  FSocket.close(ec);
}

// The whole next request must arrive within the idle limit.
void TDataSession::ArmIdle() {
  FIdle.expires_after(FLimits.Idle);
  FIdle.async_wait([self = shared_from_this()](const asio::error_code &ec) {
    if (ec) return;
    self->FLog(QStringLiteral("%1: idle too long, closed").arg(self->FPeer));
    self->Close();
  });
}

void TDataSession::ReadLoginLength() {
  ArmIdle();
  asio::async_read(FSocket, asio::buffer(FHead.data(), 4),
                   [self = shared_from_this()](const asio::error_code &ec, std::size_t) {
                     if (ec) return self->Close();
                     const int32_t n = wire::GetInt32(self->FHead.data());
                     if (n <= 0 || n > kMaxLoginText) {
                       self->FLog(QStringLiteral("%1: bad log-in length, closed").arg(self->FPeer));
                       return self->Close();
                     }
                     self->ReadLoginText(n);
                   });
}

void TDataSession::ReadLoginText(int32_t Ilen) {
  FBody.resize(Ilen);
  asio::async_read(FSocket, asio::buffer(FBody.data(), size_t(Ilen)),
                   [self = shared_from_this()](const asio::error_code &ec, std::size_t) {
                     if (ec) return self->Close();
                     const bool ok = TRequestHandler::CheckLogin(self->FBody);
                     QByteArray answer;
                     wire::AppendInt32(answer, ok ? cmd::kLoginAccepted : cmd::kLoginRefused);
                     if (!ok) {
                       self->FLog(QStringLiteral("%1: log-in refused").arg(self->FPeer));
                       return self->WriteThen(answer, [self] { self->Close(); });
                     }
                     self->WriteThen(answer, [self] { self->ReadHead(); });
                   });
}

void TDataSession::ReadHead() {
  ArmIdle();
  asio::async_read(
      FSocket, asio::buffer(FHead.data(), 8), [self = shared_from_this()](const asio::error_code &ec, std::size_t) {
        if (ec) return self->Close();
        const int32_t a = wire::GetInt32(self->FHead.data());
        const int32_t b = wire::GetInt32(self->FHead.data() + 4);
        if (a != b || a < 4 || a > self->FLimits.MaxRequest) {
          self->FLog(QStringLiteral("%1: bad request head (%2, %3), closed").arg(self->FPeer).arg(a).arg(b));
          return self->Close();
        }
        self->ReadBody(a);
      });
}

void TDataSession::ReadBody(int32_t Ilen) {
  FBody.resize(Ilen);
  asio::async_read(FSocket, asio::buffer(FBody.data(), size_t(Ilen)),
                   [self = shared_from_this()](const asio::error_code &ec, std::size_t) {
                     if (ec) return self->Close();
                     self->FIdle.cancel();
                     self->Dispatch(std::move(self->FBody));
                   });
}

void TDataSession::Dispatch(QByteArray Ibody) {
  FBusy = true;
  FLarge = Ibody.size() >= kTrimAfter;
  WatchPeer();
  asio::post(FWorkers, [self = shared_from_this(), body = std::move(Ibody)]() mutable {
    const TRequestLimits limits{self->FLimits.Statement, &self->FCancelled};
    const TRequestScope scope(limits);
    TReply reply;
    try {
      reply = self->FHandler.Handle(body);
    } catch (const std::exception &e) {
      reply = TReply{{}, true, QStringLiteral("request failed: %1").arg(QString::fromStdString(e.what()))};
    }
    body = QByteArray();  // freed here, before the reply is written and the heap trimmed
    asio::post(self->FSocket.get_executor(), [self, r = std::move(reply)]() mutable { self->Finish(std::move(r)); });
  });
}

// Nothing is read while a request runs, so a peer that leaves meanwhile is
// noticed here; its request then stops instead of holding a worker.
void TDataSession::WatchPeer() {
  FSocket.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const asio::error_code &ec) {
    if (ec == asio::error::operation_aborted || !self->FBusy) return;
    asio::error_code aec;
    const std::size_t pending = ec ? 0 : self->FSocket.available(aec);
    if (pending > 0 && !aec) return;  // the next request, read once this one is answered
    self->FLog(QStringLiteral("%1: closed during a request, request cancelled").arg(self->FPeer));
    self->Close();
  });
}

void TDataSession::Finish(TReply Ireply) {
  FBusy = false;
  asio::error_code ec;
  FSocket.cancel(ec);  // ends WatchPeer's wait
  if (!Ireply.Log.isEmpty()) FLog(FPeer + QStringLiteral(": ") + Ireply.Log);
  const bool large = FLarge || Ireply.Bytes.size() >= kTrimAfter;
  FLarge = false;
  if (Ireply.Close || !FSocket.is_open() || Ireply.Bytes.isEmpty()) {
    if (large) TrimHeap();  // the request's bytes are gone already
    if (Ireply.Close) return Close();
    if (!FSocket.is_open()) return;
    return ReadHead();
  }
  WriteThen(std::move(Ireply.Bytes), [self = shared_from_this(), large] {
    self->FOut = QByteArray();
    if (large) self->TrimHeap();
    self->ReadHead();
  });
}

// On a worker: trimming a large heap takes a while and must not hold up I/O.
void TDataSession::TrimHeap() {
#ifdef __GLIBC__
  asio::post(FWorkers, [] { malloc_trim(0); });
#endif
}

void TDataSession::WriteThen(QByteArray Ibytes, std::function<void()> Inext) {
  FOut = std::move(Ibytes);
  FOutDone = 0;
  FAfterOut = std::move(Inext);
  WriteMore();
}

// The reply goes out piece by piece, each piece within the send limit, so
// a peer that stops reading is dropped without holding the reply until the
// idle limit, while a slow reader that keeps reading is served.
void TDataSession::WriteMore() {
  ArmSend();
  FSocket.async_write_some(asio::buffer(FOut.constData() + FOutDone, size_t(FOut.size() - FOutDone)),
                           [self = shared_from_this()](const asio::error_code &ec, std::size_t Iwritten) {
                             if (ec) return self->Close();
                             self->FOutDone += qsizetype(Iwritten);
                             if (self->FOutDone < self->FOut.size()) return self->WriteMore();
                             self->FIdle.cancel();
                             auto next = std::move(self->FAfterOut);
                             next();
                           });
}

void TDataSession::ArmSend() {
  FIdle.expires_after(FLimits.Send);
  FIdle.async_wait([self = shared_from_this()](const asio::error_code &ec) {
    if (ec) return;
    self->FLog(QStringLiteral("%1: reply not read for %2 ms (%3 of %4 bytes written), closed")
                   .arg(self->FPeer)
                   .arg(qint64(self->FLimits.Send.count()))
                   .arg(self->FOutDone)
                   .arg(self->FOut.size()));
    self->Close();
  });
}

}  // namespace vtl::server
