/*
 * Relays messages between logged-in members, keeps those it cannot deliver, and answers questions
 * about presence and files. Sessions call Login, Request, QueueDrained and Closed on the I/O
 * loop's thread, which owns the maps of sessions, online members and watchers, so these have no
 * lock. Store writes that may wait go to FKeeper's thread, which posts results back to the loop. A
 * message passes from Relay to Deliver and then to a session or to KeepLater; SendKept reads kept
 * ones back in batches, and Closed gives undelivered ones to Deliver again.
 */
#include "chat/ChatServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QtEndian>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "chat/ChatRecords.h"
#ifdef VTL_HAVE_PG
#include "chat/PgChatNodes.h"
#include "chat/PgChatStore.h"
#endif
#include "db/Passwords.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "protocol/WireInt.h"

namespace vtl::server::chat {

namespace {

// The text of a request of the form n, text (n must match the rest exactly).
bool PrefixedText(const QByteArray &Ibody, QByteArray &Itext) {
  // The body is command, length and text, so eight bytes is the smallest, with an empty text. A
  // body of 13 bytes must announce n = 5. Subtracting from the size, instead of adding to n, keeps
  // a huge n from overflowing.
  if (Ibody.size() < 8) return false;
  const int32_t n = wire::GetInt32(Ibody.constData() + 4);
  if (n < 0 || n != Ibody.size() - 8) return false;
  Itext = Ibody.mid(8);
  return true;
}

// Share of the send queue that one batch of kept messages may fill.
int64_t KeptBatchBytes(const TChatLimits &Ilimits) { return std::max<int64_t>(1, Ilimits.MaxQueuedBytes / 4); }

}  // namespace

// The SQLite form: a server of its own. A null FNodes marks it, and every step that concerns other
// nodes tests for that.
TChatServer::TChatServer(TServerDb &Idb, TChatOptions Ioptions, TLogFn Ilog)
    : TChatServer(std::make_unique<TChatStore>(Idb), nullptr, std::move(Ioptions), std::move(Ilog)) {}

TChatServer::TChatServer(std::unique_ptr<IChatStore> Istore, std::unique_ptr<IChatNodes> Inodes, TChatOptions Ioptions,
                         TLogFn Ilog)
    : FStore(std::move(Istore)),
      FNodes(std::move(Inodes)),
      FOptions(std::move(Ioptions)),
      FLog(std::move(Ilog)),
      FAcceptor(FIo) {}

// After Stop or Abandon this does nothing, as FThread has already been joined.
TChatServer::~TChatServer() { Stop(); }

void TChatServer::Log(const QString &Iline) {
  // The loop, the keeper's jobs and the thread that calls Start all log, so calls to FLog are made
  // one at a time.
  std::lock_guard<std::mutex> g(FLogLock);
  if (FLog) FLog(QStringLiteral("chat: ") + Iline);
}

// Everything up to the start of FThread runs on the caller's thread. A port that cannot be bound
// is reported before any node or presence row is touched.
void TChatServer::Start() {
  try {
    const asio::ip::tcp::endpoint ep(asio::ip::make_address(FOptions.Bind.toStdString()), uint16_t(FOptions.Port));
    FAcceptor.open(ep.protocol());
    // Lets a restarted server bind while connections of its last run still linger in the system.
    FAcceptor.set_option(asio::socket_base::reuse_address(true));
    FAcceptor.bind(ep);
    FAcceptor.listen(asio::socket_base::max_listen_connections);
    // Read back because port 0 asks the system to choose one.
    FPort = FAcceptor.local_endpoint().port();
  } catch (const std::exception &e) {
    throw std::runtime_error("chat server cannot listen on " + FOptions.Bind.toStdString() + ":" +
                             std::to_string(FOptions.Port) + ": " + e.what());
  }
  if (FNodes) {
    // Events wait in the loop's queue until the thread runs.
    FNodes->Start([this](const TNodeEvent &Ie) { asio::post(FIo, [this, Ie] { NodeEvent(Ie); }); },
                  [this] { asio::post(FIo, [this] { Resync(); }); });
  }
  try {
    FStore->ResetPresence();
  } catch (const std::exception &e) {
    Log(QStringLiteral("presence reset failed: %1").arg(QString::fromUtf8(e.what())));
  }
  // The loop is not running yet, so this may touch the loop's state from the caller's thread.
  if (FNodes) {
    ReadOthersOnline();
    FNodeTimer = std::make_unique<asio::steady_timer>(FIo);
    CheckNodes();
  }
  // Queues the first accept before the thread starts; an io_context with no work would return from
  // run at once.
  Accept();
  FKeeper.Start();
  FThread = std::thread([this] { FIo.run(); });
  if (FNodes)
    Log(QStringLiteral("node %1 listening on %2 port %3").arg(FNodes->Node(), FOptions.Bind).arg(FPort));
  else
    Log(QStringLiteral("listening on %1 port %2").arg(FOptions.Bind).arg(FPort));
}

// Must not be called on the loop's own thread, which it joins. Once the acceptor, timer and
// sessions are closed the loop runs out of work and run returns. The keeper finishes after that,
// because closing sessions posts more jobs, and the nodes leave last, after those presence writes.
void TChatServer::Stop() {
  if (!FThread.joinable()) return;
  asio::post(FIo, [this] { StopOnThread(); });
  FThread.join();
  // Messages of the connections just closed are kept before the end.
  FKeeper.Finish();
  if (FNodes) FNodes->Stop();
}

// Ends as a crash would: no session is closed and no log-out is written. The keeper goes first, so
// that whatever the loop still posts is dropped.
void TChatServer::Abandon() {
  if (!FThread.joinable()) return;
  FKeeper.Abandon();
  FIo.stop();
  FThread.join();
  if (FNodes) FNodes->Abandon();
}

void TChatServer::StopOnThread() {
  // Set before the acceptor is closed, so that neither the accept handler nor a waiting retry
  // starts another accept.
  FStopping = true;
  asio::error_code ec;
  FAcceptor.close(ec);
  if (FNodeTimer) FNodeTimer->cancel();
  // A copy, because Closed erases from FSessions and would upset a loop over the set itself. It
  // also keeps the sessions alive until the loop is done.
  const auto sessions = FSessions;
  for (const auto &s : sessions) s->Close();
}

void TChatServer::Accept() {
  // One accept is pending at a time; the handler starts the next.
  FAcceptor.async_accept([this](const asio::error_code &ec, asio::ip::tcp::socket Isocket) {
    if (FStopping || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, for instance: try again shortly instead of spinning.
      auto retry = std::make_shared<asio::steady_timer>(FIo, std::chrono::milliseconds(100));
      // The handler holds the timer: without that it would be destroyed on return and its wait
      // cancelled.
      retry->async_wait([this, retry](const asio::error_code &) {
        if (!FStopping) Accept();
      });
      return;
    }
    auto session = std::make_shared<TChatSession>(std::move(Isocket), *this, FOptions.Limits);
    // Entered before it starts, so that a session that ends early is there for Closed to remove.
    FSessions.insert(session);
    FConnectionCount = int(FSessions.size());
    session->Start();
    Accept();
  });
}

// The line is a member id, a bar and the scrambled session key. Tests that need no database come
// first.
int32_t TChatServer::CheckLogin(const QByteArray &Iline, int64_t &Imember) {
  const qsizetype bar = Iline.indexOf('|');
  if (bar < 0) return kLoginBadCredentials;
  Imember = ParseMemberId(Iline.left(bar));
  // The server's notices carry kServerSenderId as sender, so no member may log in under it.
  if (Imember == 0 || Imember == kServerSenderId) return kLoginUnknownMember;
  // The member proves the log-in with the session key the data server gave it.
  const QString key = UnscrambleHex(QString::fromLatin1(Iline.mid(bar + 1)), GSettings().ChatScrambleKey);
  if (key.isEmpty()) return kLoginBadCredentials;
  if (!FStore->MemberExists(Imember)) return kLoginUnknownMember;
  // The store is given the digest of the key, not the key.
  return FStore->HoldsSessionKey(Imember, SessionKeyDigest(key)) ? kLoginAccepted : kLoginBadCredentials;
}

int32_t TChatServer::Login(const std::shared_ptr<TChatSession> &Isession, const QByteArray &Iline) {
  int64_t member = 0;
  // The answer that stands if the check throws: a failing database refuses the log-in.
  int32_t answer = kLoginUnknownMember;
  try {
    answer = CheckLogin(Iline, member);
  } catch (const std::exception &e) {
    Log(QStringLiteral("log-in check failed: %1").arg(QString::fromUtf8(e.what())));
  }
  if (answer != kLoginAccepted) return answer;
  Isession->SetMember(member);
  // Read before FOnline changes; afterwards the member would count as online and the watchers
  // would never be told.
  const bool wasOnline = OnlineAnywhere(member);
  auto it = FOnline.find(member);
  // The older session gets a "logout" notice and a grace time to send it. By the time it closes,
  // FOnline points to the new session, so Closed does not take the member offline.
  if (it != FOnline.end()) TakeOver(it->second);
  FOnline[member] = Isession;
  CountOnline();
  // On several nodes, the presence row written here tells the others; a
  // session of the member on another node is forced out there.
  WritePresence(member, [this, member] { FStore->RecordLogin(member, FOptions.Limits.KeepBusyWait); });
  if (!wasOnline) Announce(member, 1);
  return kLoginAccepted;
}

void TChatServer::TakeOver(const std::shared_ptr<TChatSession> &Iold) {
  const QByteArray text = MessageText(kServerSenderId, Iold->Member(), QByteArrayLiteral("logout"), NowText());
  Iold->Send(MessageRecord(text));
  Iold->CloseAfterSending(FOptions.Limits.LogoutGrace);
}

// False means an unknown or malformed request. The body must hold at least four bytes, as the
// command is read without a check; the exact size is tested per command.
bool TChatServer::Request(const std::shared_ptr<TChatSession> &Isession, const QByteArray &Ibody) {
  namespace c = vtl::cmd::chat;
  const int32_t command = wire::GetInt32(Ibody.constData());
  QByteArray text;
  switch (command) {
    case c::GetOnlineUser:
      return PrefixedText(Ibody, text) && OnlineList(*Isession, text);
    case c::SaySome:
      return PrefixedText(Ibody, text) && Relay(*Isession, text);
    // No answer is sent.
    case c::CheckLive:
      return Ibody.size() == 4;
    case c::GetFileList: {
      if (Ibody.size() != 4) return false;
      const QByteArray list = FileListText();
      Isession->Send(HeadOnlyRecord(command) + wire::Int32Bytes(int32_t(list.size())) + list);
      return true;
    }
    case c::GetFileID:
      if (!PrefixedText(Ibody, text)) return false;
      Isession->Send(HeadOnlyRecord(command) + wire::Int32Bytes(FileId(vtl::FromAnsi(text))) +
                     wire::Int32Bytes(int32_t(text.size())) + text);
      return true;
    // 36 bytes are the command and the 32-byte piece record that FilePiece reads.
    case c::TransFile:
      if (Ibody.size() != 36) return false;
      Isession->Send(HeadOnlyRecord(command) + FilePiece(Ibody));
      return true;
    case c::GetMsg:
      if (Ibody.size() != 4) return false;
      // AskedKept stays set for the rest of the session and lets KeptNow push messages kept later.
      // WantsKept is cleared once the table has no more to send.
      Isession->AskedKept = true;
      Isession->WantsKept = true;
      SendKept(*Isession);
      return true;
    default:
      return false;
  }
}

// The text is a flag followed by ids. "1,7,9,7" watches 7 and 9, answers with those online in the
// order asked, and the leading 1 also requests the kept messages. An empty text still splits into
// one part, so parts[0] exists.
bool TChatServer::OnlineList(TChatSession &Isession, const QByteArray &Itext) {
  const QList<QByteArray> parts = Itext.split(',');
  std::vector<int64_t> listed;
  std::unordered_set<int64_t> ids;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const int64_t id = ParseMemberId(parts[i].trimmed());
    if (id != 0 && ids.insert(id).second) listed.push_back(id);
  }
  // Replaces the session's former list. Watching and reading who is online happen in one turn of
  // the loop, so no change on this node slips in between.
  Watch(Isession, ids);
  QByteArray online;
  for (int64_t id : listed) {
    if (!OnlineAnywhere(id)) continue;
    if (!online.isEmpty()) online.append(',');
    online.append(QByteArray::number(id));
  }
  Isession.Send(OnlineListRecord(online));
  Isession.Send(OnlineCountRecord(int32_t(FOnlineCount.load())));
  if (parts[0].trimmed() == "1") {
    Isession.AskedKept = true;
    Isession.WantsKept = true;
    SendKept(Isession);
  }
  return true;
}

// The text is receiver, bar, content; later bars belong to the content. Sender and time come from
// the session and the server's clock, so a client cannot choose them.
bool TChatServer::Relay(TChatSession &Isession, const QByteArray &Itext) {
  const qsizetype bar = Itext.indexOf('|');
  if (bar < 0) return false;
  TKeptMessage m;
  m.To = ParseMemberId(Itext.left(bar));
  if (m.To == 0) return false;
  m.From = Isession.Member();
  m.Time = NowText();
  m.Content = Itext.mid(bar + 1);
  Deliver(std::move(m));
  return true;
}

void TChatServer::Deliver(TKeptMessage Imessage) {
  auto it = FOnline.find(Imessage.To);
  if (it != FOnline.end()) {
    // Built before the message is moved into Send. The session gets the message along with its
    // bytes, so that it can hand it back if the connection ends first.
    const QByteArray text = MessageText(Imessage.From, Imessage.To, Imessage.Content, Imessage.Time);
    it->second->Send(MessageRecord(text), std::move(Imessage));
    return;
  }
  // A message with an id has been in the table already, so its receiver is not looked up again.
  bool known = Imessage.MsgId > 0;
  try {
    known = known || FStore->MemberExists(Imessage.To);
  } catch (const std::exception &e) {
    // Keep it anyway: a message to a member that is not there stays unread.
    Log(QStringLiteral("member %1 not looked up: %2").arg(Imessage.To).arg(QString::fromUtf8(e.what())));
    known = true;
  }
  if (known)
    KeepLater(std::move(Imessage));
  else
    Log(QStringLiteral("message from %1 to unknown member %2 dropped").arg(Imessage.From).arg(Imessage.To));
}

// Runs on the keeper's thread and tries at least once, so Iwrite must bear repeating. Pauses
// double from 20 ms up to 1000 ms. With a budget of 100 ms and writes that fail at once, it tries
// at 0, 20 and 60 ms, then stops because the next pause of 80 ms would end at 140. Ierror keeps
// the last failure.
bool TChatServer::WithRetries(const std::function<void()> &Iwrite, QString &Ierror) {
  const auto deadline = std::chrono::steady_clock::now() + FOptions.Limits.KeepRetryBudget;
  auto pause = std::chrono::milliseconds(20);
  for (;;) {
    try {
      Iwrite();
      return true;
    } catch (const std::exception &e) {
      Ierror = QString::fromUtf8(e.what());
    }
    if (std::chrono::steady_clock::now() + pause > deadline || !FKeeper.Pause(pause)) return false;
    pause = std::min(pause * 2, std::chrono::milliseconds(1000));
  }
}

void TChatServer::KeepLater(TKeptMessage Imessage) {
  // The job owns the message. Whatever concerns sessions is posted back to the loop, since FOnline
  // may not be read from this thread.
  FKeeper.Post([this, m = std::move(Imessage)] {
    const TChatLimits &l = FOptions.Limits;
    QString error;
    bool kept = false;
    // Keep returning false is no failure: the receiver's quota is used up, so it is not retried
    // and the sender is told "full".
    if (WithRetries([&] { kept = FStore->Keep(m, l.KeepBusyWait, l.KeptQuotaMessages, l.KeptQuotaBytes); }, error)) {
      if (kept) {
        asio::post(FIo, [this, to = m.To] { KeptNow(to); });
      } else {
        Log(QStringLiteral("message from %1 to %2 refused: %2 has the most kept messages allowed")
                .arg(m.From)
                .arg(m.To));
        asio::post(FIo, [this, m] { NotKept(m, QByteArrayLiteral("full")); });
      }
      return;
    }
    Log(QStringLiteral("message from %1 to %2 lost: not kept (%3)").arg(m.From).arg(m.To).arg(error));
    asio::post(FIo, [this, m] { NotKept(m, QByteArrayLiteral("busy")); });
  });
}

// Presence goes through the same queue as kept messages, so a log-in and the end of a session are
// written in the order they happened.
void TChatServer::WritePresence(int64_t Imember, std::function<void()> Iwrite) {
  FKeeper.Post([this, Imember, write = std::move(Iwrite)] {
    QString error;
    if (!WithRetries([&] { write(); }, error))
      Log(QStringLiteral("presence of %1 not written: %2").arg(Imember).arg(error));
  });
}

// If the delete fails, the messages stay in the table: a member may get one twice, but none goes
// missing.
void TChatServer::KeptWritten(std::vector<int64_t> Iids) {
  FKeeper.Post([this, ids = std::move(Iids)] {
    QString error;
    if (!WithRetries([&] { FStore->Forget(ids, FOptions.Limits.KeepBusyWait); }, error))
      Log(QStringLiteral("%1 delivered messages not deleted, they will go out again: %2").arg(ids.size()).arg(error));
  });
}

void TChatServer::KeptNow(int64_t Imember) {
  // The member logged in and asked while the message waited for the
  // database: it goes out now, as it would have from the table.
  auto it = FOnline.find(Imember);
  // A member who has not asked yet will find the message in the table on asking.
  if (it == FOnline.end() || !it->second->AskedKept) return;
  it->second->WantsKept = true;
  // A busy session is left alone; with WantsKept set, QueueDrained sends the message later.
  if (it->second->IsIdle()) SendKept(*it->second);
}

// Tells the sender, if still online here, with a text such as "notkept 42 full".
void TChatServer::NotKept(const TKeptMessage &Imessage, const QByteArray &Ireason) {
  auto it = FOnline.find(Imessage.From);
  if (it == FOnline.end()) return;
  const QByteArray answer = "notkept " + QByteArray::number(Imessage.To) + ' ' + Ireason;
  it->second->Send(MessageRecord(MessageText(kServerSenderId, Imessage.From, answer, NowText())));
}

void TChatServer::SendKept(TChatSession &Isession) {
  if (!Isession.WantsKept || !Isession.IsOpen()) return;
  std::vector<TKeptMessage> batch;
  try {
    // Reads on from the cursor, because messages already sent stay in the table until the keeper
    // deletes them and would otherwise be sent again. A batch is a quarter of the send queue, 256
    // KiB for a limit of 1 MiB, which leaves room for live messages.
    batch = FStore->Oldest(Isession.Member(), Isession.KeptCursor, KeptBatchBytes(FOptions.Limits));
  } catch (const std::exception &e) {
    Log(QStringLiteral("kept messages of %1 not read: %2").arg(Isession.Member()).arg(QString::fromUtf8(e.what())));
  }
  // A failed read ends here too; the member's next request for kept messages tries again.
  if (batch.empty()) {
    Isession.WantsKept = false;
    return;
  }
  // Sent in batches as the connection drains; see QueueDrained.
  for (TKeptMessage &m : batch) {
    Isession.KeptCursor = std::max(Isession.KeptCursor, m.MsgId);
    const QByteArray text = MessageText(m.From, m.To, m.Content, m.Time);
    Isession.Send(MessageRecord(text), std::move(m));
  }
}

void TChatServer::QueueDrained(const std::shared_ptr<TChatSession> &Isession) { SendKept(*Isession); }

void TChatServer::Closed(const std::shared_ptr<TChatSession> &Isession) {
  FSessions.erase(Isession);
  FConnectionCount = int(FSessions.size());
  // FWatchers holds plain pointers, so the session must be taken out before it is destroyed.
  Unwatch(*Isession);
  const int64_t member = Isession->Member();
  if (member != 0) {
    auto it = FOnline.find(member);
    // False for a session that a newer log-in has replaced; the newer entry must then stay.
    const bool current = it != FOnline.end() && it->second == Isession;
    if (current) {
      FOnline.erase(it);
      CountOnline();
    }
    // A session replaced by a log-in on this node leaves the member online
    // here; one forced out by a log-in on another node does not.
    const bool stillHere = FOnline.count(member) > 0;
    // The hours are taken now, as the job may run after the session is gone.
    WritePresence(member, [this, member, hours = Isession->HoursOnline(), stillHere] {
      FStore->RecordSessionEnd(member, hours, stillHere, FOptions.Limits.KeepBusyWait);
    });
    // Watchers hear nothing while the member is still online on another node.
    if (current && !OnlineAnywhere(member)) Announce(member, 2);
  }
  // Messages this connection did not deliver go to a newer session or are
  // kept; those read from the table are still there.
  for (TKeptMessage &m : Isession->TakeUndelivered()) Deliver(std::move(m));
}

void TChatServer::Watch(TChatSession &Isession, const std::unordered_set<int64_t> &Iids) {
  Unwatch(Isession);
  // The relation is stored both ways: the session's list lets Unwatch find its entries without a
  // search through FWatchers.
  Isession.Watched = Iids;
  for (int64_t id : Iids) FWatchers[id].insert(&Isession);
}

void TChatServer::Unwatch(TChatSession &Isession) {
  for (int64_t id : Isession.Watched) {
    auto it = FWatchers.find(id);
    if (it == FWatchers.end()) continue;
    it->second.erase(&Isession);
    // Ids that nobody watches are removed, so the map does not grow with every id ever asked for.
    if (it->second.empty()) FWatchers.erase(it);
  }
  Isession.Watched.clear();
}

// Ikind is 1 when a member comes online and 2 when the member goes. The record is built once for
// all watchers.
void TChatServer::Announce(int64_t Imember, int32_t Ikind) {
  auto it = FWatchers.find(Imember);
  if (it == FWatchers.end()) return;
  const QByteArray record = PresenceRecord(Ikind, Imember);
  for (TChatSession *watcher : it->second)
    if (watcher->IsOpen()) watcher->Send(record);
}

// ---- file service ------------------------------------------------------------

namespace {

// A name that stays inside the served folder: no drive letter, separator or
// parent-folder part, not absolute.
bool PlainFileName(const QString &Iname) {
  // Both slashes and the colon are refused on every platform. The test for ".." is broader than
  // needed: "a..b.txt" is refused too.
  if (Iname.isEmpty() || Iname == QLatin1String(".") || QDir::isAbsolutePath(Iname)) return false;
  return !Iname.contains(u'/') && !Iname.contains(u'\\') && !Iname.contains(u':') &&
         !Iname.contains(QLatin1String(".."));
}

}  // namespace

// One line per file, sorted by name: the name, "?", the size padded to ten characters, and a line
// end. A size of 1234 gets six spaces before it. Names that ServedFile would refuse are left out.
QByteArray TChatServer::FileListText() const {
  QByteArray out;
  if (FOptions.FileDir.isEmpty()) return out;
  const QFileInfoList files = QDir(FOptions.FileDir).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo &f : files) {
    if (!PlainFileName(f.fileName())) continue;
    out += vtl::ToAnsi(f.fileName()) + '?' + QByteArray::number(f.size()).rightJustified(10, ' ') + "\r\n";
  }
  return out;
}

// Checked anew at each use, so a file that was removed or replaced by a link after it got its id
// is no longer served.
QString TChatServer::ServedFile(const QString &Iname) const {
  if (FOptions.FileDir.isEmpty() || !PlainFileName(Iname)) return QString();
  const QFileInfo f(QDir(FOptions.FileDir).filePath(Iname));
  return f.isFile() && !f.isSymLink() ? f.absoluteFilePath() : QString();
}

// An id is the position in FFileNames plus one, which leaves 0 for "no such file". Names are never
// removed and the list is shared by all sessions, so an id stays valid while the server runs.
int32_t TChatServer::FileId(const QString &Iname) {
  if (ServedFile(Iname).isEmpty()) return 0;
  const auto it = std::find(FFileNames.begin(), FFileNames.end(), Iname);
  if (it != FFileNames.end()) return int32_t(it - FFileNames.begin()) + 1;
  FFileNames.push_back(Iname);
  return int32_t(FFileNames.size());
}

// The piece record as asked, its len the bytes that follow; no bytes for a
// piece that cannot be served (unknown id, not a download, bad range).
QByteArray TChatServer::FilePiece(const QByteArray &Ibody) {
  // Skips the command. In the record the id is at 0, the kind at byte 4, the start at 8 and the
  // length at 16; the last eight bytes go back unchanged.
  QByteArray record = Ibody.mid(4, 32);
  const char *p = record.constData();
  const int32_t id = qFromLittleEndian<qint32>(p);
  const int64_t start = qFromLittleEndian<qint64>(p + 8);
  const int64_t len = qFromLittleEndian<qint64>(p + 16);
  QByteArray data;
  // The id is checked before it is used as an index, and the limit of 256000 bounds the memory one
  // request can take.
  if (p[4] == 2 && id > 0 && size_t(id) <= FFileNames.size() && start >= 0 && len > 0 && len <= 256000) {
    QFile file(ServedFile(FFileNames[size_t(id) - 1]));
    if (file.open(QIODevice::ReadOnly) && file.seek(start)) data = file.read(len);
  }
  // The length really read replaces the one asked for: 256000 bytes from position 900 of a
  // 1000-byte file give 100.
  qToLittleEndian<qint64>(data.size(), record.data() + 16);
  return record + wire::Int32Bytes(int32_t(data.size())) + data;
}

std::unique_ptr<TListener> MakeChatListener(TServerApp &Iapp) {
  TChatOptions o;
  o.Bind = Iapp.Options().Bind;
  o.Port = Iapp.Options().ChatPort;
  const QString conninfo = Iapp.Options().PgConninfo;
  // Tested first, because Db() throws when the data is in PostgreSQL.
  if (conninfo.isEmpty()) {
    // The files served to downloads: the "files" folder beside the database.
    o.FileDir = QFileInfo(Iapp.Db().Path()).absoluteDir().filePath(QStringLiteral("files"));
    return std::make_unique<TChatServer>(Iapp.Db(), o, Iapp.Log());
  }
#ifdef VTL_HAVE_PG
  // On PostgreSQL there is no database file: the "files" folder beside the
  // program, on each node.
  o.FileDir = QDir(AppPath()).filePath(QStringLiteral("files"));
  auto store = std::make_unique<TPgChatStore>(conninfo, NodeName(Iapp.Options()));
  // The nodes refer to the store object itself. Moving the unique_ptr below does not move that
  // object, so the reference stays valid.
  auto nodes = std::make_unique<TPgChatNodes>(*store, conninfo, Iapp.Log());
  return std::make_unique<TChatServer>(std::move(store), std::move(nodes), o, Iapp.Log());
#else
  throw std::runtime_error("this VTLServer was built without PostgreSQL (libpq): --pg cannot be used");
#endif
}

// Without a given name, host and port tell nodes apart, as in "web1:9000". With port 0 the real
// ports are not in the options, so the process id separates servers on one host.
QString NodeName(const TAppOptions &Ioptions) {
  if (!Ioptions.NodeName.isEmpty()) return Ioptions.NodeName;
  const QString host = QSysInfo::machineHostName();
  return Ioptions.DataBasePort > 0 ? QStringLiteral("%1:%2").arg(host).arg(Ioptions.DataBasePort)
                                   : QStringLiteral("%1:pid%2").arg(host).arg(QCoreApplication::applicationPid());
}

}  // namespace vtl::server::chat
