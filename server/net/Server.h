#pragma once
// VTLServer's network side: the data server's five ports (base .. base+4)
// on one I/O thread, a pool of workers for the database, and room for other
// listeners (the chat server) on the same loop.
#include <QString>
#include <asio.hpp>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "net/AcceptBackoff.h"
#include "net/DataSession.h"
#include "net/Listener.h"

namespace vtl::server {

class IDataService;

struct TServerOptions {
  QString Bind = QStringLiteral("127.0.0.1");
  int DataBasePort = 9000;  // 0: five consecutive free ports chosen by the system
  int Workers = 4;
  TSessionLimits Limits;
  qint64 MaxHeldTotal = 256 * 1024 * 1024;  // bytes all connections may hold together
};

class TServer {
 public:
  using TLogFn = std::function<void(const QString &)>;

  TServer(IDataService &Iservice, TServerOptions Ioptions, TLogFn Ilog);
  ~TServer();

  // Binds the data ports and starts every attached listener.  Throws
  // std::runtime_error naming the port that could not be bound.
  void Start();
  // Runs the I/O loop on the calling thread until Stop.
  void Run();
  // Runs the I/O loop on a thread of its own.
  void RunInBackground();
  // Closes the listeners and every connection; the loop then ends.
  void Stop();

  static constexpr int kDataPorts = 5;

  const std::vector<uint16_t> &DataPorts() const { return FPorts; }
  // The attached listeners in the order they were added (null past the end).
  TListener *Listener(size_t Iindex) const { return Iindex < FListeners.size() ? FListeners[Iindex].get() : nullptr; }
  asio::io_context &Io() { return FIo; }
  void AddListener(std::unique_ptr<TListener> Ilistener) { FListeners.push_back(std::move(Ilistener)); }
  // Bytes the data connections hold now (requests received, replies unwritten).
  qint64 HeldBytes() const { return FHeld.Held(); }

 private:
  std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> BindDataPorts(const asio::ip::address &Iaddress);
  void Accept(asio::ip::tcp::acceptor &Iacceptor, TAcceptBackoff &Ibackoff);
  void CheckShare();

  TRequestHandler FHandler;
  TServerOptions FOptions;
  TLogFn FLog;
  THeldBytes FHeld;  // outlives the sessions, which the loop owns
  asio::io_context FIo;
  asio::executor_work_guard<asio::io_context::executor_type> FWork;
  asio::thread_pool FWorkers;
  TWorkerShare FShare;             // who may have which worker (WorkerShare.h)
  asio::steady_timer FShareCheck;  // looks for long requests beyond the share
  std::atomic<int> FOnWorkers{0};  // requests the workers have now
  std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> FAcceptors;
  std::vector<std::unique_ptr<TAcceptBackoff>> FBackoffs;  // one per acceptor
  std::vector<std::weak_ptr<TDataSession>> FSessions;
  std::vector<std::unique_ptr<TListener>> FListeners;
  std::vector<uint16_t> FPorts;
  std::thread FThread;
  std::atomic<bool> FStopped{false};
};

}  // namespace vtl::server
