#pragma once
// Notifications between the processes that share one PostgreSQL database
// (LISTEN / NOTIFY).  A TPgBus holds a connection of its own that listens on
// the channels it was given; a thread waits on that connection's socket and
// hands each notification to its channel's handler.  When the connection
// drops, the thread connects again and tells its owner, who must resync from
// the database: notifications sent meanwhile are lost.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vtl::server {

class TPgConnection;

class TPgBus {
 public:
  using THandler = std::function<void(const QByteArray &Ipayload)>;
  using TLogFn = std::function<void(const QString &)>;

  explicit TPgBus(QString Iconninfo, TLogFn Ilog = {});
  ~TPgBus();
  TPgBus(const TPgBus &) = delete;
  TPgBus &operator=(const TPgBus &) = delete;

  // Before Start.  Ichannel is a plain lower-case name (letters, digits,
  // '_'); anything else raises std::invalid_argument.  Handlers run on the
  // bus's thread, one at a time, in the order the notifications came.
  void Listen(const QString &Ichannel, THandler Ihandler);
  // Before Start: called on the bus's thread after each reconnection, once
  // the channels are listened to again.
  void OnReconnected(std::function<void()> Ifn) { FReconnected = std::move(Ifn); }

  // Connects and listens (raises ESqlError when the database cannot be
  // reached), then starts the thread.
  void Start();
  // Stops the thread (wakes it through its pipe) and closes the connections.
  void Stop();

  // Backend process id of the listening connection (0 while it is down);
  // it changes at each reconnection.
  int BackendPid() const { return FPid.load(); }
  // Times the listening connection was made again.
  int Reconnections() const { return FReconnections.load(); }

  // Sends Ipayload on Ichannel through a connection of the bus's own (made
  // on first use, made again once when it was lost).  Raises ESqlError.
  void Notify(const QString &Ichannel, const QByteArray &Ipayload);
  // The same through the caller's connection: inside the caller's
  // transaction, it goes out when that commits.
  static void Notify(TPgConnection &Iconn, const QString &Ichannel, const QByteArray &Ipayload);

 private:
  void Connect();  // the listening connection; raises ESqlError
  void Run();
  void Reconnect();
  bool Wait(int Ims);  // false when woken to stop
  void Deliver();

  const QString FConninfo;
  TLogFn FLog;
  std::map<QString, THandler> FHandlers;
  std::function<void()> FReconnected;
  std::unique_ptr<TPgConnection> FListen;
  std::mutex FNotifyLock;
  std::unique_ptr<TPgConnection> FNotify;
  int FWake[2] = {-1, -1};
  std::atomic<bool> FStopping{false};
  std::atomic<int> FPid{0};
  std::atomic<int> FReconnections{0};
  std::thread FThread;
};

}  // namespace vtl::server
