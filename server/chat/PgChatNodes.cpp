/*
 * Ties the message bus to the node rows of the store, so that this node hears the others and they
 * can tell it is alive. Start registers the handlers, opens the bus and then joins under the pid
 * of the bus connection; Stop undoes this in reverse.
 */
#include "chat/PgChatNodes.h"

#include <stdexcept>

#include "db/DbConnection.h"
#include "db/pg/PgBus.h"
#include "db/pg/PgChatSchema.h"

namespace vtl::server::chat {

TPgChatNodes::TPgChatNodes(TPgChatStore &Istore, const QString &Iconninfo, TLogFn Ilog)
    : FStore(Istore), FLog(std::move(Ilog)), FBus(std::make_unique<TPgBus>(Iconninfo, FLog)) {}

TPgChatNodes::~TPgChatNodes() { Stop(); }

void TPgChatNodes::Start(TEventFn Ievent, std::function<void()> Iresync) {
  FBus->Listen(QString::fromLatin1(kPgChatChannel), [this, Ievent](const QByteArray &Ipayload) {
    TNodeEvent e;
    if (ParseNodeEvent(Ipayload, e))
      Ievent(e);
    else if (FLog)
      FLog(QStringLiteral("chat: node event not understood: %1").arg(QString::fromUtf8(Ipayload.left(200))));
  });
  FBus->OnReconnected(std::move(Iresync));
  try {
    FBus->Start();
    FStore.JoinNodes(FBus->BackendPid());
  } catch (const ESqlError &e) {
    // A failed join must not leave the bus listening. FJoined is still false, so a later Stop
    // won't delete a node row.
    FBus->Stop();
    throw std::runtime_error(std::string("chat nodes: ") + e.what());
  } catch (...) {
    FBus->Stop();
    throw;
  }
  FJoined = true;
}

void TPgChatNodes::Rejoin(const std::vector<int64_t> &Imembers) {
  const int pid = FBus->BackendPid();
  // A pid of 0 means there is no bus connection to register.
  if (pid != 0) FStore.Rejoin(pid, Imembers);
}

void TPgChatNodes::Stop() {
  FBus->Stop();
  if (!FJoined) return;
  FJoined = false;
  try {
    FStore.LeaveNodes();
  } catch (const std::exception &e) {
    // The other nodes drop the row once the bus connection is gone.
    if (FLog) FLog(QStringLiteral("chat: node row not deleted: %1").arg(QString::fromUtf8(e.what())));
  }
}

// Stops like Stop but leaves the node row in the database.
void TPgChatNodes::Abandon() {
  FJoined = false;
  FBus->Stop();
}

}  // namespace vtl::server::chat
