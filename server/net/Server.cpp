/*
 * Binds the data ports and serves them from one I/O loop, while database work goes to a pool of
 * workers. Start arms one accept chain per port; each accepted socket becomes a session that is
 * given the shared handler, workers and held-bytes count. Listeners must be added before Start,
 * which starts them once. Stop only posts the shutdown, so the closing happens on the loop, which
 * then runs out of work and ends.
 */
#include "net/Server.h"

#include <stdexcept>

namespace vtl::server {

TServer::TServer(IDataService &Iservice, TServerOptions Ioptions, TLogFn Ilog)
    : FHandler(Iservice),
      FOptions(std::move(Ioptions)),
      FLog(std::move(Ilog)),
      FHeld(FOptions.MaxHeldTotal),
      FWork(FIo.get_executor()),
      FWorkers(size_t(std::max(1, FOptions.Workers))),
      FShare(FWorkers, std::max(1, FOptions.Workers)),
      FShareCheck(FIo) {}

TServer::~TServer() {
  // The loop thread ends first, as its handlers use the members; then the pool is waited for,
  // since its jobs still use FShare.
  Stop();
  if (FThread.joinable()) FThread.join();
  FWorkers.join();
}

namespace {

using TAcceptor = std::unique_ptr<asio::ip::tcp::acceptor>;

// A listening acceptor on Iport (0: any free port), or null with Iec set.
TAcceptor Listen(asio::io_context &Iio, const asio::ip::address &Iaddress, uint16_t Iport, asio::error_code &Iec) {
  auto acc = std::make_unique<asio::ip::tcp::acceptor>(Iio);
  const asio::ip::tcp::endpoint ep(Iaddress, Iport);
  acc->open(ep.protocol(), Iec);
  if (!Iec) acc->set_option(asio::socket_base::reuse_address(true), Iec);
  if (!Iec) acc->bind(ep, Iec);
  if (!Iec) acc->listen(asio::socket_base::max_listen_connections, Iec);
  if (Iec) return nullptr;
  return acc;
}

}  // namespace

std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> TServer::BindDataPorts(const asio::ip::address &Iaddress) {
  std::vector<TAcceptor> out;
  asio::error_code ec;
  if (FOptions.DataBasePort != 0) {
    for (int i = 0; i < kDataPorts; ++i) {
      const auto port = uint16_t(FOptions.DataBasePort + i);
      out.push_back(Listen(FIo, Iaddress, port, ec));
      // The throw also closes the ports bound so far, as out is destroyed.
      if (ec)
        throw std::runtime_error("cannot listen on " + FOptions.Bind.toStdString() + ":" + std::to_string(port) + ": " +
                                 ec.message());
    }
    return out;
  }
  // Port 0: the system picks the first port; the four after it are taken
  // while it is held, so no other process can slip in between.
  for (int attempt = 0; attempt < 100; ++attempt) {
    out.clear();
    TAcceptor first = Listen(FIo, Iaddress, 0, ec);
    if (!first) break;
    const uint16_t base = first->local_endpoint().port();
    // 65530 is the highest base taken, giving ports 65530 to 65534, so the sums below never wrap;
    // continue closes the port held.
    if (base > 65535 - kDataPorts) continue;
    out.push_back(std::move(first));
    for (int i = 1; i < kDataPorts; ++i) {
      TAcceptor next = Listen(FIo, Iaddress, uint16_t(base + i), ec);
      if (!next) break;
      out.push_back(std::move(next));
    }
    // A shorter list means a neighbouring port was taken: the next attempt lets go of these and
    // asks for a new base.
    if (int(out.size()) == kDataPorts) return out;
  }
  throw std::runtime_error("cannot find " + std::to_string(kDataPorts) + " consecutive free ports on " +
                           FOptions.Bind.toStdString() + (ec ? ": " + ec.message() : std::string()));
}

void TServer::Start() {
  asio::error_code ec;
  const auto address = asio::ip::make_address(FOptions.Bind.toStdString(), ec);
  if (ec) throw std::runtime_error("invalid bind address " + FOptions.Bind.toStdString());
  for (auto &acc : BindDataPorts(address)) {
    FPorts.push_back(acc->local_endpoint().port());
    FBackoffs.push_back(
        std::make_unique<TAcceptBackoff>(FIo.get_executor(), QStringLiteral("port %1").arg(FPorts.back()), FLog));
    // Accept keeps references to both objects; they live on the heap, so moving the pointer and
    // growing the vectors leave them valid.
    Accept(*acc, *FBackoffs.back());
    FAcceptors.push_back(std::move(acc));
  }
  for (auto &l : FListeners) l->Start();
  CheckShare();
}

void TServer::CheckShare() {
  FShareCheck.expires_after(std::chrono::milliseconds(50));
  FShareCheck.async_wait([this](const asio::error_code &Iec) {
    // FStopped is tested too, because a timer that expired just before the cancel still reports
    // success.
    if (Iec || FStopped) return;
    FShare.Check();
    CheckShare();
  });
}

void TServer::Accept(asio::ip::tcp::acceptor &Iacceptor, TAcceptBackoff &Ibackoff) {
  Iacceptor.async_accept([this, &Iacceptor, &Ibackoff](const asio::error_code &ec, asio::ip::tcp::socket sock) {
    if (ec) {
      if (ec == asio::error::operation_aborted || FStopped) return;
      return Ibackoff.Failed(ec, [this, &Iacceptor, &Ibackoff] {
        if (!FStopped) Accept(Iacceptor, Ibackoff);
      });
    }
    Ibackoff.Succeeded();
    asio::error_code ignored;
    sock.set_option(asio::ip::tcp::no_delay(true), ignored);
    auto session = std::make_shared<TDataSession>(std::move(sock), FWorkers, FShare, FOnWorkers, FHandler, FHeld,
                                                  FOptions.Limits, FLog);
    // The list holds weak pointers only; ended sessions are swept at each accept, or it would grow
    // with every connection made.
    std::erase_if(FSessions, [](const auto &w) { return w.expired(); });
    FSessions.push_back(session);
    session->Start();
    Accept(Iacceptor, Ibackoff);
  });
}

void TServer::Run() { FIo.run(); }

void TServer::RunInBackground() {
  FThread = std::thread([this] { FIo.run(); });
}

void TServer::Stop() {
  // Only the first call gets through, so the destructor may call Stop again.
  if (FStopped.exchange(true)) return;
  asio::post(FIo, [this] {
    for (auto &a : FAcceptors) {
      asio::error_code ec;
      a->close(ec);
    }
    for (auto &b : FBackoffs) b->Cancel();
    FShareCheck.cancel();
    for (auto &l : FListeners) l->Stop();
    for (auto &w : FSessions)
      if (auto s = w.lock()) s->Close();
    // Without the guard, run() returns once the handlers still pending have been called.
    FWork.reset();
  });
}

}  // namespace vtl::server
