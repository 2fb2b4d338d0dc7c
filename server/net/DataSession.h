#pragma once
// One client connection of the data server: the log-in line, then framed
// requests one after the other.  Requests run on the worker pool so that a
// slow statement never holds up the I/O loop or other connections; a read
// that arrives while every worker is idle is first tried on the I/O thread
// itself (RequestLimits.h), which spares the hand-over to a worker and back,
// and goes to a worker when it turns out not to be quick.
#include <QByteArray>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "db/MemberSession.h"
#include "net/HeldBytes.h"
#include "net/RequestHandler.h"
#include "net/WorkerShare.h"

namespace vtl::server {

struct TSessionLimits {
  std::chrono::seconds Idle{600};             // no complete request for this long: close
  qint64 MaxRequest = 16 * 1024 * 1024;       // larger requests close the connection
  std::chrono::milliseconds Statement{5000};  // longest run of one client statement (0 = none)
  std::chrono::milliseconds Send{60000};      // a reply or request body that does not move for this long: close
  qint64 MaxHeld = 64 * 1024 * 1024;          // request bytes received plus reply bytes not yet written
};

class TDataSession : public std::enable_shared_from_this<TDataSession> {
 public:
  using TLogFn = std::function<void(const QString &)>;

  // IonWorkers counts the requests of all connections on the workers.
  TDataSession(asio::ip::tcp::socket Isocket, asio::thread_pool &Iworkers, TWorkerShare &Ishare,
               std::atomic<int> &IonWorkers, TRequestHandler &Ihandler, THeldBytes &Iall, TSessionLimits Ilimits,
               TLogFn Ilog);

  // How long a read tried on the I/O thread may run before it goes to a
  // worker instead.
  static constexpr std::chrono::milliseconds kNetworkThreadBudget{2};
  ~TDataSession();
  void Start();
  // Closes the socket and stops the work of a request still running.
  void Close();

 private:
  void ArmIdle();
  void ReadLoginLength();
  void ReadLoginText(int32_t Ilen);
  void ResumeSession(const QString &Ikey);
  void AnswerLogin(bool Iaccepted);
  void ReadHead();
  void ReadBody(int32_t Ilen);
  void ReadMore();
  void ArmStall();
  void Refuse();
  // Holds In more bytes for a request or reply of Iwhole bytes; the reason
  // when that would go past this connection's or the server's bound.
  QString Hold(qint64 In, qint64 Iwhole);
  void Release();
  void Dispatch(QByteArray Ibody);
  // Answers a read on the I/O thread when the workers are idle and it is
  // quick; false when it must go to a worker.
  bool TryOnNetworkThread(const QByteArray &Ibody);
  // On the worker: writes a small reply straight to the socket as far as it
  // takes it without waiting, and drops the bytes written from Ireply.
  void SendNow(TReply &Ireply);
  void WatchPeer();
  void TrimHeap();
  void Finish(TReply Ireply);
  void WriteThen(QByteArray Ibytes, std::function<void()> Inext);
  void WriteMore();
  void ArmSend();

  asio::ip::tcp::socket FSocket;
  asio::steady_timer FIdle;
  asio::thread_pool &FWorkers;
  TWorkerShare &FShare;
  std::atomic<int> &FOnWorkers;
  TRequestHandler &FHandler;
  THeldBytes &FAll;
  TSessionLimits FLimits;
  TLogFn FLog;
  std::array<char, 8> FHead{};
  QByteArray FBody;                                 // the request as far as received (sized as held)
  qsizetype FHave = 0;                              // bytes of the request received
  qsizetype FWant = 0;                              // bytes of the request announced by its head
  QString FRefusal;                                 // why the request being received is refused ("" = not refused)
  QByteArray FScratch;                              // where a refused request's rest is read and dropped
  qint64 FHeld = 0;                                 // bytes this connection holds (counted in FAll too)
  int32_t FCommand = 0;                             // command word of the request at hand
  std::chrono::steady_clock::time_point FDeadline;  // the request must be complete by then
  QByteArray FOut;
  qsizetype FOutDone = 0;           // bytes of FOut already written
  std::function<void()> FAfterOut;  // what follows once FOut is written
  QString FPeer;
  bool FBusy = false;                   // a request is on the workers (I/O thread only)
  bool FLarge = false;                  // the request or its reply was large (I/O thread only)
  std::atomic<bool> FCancelled{false};  // read by the worker's progress handler
  std::atomic<bool> FShed{false};       // the request must give its worker back (WorkerShare.h)
  QString FPeerAddress;                 // the peer's address without the port
  std::mutex FSocketLock;               // the worker's direct write against Close
  bool FClosed = false;                 // under FSocketLock
  std::atomic<bool> FAnswered{false};   // the worker has written the whole reply
  TMemberSession FMember;               // who the connection speaks for
};

}  // namespace vtl::server
