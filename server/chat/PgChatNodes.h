#pragma once
// The chat nodes of one PostgreSQL database: the bus (channel vtl_chat) on
// which the schema's triggers announce presence rows and kept messages, and
// the node rows of TPgChatStore.  A node is alive while the bus connection
// named in its row is in pg_stat_activity.
#include <memory>

#include "chat/ChatNodes.h"
#include "chat/PgChatStore.h"

namespace vtl::server {
class TPgBus;
}

namespace vtl::server::chat {

class TPgChatNodes : public IChatNodes {
 public:
  using TLogFn = std::function<void(const QString &)>;
  // Istore outlives the nodes; it names this node.
  TPgChatNodes(TPgChatStore &Istore, const QString &Iconninfo, TLogFn Ilog = {});
  ~TPgChatNodes() override;

  const QString &Node() const override { return FStore.Node(); }
  void Start(TEventFn Ievent, std::function<void()> Iresync) override;
  void Stop() override;
  void Abandon() override;
  void Rejoin(const std::vector<int64_t> &Imembers) override;
  QStringList DropDeadNodes() override { return FStore.DropDeadNodes(); }
  std::vector<std::pair<int64_t, QString>> OthersOnline() override { return FStore.OthersOnline(); }

 private:
  TPgChatStore &FStore;
  TLogFn FLog;
  std::unique_ptr<TPgBus> FBus;
  bool FJoined = false;
};

}  // namespace vtl::server::chat
