#pragma once
// The other chat servers ("nodes") that serve members from the same
// database.  A node tells the others, through the database, who logged in
// and out on it and for whom it kept a message; IChatNodes is what the chat
// server sees of that (TPgChatNodes in PgChatNodes.h is the one
// implementation; a server of its own has none).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vtl::server::chat {

// One event from another node (or this node's own, echoed).
struct TNodeEvent {
  enum EKind { Online, Offline, Kept };
  EKind Kind = Online;
  int64_t Member = 0;
  QString Node;       // Online, Offline: the node the member is on
  int64_t MsgId = 0;  // Kept: the kept message
};

// "on <member> <node>", "off <member> <node>", "deliver <member> <msgid>";
// false for anything else.
bool ParseNodeEvent(const QByteArray &Ipayload, TNodeEvent &Ievent);

class IChatNodes {
 public:
  using TEventFn = std::function<void(const TNodeEvent &)>;
  virtual ~IChatNodes() = default;

  // This node's name.
  virtual const QString &Node() const = 0;
  // Listens and writes this node's row; raises std::runtime_error when a
  // running node holds the name or the database cannot be reached.  Events
  // come through Ievent, and Iresync is called when events may have been
  // missed (the connection they come on was lost and made again); both on
  // a thread of the nodes' own.
  virtual void Start(TEventFn Ievent, std::function<void()> Iresync) = 0;
  // Leaves: this node's row and its members' presence are deleted.
  virtual void Stop() = 0;
  // Stops listening without leaving, as a crash would.
  virtual void Abandon() = 0;
  // After a resync (the keeper's thread): this node's row and the presence
  // of the members online here, written again.
  virtual void Rejoin(const std::vector<int64_t> &Imembers) = 0;
  // Drops nodes that are gone (their members go offline); their names.
  virtual QStringList DropDeadNodes() = 0;
  // Members online on other nodes: (member, node).
  virtual std::vector<std::pair<int64_t, QString>> OthersOnline() = 0;
};

}  // namespace vtl::server::chat
