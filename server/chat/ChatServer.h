#pragma once
// The chat server: log-in of members, online lists, message relay with the
// sender and time set by the server, messages kept for offline members,
// presence pushes, the forced log-out of an older session and the online
// count.  It runs its own Asio loop on its own thread.
#include <QByteArray>
#include <QString>
#include <asio.hpp>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "ServerApp.h"
#include "chat/ChatKeeper.h"
#include "chat/ChatNodes.h"
#include "chat/ChatSession.h"
#include "chat/ChatStore.h"
#include "net/Listener.h"

namespace vtl::server {
class TServerDb;
}

namespace vtl::server::chat {

struct TChatOptions {
  QString Bind = QStringLiteral("127.0.0.1");
  int Port = 9951;  // 0: a free port chosen by the system
  TChatLimits Limits;
  // Folder whose files the file service lists and sends ("" = none).
  QString FileDir;
  // With several nodes: how often this node looks for nodes that are gone.
  std::chrono::milliseconds NodeCheck{2000};
};

class TChatServer : public TListener {
 public:
  using TLogFn = std::function<void(const QString &)>;

  // A server of its own over the SQLite file.
  TChatServer(TServerDb &Idb, TChatOptions Ioptions, TLogFn Ilog = {});
  // Over Istore; with Inodes, one node of several on the same database.
  TChatServer(std::unique_ptr<IChatStore> Istore, std::unique_ptr<IChatNodes> Inodes, TChatOptions Ioptions,
              TLogFn Ilog = {});
  ~TChatServer() override;

  // Binds and starts the thread.  Throws std::runtime_error naming the port.
  void Start() override;
  // Closes every connection (keeping what was not delivered) and joins.
  void Stop() override;
  // Ends at once, as a crash would: no connection is closed in order,
  // nothing queued for the database is written and other nodes are not
  // told.  For tests of what a crash leaves behind; the server cannot start
  // again.
  void Abandon();
  uint16_t Port() const override { return FPort; }
  // Members online, on this node or another.
  int OnlineCount() const { return FOnlineCount.load(); }
  int ConnectionCount() const { return FConnectionCount.load(); }

  // Called by sessions on the server's thread.
  int32_t Login(const std::shared_ptr<TChatSession> &Isession, const QByteArray &Iline);
  // False when the request is malformed (the session then closes).
  bool Request(const std::shared_ptr<TChatSession> &Isession, const QByteArray &Ibody);
  void QueueDrained(const std::shared_ptr<TChatSession> &Isession);
  // Kept messages whose records were written to a socket: deleted from the
  // table by the keeper.
  void KeptWritten(std::vector<int64_t> Iids);
  void Closed(const std::shared_ptr<TChatSession> &Isession);

 private:
  void Accept();
  int32_t CheckLogin(const QByteArray &Iline, int64_t &Imember);
  void TakeOver(const std::shared_ptr<TChatSession> &Iold);
  bool OnlineList(TChatSession &Isession, const QByteArray &Itext);
  bool Relay(TChatSession &Isession, const QByteArray &Itext);
  void Deliver(TKeptMessage Imessage);
  // Keeps a message on the keeper's thread, trying again while the database
  // is locked; the outcome comes back to the I/O thread.
  void KeepLater(TKeptMessage Imessage);
  void KeptNow(int64_t Imember);
  // Writes a member's presence on the keeper's thread, in order with the
  // member's other presence writes, trying again while the database is locked.
  void WritePresence(int64_t Imember, std::function<void()> Iwrite);
  // Runs Iwrite on the keeper's thread until it succeeds or the retry budget
  // is spent; Ierror holds the last failure.
  bool WithRetries(const std::function<void()> &Iwrite, QString &Ierror);
  void NotKept(const TKeptMessage &Imessage, const QByteArray &Ireason);
  void SendKept(TChatSession &Isession);
  void Watch(TChatSession &Isession, const std::unordered_set<int64_t> &Iids);
  void Unwatch(TChatSession &Isession);
  void Announce(int64_t Imember, int32_t Ikind);
  // ---- several nodes ----
  bool OnlineAnywhere(int64_t Imember) const { return FOnline.count(Imember) || FRemote.count(Imember); }
  void CountOnline();
  void NodeEvent(const TNodeEvent &Ievent);
  void RemoteLogin(int64_t Imember, const QString &Inode);
  void RemoteKept(int64_t Imember, int64_t ImsgId);
  // Members online elsewhere read again from the database, with presence
  // pushes for the differences.
  void ReadOthersOnline();
  // After missed events: this node's presence written again, the others'
  // read, kept messages looked for.
  void Resync();
  void CheckNodes();
  void StopOnThread();
  void Log(const QString &Iline);
  // The file service (commands 3, 5, 6): names are plain names inside
  // FileDir; ids are handed out per server run.
  QByteArray FileListText() const;
  QString ServedFile(const QString &Iname) const;
  int32_t FileId(const QString &Iname);
  QByteArray FilePiece(const QByteArray &Ibody);
  std::vector<QString> FFileNames;

  std::unique_ptr<IChatStore> FStore;
  std::unique_ptr<IChatNodes> FNodes;  // null for a server of its own
  TChatOptions FOptions;
  TLogFn FLog;
  std::mutex FLogLock;  // the keeper logs too
  TChatKeeper FKeeper;
  asio::io_context FIo;
  asio::ip::tcp::acceptor FAcceptor;
  std::thread FThread;
  uint16_t FPort = 0;
  bool FStopping = false;
  std::unordered_set<std::shared_ptr<TChatSession>> FSessions;
  std::unordered_map<int64_t, std::shared_ptr<TChatSession>> FOnline;
  // Members online on other nodes, and on which.
  std::unordered_map<int64_t, std::set<QString>> FRemote;
  std::unique_ptr<asio::steady_timer> FNodeTimer;
  std::atomic<bool> FNodeCheckQueued{false};
  // Member -> connections that asked about that member.
  std::unordered_map<int64_t, std::unordered_set<TChatSession *>> FWatchers;
  std::atomic<int> FOnlineCount{0};
  std::atomic<int> FConnectionCount{0};
};

// The chat server of a TServerApp: on its bind address and chat port, over its
// database (with --pg, a node named by --node of that PostgreSQL database),
// logging through it.  Pass to TServerApp::AddListenerFactory.
std::unique_ptr<TListener> MakeChatListener(TServerApp &Iapp);
// The node name of --node, or the host name and the data port.
QString NodeName(const TAppOptions &Ioptions);

}  // namespace vtl::server::chat
