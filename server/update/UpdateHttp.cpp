/*
 * Answers HTTP GET requests from a release folder on a background thread. The constructor
 * registers one catch-all route, binds the port and returns once the listening loop runs; the
 * destructor stops the loop, then joins the thread. Each request goes through Serve, which lets
 * the folder resolve the path and streams the file in chunks.
 */
#include "update/UpdateHttp.h"

#include <httplib.h>

#include <QFile>
#include <chrono>
#include <stdexcept>

#include "update/UpdateFolder.h"

namespace vtl::server {

namespace {

constexpr size_t kChunk = 256 * 1024;

void Serve(const TUpdateFolder &Ifolder, const httplib::Request &Ireq, httplib::Response &Ires) {
  // httplib hands the path decoded; the folder refuses unsafe ones.
  const QString path = QString::fromStdString(Ireq.path).mid(1);
  const auto file = Ifolder.FilePath(path);
  if (!file) {
    Ires.status = 404;
    Ires.set_content("not found\n", "text/plain");
    return;
  }
  // Shared with the provider below, which httplib calls after Serve has returned.
  auto f = std::make_shared<QFile>(*file);
  if (!f->open(QIODevice::ReadOnly)) {
    Ires.status = 404;
    return;
  }
  Ires.set_content_provider(size_t(f->size()), "application/octet-stream",
                            [f](size_t Ioffset, size_t Ilength, httplib::DataSink &Isink) {
                              if (!f->seek(qint64(Ioffset))) return false;
                              // httplib calls again with the next offset until the full size is
                              // sent: 600 KiB goes out as 256, 256 and 88. An empty read ends the
                              // transfer as failed.
                              const QByteArray chunk = f->read(qint64(std::min(Ilength, kChunk)));
                              if (chunk.isEmpty()) return false;
                              return Isink.write(chunk.constData(), size_t(chunk.size()));
                            });
}

}  // namespace

TUpdateHttp::TUpdateHttp(std::shared_ptr<const TUpdateFolder> Ifolder, const QString &Ibind, int Iport)
    : FFolder(std::move(Ifolder)), FServer(std::make_unique<httplib::Server>()) {
  // A plain pointer is enough for the route: FFolder is declared before FServer and so is
  // destroyed after it.
  const TUpdateFolder *folder = FFolder.get();
  FServer->Get(".*", [folder](const httplib::Request &Ireq, httplib::Response &Ires) { Serve(*folder, Ireq, Ires); });
  const std::string host = Ibind.toStdString();
  if (Iport == 0)
    FPort = FServer->bind_to_any_port(host);
  else
    FPort = FServer->bind_to_port(host, Iport) ? Iport : -1;
  if (FPort <= 0) throw std::runtime_error("update server cannot listen on " + host + ":" + std::to_string(Iport));
  FThread = std::thread([this] { FServer->listen_after_bind(); });
  // stop() before the loop runs would be lost and the join would wait forever.
  while (!FServer->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TUpdateHttp::~TUpdateHttp() {
  FServer->stop();
  if (FThread.joinable()) FThread.join();
}

}  // namespace vtl::server
