#pragma once
// The chat server's client: log-in under the member's id, the requests of
// instant messaging and of the file service, and the 3 s keep-alive and
// reconnect timer.  It reads no replies itself (but the log-in answer): the
// server pushes records at any time and the friends window reads them
// (ChatRecord.h).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "remote/SocketClient.h"

class QTimer;

namespace vtl::remote {

// One file piece request, sent as 32 raw little-endian bytes.
struct TFileTransfer {
  int32_t Fileid = 0;
  uint8_t Dir = 0;  // 1 upload, 2 download
  int64_t RangeStart = 0;
  int64_t len = 0;
  int32_t UseData = 0;
};
inline constexpr int kRfileTransSize = 32;
// The record's bytes: Fileid, Dir, three zeros, RangeStart, len, UseData,
// four zeros, every integer little-endian.
QByteArray RfileTransBytes(const TFileTransfer &Irecord);
// The record read back from its 32 bytes (zeros when fewer are given).
TFileTransfer RfileTransFrom(const QByteArray &Ibytes);

// One transfer task of the file manager.
struct TFileTask {
  TFileTransfer Transrd;
  int32_t State = 0;
  QString FileName;
  int64_t FileSize = 0;
  void *Info = nullptr;  // the list-view row
  std::unique_ptr<QFile> FileStream;
};

// Largest piece a download asks for.
inline constexpr int64_t kFilePieceSize = 256000;

class TChatClient;

namespace chat {

// Logs a client in again with its stored address, port, account and password.
class TConnectThread {
 public:
  explicit TConnectThread(TChatClient *IClient) : Client(IClient) {}
  ~TConnectThread() { Wait(); }
  void Start();
  void Wait();
  bool Running() const { return FRunning.load(); }

  TChatClient *Client;

 private:
  std::thread FThread;
  std::atomic<bool> FRunning{false};
};

}  // namespace chat

class TChatClient : public chat::TSocketClient {
 public:
  TChatClient();
  ~TChatClient() override;

  // Log-in under Iacc with the scrambled iPsd; true when the server
  // answered 1001.  A host name is resolved first.
  bool ConnToSvr(const QString &ISvrIP, int ISvrPort, const QString &Iacc, const QString &iPsd);
  // False unless ISvrIP is dotted IPv4; port -1 keeps FPort.
  bool ReConn(const QString &ISvrIP, int IPort, const QString &Iacc, const QString &iPsd);
  // Closes the connection and stops automatic reconnection.
  void DisConn();

  // Requests (each holds the request lock Flock while it writes).
  void Getonlineuser(const QString &FirendsUserId, int GetMsg);
  void SaySome(const QString &itoWho, const QString &IContent);
  void GetsvrFilelist();
  void checkLive();
  void GetFileID(const QString &IFile);
  void TransFile(TFileTask *ITask);
  void GetMsg();

  // The timer's handler: keep-alive while logged in, else a reconnect.
  void OnCheck();
  void OnCreate() override;
  void OnDestory() override;

  // Waits until a reconnect started by OnCheck has ended.
  void WaitConnthread();
  // Logged in (the session flag).
  bool SessionUp() const { return FisConning.load(); }
  bool TimerActive() const;
  int TimerTag() const { return FTimerTag.load(); }
  // Keep-alive and reconnect period (3,000 ms unless a test shortens it).
  void SetCheckInterval(int Ims);
  // Calls Iwake on a thread of the client's own each time bytes arrive in
  // the receive buffer, so that a reader need not poll; an empty function
  // ends the watch.  Returns once a call in progress has ended.
  void SetArrivalWatch(std::function<void()> Iwake);

  // The client closed the connection itself, or the log-in was refused.
  std::atomic<bool> FIsDisConn{false};
  // The session flag (logged in). It hides the transport flag of the same
  // name, which this class reaches as IsConning().
  std::atomic<bool> FisConning{false};
  QTimer *Ftimer = nullptr;

 private:
  friend class chat::TConnectThread;
  void SendRequest(int32_t ICmd, const QByteArray &IPayload);
  void SendTextRequest(int32_t ICmd, const QString &IText);
  void SetTimerActive(bool IOn);
  void LostSession();

  std::atomic<int> FTimerTag{0};
  // Set first thing by OnDestory: a reconnect must not open a connection
  // any more.
  std::atomic<bool> FDestroying{false};
  std::unique_ptr<chat::TConnectThread> FConnectThread;

  void ArrivalLoop();
  void StopArrivalWatch();
  std::mutex FWatchLock;  // held while FWake runs or changes
  std::function<void()> FWake;
  std::thread FWatchThread;
  std::atomic<bool> FWatchStop{false};
};

// The one chat client of the process (created by the log-in or the friends
// window, whichever comes first).
extern std::unique_ptr<TChatClient> GChatClient;

}  // namespace vtl::remote
