#pragma once
// One client connection of the data server: the log-in line, then framed
// requests one after the other.  Requests run on the worker pool so that a
// slow statement never holds up the I/O loop or other connections.
#include <QByteArray>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "net/RequestHandler.h"

namespace vtl::server {

struct TSessionLimits {
  std::chrono::seconds Idle{600};             // no complete request for this long: close
  qint64 MaxRequest = 16 * 1024 * 1024;       // larger requests close the connection
  std::chrono::milliseconds Statement{5000};  // longest run of one client statement (0 = none)
  std::chrono::milliseconds Send{60000};      // a reply that does not move for this long: close
};

class TDataSession : public std::enable_shared_from_this<TDataSession> {
 public:
  using TLogFn = std::function<void(const QString &)>;

  TDataSession(asio::ip::tcp::socket Isocket, asio::thread_pool &Iworkers, TRequestHandler &Ihandler,
               TSessionLimits Ilimits, TLogFn Ilog);
  void Start();
  // Closes the socket and stops the work of a request still running.
  void Close();

 private:
  void ArmIdle();
  void ReadLoginLength();
  void ReadLoginText(int32_t Ilen);
  void ReadHead();
  void ReadBody(int32_t Ilen);
  void Dispatch(QByteArray Ibody);
  void WatchPeer();
  void TrimHeap();
  void Finish(TReply Ireply);
  void WriteThen(QByteArray Ibytes, std::function<void()> Inext);
  void WriteMore();
  void ArmSend();

  asio::ip::tcp::socket FSocket;
  asio::steady_timer FIdle;
  asio::thread_pool &FWorkers;
  TRequestHandler &FHandler;
  TSessionLimits FLimits;
  TLogFn FLog;
  std::array<char, 8> FHead{};
  QByteArray FBody;
  QByteArray FOut;
  qsizetype FOutDone = 0;           // bytes of FOut already written
  std::function<void()> FAfterOut;  // what follows once FOut is written
  QString FPeer;
  bool FBusy = false;                   // a request is on the workers (I/O thread only)
  bool FLarge = false;                  // the request or its reply was large (I/O thread only)
  std::atomic<bool> FCancelled{false};  // read by the worker's progress handler
};

}  // namespace vtl::server
