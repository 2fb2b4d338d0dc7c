#pragma once
// The update server over HTTP (cpp-httplib, a port of its own): GET of the
// fixed path "/AutoUpgraderPro.inf" and of the release paths it lists, from
// the release folder only.  Anything else is 404.
#include <QString>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace vtl::server {

class TUpdateFolder;

class TUpdateHttp {
 public:
  // Binds Ibind:Iport (0: a free port); throws std::runtime_error when the
  // port cannot be bound.  Serves on a thread of its own until destroyed.
  TUpdateHttp(std::shared_ptr<const TUpdateFolder> Ifolder, const QString &Ibind, int Iport);
  ~TUpdateHttp();
  int Port() const { return FPort; }

 private:
  std::shared_ptr<const TUpdateFolder> FFolder;
  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
  int FPort = 0;
};

}  // namespace vtl::server
