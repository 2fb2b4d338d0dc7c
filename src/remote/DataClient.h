#pragma once
// The data server's client: log-in, SQL execution, result sets, batches, key
// values, pictures and stored procedures, each as one request written and
// its reply read on the calling thread under the request lock. A timer on
// the creating thread's event loop sends a keep-alive every few seconds and
// starts a reconnect thread when the session is lost.
//
// Every dataset the client fills writes its edits back by itself: the
// client installs DoBeforePost and DoBeforeDelete on it (ReadySqls).
//
// Errors: a server refusal raises vtl::ERemoteError carrying the server's
// message; a connection lost during a reply raises vtl::ETransportError; a
// block that does not unpack or load raises EDecompress or EPacketError. A
// dataset is only changed after its whole reply arrived and decoded.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "remote/SocketClient.h"

class QTimer;

namespace vtl {
class TClientDataSet;
class TDataSet;
}  // namespace vtl

namespace vtl::remote {

class TDataClient;

// The last SELECT text opened into one dataset.
struct TSelectItems {
  QString Sql;
};

// Logs a lost client in again with its stored address, port and account.
class TConnectThread {
 public:
  explicit TConnectThread(TDataClient *IClient) : Client(IClient) {}
  void Execute();

  TDataClient *Client;
};

class TDataClient : public data::TSocketClient {
 public:
  TDataClient();
  ~TDataClient() override;

  // Connects and logs in with Iacc and the scrambled iPsd.
  bool ConnToSvr(const QString &ISvrIP, int ISvrPort, const QString &Iacc, const QString &iPsd);
  // ConnToSvr with IPort, or the last port when IPort is -1; false unless
  // ISvrIP is dotted IPv4 text.
  bool ReConn(const QString &ISvrIP, int IPort, const QString &Iacc, const QString &iPsd);
  // The session key of the member's log-in: connections made from now on
  // present it, so that the server knows them as that member's.
  void SetSessionKey(const QString &Ikey);
  // Closes the connection and stops automatic reconnection.
  void DisConn();

  // Command 1: the server's integer; 0 without sending when the session is
  // down.
  int32_t ExeSQl(const QString &ISql);
  // Command 2 into IADoquery; false without sending when the session is
  // down (the dataset keeps its contents).
  bool OpenAndataSet(const QString &ISql, TClientDataSet *IADoquery);
  bool OpenAndataSetInfo(const QString &ISql, TClientDataSet *IADoquery);
  bool OpenAndataSetInfoNew(const QString &ISql, TClientDataSet *IADoquery);
  bool OpenAndataSetInfoFind(const QString &ISql, TClientDataSet *IADoquery);
  // Command 110 with the statements, one per line.
  int32_t BathExecSqls(const QStringList &IsqlList);
  // Next key value of a column (sent whatever the session flag says).
  int32_t GetSvrmaxID(const QString &Iidname, const QString &itablename);
  // Installs the write-back handlers on a dataset.
  void ReadySqls(TDataSet *IAdoquery);
  // Command 6 with the caller's bytes as they are; nothing when
  // LblobStream is null.
  void UpdatePic(int UserId, const QByteArray *LblobStream);
  void UpdateGGPic(int adId, const QByteArray *LblobStream);
  // Commands 1010 (no result) and 1011 (result loaded into cds).
  bool ExecProc(const QString &iSQL, bool IsBackData, TClientDataSet *cds);

  // Commands 9998 and 9997: when the server offers a version above
  // kBuiltInVersion, downloads its files into the staging folder beside
  // pathName's program, checks the signed information file and every
  // file's digest, writes up.cfg and starts the updater in pathName.  True
  // when the updater was started; a release that fails the check is deleted
  // and false returned.  Sent whatever the session flag says.
  bool CheckUpdate(const QString &pathName);
  static constexpr int32_t kBuiltInVersion = 1;
  // Starts the updater (program, arguments); QProcess::startDetached unless
  // a test replaces it.
  std::function<bool(const QString &, const QStringList &)> StartProgram;

  // The write-back handlers (normally called by the dataset).
  void DoBeforePost(TDataSet *DataSet);
  void DoBeforeDelete(TDataSet *DataSet);

  // Timer handler and keep-alive.
  void OnTimerCheck();
  void KeepAlive();

  void OnCreate() override;
  void OnDestory() override;

  // The session flag is a field of this class; the transport's flag of
  // the same name is read through IsConnected().
  bool IsLoggedIn() const { return FisConning.load(); }
  bool TransportUp() const { return IsConnected() && this->Socketptr.load() > 0; }
  // Keep-alive period (3,000 ms unless a test shortens it).
  void SetCheckInterval(int Ims);
  // The pauses UpdateGGPic makes after the statement and after the bytes.
  void SetGGPicDelays(int IafterSqlMs, int IafterStreamMs);
  // Whether a reconnect thread runs (the timer's tag).
  bool Reconnecting() const { return FTimerTag.load() != 0; }
  // The recorded SELECT text of a dataset (empty when none).
  QString RecordedSql(const TDataSet *Ids);

  QByteArray gLmemStream;
  QByteArray InfomemStream;
  QByteArray InfoFindmemStream;
  QByteArray InfoNewmemStream;
  QStringList FCachSQllst;
  QString FSqlPart1;
  QString FSqlPart2;
  uint32_t Fsn = 0;
  std::unique_ptr<TClientDataSet> FQryForID;
  std::atomic<bool> FIsDisConn{false};
  std::atomic<bool> FisConning{false};
  std::atomic<bool> IsSpeedGetID{true};
  std::atomic<bool> IsInserIDfield{false};
  int32_t FLastInsertID = 0;
  // The request lock, held from a request's first byte written to its
  // last byte read (the framing lock of the base class is taken inside).
  std::recursive_mutex Flock;
  QString FSessionKey;  // under Flock

 private:
  friend class TConnectThread;
  using TSqlMap = std::unordered_map<const TDataSet *, std::weak_ptr<TSelectItems>>;

  bool OpenInto(const QString &ISql, TClientDataSet *IADoquery, QByteArray &IStream);
  void SendTextRequest(int32_t ICmd, const QByteArray &IText);
  int32_t ReadReplyInt();
  QString ReadMessage();
  [[noreturn]] void RaiseServerError();
  std::shared_ptr<TSelectItems> SelectItems(const TDataSet *Ids);
  void RecordSql(const TDataSet *Ids, const QString &ISql);
  QString WriteBackTable(TDataSet *DataSet);
  void CheckSessionForWrite();
  void SendBlob(const QString &ISql, const QByteArray &IBytes, int IafterSqlMs = 0, int IafterStreamMs = 0);
  void SetTimerEnabled(bool Ion);
  void StartReconnect();
  void JoinReconnect();

  // FsqlLst: entries hold weak references; the handlers installed on a
  // dataset own its entry, so the entry dies with the dataset and a new
  // dataset at a reused address never inherits an old SELECT text.
  TSqlMap FsqlLst;
  QTimer *Ftimer = nullptr;
  std::atomic<int> FTimerTag{0};
  std::thread FConnThread;
  std::atomic<bool> FDestroying{false};
  int FGGPicAfterSql = 1000;
  int FGGPicAfterStream = 2000;
  // Lets handlers installed on datasets notice that their client is gone.
  std::shared_ptr<TDataClient *> FSelf;
};

}  // namespace vtl::remote
