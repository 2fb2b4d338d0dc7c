// TChatServer as one node of several on one database: members online on
// other nodes, the events the nodes send each other, the resync after missed
// events and the look for nodes that are gone.
#include <QStringList>

#include "chat/ChatRecords.h"
#include "chat/ChatServer.h"

namespace vtl::server::chat {

void TChatServer::CountOnline() {
  size_t n = FOnline.size();
  for (const auto &entry : FRemote)
    if (!FOnline.count(entry.first)) ++n;
  FOnlineCount = int(n);
}

void TChatServer::NodeEvent(const TNodeEvent &Ievent) {
  if (FStopping) return;
  const bool own = Ievent.Node == FNodes->Node();
  switch (Ievent.Kind) {
    case TNodeEvent::Online:
      if (own) {
        auto it = FOnline.find(Ievent.Member);
        if (it != FOnline.end()) it->second->PresenceSeen = true;
      } else {
        RemoteLogin(Ievent.Member, Ievent.Node);
      }
      return;
    case TNodeEvent::Offline: {
      auto it = FRemote.find(Ievent.Member);
      if (own || it == FRemote.end()) return;
      it->second.erase(Ievent.Node);
      if (!it->second.empty()) return;
      FRemote.erase(it);
      CountOnline();
      if (!OnlineAnywhere(Ievent.Member)) Announce(Ievent.Member, 2);
      return;
    }
    case TNodeEvent::Kept:
      RemoteKept(Ievent.Member, Ievent.MsgId);
      return;
  }
}

void TChatServer::RemoteLogin(int64_t Imember, const QString &Inode) {
  const bool wasOnline = OnlineAnywhere(Imember);
  FRemote[Imember].insert(Inode);
  // Rows are announced in the order they were written, to every node alike:
  // the session whose row came first is the older one and goes.  A session
  // here whose row is not announced yet is the newer one; the other node
  // forces its own out when it hears of it.
  auto it = FOnline.find(Imember);
  if (it != FOnline.end() && it->second->PresenceSeen) {
    const auto old = it->second;
    FOnline.erase(it);
    TakeOver(old);
  }
  CountOnline();
  if (!wasOnline) Announce(Imember, 1);
}

void TChatServer::RemoteKept(int64_t Imember, int64_t ImsgId) {
  auto it = FOnline.find(Imember);
  if (it == FOnline.end()) return;
  TChatSession &s = *it->second;
  // The stores keep a member's messages one at a time (TPgChatStore under a
  // lock on the member), so ids grow in the order the rows are written and
  // the cursor never passes a message written later.
  if (s.AskedKept) {
    KeptNow(Imember);
    return;
  }
  // A message relayed from another node to a member who has not asked for
  // kept messages goes out as a live one would, if it is the oldest one
  // waiting: older ones wait for the member to ask, and all then come in
  // order.
  std::vector<TKeptMessage> one;
  try {
    one = FStore->Oldest(Imember, s.KeptCursor, 1);
  } catch (const std::exception &e) {
    Log(QStringLiteral("message %1 for %2 not read: %3").arg(ImsgId).arg(Imember).arg(QString::fromUtf8(e.what())));
  }
  if (one.empty() || one.front().MsgId != ImsgId) return;
  TKeptMessage &m = one.front();
  s.KeptCursor = m.MsgId;
  const QByteArray text = MessageText(m.From, m.To, m.Content, m.Time);
  s.Send(MessageRecord(text), std::move(m));
}

void TChatServer::ReadOthersOnline() {
  std::vector<std::pair<int64_t, QString>> rows;
  try {
    rows = FNodes->OthersOnline();
  } catch (const std::exception &e) {
    Log(QStringLiteral("members of other nodes not read: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  std::unordered_map<int64_t, std::set<QString>> now;
  for (auto &[member, node] : rows) now[member].insert(node);
  std::vector<std::pair<int64_t, int32_t>> changes;
  for (const auto &entry : FRemote)
    if (!now.count(entry.first) && !FOnline.count(entry.first)) changes.emplace_back(entry.first, 2);
  for (const auto &entry : now)
    if (!FRemote.count(entry.first) && !FOnline.count(entry.first)) changes.emplace_back(entry.first, 1);
  FRemote = std::move(now);
  CountOnline();
  for (const auto &[member, kind] : changes) Announce(member, kind);
}

void TChatServer::Resync() {
  if (FStopping) return;
  Log(QStringLiteral("node events may have been missed: reading presence again"));
  std::vector<int64_t> members;
  for (const auto &entry : FOnline) members.push_back(entry.first);
  FKeeper.Post([this, members = std::move(members)] {
    QString error;
    if (!WithRetries([&] { FNodes->Rejoin(members); }, error))
      Log(QStringLiteral("node row not written again: %1").arg(error));
  });
  ReadOthersOnline();
  for (const auto &entry : FOnline) KeptNow(entry.first);
}

void TChatServer::CheckNodes() {
  FNodeTimer->expires_after(FOptions.NodeCheck);
  FNodeTimer->async_wait([this](const asio::error_code &Iec) {
    if (Iec || FStopping) return;
    // One check at a time in the keeper's queue.
    if (!FNodeCheckQueued.exchange(true)) {
      FKeeper.Post([this] {
        try {
          const QStringList gone = FNodes->DropDeadNodes();
          for (const QString &node : gone) Log(QStringLiteral("node %1 is gone: its members are offline").arg(node));
        } catch (const std::exception &e) {
          Log(QStringLiteral("nodes not checked: %1").arg(QString::fromUtf8(e.what())));
        }
        FNodeCheckQueued = false;
      });
    }
    CheckNodes();
  });
}

}  // namespace vtl::server::chat
