#include "net/DataSession.h"

#include <sys/socket.h>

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
// A request or reply up to this size is always served (it counts towards
// the bounds all the same); a request body is received in pieces this large.
constexpr qsizetype kAlwaysHeld = 64 * 1024;
}  // namespace

TDataSession::TDataSession(asio::ip::tcp::socket Isocket, asio::thread_pool &Iworkers, TWorkerShare &Ishare,
                           std::atomic<int> &IonWorkers, TRequestHandler &Ihandler, THeldBytes &Iall,
                           TSessionLimits Ilimits, TLogFn Ilog)
    : FSocket(std::move(Isocket)),
      FIdle(FSocket.get_executor()),
      FWorkers(Iworkers),
      FShare(Ishare),
      FOnWorkers(IonWorkers),
      FHandler(Ihandler),
      FAll(Iall),
      FLimits(Ilimits),
      FLog(std::move(Ilog)) {
  asio::error_code ec;
  const auto ep = FSocket.remote_endpoint(ec);
  if (!ec) {
    FPeerAddress = QString::fromStdString(ep.address().to_string());
    FPeer = FPeerAddress + QLatin1Char(':') + QString::number(ep.port());
  }
}

TDataSession::~TDataSession() { Release(); }

void TDataSession::Start() { ReadLoginLength(); }

void TDataSession::Close() {
  FCancelled = true;
  asio::error_code ec;
  FIdle.cancel();
  {
    std::lock_guard<std::mutex> g(FSocketLock);
    FClosed = true;
    FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    FSocket.close(ec);
  }
  // What a request still running holds is freed by its worker shortly.
  FBody = QByteArray();
  FScratch = QByteArray();
  FOut = QByteArray();
  Release();
}

QString TDataSession::Hold(qint64 In, qint64 Iwhole) {
  if (Iwhole > kAlwaysHeld) {
    if (FHeld + In > FLimits.MaxHeld)
      return QStringLiteral("a connection may hold at most %1 bytes").arg(FLimits.MaxHeld);
    if (!FAll.TryTake(In))
      return QStringLiteral("the server's connections hold %1 of at most %2 bytes, try again later")
          .arg(FAll.Held())
          .arg(FAll.Limit());
  } else {
    FAll.Take(In);
  }
  FHeld += In;
  return {};
}

void TDataSession::Release() {
  FAll.Give(FHeld);
  FHeld = 0;
}

// The whole next request must arrive within the idle limit.
void TDataSession::ArmIdle() {
  FDeadline = std::chrono::steady_clock::now() + FLimits.Idle;
  FIdle.expires_at(FDeadline);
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
                     QString sessionKey;
                     if (!TRequestHandler::CheckLogin(self->FBody, &sessionKey)) return self->AnswerLogin(false);
                     if (sessionKey.isEmpty()) return self->AnswerLogin(true);
                     self->ResumeSession(sessionKey);
                   });
}

// A connection made again after a member's log-in carries the session key
// it got: the member is looked up on a worker (the store may be remote).
void TDataSession::ResumeSession(const QString &Ikey) {
  asio::post(FWorkers, [self = shared_from_this(), Ikey] {
    std::optional<TMember> member;
    try {
      member = self->FHandler.ResumeSession(Ikey);
    } catch (const std::exception &e) {
      self->FLog(QStringLiteral("%1: session key not checked: %2").arg(self->FPeer, QString::fromUtf8(e.what())));
    }
    asio::post(self->FSocket.get_executor(), [self, member] {
      if (member)
        self->FMember.Bind(*member);
      else
        self->FLog(QStringLiteral("%1: session key unknown or expired").arg(self->FPeer));
      self->AnswerLogin(member.has_value());
    });
  });
}

void TDataSession::AnswerLogin(bool Iaccepted) {
  QByteArray answer;
  wire::AppendInt32(answer, Iaccepted ? cmd::kLoginAccepted : cmd::kLoginRefused);
  if (!Iaccepted) {
    FLog(QStringLiteral("%1: log-in refused").arg(FPeer));
    return WriteThen(answer, [self = shared_from_this()] { self->Close(); });
  }
  WriteThen(answer, [self = shared_from_this()] { self->ReadHead(); });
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

// The body arrives in pieces and is held only as far as it has arrived, each
// piece counted against the bounds; a body that would go past them is read
// to its end without being kept and refused.
void TDataSession::ReadBody(int32_t Ilen) {
  FWant = Ilen;
  FHave = 0;
  FRefusal.clear();
  const qsizetype first = std::min<qsizetype>(Ilen, kAlwaysHeld);
  FBody.resize(first);
  Hold(first, first);
  asio::async_read(FSocket, asio::buffer(FBody.data(), size_t(first)),
                   [self = shared_from_this()](const asio::error_code &ec, std::size_t Iread) {
                     if (ec) return self->Close();
                     self->FHave += qsizetype(Iread);
                     self->ReadMore();
                   });
}

void TDataSession::ReadMore() {
  if (FHave == FWant) {
    FIdle.cancel();
    if (!FRefusal.isEmpty()) return Refuse();
    return Dispatch(std::move(FBody));
  }
  char *into = nullptr;
  qsizetype room = 0;
  if (FRefusal.isEmpty() && FHave == FBody.size()) {
    const qsizetype piece = std::min<qsizetype>(FWant - FHave, kAlwaysHeld);
    FRefusal = Hold(piece, FHave + piece);
    if (FRefusal.isEmpty()) {
      FBody.resize(FHave + piece);
    } else {
      FCommand = wire::GetInt32(FBody.constData());
      FBody = QByteArray();
      Release();
    }
  }
  if (FRefusal.isEmpty()) {
    into = FBody.data() + FHave;
    room = FBody.size() - FHave;
  } else {
    if (FScratch.isEmpty()) FScratch.resize(kAlwaysHeld);
    into = FScratch.data();
    room = std::min<qsizetype>(FWant - FHave, FScratch.size());
  }
  ArmStall();
  FSocket.async_read_some(asio::buffer(into, size_t(room)),
                          [self = shared_from_this()](const asio::error_code &ec, std::size_t Iread) {
                            if (ec) return self->Close();
                            self->FHave += qsizetype(Iread);
                            self->ReadMore();
                          });
}

// Past its first piece a body must keep moving: one that stops for the send
// limit is not held until the idle limit.
void TDataSession::ArmStall() {
  const auto stall = std::chrono::steady_clock::now() + FLimits.Send;
  const bool idle = FDeadline <= stall;
  FIdle.expires_at(idle ? FDeadline : stall);
  FIdle.async_wait([self = shared_from_this(), idle](const asio::error_code &ec) {
    if (ec) return;
    if (idle)
      self->FLog(QStringLiteral("%1: idle too long, closed").arg(self->FPeer));
    else
      self->FLog(QStringLiteral("%1: request stalled for %2 ms (%3 of %4 bytes received), closed")
                     .arg(self->FPeer)
                     .arg(qint64(self->FLimits.Send.count()))
                     .arg(self->FHave)
                     .arg(self->FWant));
    self->Close();
  });
}

void TDataSession::Refuse() {
  FScratch = QByteArray();
  const TReply r =
      TRequestHandler::Refusal(FCommand, QStringLiteral("request of %1 bytes refused: %2").arg(FWant).arg(FRefusal));
  FLog(FPeer + QStringLiteral(": ") + r.Log);
  TrimHeap();
  if (r.Close) return Close();
  Hold(r.Bytes.size(), r.Bytes.size());
  WriteThen(r.Bytes, [self = shared_from_this()] {
    self->FOut = QByteArray();
    self->Release();
    self->ReadHead();
  });
}

void TDataSession::Dispatch(QByteArray Ibody) {
  FBusy = true;
  FCommand = wire::GetInt32(Ibody.constData());
  FLarge = Ibody.size() >= kTrimAfter;
  FAnswered = false;
  if (TryOnNetworkThread(Ibody)) return;
  WatchPeer();
  ++FOnWorkers;
  FShed = false;
  // A member's requests take turns, whichever connection they came on;
  // before a log-in those of one address do.
  const TMember member = FMember.Get();
  const QString owner =
      member.Known() ? QStringLiteral("member %1").arg(member.Id) : QStringLiteral("peer ") + FPeerAddress;
  // Before a log-in a connection runs only the log-in (whose password hash
  // takes its time on purpose), a registration and catalogue reads: those
  // are not stopped to keep the share.
  FShare.Submit(
      owner, member.Known() ? &FShed : nullptr, [self = shared_from_this(), body = std::move(Ibody)]() mutable {
        const TRequestLimits limits{self->FLimits.Statement, &self->FCancelled, false, &self->FShed};
        const TRequestScope scope(limits);
        const TSessionScope session(&self->FMember);
        TReply reply;
        try {
          reply = self->FHandler.Handle(body);
        } catch (const std::exception &e) {
          reply = TReply{{}, true, QStringLiteral("request failed: %1").arg(QString::fromStdString(e.what()))};
        }
        --self->FOnWorkers;
        body = QByteArray();  // freed here, before the reply is written and the heap trimmed
        self->SendNow(reply);
        asio::post(self->FSocket.get_executor(),
                   [self, r = std::move(reply)]() mutable { self->Finish(std::move(r)); });
      });
}

bool TDataSession::TryOnNetworkThread(const QByteArray &Ibody) {
  namespace c = vtl::cmd::data;
  if ((FCommand != c::OpenDataSet && FCommand != c::ExecProcResult) || FOnWorkers.load() != 0) return false;
  const auto budget =
      FLimits.Statement.count() > 0 ? std::min(FLimits.Statement, kNetworkThreadBudget) : kNetworkThreadBudget;
  const TRequestLimits limits{budget, &FCancelled, true};
  const TRequestScope scope(limits);
  const TSessionScope session(&FMember);
  TReply reply;
  try {
    reply = FHandler.Handle(Ibody);
  } catch (const EGiveWay &) {
    return false;
  } catch (const std::exception &e) {
    reply = TReply{{}, true, QStringLiteral("request failed: %1").arg(QString::fromStdString(e.what()))};
  }
  Finish(std::move(reply));
  return true;
}

// A small reply (always served, see Hold) need not wait for the I/O thread
// to take it over: the client has it one thread switch sooner, and the I/O
// thread only writes what the socket did not take.
void TDataSession::SendNow(TReply &Ireply) {
  if (Ireply.Close || Ireply.Bytes.isEmpty() || Ireply.Bytes.size() > kAlwaysHeld) return;
  std::lock_guard<std::mutex> g(FSocketLock);
  if (FClosed) return;
  const auto written = ::send(FSocket.native_handle(), Ireply.Bytes.constData(), size_t(Ireply.Bytes.size()),
                              MSG_DONTWAIT | MSG_NOSIGNAL);
  if (written <= 0) return;  // the I/O thread writes it, or finds the error
  if (written == Ireply.Bytes.size()) FAnswered = true;
  Ireply.Bytes.remove(0, qsizetype(written));
}

// Nothing is read while a request runs, so a peer that leaves meanwhile is
// noticed here; its request then stops instead of holding a worker.
void TDataSession::WatchPeer() {
  FSocket.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const asio::error_code &ec) {
    if (ec == asio::error::operation_aborted || !self->FBusy) return;
    asio::error_code aec;
    const std::size_t pending = ec ? 0 : self->FSocket.available(aec);
    if (pending > 0 && !aec) return;            // the next request, read once this one is answered
    if (self->FAnswered) return self->Close();  // left after its answer: nothing was cancelled
    self->FLog(QStringLiteral("%1: closed during a request, request cancelled").arg(self->FPeer));
    self->Close();
  });
}

void TDataSession::Finish(TReply Ireply) {
  FBusy = false;
  asio::error_code ec;
  FSocket.cancel(ec);  // ends WatchPeer's wait
  Release();           // the worker has freed the request
  if (!Ireply.Log.isEmpty()) FLog(FPeer + QStringLiteral(": ") + Ireply.Log);
  const bool large = FLarge || Ireply.Bytes.size() >= kTrimAfter;
  FLarge = false;
  if (!Ireply.Close && FSocket.is_open() && !Ireply.Bytes.isEmpty()) {
    const qsizetype size = Ireply.Bytes.size();
    // A reply that reports what the request did is not held back.
    const QString refusal = Hold(size, Ireply.Done ? 0 : size);
    if (!refusal.isEmpty()) {
      Ireply =
          TRequestHandler::Refusal(FCommand, QStringLiteral("reply of %1 bytes refused: %2").arg(size).arg(refusal));
      FLog(FPeer + QStringLiteral(": ") + Ireply.Log);
      if (!Ireply.Close) Hold(Ireply.Bytes.size(), Ireply.Bytes.size());
    }
  }
  if (Ireply.Close || !FSocket.is_open() || Ireply.Bytes.isEmpty()) {
    if (large) TrimHeap();  // the request's bytes are gone already
    if (Ireply.Close) return Close();
    if (!FSocket.is_open()) return;
    return ReadHead();
  }
  WriteThen(std::move(Ireply.Bytes), [self = shared_from_this(), large] {
    self->FOut = QByteArray();
    self->Release();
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
