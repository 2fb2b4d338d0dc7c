/*
 * Drives a crowd of simulated members against one or more chat and data nodes and measures how
 * fast they answer. TLoadRun deals the members out to workers, each with one thread and one
 * io_context, so a member's sockets, queues and random draws are used on its worker's thread
 * without locks. A run goes Connect, Start, Drain, Stop, Tally: log-ins are chained, then a timer
 * fires due events, which go out over the member's data or chat link. Replies and relayed messages
 * are timed into the worker's own tally. Threads share the settings, the measuring window and a
 * few atomic counters, and Tally merges the workers' results once their threads have ended.
 */
#include "LoadRun.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <asio.hpp>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <thread>

#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "protocol/WireInt.h"
#include "remote/ChatRecord.h"

namespace vtl::bench::load {

using asio::ip::tcp;

namespace {

// A steady clock's count has no calendar meaning, but sender and receiver sit in this one process,
// so a stamp carried inside a chat message can be subtracted from a later reading.
int64_t Nanos(TClock::time_point It) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(It.time_since_epoch()).count();
}

double MsSince(TClock::time_point It) { return std::chrono::duration<double, std::milli>(TClock::now() - It).count(); }

constexpr int64_t kServerId = 999999;  // the chat server's own sender id

enum class EKind { Page, Publish, Chat, DataKeepAlive, ChatKeepAlive };

}  // namespace

double TLatencies::Percentile(double Ip) const {
  if (Ms.empty()) return std::numeric_limits<double>::quiet_NaN();
  // Nearest rank: the smallest value with at least Ip of all at or below it.
  std::vector<double> v = Ms;
  // Ranks count from 1 and indexes from 0, hence the minus 1. With 10 values, Ip 0.5 gives ceil(5)
  // - 1 = 4, the fifth smallest, and 0.95 gives ceil(9.5) - 1 = 9, the largest. The clamps keep Ip
  // 0 at index 0 and an Ip above 1 at the last one.
  const size_t k = std::min(v.size() - 1, size_t(std::max(0.0, std::ceil(Ip * double(v.size())) - 1)));
  // nth_element reorders its input, which is why it works on a copy and leaves Ms as it was.
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
  return v[k];
}

// Raw samples are appended, not summarised, since a percentile over all threads cannot be had from
// the percentiles of each. Counters add up; the lag is a maximum, so it takes the larger one.
void TLoadTally::Add(TLoadTally &&Io) {
  for (auto [to, from] : {std::pair{&Page, &Io.Page}, std::pair{&Publish, &Io.Publish}, std::pair{&Relay, &Io.Relay},
                          std::pair{&RelaySameNode, &Io.RelaySameNode}, std::pair{&RelayCrossNode, &Io.RelayCrossNode},
                          std::pair{&FirstPage, &Io.FirstPage}})
    to->Ms.insert(to->Ms.end(), from->Ms.begin(), from->Ms.end());
  PageErrors += Io.PageErrors;
  PublishErrors += Io.PublishErrors;
  PagesQueued += Io.PagesQueued;
  PageBytes += Io.PageBytes;
  ChatSent += Io.ChatSent;
  ChatReceived += Io.ChatReceived;
  ServerNotices += Io.ServerNotices;
  KeepAlives += Io.KeepAlives;
  ChatNotSent += Io.ChatNotSent;
  DroppedLinks += Io.DroppedLinks;
  LateFires += Io.LateFires;
  MaxLagMs = std::max(MaxLagMs, Io.MaxLagMs);
}

// What every thread reads: settings, ports, the window, live counters.
struct TLoadRun::TShared {
  TLoadSettings S;
  std::vector<TNodePorts> Nodes;
  int64_t First = 0;
  std::vector<TListingPlaces> Samples;
  QByteArray DataLogin;  // the service account's log-in line, framed
  QString ChatPassword;  // the service password scrambled for the chat server
  // Set before the schedule is posted to the threads.
  TClock::time_point T0, MeasureFrom, End;
  // The window again as plain nanoseconds, to be compared with the stamps that chat messages
  // carry.
  int64_t MeasureFromNs = 0, EndNs = 0;
  std::atomic<int64_t> Connected{0}, Failed{0};
  std::atomic<int64_t> InFlight{0};     // measured data requests without their reply
  // Raised on the sender's thread and lowered on the receiver's, which may be another worker's,
  // hence atomic.
  std::atomic<int64_t> ChatPending{0};  // measured chat messages not yet received

  // Neighbouring ids go to different nodes: with First 1000 and two nodes, 1000 and 1002 use node
  // 0, 1001 and 1003 node 1.
  int NodeOf(int64_t Imember) const { return int((Imember - First) % int64_t(Nodes.size())); }
  // Half open: with 10 s of warm-up and 60 s of measuring, an event at exactly 10 s counts and one
  // at exactly 70 s does not.
  bool Measured(int64_t Ins) const { return Ins >= MeasureFromNs && Ins < EndNs; }
};

// One Asio thread: its members, their schedule and what it measured.
class TLoadRun::TWorker {
 public:
  // The seed differs by index, so the threads do not draw the same sequence.
  TWorker(TShared &Ishared, int Iindex) : S(Ishared), Index(Iindex), Rng(uint32_t(1234 + Iindex)), Tick(Io) {}
  ~TWorker() { Join(); }

  void Run() {
    FThread = std::thread([this] { Io.run(); });
  }
  // Handlers still waiting are abandoned, not run to their end. The joinable test makes a second
  // call do nothing, as happens when Stop is followed by the destructor.
  void Join() {
    if (!FThread.joinable()) return;
    Guard.reset();
    Io.stop();
    FThread.join();
  }
  // Posted, so that NextToConnect and the sockets are touched on the worker's thread alone.
  void BeginConnecting() {
    asio::post(Io, [this] {
      for (int i = 0; i < S.S.ConnectingAtOnce; ++i) ConnectNext();
    });
  }
  void BeginSchedule();
  void ConnectNext();
  void Fire(EKind Ikind, TMember &Im, int64_t Iseq);
  void OnTick();

  TShared &S;
  int Index;
  asio::io_context Io;
  // Keeps Io.run() from returning while nothing is pending, for example between the last log-in
  // and the start of the schedule.
  asio::executor_work_guard<asio::io_context::executor_type> Guard = asio::make_work_guard(Io);
  std::mt19937 Rng;
  asio::steady_timer Tick;
  // Declared after Io, so the members and their sockets are destroyed before the io_context they
  // belong to.
  std::vector<std::unique_ptr<TMember>> Members;
  size_t NextToConnect = 0;
  // One landing place for the reply bodies of all this worker's members. Overlapping reads may
  // overwrite each other's bytes here, which does not matter because the content is not looked at.
  std::vector<char> Scratch = std::vector<char>(64 * 1024);
  TLoadTally Tally;

  // One kind of event over this worker's members. Next counts the events fired so far: Next modulo
  // the size of Who picks the member, Next divided by it is the round.
  struct TStream {
    EKind Kind;
    double Period;
    std::vector<TMember *> Who;
    double Phase = 0;
    int64_t Next = 0;
  };
  std::vector<TStream> Streams;

 private:
  std::thread FThread;
};

// One member: its data link (requests one at a time, as the client's
// request lock has them) and its chat link (pushed records read as they
// come, requests written in order).
class TLoadRun::TMember {
 public:
  TMember(TWorker &Iworker, int64_t Iid) : W(Iworker), S(Iworker.S), Id(Iid), Data(Iworker.Io), Chat(Iworker.Io) {
    const int64_t n = S.S.Members, i = Iid - S.First;
    // Near neighbours come first, then the member half way round. With two nodes, odd offsets lead
    // to the other node and 2 and -2 to the same one (for an even member count), so both kinds of
    // relay get traffic.
    std::vector<int64_t> offsets = {1, -1, 2, -2, n / 2};
    for (int64_t k = 3; int64_t(offsets.size()) < S.S.Friends + 5; ++k) offsets.insert(offsets.end(), {k, -k});
    for (int64_t o : offsets) {
      // Wraps round the ring of members. C++ keeps the sign in %, so for i = 0, o = -1, n = 5000
      // the inner part is -1 and the outer step makes it 4999. In a small ring offsets can meet
      // the member itself or repeat a friend; those are skipped, so the list may end up shorter
      // than asked.
      const int64_t f = ((i + o) % n + n) % n;
      if (f != i && std::find(Friends.begin(), Friends.end(), S.First + f) == Friends.end() &&
          int(Friends.size()) < S.S.Friends)
        Friends.push_back(S.First + f);
    }
  }

  void Connect(std::function<void(bool)> Idone);
  void Page();
  void Publish(int64_t Iseq);
  void Say();
  void DataKeepAlive();
  void ChatKeepAlive();
  bool DataBusy() const { return FBusy; }

  TWorker &W;
  TShared &S;
  const int64_t Id;
  std::vector<int64_t> Friends;

 private:
  struct TOp {
    EKind Kind;
    QByteArray Bytes;
    TClock::time_point Sent;
    bool Measured = false;
    bool FirstPage = false;
  };
  void Enqueue(EKind Ikind, const QString &Isql, int32_t Icmd, bool IfirstPage = false);
  void NextOp();
  void ReadReply();
  void DrainBytes(int64_t Ileft, std::function<void()> Ithen);
  void OpDone(bool Iok);
  void DataFailed();
  void ChatWrite(QByteArray Ibytes);
  void ChatWriteNext();
  void ChatRead();
  void OnRecord(const remote::TChatRecord &Irec);
  void ChatFailed();
  tcp::endpoint Endpoint(uint16_t Iport) const { return {asio::ip::address_v4::loopback(), Iport}; }

  tcp::socket Data, Chat;
  bool DataUp = false, ChatUp = false;
  // The operation in progress stays at the front until it is finished, because the write uses its
  // bytes and the reply handlers read its Kind and Measured.
  std::deque<TOp> FOps;
  bool FBusy = false;
  // Holds log-in answers, statuses and lengths in turn. Both links can share it because the chat
  // log-in ends before DataUp lets the first data request out.
  char FWord[4] = {};
  std::deque<QByteArray> FChatOut;
  bool FWriting = false;
  std::array<char, 2048> FChatIn{};
  // Bytes received that do not yet make up a whole chat record.
  QByteArray FPending;
};

// ---- connecting ---------------------------------------------------------------

void TLoadRun::TMember::Connect(std::function<void(bool)> Idone) {
  // Shared because the success path and every failure path hold the same callback; one of them
  // calls it, once.
  auto done = std::make_shared<std::function<void(bool)>>(std::move(Idone));
  auto fail = [this, done] {
    asio::error_code ignored;
    Data.close(ignored);
    Chat.close(ignored);
    (*done)(false);
  };
  const TNodePorts &node = S.Nodes[size_t(S.NodeOf(Id))];
  // The client tries the five data ports in a random order; the first answers.
  const uint16_t port = node.Data[std::uniform_int_distribution<size_t>(0, node.Data.size() - 1)(W.Rng)];
  Data.async_connect(Endpoint(port), [this, done, fail, &node](const asio::error_code &ec) {
    if (ec) return fail();
    // Without this, small frames could be held back by Nagle's algorithm and the delay would show
    // up as server latency.
    Data.set_option(tcp::no_delay(true));
    asio::async_write(
        Data, asio::buffer(S.DataLogin.constData(), size_t(S.DataLogin.size())),
        [this, done, fail, &node](const asio::error_code &ec, size_t) {
          if (ec) return fail();
          asio::async_read(Data, asio::buffer(FWord), [this, done, fail, &node](const asio::error_code &ec, size_t) {
            if (ec || wire::GetInt32(FWord) != cmd::kLoginAccepted) return fail();
            Chat.async_connect(Endpoint(node.Chat), [this, done, fail](const asio::error_code &ec) {
              if (ec) return fail();
              Chat.set_option(tcp::no_delay(true));
              // The line must outlive this function's scope until the write ends, so the handler
              // holds a reference to it. S.DataLogin needs none, as it lives as long as the shared
              // state.
              auto line = std::make_shared<QByteArray>(
                  wire::LengthPrefixed(ToAnsi(QString::number(Id) + QLatin1Char('|') + S.ChatPassword)));
              asio::async_write(
                  Chat, asio::buffer(line->constData(), size_t(line->size())),
                  [this, done, fail, line](const asio::error_code &ec, size_t) {
                    if (ec) return fail();
                    asio::async_read(Chat, asio::buffer(FWord), [this, done, fail](const asio::error_code &ec, size_t) {
                      if (ec || wire::GetInt32(FWord) != cmd::kLoginAccepted) return fail();
                      // Set together after both log-ins, so a member that got half way sends
                      // nothing; its measured events are then counted as errors or as not sent.
                      DataUp = ChatUp = true;
                      // The friends window asks for its friends' presence and the
                      // kept messages once logged in (Getonlineuser with flag 1).
                      QString list = QStringLiteral("1");
                      for (int64_t f : Friends) list += QLatin1Char(',') + QString::number(f);
                      ChatWrite(wire::RequestFrame(cmd::chat::GetOnlineUser, wire::LengthPrefixed(ToAnsi(list))));
                      ChatRead();
                      (*done)(true);
                    });
                  });
            });
          });
        });
  });
}

// Each finished log-in, good or bad, starts the next, so the number in flight stays at
// ConnectingAtOnce until the members run out. One failure therefore does not stop the others.
void TLoadRun::TWorker::ConnectNext() {
  if (NextToConnect >= Members.size()) return;
  TMember &m = *Members[NextToConnect++];
  m.Connect([this](bool Iok) {
    (Iok ? S.Connected : S.Failed).fetch_add(1);
    ConnectNext();
  });
}

// ---- the data link ------------------------------------------------------------

void TLoadRun::TMember::Enqueue(EKind Ikind, const QString &Isql, int32_t Icmd, bool IfirstPage) {
  const TClock::time_point now = TClock::now();
  // Stamped when queued, not when written, so the latency includes the wait for earlier requests
  // on the link: 30 ms in the queue and 20 ms for the answer count as 50 ms. Whether it is
  // measured also depends on this moment, not on when the schedule had it due.
  TOp op{Ikind, wire::RequestFrame(Icmd, wire::LengthPrefixed(ToAnsi(Isql))), now, S.Measured(Nanos(now)), IfirstPage};
  if (!DataUp) {
    // With the link down the request fails at once and does not enter InFlight, so Drain has
    // nothing to wait for.
    if (op.Measured) ++(Ikind == EKind::Page ? W.Tally.PageErrors : W.Tally.PublishErrors);
    return;
  }
  if (op.Measured) {
    S.InFlight.fetch_add(1);
    if (FBusy && Ikind == EKind::Page) ++W.Tally.PagesQueued;
  }
  FOps.push_back(std::move(op));
  if (!FBusy) NextOp();
}

void TLoadRun::TMember::Page() {
  const TListingPlaces &sample = S.Samples[std::uniform_int_distribution<size_t>(0, S.Samples.size() - 1)(W.Rng)];
  const QString sql = PageReadSql(sample, W.Rng, Id);
  // The comma in the search text keeps pages 10 to 19 from passing as page 1.
  Enqueue(EKind::Page, sql, cmd::data::OpenDataSet, sql.contains(QLatin1String("@pageindex=1,")));
}

void TLoadRun::TMember::Publish(int64_t Iseq) {
  const TListingPlaces &sample = S.Samples[std::uniform_int_distribution<size_t>(0, S.Samples.size() - 1)(W.Rng)];
  Enqueue(EKind::Publish, PublishSql(sample, Id, int(Iseq)), cmd::data::ExeSQl);
}

void TLoadRun::TMember::DataKeepAlive() {
  // The client's keep-alive waits for the request lock; one due while a
  // request runs changes nothing, so it is left out.
  if (!DataUp || FBusy) return;
  if (S.Measured(Nanos(TClock::now()))) ++W.Tally.KeepAlives;
  static const QByteArray frame = wire::RequestFrame(cmd::data::KeepAlive, {});
  FOps.push_back(TOp{EKind::DataKeepAlive, frame, TClock::now(), false});
  NextOp();
}

// Starts the request at the front, or marks the link idle. FBusy stays true from one request to
// the next, so a new one joins the queue instead of writing into the exchange under way.
void TLoadRun::TMember::NextOp() {
  if (FOps.empty() || !DataUp) {
    FBusy = false;
    return;
  }
  FBusy = true;
  const TOp &op = FOps.front();
  asio::async_write(Data, asio::buffer(op.Bytes.constData(), size_t(op.Bytes.size())),
                    [this](const asio::error_code &ec, size_t) {
                      if (ec) return DataFailed();
                      // A keep-alive is done once written. Waiting for an answer here would hold
                      // up the requests behind it.
                      if (FOps.front().Kind == EKind::DataKeepAlive) {
                        FOps.pop_front();
                        return NextOp();
                      }
                      ReadReply();
                    });
}

// Command 2 answers 1, the block's length and the block; command 1 the rows
// changed; either answers -1, a length and the message when refused.
void TLoadRun::TMember::ReadReply() {
  asio::async_read(Data, asio::buffer(FWord), [this](const asio::error_code &ec, size_t) {
    if (ec) return DataFailed();
    const int32_t status = wire::GetInt32(FWord);
    const bool page = FOps.front().Kind == EKind::Page;
    // The status alone does not settle the layout: a publish answering 1 means one row changed and
    // nothing follows, while a page answering 1 is followed by a length and a block. Reading a
    // length after such a publish would wait for bytes that belong to the next reply.
    if (status == -1 || (page && status == 1)) {
      asio::async_read(Data, asio::buffer(FWord), [this, status](const asio::error_code &ec, size_t) {
        if (ec) return DataFailed();
        const int32_t n = wire::GetInt32(FWord);
        // With a negative length the start of the next reply cannot be found, so the link is given
        // up.
        if (n < 0) return DataFailed();
        if (status == 1 && FOps.front().Measured) W.Tally.PageBytes += n;
        DrainBytes(n, [this, status] { OpDone(status != -1); });
      });
      return;
    }
    if (page) return DataFailed();  // no such answer to a read
    OpDone(true);
  });
}

// Reads the body in pieces of at most the scratch size, to leave the stream at the next reply.
// 150000 bytes go as 65536, 65536 and 18928; a length of 0 goes straight on to Ithen.
void TLoadRun::TMember::DrainBytes(int64_t Ileft, std::function<void()> Ithen) {
  if (Ileft == 0) return Ithen();
  const size_t chunk = size_t(std::min<int64_t>(Ileft, int64_t(W.Scratch.size())));
  asio::async_read(Data, asio::buffer(W.Scratch.data(), chunk),
                   [this, Ileft, chunk, then = std::move(Ithen)](const asio::error_code &ec, size_t) mutable {
                     if (ec) return DataFailed();
                     DrainBytes(Ileft - int64_t(chunk), std::move(then));
                   });
}

// Called after the whole body is read, so the latency covers the transfer too. A refused request
// counts as an error but leaves the link usable for the next one.
void TLoadRun::TMember::OpDone(bool Iok) {
  TOp &op = FOps.front();
  if (op.Measured) {
    S.InFlight.fetch_sub(1);
    const bool page = op.Kind == EKind::Page;
    if (Iok) {
      const double ms = MsSince(op.Sent);
      (page ? W.Tally.Page : W.Tally.Publish).Ms.push_back(ms);
      if (op.FirstPage) W.Tally.FirstPage.Ms.push_back(ms);
    } else
      ++(page ? W.Tally.PageErrors : W.Tally.PublishErrors);
  }
  FOps.pop_front();
  NextOp();
}

// Settles everything still queued as well as the request in progress; otherwise InFlight would
// stay above zero and Drain would wait out its full time. Later calls for the same link return at
// the first test, so a drop is counted once.
void TLoadRun::TMember::DataFailed() {
  if (!DataUp) return;
  DataUp = false;
  FBusy = false;
  ++W.Tally.DroppedLinks;
  asio::error_code ignored;
  Data.close(ignored);
  for (const TOp &op : FOps)
    if (op.Measured) {
      S.InFlight.fetch_sub(1);
      ++(op.Kind == EKind::Page ? W.Tally.PageErrors : W.Tally.PublishErrors);
    }
  FOps.clear();
}

// ---- the chat link ------------------------------------------------------------

void TLoadRun::TMember::Say() {
  const int64_t now = Nanos(TClock::now());
  const bool measured = S.Measured(now);
  if (!ChatUp) {
    if (measured) ++W.Tally.ChatNotSent;
    return;
  }
  const int64_t to = Friends[std::uniform_int_distribution<size_t>(0, Friends.size() - 1)(W.Rng)];
  const int phrase = std::uniform_int_distribution<int>(0, 99)(W.Rng);
  const QString text = QString::number(to) + QLatin1Char('|') + ChatLine(phrase, now);
  if (measured) {
    ++W.Tally.ChatSent;
    // Raised before the write, so the receiver's thread cannot lower it first.
    S.ChatPending.fetch_add(1);
  }
  ChatWrite(wire::RequestFrame(cmd::chat::SaySome, wire::LengthPrefixed(ToAnsi(text))));
}

void TLoadRun::TMember::ChatKeepAlive() {
  if (!ChatUp) return;
  if (S.Measured(Nanos(TClock::now()))) ++W.Tally.KeepAlives;
  static const QByteArray frame = wire::RequestFrame(cmd::chat::CheckLive, {});
  ChatWrite(frame);
}

// Two async_write calls on one socket must not overlap, as their bytes could mix; hence the queue
// with one write at a time.
void TLoadRun::TMember::ChatWrite(QByteArray Ibytes) {
  FChatOut.push_back(std::move(Ibytes));
  if (!FWriting) ChatWriteNext();
}

void TLoadRun::TMember::ChatWriteNext() {
  if (FChatOut.empty() || !ChatUp) {
    FWriting = false;
    return;
  }
  FWriting = true;
  const QByteArray &b = FChatOut.front();
  asio::async_write(Chat, asio::buffer(b.constData(), size_t(b.size())), [this](const asio::error_code &ec, size_t) {
    if (ec) return ChatFailed();
    FChatOut.pop_front();
    ChatWriteNext();
  });
}

void TLoadRun::TMember::ChatRead() {
  Chat.async_read_some(asio::buffer(FChatIn), [this](const asio::error_code &ec, size_t n) {
    if (ec) return ChatFailed();
    FPending.append(FChatIn.data(), qsizetype(n));
    qsizetype at = 0;
    for (;;) {
      remote::TChatRecord rec;
      // A read may end inside a record or bring several. Zero means more bytes are needed. If 300
      // bytes hold records of 120 and 130, at ends at 250 and the last 50 wait for the next read.
      const qsizetype took = remote::ParseChatRecord(FPending.constData() + at, FPending.size() - at, rec);
      if (took == 0) break;
      at += took;
      if (rec.Kind == remote::EChatRecordKind::Malformed) return ChatFailed();
      OnRecord(rec);
    }
    FPending.remove(0, at);
    ChatRead();
  });
}

void TLoadRun::TMember::OnRecord(const remote::TChatRecord &Irec) {
  if (Irec.Kind != remote::EChatRecordKind::Message) return;
  const int64_t now = Nanos(TClock::now());
  const int64_t sender = Irec.Message.SenderId.toLongLong();
  if (sender == kServerId) {
    ++W.Tally.ServerNotices;  // "logout" or "notkept ...": counted, reported
    return;
  }
  const auto sent = SentOf(Irec.Message.Content);
  // Judged by the send stamp, the same value Say tested, so both sides agree on which messages
  // count. One sent inside the window and received after it is still measured.
  if (!sent || !S.Measured(*sent)) return;
  const double ms = double(now - *sent) / 1e6;
  ++W.Tally.ChatReceived;
  S.ChatPending.fetch_sub(1);
  W.Tally.Relay.Ms.push_back(ms);
  (S.NodeOf(sender) == S.NodeOf(Id) ? W.Tally.RelaySameNode : W.Tally.RelayCrossNode).Ms.push_back(ms);
}

void TLoadRun::TMember::ChatFailed() {
  if (!ChatUp) return;
  ChatUp = false;
  FWriting = false;
  ++W.Tally.DroppedLinks;
  asio::error_code ignored;
  Chat.close(ignored);
  FChatOut.clear();
}

// ---- the schedule -------------------------------------------------------------

void TLoadRun::TWorker::BeginSchedule() {
  const TLoadSettings &s = S.S;
  std::vector<TMember *> all, publishers;
  for (auto &m : Members) {
    all.push_back(m.get());
    // Publishers are picked by place in the whole run, not per thread. With two threads and a
    // share of 20 all of them have even places and belong to worker 0.
    if ((m->Id - S.First) % s.PublisherShare == 0) publishers.push_back(m.get());
  }
  auto stream = [&](EKind Ikind, double Iperiod, std::vector<TMember *> Iwho) {
    // A period of 0 turns the kind off. An empty list must not become a stream, since OnTick
    // divides by its size.
    if (Iperiod <= 0 || Iwho.empty()) return;
    // Each kind visits the members in an order of its own, so that one
    // member's events do not all fall on the same moment.
    std::shuffle(Iwho.begin(), Iwho.end(), Rng);
    // The phase interleaves the threads. With 2500 members each on two threads and a period of 10
    // s the step is 4 ms: thread 0 fires at 1, 5, 9 ms and thread 1 at 3, 7, 11 ms, together one
    // event every 2 ms.
    Streams.push_back(TStream{Ikind, Iperiod, std::move(Iwho), (Index + 0.5) / double(s.Threads), 0});
  };
  stream(EKind::Page, s.PageEvery, all);
  stream(EKind::Chat, s.ChatEvery, all);
  stream(EKind::Publish, s.PublishEvery, publishers);
  stream(EKind::DataKeepAlive, s.KeepAliveEvery, all);
  stream(EKind::ChatKeepAlive, s.KeepAliveEvery, all);
  OnTick();
}

// Due times are computed from T0 and the event number, not from the previous firing, so delays do
// not add up. After a late tick the inner loop fires everything missed, which keeps the load as
// planned even when the servers or this program are slow.
void TLoadRun::TWorker::OnTick() {
  const TClock::time_point now = TClock::now();
  for (TStream &st : Streams) {
    const double step = st.Period / double(st.Who.size());
    for (;;) {
      const auto due = S.T0 + std::chrono::duration_cast<TClock::duration>(
                                  std::chrono::duration<double>((st.Phase + double(st.Next)) * step));
      if (due > now || due >= S.End) break;
      if (due >= S.MeasureFrom) {
        const double lag = std::chrono::duration<double, std::milli>(now - due).count();
        Tally.MaxLagMs = std::max(Tally.MaxLagMs, lag);
        if (lag > 50) ++Tally.LateFires;
      }
      Fire(st.Kind, *st.Who[size_t(st.Next % int64_t(st.Who.size()))], st.Next / int64_t(st.Who.size()));
      ++st.Next;
    }
  }
  // Tested after the streams, so events due just before the end still go out on the last tick.
  if (now >= S.End) return;
  Tick.expires_after(std::chrono::milliseconds(2));
  Tick.async_wait([this](const asio::error_code &ec) {
    if (!ec) OnTick();
  });
}

void TLoadRun::TWorker::Fire(EKind Ikind, TMember &Im, int64_t Iseq) {
  switch (Ikind) {
    case EKind::Page:
      return Im.Page();
    case EKind::Publish:
      return Im.Publish(Iseq);
    case EKind::Chat:
      return Im.Say();
    case EKind::DataKeepAlive:
      return Im.DataKeepAlive();
    case EKind::ChatKeepAlive:
      return Im.ChatKeepAlive();
  }
}

// ---- the run ------------------------------------------------------------------

TLoadRun::TLoadRun(const TLoadSettings &Isettings, std::vector<TNodePorts> Inodes, int64_t Ifirst,
                   std::vector<TListingPlaces> Isamples)
    : FShared(std::make_shared<TShared>()) {
  TShared &s = *FShared;
  s.S = Isettings;
  // At least 1, because both values are used as divisors below and in BeginSchedule.
  s.S.Threads = std::max(1, s.S.Threads);
  s.S.PublisherShare = std::max(1, s.S.PublisherShare);
  s.Nodes = std::move(Inodes);
  s.First = Ifirst;
  s.Samples = std::move(Isamples);
  // Page and Publish draw an index up to size - 1, so the list must hold at least one entry.
  if (s.Samples.empty()) s.Samples.push_back(TListingPlaces{{0, 0, 0}, {0, 0, 0, 0}, {26, 27, 0}, {}, {}, {}});
  s.DataLogin = wire::LengthPrefixed(ToAnsi(GSettings().ServiceAccount + QLatin1Char('|') +
                                            ScrambleHex(GSettings().ServicePassword, GSettings().ScrambleKey)));
  s.ChatPassword = ScrambleHex(GSettings().ServicePassword, GSettings().ChatScrambleKey);
  for (int t = 0; t < s.S.Threads; ++t) FWorkers.push_back(std::make_unique<TWorker>(s, t));
  for (int64_t i = 0; i < s.S.Members; ++i) {
    TWorker &w = *FWorkers[size_t(i % s.S.Threads)];
    w.Members.push_back(std::make_unique<TMember>(w, Ifirst + i));
  }
}

TLoadRun::~TLoadRun() { Stop(); }

// Waits until every member has either logged in or failed, so one failure does not cut the wait
// short. On false the threads keep running until Stop or the destructor. With 4990 in and 7 failed
// of 5000, the message reports 3 still connecting.
bool TLoadRun::Connect(double Iwait, const std::atomic<bool> &Istop, QString &Ierror) {
  for (auto &w : FWorkers) w->Run();
  for (auto &w : FWorkers) w->BeginConnecting();
  const TClock::time_point limit = TClock::now() + std::chrono::milliseconds(int64_t(Iwait * 1000));
  const int64_t n = FShared->S.Members;
  while (FShared->Connected.load() + FShared->Failed.load() < n && TClock::now() < limit && !Istop.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t ok = FShared->Connected.load(), failed = FShared->Failed.load();
  if (ok == n) return true;
  Ierror = QStringLiteral("%1 of %2 members logged in, %3 failed, %4 still connecting")
               .arg(ok)
               .arg(n)
               .arg(failed)
               .arg(n - ok - failed);
  return false;
}

TClock::time_point TLoadRun::Start(double Iwarmup, double Imeasure) {
  TShared &s = *FShared;
  s.T0 = TClock::now();
  s.MeasureFrom = s.T0 + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(Iwarmup));
  s.End = s.MeasureFrom + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(Imeasure));
  s.MeasureFromNs = Nanos(s.MeasureFrom);
  s.EndNs = Nanos(s.End);
  // Posted because Streams, Rng and Tick belong to the worker's thread. A thread that begins a
  // little later catches up, as due times count from T0.
  for (auto &w : FWorkers) asio::post(w->Io, [wp = w.get()] { wp->BeginSchedule(); });
  return s.T0;
}

bool TLoadRun::Drain(double Iwait) {
  const TClock::time_point limit = TClock::now() + std::chrono::milliseconds(int64_t(Iwait * 1000));
  while (TClock::now() < limit) {
    // Before End new measured requests can still appear, so zero counters mean nothing yet. The
    // chat count is compared with <= because a message delivered twice would take it below zero.
    if (TClock::now() >= FShared->End && FShared->InFlight.load() == 0 && FShared->ChatPending.load() <= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void TLoadRun::Stop() {
  for (auto &w : FWorkers) w->Join();
}

// The workers' tallies are plain fields written by their threads, so call this after Stop has
// joined them.
TLoadTally TLoadRun::Tally() {
  TLoadTally all;
  for (auto &w : FWorkers) all.Add(std::move(w->Tally));
  return all;
}

int64_t TLoadRun::Connected() const { return FShared->Connected.load(); }
int64_t TLoadRun::InFlight() const { return FShared->InFlight.load(); }

}  // namespace vtl::bench::load
