#pragma once
// One connection to the chat server: the log-in line, then requests (head
// L, L, then L bytes), and a bounded queue of records to send.  Everything
// runs on the chat server's thread.
#include <QByteArray>
#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "chat/ChatStore.h"

namespace vtl::server::chat {

class TChatServer;

struct TChatLimits {
  int32_t MaxRequest = 1 << 20;      // bytes after the head
  int32_t MaxLoginLine = 4096;       // bytes of the log-in text
  int64_t MaxQueuedBytes = 4 << 20;  // records waiting to go out on one connection
  // How long a session replaced by a newer log-in stays open after its
  // log-out order went out, so that the client reads the order before the
  // connection drops.
  std::chrono::milliseconds LogoutGrace{2000};
  // A connection that has not logged in this long after it was accepted is
  // closed.
  std::chrono::milliseconds LoginTimeout{30000};
  // Keeping a message for an offline member: how long one try waits for the
  // database's write lock, and how long the tries go on before the message
  // is given up (and its sender told).
  std::chrono::milliseconds KeepBusyWait{2000};
  std::chrono::milliseconds KeepRetryBudget{30000};
  // Most messages, and most content bytes, kept for one member; a message
  // past either is refused (its sender told) and nothing kept is dropped.
  int64_t KeptQuotaMessages = 10000;
  int64_t KeptQuotaBytes = int64_t(64) << 20;
};

class TChatSession : public std::enable_shared_from_this<TChatSession> {
 public:
  TChatSession(asio::ip::tcp::socket Isocket, TChatServer &Iserver, const TChatLimits &Ilimits);

  void Start();
  // Queues a record.  Ikept is the message the record carries: when the
  // connection ends before the record went out, a message that was not in
  // the table yet is kept; one read from the table stays there.  Once the
  // bytes of records from the table were written, the server forgets them.
  void Send(QByteArray Irecord, std::optional<TKeptMessage> Ikept = {});
  // Sends what is queued, waits Igrace, then closes; requests that still
  // arrive are ignored.
  void CloseAfterSending(std::chrono::milliseconds Igrace = std::chrono::milliseconds(0));
  // Closes now; the server hears of it on its next turn (never inside a call).
  void Close();

  bool IsOpen() const { return !FClosed; }
  bool IsIdle() const { return FOut.empty(); }
  int64_t Member() const { return FMember; }
  void SetMember(int64_t Imember);
  double HoursOnline() const;
  // Messages that did not go out; the server takes them once.
  std::vector<TKeptMessage> TakeUndelivered() { return std::move(FUndelivered); }

  // Members this connection asked about (for presence changes).
  std::unordered_set<int64_t> Watched;
  // Kept messages remain to be sent once the queue drains.
  bool WantsKept = false;
  // The member asked for kept messages on this connection: messages kept
  // later (while they waited for the database) follow on their own.
  bool AskedKept = false;
  // Id of the newest kept message queued on this connection.
  int64_t KeptCursor = 0;
  // With several nodes: this session's presence row was announced back to
  // this node, so a log-in of the same member announced after it (on
  // another node) is the newer one and forces this session out.
  bool PresenceSeen = false;

 private:
  struct TOutItem {
    QByteArray Bytes;
    std::optional<TKeptMessage> Kept;
  };

  void ReadLoginLength();
  void ReadLoginLine(int32_t Ilen);
  void ReadHead();
  void ReadBody(int32_t Ilen);
  void WriteNext();
  void Written(const asio::error_code &Iec);
  void FinishClosing();

  asio::ip::tcp::socket FSocket;
  TChatServer &FServer;
  const TChatLimits &FLimits;
  char FHead[8] = {};
  QByteArray FBody;
  std::deque<TOutItem> FOut;
  int64_t FOutBytes = 0;
  size_t FInFlight = 0;
  std::vector<asio::const_buffer> FWriteBufs;
  std::vector<TKeptMessage> FUndelivered;
  bool FClosing = false;
  std::chrono::milliseconds FGrace{0};
  std::unique_ptr<asio::steady_timer> FGraceTimer;
  asio::steady_timer FLoginTimer;
  bool FClosed = false;
  int64_t FMember = 0;
  std::chrono::steady_clock::time_point FLoginTime;
};

}  // namespace vtl::server::chat
