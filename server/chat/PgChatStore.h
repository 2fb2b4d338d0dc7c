#pragma once
// The chat server's store in PostgreSQL, for one node of several on one
// database: kept messages in WL_ChatMessage (content as bytea), presence as
// rows (member, node) in vtl_chat_presence with the member record's
// IsOnline true while any node has a row, and the node's own row in
// vtl_chat_node (its name and its bus connection, by which the other nodes
// tell whether it is alive).  Busy waits are lock time-outs; a member's kept
// messages are counted against the quota under an advisory lock on the
// member, so that two nodes keeping at once cannot pass it.  Connections are
// its own, made from the connection string as needed.
#include <QString>
#include <atomic>
#include <utility>
#include <vector>

#include "chat/ChatStore.h"
#include "db/ConnectionPool.h"

namespace vtl::server {
class TPgConnection;
}

namespace vtl::server::chat {

class TPgChatStore : public IChatStore {
 public:
  TPgChatStore(QString Iconninfo, QString Inode);
  ~TPgChatStore() override;

  const QString &Node() const { return FNode; }

  void ResetPresence() override;
  bool MemberExists(int64_t Imember) override;
  bool HoldsSessionKey(int64_t Imember, const QString &Idigest) override;
  void RecordLogin(int64_t Imember, std::chrono::milliseconds IbusyWait) override;
  void RecordSessionEnd(int64_t Imember, double Ihours, bool IstillOnline,
                        std::chrono::milliseconds IbusyWait) override;
  bool Keep(const TKeptMessage &Imessage, std::chrono::milliseconds IbusyWait, int64_t ImaxMessages,
            int64_t ImaxBytes) override;
  std::vector<TKeptMessage> Oldest(int64_t Imember, int64_t IafterId, int64_t IbyteBudget) override;
  void Forget(const std::vector<int64_t> &Iids, std::chrono::milliseconds IbusyWait) override;
  int64_t KeptCount(int64_t Imember) override;

  // ---- the node's row ----
  // Writes this node's row for the bus connection IbusPid.  Raises
  // std::runtime_error when a node of the same name is running.
  void JoinNodes(int IbusPid);
  // After the bus connected again (as IbusPid): the row again (another node
  // may have dropped it meanwhile), and the presence of Imembers.
  void Rejoin(int IbusPid, const std::vector<int64_t> &Imembers);
  // Deletes this node's row and with it its presence.
  void LeaveNodes();
  // Members online on other nodes: (member, node).
  std::vector<std::pair<int64_t, QString>> OthersOnline();
  // Drops the rows of nodes whose bus connection is gone (with their
  // presence, which tells every node); their names.
  QStringList DropDeadNodes();

 private:
  // Writes the node row for FBusPid unless it is there.
  void EnsureNodeRow(TPgConnection &Iconn);
  void FixIsOnline(TPgConnection &Iconn);

  const QString FConninfo;
  const QString FNode;
  std::atomic<int> FBusPid{0};
  TConnectionPool<TPgConnection> FPool;
};

}  // namespace vtl::server::chat
