/*
 * Runs one client connection: a length-prefixed login line first, then framed requests, read one
 * at a time and handed to the server. Outgoing records queue in FOut and leave through one
 * gathered write at a time, with Written starting the next. The asynchronous handlers capture
 * self, so the session outlives its pending operations. Errors, refused logins and overfull queues
 * end in Close, which sets undelivered messages aside and then reports to the server.
 */
#include "chat/ChatSession.h"

#include "chat/ChatRecords.h"
#include "chat/ChatServer.h"
#include "protocol/WireInt.h"

namespace vtl::server::chat {

namespace {
// Records gathered into one write.
constexpr size_t kMaxGather = 64;
}  // namespace

TChatSession::TChatSession(asio::ip::tcp::socket Isocket, TChatServer &Iserver, const TChatLimits &Ilimits)
    : FSocket(std::move(Isocket)), FServer(Iserver), FLimits(Ilimits), FLoginTimer(FSocket.get_executor()) {}

void TChatSession::Start() {
  asio::error_code ec;
  FSocket.set_option(asio::ip::tcp::no_delay(true), ec);
  FLoginTimer.expires_after(FLimits.LoginTimeout);
  auto self = shared_from_this();
  FLoginTimer.async_wait([this, self](const asio::error_code &Iec) {
    // Cancelling cannot recall a wait that has already expired and is queued, so the member test
    // keeps a late handler from closing a logged-in session.
    if (!Iec && FMember == 0) Close();
  });
  ReadLoginLength();
}

void TChatSession::SetMember(int64_t Imember) {
  FMember = Imember;
  FLoginTime = std::chrono::steady_clock::now();
}

// Uses the steady clock, so changes to the system time do not matter: 90 minutes gives 1.5.
double TChatSession::HoursOnline() const {
  const auto d = std::chrono::steady_clock::now() - FLoginTime;
  return std::chrono::duration<double>(d).count() / 3600.0;
}

void TChatSession::ReadLoginLength() {
  auto self = shared_from_this();
  asio::async_read(FSocket, asio::buffer(FHead, 4), [this, self](const asio::error_code &ec, size_t) {
    if (ec || FClosed) return Close();
    const int32_t n = wire::GetInt32(FHead);
    if (n <= 0 || n > FLimits.MaxLoginLine) return Close();
    ReadLoginLine(n);
  });
}

void TChatSession::ReadLoginLine(int32_t Ilen) {
  FBody.resize(Ilen);
  auto self = shared_from_this();
  asio::async_read(FSocket, asio::buffer(FBody.data(), size_t(Ilen)), [this, self](const asio::error_code &ec, size_t) {
    if (ec || FClosed) return Close();
    const QByteArray line = std::exchange(FBody, QByteArray());
    const int32_t answer = FServer.Login(self, line);
    FLoginTimer.cancel();
    Send(wire::Int32Bytes(answer));
    if (answer != kLoginAccepted) return CloseAfterSending();
    ReadHead();
  });
}

void TChatSession::ReadHead() {
  auto self = shared_from_this();
  asio::async_read(FSocket, asio::buffer(FHead, 8), [this, self](const asio::error_code &ec, size_t) {
    if (ec || FClosed) return Close();
    if (FClosing) return;
    const int32_t len = wire::GetInt32(FHead);
    // The length comes twice and does not count these 8 bytes: 12, 12 is followed by a 12-byte
    // body, while 12, 16 closes the connection.
    if (len != wire::GetInt32(FHead + 4) || len < 4 || len > FLimits.MaxRequest) return Close();
    ReadBody(len);
  });
}

void TChatSession::ReadBody(int32_t Ilen) {
  FBody.resize(Ilen);
  auto self = shared_from_this();
  asio::async_read(FSocket, asio::buffer(FBody.data(), size_t(Ilen)), [this, self](const asio::error_code &ec, size_t) {
    if (ec || FClosed) return Close();
    if (FClosing) return;
    // An idle connection holds no request buffer.
    const QByteArray body = std::exchange(FBody, QByteArray());
    if (!FServer.Request(self, body)) return Close();
    // Request may have closed this session, for instance through a Send that overfilled the queue.
    if (!FClosed && !FClosing) ReadHead();
  });
}

void TChatSession::Send(QByteArray Irecord, std::optional<TKeptMessage> Ikept) {
  if (FClosed) {
    // MsgId 0 marks a message without a table row, which would be lost if dropped here; one with a
    // row can be read again.
    if (Ikept && Ikept->MsgId == 0) FUndelivered.push_back(std::move(*Ikept));
    return;
  }
  FOutBytes += Irecord.size();
  FOut.push_back({std::move(Irecord), std::move(Ikept)});
  // A reader that falls this far behind is dropped; its messages stay kept.
  if (FOutBytes > FLimits.MaxQueuedBytes) return Close();
  // While a write is in flight the record only queues, since overlapping writes could mix their
  // bytes.
  if (FInFlight == 0) WriteNext();
}

void TChatSession::WriteNext() {
  FWriteBufs.clear();
  // The buffers point into FOut, so its items must stay until the handler runs. With 150 records
  // waiting and none added, the writes carry 64, 64 and 22.
  for (size_t i = 0; i < FOut.size() && i < kMaxGather; ++i)
    FWriteBufs.push_back(asio::buffer(FOut[i].Bytes.constData(), size_t(FOut[i].Bytes.size())));
  FInFlight = FWriteBufs.size();
  auto self = shared_from_this();
  asio::async_write(FSocket, FWriteBufs, [this, self](const asio::error_code &ec, size_t) { Written(ec); });
}

void TChatSession::Written(const asio::error_code &Iec) {
  if (FClosed) return;
  if (Iec) return Close();
  std::vector<int64_t> written;
  for (; FInFlight > 0; --FInFlight) {
    // Only messages with a table row are reported, as only those have something to delete.
    if (FOut.front().Kept && FOut.front().Kept->MsgId > 0) written.push_back(FOut.front().Kept->MsgId);
    FOutBytes -= FOut.front().Bytes.size();
    FOut.pop_front();
  }
  if (!written.empty()) FServer.KeptWritten(std::move(written));
  if (!FOut.empty()) return WriteNext();
  if (FClosing) return FinishClosing();
  if (WantsKept) FServer.QueueDrained(shared_from_this());
}

void TChatSession::CloseAfterSending(std::chrono::milliseconds Igrace) {
  if (FClosing || FClosed) return;
  FClosing = true;
  FGrace = Igrace;
  if (FOut.empty()) FinishClosing();
}

void TChatSession::FinishClosing() {
  if (FGraceTimer) return;  // already waiting
  if (FGrace.count() <= 0) return Close();
  FGraceTimer = std::make_unique<asio::steady_timer>(FSocket.get_executor(), FGrace);
  auto self = shared_from_this();
  // The error is ignored because a wait cancelled by Close finds FClosed set and does nothing.
  FGraceTimer->async_wait([this, self](const asio::error_code &) { Close(); });
}

void TChatSession::Close() {
  if (FClosed) return;
  FClosed = true;
  asio::error_code ec;
  FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  FSocket.close(ec);
  if (FGraceTimer) FGraceTimer->cancel();
  FLoginTimer.cancel();
  // Records written in part or not at all: their messages are kept (those
  // read from the table are still there).  The bytes stay until the aborted
  // write has returned.
  for (TOutItem &item : FOut)
    if (item.Kept && item.Kept->MsgId == 0) FUndelivered.push_back(std::move(*item.Kept));
  // Moving the message out leaves the optional engaged, so it is reset explicitly.
  for (TOutItem &item : FOut) item.Kept.reset();
  auto self = shared_from_this();
  // Posted rather than called, because Close can run inside a server method that is still walking
  // its session maps.
  asio::post(FSocket.get_executor(), [this, self] { FServer.Closed(self); });
}

}  // namespace vtl::server::chat
