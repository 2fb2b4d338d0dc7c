#include "net/Server.h"

#include <stdexcept>

namespace vtl::server {

TServer::TServer(TDataService &Iservice, TServerOptions Ioptions, TLogFn Ilog)
    : FHandler(Iservice), FOptions(std::move(Ioptions)), FLog(std::move(Ilog)), FWork(FIo.get_executor()),
      FWorkers(size_t(std::max(1, FOptions.Workers))) {}

TServer::~TServer() {
  Stop();
  if (FThread.joinable()) FThread.join();
  FWorkers.join();
}

void TServer::Start() {
  asio::error_code ec;
  const auto address = asio::ip::make_address(FOptions.Bind.toStdString(), ec);
  if (ec) throw std::runtime_error("invalid bind address " + FOptions.Bind.toStdString());
  for (int i = 0; i < 5; ++i) {
    const uint16_t port = FOptions.DataBasePort == 0 ? 0 : uint16_t(FOptions.DataBasePort + i);
    auto acc = std::make_unique<asio::ip::tcp::acceptor>(FIo);
    const asio::ip::tcp::endpoint ep(address, port);
    acc->open(ep.protocol(), ec);
    if (!ec) acc->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acc->bind(ep, ec);
    if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
      throw std::runtime_error("cannot listen on " + FOptions.Bind.toStdString() + ":" + std::to_string(port) +
                               ": " + ec.message());
    FPorts.push_back(acc->local_endpoint().port());
    Accept(*acc);
    FAcceptors.push_back(std::move(acc));
  }
  for (auto &l : FListeners) l->Start();
}

void TServer::Accept(asio::ip::tcp::acceptor &Iacceptor) {
  Iacceptor.async_accept([this, &Iacceptor](const asio::error_code &ec, asio::ip::tcp::socket sock) {
    if (ec) {
      if (ec == asio::error::operation_aborted || FStopped) return;
      FLog(QStringLiteral("accept failed: %1").arg(QString::fromStdString(ec.message())));
    } else {
      asio::error_code ignored;
      sock.set_option(asio::ip::tcp::no_delay(true), ignored);
      auto session = std::make_shared<TDataSession>(std::move(sock), FWorkers, FHandler, FOptions.Limits, FLog);
      std::erase_if(FSessions, [](const auto &w) { return w.expired(); });
      FSessions.push_back(session);
      session->Start();
    }
    Accept(Iacceptor);
  });
}

void TServer::Run() { FIo.run(); }

void TServer::RunInBackground() {
  FThread = std::thread([this] { FIo.run(); });
}

void TServer::Stop() {
  if (FStopped.exchange(true)) return;
  asio::post(FIo, [this] {
    for (auto &a : FAcceptors) {
      asio::error_code ec;
      a->close(ec);
    }
    for (auto &l : FListeners) l->Stop();
    for (auto &w : FSessions)
      if (auto s = w.lock()) s->Close();
    FWork.reset();
  });
}

}  // namespace vtl::server
