/*
 * Runs SQL, dataset loads, stored procedures and blob updates on a remote server over one
 * connection. Flock is held from the first byte of a request to the last byte of its reply, and
 * nested calls take it again on the same thread, so it has to be recursive. A log-in raises
 * FisConning; the timer then sends keep-alives or starts a thread that logs in again with the
 * stored account. Loading a dataset also records its SQL and hooks its BeforePost and
 * BeforeDelete, which later send the changed row back as SQL.
 */
#include "remote/DataClient.h"

#include <QFile>
#include <QThread>
#include <QTimer>
#include <chrono>

#include "platform/core/AppSettings.h"
#include "platform/core/Dialogs.h"
#include "platform/core/LogCaught.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataError.h"
#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "remote/RemoteError.h"
#include "remote/WriteBack.h"

namespace vtl::remote {

namespace c = vtl::cmd::data;

namespace {

constexpr int kCheckInterval = 3000;
// A server message longer than this is taken for a broken stream.
constexpr int32_t kMaxMessageLength = 1024 * 1024;

const QString &SessionDownText() {
  static const QString s = QStringLiteral("网络已断开，请重新登录或退出系统！");
  return s;
}

// Removes the temporary reply file however the load ends.
class TFileRemover {
 public:
  explicit TFileRemover(QString Ipath) : FPath(std::move(Ipath)) {}
  ~TFileRemover() { QFile::remove(FPath); }

 private:
  QString FPath;
};

void Pause(int Ims) {
  if (Ims > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Ims));
}

}  // namespace

// ---- TConnectThread ------------------------------------------------------------

void TConnectThread::Execute() {
  QString host, acc, psd;
  int port = 0;
  {
    // The strings are copied under the lock because ConnToSvr rewrites them under it.
    std::lock_guard lock(Client->Flock);
    host = Client->FHost;
    port = Client->FPort;
    acc = Client->Facc;
    psd = Client->Fpsd;
  }
  try {
    // ConnToSvr returns early, without touching the session flag, when the transport is already up
    // to the same address. StartReconnect cleared that flag, so it is raised again here.
    if (!Client->FDestroying.load() && Client->ConnToSvr(host, port, acc, psd)) Client->FisConning = true;
  } catch (...) {
    // A failed attempt is retried by the next timer tick.
    LogCaught("data client: reconnect");
  }
  // Reached after success, failure and exception alike; while the tag stays 1, OnTimerCheck
  // ignores its ticks.
  Client->FTimerTag = 0;
}

// ---- life cycle -------------------------------------------------------------

TDataClient::TDataClient() { OnCreate(); }

TDataClient::~TDataClient() { OnDestory(); }

void TDataClient::OnCreate() {
  IsSpeedGetID = true;
  FisConning = false;
  FIsDisConn = false;
  // Dataset handlers hold this pointer weakly, so they can tell that the client is gone even when
  // the dataset outlives it.
  FSelf = std::make_shared<TDataClient *>(this);
  // Without an event loop on this thread there is nothing to run a timer.
  if (QThread::currentThread()->eventDispatcher()) {
    Ftimer = new QTimer();
    Ftimer->setInterval(kCheckInterval);
    QObject::connect(Ftimer, &QTimer::timeout, Ftimer, [this] {
      try {
        OnTimerCheck();
      } catch (...) {
        // Nothing may cross the event loop; the next tick retries.
        LogCaught("data client: keep-alive timer");
      }
    });
  }
}

void TDataClient::OnDestory() {
  // Set before the connection is closed: a reconnect that gets through afterwards sees the flag in
  // ConnToSvr and closes its own connection.
  FDestroying = true;
  FSelf.reset();
  if (Ftimer) {
    QObject::disconnect(Ftimer, nullptr, nullptr, nullptr);
    // A QTimer may be stopped and deleted only on its own thread; from another thread the deletion
    // is queued there.
    if (Ftimer->thread() == QThread::currentThread())
      delete Ftimer;
    else
      Ftimer->deleteLater();
    Ftimer = nullptr;
  }
  // Wakes a reconnect thread that waits for a log-in answer.
  try {
    this->CloseConn();
  } catch (...) {
    LogCaught("data client: closing on destruction");
  }
  // The reconnect thread works on this object's members, so it must have ended before they are
  // released.
  JoinReconnect();
  FQryForID.reset();
  FsqlLst.clear();
  FCachSQllst.clear();
}

void TDataClient::SetCheckInterval(int Ims) {
  if (!Ftimer) return;
  QTimer *t = Ftimer;
  QMetaObject::invokeMethod(t, [t, Ims] { t->setInterval(Ims); });
}

// Both pauses are in milliseconds and apply to UpdateGGPic alone; zero or less means no pause.
void TDataClient::SetGGPicDelays(int IafterSqlMs, int IafterStreamMs) {
  FGGPicAfterSql = IafterSqlMs;
  FGGPicAfterStream = IafterStreamMs;
}

void TDataClient::SetTimerEnabled(bool Ion) {
  // A client made on a thread without an event dispatcher has no timer, hence no automatic
  // keep-alive or reconnect.
  if (!Ftimer) return;
  QTimer *t = Ftimer;
  // Runs at once on the timer's thread, queued from any other.
  QMetaObject::invokeMethod(t, [t, Ion] { Ion ? t->start() : t->stop(); });
}

// ---- log-in -----------------------------------------------------------------

bool TDataClient::ConnToSvr(const QString &ISvrIP, int ISvrPort, const QString &Iacc, const QString &iPsd) {
  std::lock_guard lock(Flock);
  if (TransportUp() && ISvrIP == FHost && ISvrPort == int(FPort)) return true;
  if (TransportUp()) DisConn();
  // Stored before the attempt, because the reconnect thread logs in with these values.
  FHost = ISvrIP;
  FPort = uint16_t(ISvrPort);
  Facc = Iacc;
  Fpsd = iPsd;
  // Has to come after DisConn above, which sets it; while it is true, the timer does not
  // reconnect.
  FIsDisConn = false;
  bool connected = false;
  try {
    connected = this->Connto(ISvrIP, ISvrPort);
  } catch (...) {
    LogCaught("data client: connecting");
    connected = false;
  }
  if (!connected || !TransportUp()) return false;
  // OnDestory may have closed the old connection before this one was made, so its close would have
  // missed it.
  if (FDestroying.load()) {
    this->CloseConn();
    return false;
  }
  // After a member's log-in a new connection speaks for the member again.
  QString text16 = Iacc + QLatin1Char('|') + ScrambleHex(iPsd, GSettings().ScrambleKey);
  if (!FSessionKey.isEmpty()) text16 += QLatin1Char('|') + FSessionKey;
  const QByteArray text = ToAnsi(text16);
  // The log-in goes out as a bare length and text, without the size head and command that
  // SendTextRequest puts in front.
  this->Writeinteger(int32_t(text.size()), true);
  this->WriteBuff(text.constData(), int32_t(text.size()));
  const std::optional<int32_t> answer = this->ReadLoginAnswer();
  if (answer == vtl::cmd::kLoginAccepted) {
    FisConning = true;
    FIsDisConn = false;
    SetTimerEnabled(true);
    return true;
  }
  if (!answer) {
    // The connection failed before an answer: not a refusal, so the
    // timer keeps trying.
    this->CloseConn();
    return false;
  }
  // A refusal sets FIsDisConn, so the timer does not repeat a log-in that the server has turned
  // down.
  DisConn();
  FisConning = false;
  return false;
}

void TDataClient::SetSessionKey(const QString &Ikey) {
  // A new key is sent with the next log-in; nothing goes to the server now.
  std::lock_guard lock(Flock);
  FSessionKey = Ikey;
}

bool TDataClient::ReConn(const QString &ISvrIP, int IPort, const QString &Iacc, const QString &iPsd) {
  if (!IsIPv4(ISvrIP)) return false;
  return ConnToSvr(ISvrIP, IPort == -1 ? int(FPort) : IPort, Iacc, iPsd);
}

void TDataClient::DisConn() {
  try {
    this->CloseConn();
  } catch (...) {
    LogCaught("data client: closing");
  }
  // Set even when closing threw, so that the timer leaves the connection down until ConnToSvr is
  // called again.
  FIsDisConn = true;
}

// ---- framing helpers --------------------------------------------------------

void TDataClient::SendTextRequest(int32_t ICmd, const QByteArray &IText) {
  const int32_t n = int32_t(IText.size());
  // The head counts what follows it: 4 bytes of command, 4 of text length and the text. A 10-byte
  // statement therefore announces 18.
  this->SendAsioHead(n + 8);
  this->SendHead(ICmd);
  this->Writeinteger(n, true);
  this->WriteBuff(IText.constData(), n);
}

int32_t TDataClient::ReadReplyInt() {
  const int32_t v = this->GetHead();
  // -1 is both a failed read and the server's error mark. With the connection still up it is
  // passed on, and the caller then reads the error message.
  if (v == -1 && !IsConnected()) throw ETransportError("connection lost while waiting for the server's reply");
  return v;
}

QString TDataClient::ReadMessage() {
  const int32_t n = ReadReplyInt();
  if (n < 0 || n > kMaxMessageLength) {
    // The rest of the stream cannot be trusted any more.
    this->CloseConn();
    throw ETransportError("server message length " + std::to_string(n) + " refused");
  }
  const QByteArray bytes = this->ReadBytes(n);
  if (bytes.size() != n) throw ETransportError("connection lost while the server's message was received");
  return FromAnsi(bytes);
}

// Call it only after a -1 reply. Reading the message also takes it off the stream, so that the
// next request finds its own reply.
void TDataClient::RaiseServerError() { throw ERemoteError(ReadMessage()); }

// ---- requests ---------------------------------------------------------------

int32_t TDataClient::ExeSQl(const QString &ISql) {
  // Tested before the lock is taken, so that a caller does not wait behind a reconnect that holds
  // Flock during its log-in.
  if (!FisConning.load()) return 0;
  std::lock_guard lock(Flock);
  SendTextRequest(c::ExeSQl, ToAnsi(ISql));
  const int32_t r = ReadReplyInt();
  if (r == -1) RaiseServerError();
  return r;
}

bool TDataClient::OpenAndataSet(const QString &ISql, TClientDataSet *IADoquery) {
  // The OpenAndataSet variants differ only in the buffer that receives the packet.
  return OpenInto(ISql, IADoquery, gLmemStream);
}

bool TDataClient::OpenAndataSetInfo(const QString &ISql, TClientDataSet *IADoquery) {
  return OpenInto(ISql, IADoquery, InfomemStream);
}

bool TDataClient::OpenAndataSetInfoNew(const QString &ISql, TClientDataSet *IADoquery) {
  return OpenInto(ISql, IADoquery, InfoNewmemStream);
}

bool TDataClient::OpenAndataSetInfoFind(const QString &ISql, TClientDataSet *IADoquery) {
  return OpenInto(ISql, IADoquery, InfoFindmemStream);
}

bool TDataClient::OpenInto(const QString &ISql, TClientDataSet *IADoquery, QByteArray &IStream) {
  if (!FisConning.load()) return false;
  if (!IADoquery) throw std::invalid_argument("OpenAndataSet needs a dataset");
  std::lock_guard lock(Flock);
  // The counter ends the temporary file's name, keeping loads within the same second apart.
  ++Fsn;
  SendTextRequest(c::OpenDataSet, ToAnsi(ISql));
  const int32_t r = ReadReplyInt();
  if (r == -1) RaiseServerError();
  {
    // FsqlLst holds entries weakly, so this local reference keeps the new one alive until the
    // handlers set by ReadySqls share it.
    const std::shared_ptr<TSelectItems> items = SelectItems(IADoquery);
    items->Sql = ISql;
    ReadySqls(IADoquery);
  }
  // Reply 1 announces a packet in memory; other values except -1 announce a file.
  if (r == 1) {
    // The block is received and unpacked whole before the dataset sees it.
    this->GetZipStream(IStream, this);
    IADoquery->LoadFromPacket(IStream);
    return true;
  }
  const QString path = AppPath() + DateStamp8() + TimeStamp6() + QString::number(Fsn);
  // Declared before the file is received, so a failed transfer or load also removes it.
  TFileRemover remover(path);
  this->GetZipFile(path);
  IADoquery->LoadFromFile(path);
  return true;
}

int32_t TDataClient::BathExecSqls(const QStringList &IsqlList) {
  if (!FisConning.load()) return 0;
  std::lock_guard lock(Flock);
  QByteArray stream;
  for (const QString &line : IsqlList) stream += ToAnsi(line) + QByteArrayLiteral("\r\n");
  PackStream(stream);
  // The size is taken after PackStream, because the head must announce the bytes that are really
  // sent.
  this->SendAsioHead(int32_t(stream.size()) + 8);
  this->SendHead(c::BatchExec);
  this->SendZIpStream(stream, this, true);
  const int32_t r = ReadReplyInt();
  if (r == -1) RaiseServerError();
  return r;
}

int32_t TDataClient::GetSvrmaxID(const QString &Iidname, const QString &itablename) {
  std::lock_guard lock(Flock);
  if (IsSpeedGetID.load()) {
    SendTextRequest(c::GetMaxId, ToAnsi(Iidname + QLatin1Char('|') + itablename));
    // The reply carries both integers even on an error, with the message behind them. Testing the
    // status before reading the value would make the value pass for the message length.
    const int32_t status = ReadReplyInt();
    const int32_t value = ReadReplyInt();
    if (status == -1) RaiseServerError();
    return value;
  }
  if (!FQryForID) FQryForID = std::make_unique<TClientDataSet>();
  // The slower way asks for the highest id and adds one, so a maximum of 41 gives 42. The dataset
  // is kept for later calls.
  OpenAndataSet(QStringLiteral("select max(%1) as myid from %2").arg(Iidname, itablename), FQryForID.get());
  return FQryForID->FieldByName(QStringLiteral("myid"))->AsInteger() + 1;
}

void TDataClient::SendBlob(const QString &ISql, const QByteArray &IBytes, int IafterSqlMs, int IafterStreamMs) {
  const QByteArray sql = ToAnsi(ISql);
  const int32_t n = int32_t(sql.size());
  // The total is both bodies plus 12 bytes of framing: 100 bytes of SQL and a 5,000-byte blob
  // announce 5,112. No reply is read, so returning means only that the bytes were written.
  this->SendAsioHead(int32_t(IBytes.size()) + n + 12);
  this->SendHead(c::UpdateBlob);
  this->Writeinteger(n, true);
  this->WriteBuff(sql.constData(), n);
  Pause(IafterSqlMs);
  this->WriteStream(IBytes);
  Pause(IafterStreamMs);
}

void TDataClient::UpdatePic(int UserId, const QByteArray *LblobStream) {
  // A null stream or a lost session sends nothing, but an empty stream is still sent.
  if (!LblobStream || !FisConning.load()) return;
  std::lock_guard lock(Flock);
  SendBlob(QStringLiteral("update WL_UserPic set Pic=:Pbob where UserId=") + QString::number(UserId), *LblobStream);
}

void TDataClient::UpdateGGPic(int adId, const QByteArray *LblobStream) {
  if (!LblobStream || !FisConning.load()) return;
  std::lock_guard lock(Flock);
  // The bytes sent after the statement are meant for its :Pbob parameter; the two pauses run with
  // Flock held.
  SendBlob(QStringLiteral("update WL_AD set AdPic=:Pbob where AdId=") + QString::number(adId), *LblobStream,
           FGGPicAfterSql, FGGPicAfterStream);
}

bool TDataClient::ExecProc(const QString &iSQL, bool IsBackData, TClientDataSet *cds) {
  if (!FisConning.load()) return false;
  std::lock_guard lock(Flock);
  FLastInsertID = -1;
  if (!IsBackData) {
    SendTextRequest(c::ExecProcNoResult, ToAnsi(iSQL));
    // The message is read here instead of through RaiseServerError so that a prefix can be added
    // to it.
    if (ReadReplyInt() == -1) throw ERemoteError(QStringLiteral("错误: ") + ReadMessage());
    return true;
  }
  SendTextRequest(c::ExecProcResult, ToAnsi(iSQL));
  if (ReadReplyInt() == -1) throw ERemoteError(QStringLiteral("执行语句<%1>时发生错误。").arg(ReadMessage()));
  gLmemStream.clear();
  // The result is received before cds is checked, which leaves the stream at the next reply even
  // when there is no dataset to fill.
  this->GetZipStream(gLmemStream, this);
  if (!cds) throw EDatabaseError(QStringLiteral("返回的数据集没有指定载体。"));
  cds->LoadFromPacket(gLmemStream);
  return true;
}

// ---- keep-alive and reconnection --------------------------------------------

void TDataClient::OnTimerCheck() {
  if (FTimerTag.load() != 0) return;
  // After a deliberate disconnect this branch is taken too; with the transport down KeepAlive then
  // sends nothing, and no reconnect starts.
  if ((TransportUp() && FisConning.load()) || FIsDisConn.load()) {
    KeepAlive();
    return;
  }
  StartReconnect();
}

void TDataClient::KeepAlive() {
  std::lock_guard lock(Flock);
  // Starts as true so that a transport already down counts as a failure.
  bool failed = true;
  try {
    if (TransportUp()) {
      this->SendAsioHead(4);
      // The announced 4 bytes are the command alone. A short write or a transport that dropped
      // during it is a failure; no answer is awaited.
      failed = this->Writeinteger(c::KeepAlive, true) != 4 || !TransportUp();
    }
  } catch (...) {
    LogCaught("data client: keep-alive");
    failed = true;
  }
  // Clearing the flag makes the next tick reconnect.
  if (failed && !FIsDisConn.load()) FisConning = false;
}

void TDataClient::StartReconnect() {
  FTimerTag = 1;
  // While the reconnect runs the session counts as lost: requests return
  // at once instead of writing into a dead connection.
  FisConning = false;
  // The earlier thread resets the tag as its last step, so this join is short. It is required,
  // since assigning to a joinable std::thread ends the program.
  JoinReconnect();
  FConnThread = std::thread([this] { TConnectThread(this).Execute(); });
}

void TDataClient::JoinReconnect() {
  if (FConnThread.joinable()) FConnThread.join();
}

// ---- write-back -------------------------------------------------------------

std::shared_ptr<TSelectItems> TDataClient::SelectItems(const TDataSet *Ids) {
  std::lock_guard lock(Flock);
  auto it = FsqlLst.find(Ids);
  // Entries are keyed by address, which a new dataset may reuse; an expired entry is therefore
  // replaced, not returned.
  if (it != FsqlLst.end())
    if (auto live = it->second.lock()) return live;
  // Dead entries are swept whenever one is added, which keeps the map from growing with every
  // dataset ever opened.
  std::erase_if(FsqlLst, [](const auto &e) { return e.second.expired(); });
  auto made = std::make_shared<TSelectItems>();
  FsqlLst[Ids] = made;
  return made;
}

// Gives an empty string for a dataset that was not loaded here or whose handlers are gone.
QString TDataClient::RecordedSql(const TDataSet *Ids) {
  std::lock_guard lock(Flock);
  auto it = FsqlLst.find(Ids);
  if (it == FsqlLst.end()) return {};
  const auto live = it->second.lock();
  return live ? live->Sql : QString();
}

void TDataClient::ReadySqls(TDataSet *IAdoquery) {
  if (!IAdoquery) return;
  std::lock_guard lock(Flock);
  // The handlers own the dataset's entry: it lives exactly as long as they.
  const std::shared_ptr<TSelectItems> items = SelectItems(IAdoquery);
  const std::weak_ptr<TDataClient *> self = FSelf;
  // Replaces the handler the dataset had before. If the client is gone, the throw keeps the post
  // from reaching a destroyed object.
  IAdoquery->BeforePost = [self, items](TDataSet *ds) {
    const auto client = self.lock();
    if (!client) throw ESessionDown(SessionDownText());
    (*client)->DoBeforePost(ds);
  };
  IAdoquery->BeforeDelete = [self, items](TDataSet *ds) {
    const auto client = self.lock();
    if (!client) throw ESessionDown(SessionDownText());
    (*client)->DoBeforeDelete(ds);
  };
}

void TDataClient::CheckSessionForWrite() {
  // ExeSQl merely returns 0 without a session, which would let the dataset post a row the server
  // never received; hence the exception.
  if (!FisConning.load()) throw ESessionDown(SessionDownText());
}

QString TDataClient::WriteBackTable(TDataSet *DataSet) {
  QString message;
  const QString table = TWriteBack::FindTableName(RecordedSql(DataSet), message);
  if (table.isEmpty()) ShowInfoAbort(message);
  // DoBeforePost uses field 0 as the key, so at least one field must exist.
  if (DataSet->FieldCount() == 0)
    throw EDatabaseError(QStringLiteral("%1: a dataset without fields cannot be written back").arg(DataSet->Name));
  return table;
}

void TDataClient::DoBeforePost(TDataSet *DataSet) {
  CheckSessionForWrite();
  // Held across fetching the id, the statement and the blob, so that requests from other threads
  // cannot come between them.
  std::lock_guard lock(Flock);
  const QString table = WriteBackTable(DataSet);
  TField *key = DataSet->Fields(0);
  TWriteBackSql st;
  if (DataSet->State() == dsInsert) {
    if (key->ReadOnly()) {
      IsInserIDfield = true;
      key->SetReadOnly(false);
    }
    // The new id is put in the row before the INSERT is built, so that the dataset and the server
    // hold the same key.
    key->SetAsInteger(GetSvrmaxID(key->FieldName(), table));
    st = TWriteBack::BuildInsert(*DataSet, table, IsInserIDfield.load(), FSqlPart1, FSqlPart2);
  } else if (DataSet->State() == dsEdit) {
    st = TWriteBack::BuildUpdate(*DataSet, table);
  } else {
    // In states other than insert and edit nothing is sent.
    return;
  }
  // Comes before the blob, whose UPDATE finds the row by its key. A server error throws here, so
  // the blob is then not sent.
  ExeSQl(st.Sql);
  if (st.HasBlob) SendBlob(TWriteBack::BlobSql(table, st.BlobField, key->FieldName(), key->AsInteger()), st.PackedBlob);
}

void TDataClient::DoBeforeDelete(TDataSet *DataSet) {
  CheckSessionForWrite();
  std::lock_guard lock(Flock);
  const QString table = WriteBackTable(DataSet);
  // A server error throws out of the BeforeDelete handler.
  ExeSQl(TWriteBack::BuildDelete(*DataSet, table));
}

}  // namespace vtl::remote
