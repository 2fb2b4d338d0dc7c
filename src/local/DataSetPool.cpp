/*
 * Lends in-memory result sets from a list that grows but drops no entry before the pool itself
 * ends. Each entry pairs a set with a text lease, and the set's Tag holds its index in the list,
 * which is how a returned set finds its entry. A checker thread counts numeric leases down, while
 * a set created for a name is held until it is returned. One mutex guards the list for callers and
 * checker alike.
 */
#include "local/DataSetPool.h"

#include <chrono>

#include "platform/data/DataError.h"

namespace vtl {

const char *const kPoolFullMessage =
    "AdoQuery已经达到最大限制数量！缓冲池不允许再添加新对象\r请检查是否由于忘记回归ADOQUERY所导致";
const char *const kPoolTagMessage = "回归Adoquery的时候异常 Tag属性被改变";

TDataSetPool *GDataSetPool = nullptr;

void CreateGDataSetPool(int ICreateBuffCount) {
  FreeGDataSetPool();
  GDataSetPool = new TDataSetPool(ICreateBuffCount);
}

TPooledQuery::TPooledQuery(const QString &Iname)
    : FPool(GDataSetPool), FSet(FPool ? FPool->GetAnQuery(Iname) : nullptr) {
  if (!FSet) FSet = (FOwn = std::make_unique<TClientDataSet>()).get();
}

TPooledQuery::~TPooledQuery() {
  // Only to the pool it came from: a pool made anew meanwhile does not hold it.
  if (!FOwn && FPool && FPool == GDataSetPool) FPool->BackToPool(FSet);
}

void FreeGDataSetPool() {
  delete GDataSetPool;
  GDataSetPool = nullptr;
}

qint64 SteadyTickCount() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------

TCheckThread::TCheckThread(TDataSetPool *IDbMrg, TTickClock Iclock, int IintervalMs, int IpollMs)
    : DbMrg(IDbMrg),
      FClock(Iclock ? std::move(Iclock) : TTickClock(SteadyTickCount)),
      FIntervalMs(IintervalMs),
      FPollMs(IpollMs) {
  CheckTime = FClock();
}

TCheckThread::~TCheckThread() { Stop(); }

void TCheckThread::Start() {
  if (FThread.joinable()) return;
  FStop = false;
  FThread = std::thread([this] { Execute(); });
}

void TCheckThread::Stop() {
  {
    std::lock_guard<std::mutex> guard(FStopLock);
    FStop = true;
  }
  FStopSignal.notify_all();
  // Joined with FStopLock released, since Execute must take that lock again before it can leave
  // its loop.
  if (FThread.joinable()) FThread.join();
}

bool TCheckThread::Step() {
  const qint64 now = FClock();
  // With an interval of 1000, 999 ms elapsed is too early and 1000 ms sweeps. CheckTime then moves
  // to now, so a long delay costs one sweep, not several.
  if (now - CheckTime <= FIntervalMs - 1) return false;
  CheckTime = now;
  DbMrg->CheckLeases();
  return true;
}

void TCheckThread::Execute() {
  std::unique_lock<std::mutex> lock(FStopLock);
  while (!FStop) {
    // Waking on Stop keeps the pool's destruction from waiting a poll out.
    if (FStopSignal.wait_for(lock, std::chrono::milliseconds(FPollMs), [this] { return FStop; })) break;
    // The sweep runs unlocked so that Stop can set its flag meanwhile instead of waiting for the
    // pool's own lock.
    lock.unlock();
    Step();
    lock.lock();
  }
}

// ---------------------------------------------------------------------------

TDataSetPool::TDataSetPool(int ICreateBuffCount, TDataSetPoolOptions IOptions) {
  for (int i = 0; i < ICreateBuffCount; ++i) GetAnonymous(QStringLiteral("1"));
  FThread_Check =
      std::make_unique<TCheckThread>(this, std::move(IOptions.Clock), IOptions.SweepIntervalMs, IOptions.PollMs);
  if (IOptions.StartChecker) FThread_Check->Start();
}

TDataSetPool::~TDataSetPool() {
  FThread_Check.reset();  // stops the sweeps before the list goes
  std::lock_guard<std::mutex> guard(FLock);
  FPool.clear();
}

// The caller holds FLock, which is not recursive. The Tag is the list size before the push, so the
// third set gets 2. The unique_ptr keeps the set's address steady when the vector grows.
TClientDataSet *TDataSetPool::AddEntry(const QString &Iname, const QString &Ilease) {
  auto ds = std::make_unique<TClientDataSet>();
  ds->Name = QStringLiteral("MyPool") + Iname;
  ds->Tag = qint64(FPool.size());
  TClientDataSet *result = ds.get();
  FPool.push_back({Ilease, std::move(ds)});
  return result;
}

TClientDataSet *TDataSetPool::GetAnonymous(const QString &Ilease) {
  std::lock_guard<std::mutex> guard(FLock);
  for (TPoolEntry &e : FPool) {
    if (e.Lease.isEmpty()) {
      e.Lease = Ilease;
      return e.DataSet.get();
    }
  }
  return AddEntry(QString::number(++FName), QStringLiteral("1"));
}

TClientDataSet *TDataSetPool::GetAnQuery(const QString &Iname) {
  std::lock_guard<std::mutex> guard(FLock);
  // The test precedes the lookup: with 500 entries one more can still be added, and from 501 on
  // even a known name is refused.
  if (int(FPool.size()) > FTotCount) throw EDatabaseError(QString::fromUtf8(kPoolFullMessage));
  if (Iname.isEmpty()) return nullptr;
  const QString name = QStringLiteral("MyPool") + Iname;
  // The match is by name alone, so two callers using one name get the same set.
  for (TPoolEntry &e : FPool)
    if (e.DataSet->Name == name) return e.DataSet.get();
  return AddEntry(Iname, QStringLiteral("-1"));
}

void TDataSetPool::BackToPool(TDataSet *IDataSet) {
  if (!IDataSet) return;
  std::lock_guard<std::mutex> guard(FLock);
  const qint64 index = IDataSet->Tag;
  // A tag pointing at another set's entry would free the wrong one.
  if (index < 0 || index >= qint64(FPool.size()) || FPool[size_t(index)].DataSet.get() != IDataSet)
    throw EDatabaseError(QString::fromUtf8(kPoolTagMessage));
  // Only the lease changes; the set keeps its rows and its place, so the other tags stay valid.
  FPool[size_t(index)].Lease.clear();
}

int TDataSetPool::PoolCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return int(FPool.size());
}

QString TDataSetPool::Lease(int Iindex) const {
  std::lock_guard<std::mutex> guard(FLock);
  return Iindex >= 0 && Iindex < int(FPool.size()) ? FPool[size_t(Iindex)].Lease : QString();
}

void TDataSetPool::CheckLeases() {
  std::lock_guard<std::mutex> guard(FLock);
  for (auto it = FPool.rbegin(); it != FPool.rend(); ++it) {
    QString &lease = it->Lease;
    if (lease.isEmpty() || lease == QLatin1String("-1")) continue;
    bool ok = false;
    const int n = lease.toInt(&ok);
    // A lease of "2" passes through "1" and "0" and is empty after the third sweep; text that is
    // no number is cleared at once.
    lease = (!ok || n == 0) ? QString() : QString::number(n - 1);
  }
}

}  // namespace vtl
