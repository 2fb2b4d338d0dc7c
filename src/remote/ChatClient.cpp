#include "remote/ChatClient.h"

#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#include "platform/core/AppSettings.h"
#include "platform/core/LogCaught.h"
#include "platform/core/Utils.h"
#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "protocol/WireInt.h"
#include "remote/HostAddress.h"

namespace vtl::remote {

std::unique_ptr<TChatClient> GChatClient;

namespace {
constexpr int kCheckInterval = 3000;
}  // namespace

QByteArray RfileTransBytes(const TFileTransfer &Irecord) {
  QByteArray out(kRfileTransSize, '\0');
  char *p = out.data();
  qToLittleEndian<qint32>(Irecord.Fileid, p);
  p[4] = char(Irecord.Dir);
  qToLittleEndian<qint64>(Irecord.RangeStart, p + 8);
  qToLittleEndian<qint64>(Irecord.len, p + 16);
  qToLittleEndian<qint32>(Irecord.UseData, p + 24);
  return out;
}

TFileTransfer RfileTransFrom(const QByteArray &Ibytes) {
  TFileTransfer r;
  if (Ibytes.size() < kRfileTransSize) return r;
  const char *p = Ibytes.constData();
  r.Fileid = qFromLittleEndian<qint32>(p);
  r.Dir = uint8_t(p[4]);
  r.RangeStart = qFromLittleEndian<qint64>(p + 8);
  r.len = qFromLittleEndian<qint64>(p + 16);
  r.UseData = qFromLittleEndian<qint32>(p + 24);
  return r;
}

void chat::TConnectThread::Start() {
  Wait();
  FRunning = true;
  FThread = std::thread([this] {
    TChatClient *c = Client;
    try {
      if (!c->FDestroying.load()) c->ConnToSvr(c->FHost, c->FPort, c->Facc, c->Fpsd);
    } catch (...) {
      // A failed attempt is retried by the next timer tick.
      LogCaught("chat client: reconnect");
    }
    c->FTimerTag = 0;
    FRunning = false;
  });
}

void chat::TConnectThread::Wait() {
  if (FThread.joinable()) FThread.join();
}

TChatClient::TChatClient() { OnCreate(); }

TChatClient::~TChatClient() { OnDestory(); }

void TChatClient::OnCreate() {
  Ftimer = new QTimer();
  Ftimer->setInterval(kCheckInterval);
  QObject::connect(Ftimer, &QTimer::timeout, [this] { OnCheck(); });
  FisConning = false;
  FIsDisConn = false;
}

void TChatClient::OnDestory() {
  StopArrivalWatch();
  if (Ftimer) {
    Ftimer->stop();
    delete Ftimer;
    Ftimer = nullptr;
  }
  // A reconnect still running must not outlive the client. It may wait
  // for a log-in answer for as long as the read limit allows, so the
  // connection goes first: that wakes the read, then the join is short.
  FDestroying = true;
  FIsDisConn = true;
  CloseConn();
  TransportLost();
  WaitConnthread();
  FConnectThread.reset();
  // A reconnect that connected just before it saw FDestroying closed its
  // own connection; one more close costs nothing.
  CloseConn();
}

void TChatClient::WaitConnthread() {
  if (FConnectThread) FConnectThread->Wait();
}

void TChatClient::SetCheckInterval(int Ims) {
  if (!Ftimer) return;
  QTimer *t = Ftimer;
  // Runs at once on the timer's thread, queued from any other.
  QMetaObject::invokeMethod(t, [t, Ims] { t->setInterval(Ims); });
}

void TChatClient::SetArrivalWatch(std::function<void()> Iwake) {
  if (!Iwake) return StopArrivalWatch();
  {
    std::lock_guard g(FWatchLock);
    FWake = std::move(Iwake);
  }
  if (!FWatchThread.joinable()) {
    FWatchStop = false;
    FWatchThread = std::thread([this] { ArrivalLoop(); });
  }
}

void TChatClient::StopArrivalWatch() {
  FWatchStop = true;
  if (FBuffer) FBuffer->WakeReaders();
  if (FWatchThread.joinable()) FWatchThread.join();
  std::lock_guard g(FWatchLock);
  FWake = nullptr;
}

void TChatClient::ArrivalLoop() {
  // The data end moves on every append (and on compaction, which only
  // costs a needless call); the buffer's condition variable wakes at once.
  int64_t seen = FBuffer->MemoryPosition();
  while (!FWatchStop.load()) {
    FBuffer->WaitData(std::numeric_limits<int64_t>::max(), std::chrono::milliseconds(200),
                      [&] { return FWatchStop.load() || FBuffer->MemoryPosition() != seen; });
    const int64_t now = FBuffer->MemoryPosition();
    if (FWatchStop.load() || now == seen) continue;
    seen = now;
    std::lock_guard g(FWatchLock);
    if (FWake) FWake();
  }
}

bool TChatClient::TimerActive() const { return Ftimer && Ftimer->isActive(); }

void TChatClient::SetTimerActive(bool IOn) {
  if (!Ftimer) return;
  // The timer belongs to the thread that made the client; a reconnect
  // thread hands the change over to it.
  QTimer *t = Ftimer;
  auto apply = [t, IOn] { IOn ? t->start() : t->stop(); };
  if (QThread::currentThread() == t->thread())
    apply();
  else
    QMetaObject::invokeMethod(t, apply, Qt::QueuedConnection);
}

bool TChatClient::ConnToSvr(const QString &ISvrIP, int ISvrPort, const QString &Iacc, const QString &iPsd) {
  QString ip = ISvrIP;
  if (!IsIPv4(ip) && !ResolveHostAddress(ip)) return false;
  if (FisConning && ip == FHost && ISvrPort == FPort) return true;
  std::lock_guard lock(Flock);
  Facc = Iacc;
  Fpsd = iPsd;
  FIsDisConn = false;
  // A handle whose connection dropped cannot connect again: let it go.
  CloseConn();
  bool up = false;
  try {
    up = Connto(ip, ISvrPort);
  } catch (...) {
    LogCaught("chat client: connecting");
    up = false;
  }
  if (!up) return false;
  if (FDestroying.load()) {
    // The client is going away: OnDestory may have closed the
    // connection already, before this one was made.
    CloseConn();
    return false;
  }
  const QByteArray line = vtl::ToAnsi(Iacc + u'|' + ScrambleHex(iPsd, GSettings().ChatScrambleKey));
  WriteBytes(wire::LengthPrefixed(line));
  const std::optional<int32_t> answer = ReadLoginAnswer();
  if (answer == vtl::cmd::kLoginAccepted) {
    FisConning = true;
    FIsDisConn = false;
    SetTimerActive(true);
    return true;
  }
  if (!answer) {
    // The connection failed before an answer: not a refusal, so the
    // timer keeps trying.
    CloseConn();
    TransportLost();
    FisConning = false;
    return false;
  }
  DisConn();
  return false;
}

bool TChatClient::ReConn(const QString &ISvrIP, int IPort, const QString &Iacc, const QString &iPsd) {
  if (!IsIPv4(ISvrIP)) return false;
  return ConnToSvr(ISvrIP, IPort == -1 ? int(FPort) : IPort, Iacc, iPsd);
}

void TChatClient::DisConn() {
  try {
    CloseConn();
  } catch (...) {
    LogCaught("chat client: closing");
  }
  TransportLost();
  FisConning = false;
  FIsDisConn = true;
}

void TChatClient::SendRequest(int32_t ICmd, const QByteArray &IPayload) {
  // One send keeps the request together on the wire.
  WriteBytes(wire::RequestFrame(ICmd, IPayload));
}

void TChatClient::SendTextRequest(int32_t ICmd, const QString &IText) {
  const QByteArray text = vtl::ToAnsi(IText);
  SendRequest(ICmd, wire::LengthPrefixed(text));
}

void TChatClient::Getonlineuser(const QString &FirendsUserId, int GetMsg) {
  std::lock_guard lock(Flock);
  if (!IsConning()) return;
  SendTextRequest(vtl::cmd::chat::GetOnlineUser, QString::number(GetMsg) + FirendsUserId);
}

void TChatClient::SaySome(const QString &itoWho, const QString &IContent) {
  QString content = IContent;
  content.replace(u'\r', u' ').replace(u'\n', u' ');
  std::lock_guard lock(Flock);
  SendTextRequest(vtl::cmd::chat::SaySome, itoWho + u'|' + content);
}

void TChatClient::GetsvrFilelist() {
  std::lock_guard lock(Flock);
  if (IsConning()) SendRequest(vtl::cmd::chat::GetFileList, {});
}

void TChatClient::LostSession() {
  if (!FIsDisConn) FisConning = false;
}

void TChatClient::checkLive() {
  std::lock_guard lock(Flock);
  try {
    if (!IsConning()) return LostSession();
    SendRequest(vtl::cmd::chat::CheckLive, {});
    if (!IsConning()) LostSession();
  } catch (...) {
    LogCaught("chat client: keep-alive");
    LostSession();
  }
}

void TChatClient::GetFileID(const QString &IFile) {
  std::lock_guard lock(Flock);
  SendTextRequest(vtl::cmd::chat::GetFileID, IFile);
}

void TChatClient::TransFile(TFileTask *ITask) {
  if (!ITask || ITask->Transrd.Dir != 2) return;
  TFileTransfer &t = ITask->Transrd;
  t.len = std::min<int64_t>(kFilePieceSize, ITask->FileSize - t.RangeStart);
  std::lock_guard lock(Flock);
  SendRequest(vtl::cmd::chat::TransFile, RfileTransBytes(t));
}

void TChatClient::GetMsg() {
  std::lock_guard lock(Flock);
  if (IsConning()) SendRequest(vtl::cmd::chat::GetMsg, {});
}

void TChatClient::OnCheck() {
  if (FTimerTag.load() != 0) return;
  if ((IsConning() && FisConning) || FIsDisConn) return checkLive();
  FTimerTag = 1;
  FisConning = false;
  if (!FConnectThread) FConnectThread = std::make_unique<chat::TConnectThread>(this);
  // The tag goes back to 0 when the attempt ends, whatever its outcome.
  FConnectThread->Start();
}

}  // namespace vtl::remote
