// The friends window's figures, each against the chat server measured in
// the same run (offscreen, an in-process chat server, a fresh local store).
//  WindowLatency: SaySome by one member until the text is painted in the
//    other member's open chat window, median and 99th percentile of 500
//    messages; beside it the server's relay alone (a raw reader that spins on
//    its receive buffer) and the window with the arrival wake-up off, so that
//    only the 10 ms receive tick reads.
//  Burst: 1,000 messages from 50 members to one member without an open chat
//    window: time until all are stored and queued, the announcement, the
//    longest stall of the event loop meanwhile, the process's memory before
//    and after.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "chat/ChatServer.h"
#include "db/ServerDb.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "messaging/ChatWindow.h"
#include "messaging/FriendsWindow.h"
#include "platform/core/AppSettings.h"
#include "platform/ui/TrayIcon.h"
#include "remote/ChatClient.h"
#include "remote/ChatRecord.h"
#include "session/SessionState.h"

using Clock = std::chrono::steady_clock;
using vtl::remote::TChatClient;

namespace {

constexpr int kFirstMember = 100000;
constexpr int kMe = kFirstMember;       // the friends window's member
constexpr int kAnn = kFirstMember + 1;  // writes to the window
constexpr int kBob = kFirstMember + 2;  // a raw reader: the relay alone
constexpr int kSenders = 50;            // kFirstMember + 3 ...
constexpr int kMessages = 500;

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

long RssKiB() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

struct TWorld {
  QTemporaryDir Dir;
  std::unique_ptr<vtl::server::TServerDb> Db;
  std::unique_ptr<vtl::server::chat::TChatServer> Server;
  QString Pw = vtl::GSettings().ServicePassword;

  TWorld() {
    qputenv("VTL_APP_DIR", Dir.path().toUtf8());
    vtl::GAppDir = Dir.path() + u'/';
    Db = std::make_unique<vtl::server::TServerDb>(Dir.filePath(QStringLiteral("bench.db")), vtl::server::ESeed::Empty);
    auto conn = Db->Acquire();
    vtl::server::InTransaction(*conn, [&] {
      for (int i = 0; i < 3 + kSenders; ++i)
        conn->Exec(QStringLiteral("INSERT INTO WL_UserInfo(UserId, UserName) VALUES (?, ?)"),
                   {QVariant(kFirstMember + i), QStringLiteral("bench%1").arg(i)});
    });
    vtl::server::chat::TChatOptions o;
    o.Port = 0;
    Server = std::make_unique<vtl::server::chat::TChatServer>(*Db, o);
    Server->Start();
    vtl::GDataModule = new vtl::TDataModule;
    vtl::GDataModule->DataModuleCreate();
    vtl::GDataModule->conn.ExecSQL(QStringLiteral("DELETE FROM CHATLOGS; DELETE FROM WL_LastChat;"));
    vtl::GUserID = kMe;
    vtl::GUserName = QStringLiteral("bench0");
    vtl::remote::GChatClient = std::make_unique<TChatClient>();
    if (!Login(*vtl::remote::GChatClient, kMe)) throw std::runtime_error("log-in failed");
    vtl::GChatSvrConned = true;
    vtl::GLoggingIn = false;
    vtl::CreateFriendsWindow()->OnSound = [] {};
    vtl::GFriendsWindow->StartChatSession();
  }
  ~TWorld() {
    delete vtl::GFriendsWindow;
    vtl::remote::GChatClient.reset();
    delete vtl::GDataModule;
    vtl::GDataModule = nullptr;
  }
  bool Login(TChatClient &Iclient, int Iid) {
    return Iclient.ConnToSvr(QStringLiteral("127.0.0.1"), Server->Port(), QString::number(Iid), Pw);
  }
};

// Made on first use; ended in main() while the application still exists
// (its windows cannot outlive it).
std::unique_ptr<TWorld> GWorld;

TWorld &World() {
  if (!GWorld) GWorld = std::make_unique<TWorld>();
  return *GWorld;
}

// Waits (running events) until the chat window shows Itext; the time when it
// has been painted, or nothing after 5 s.
std::optional<Clock::time_point> WaitPainted(vtl::TChatWindow *Iform, const QString &Itext) {
  std::optional<Clock::time_point> done;
  QEventLoop loop;
  auto c = QObject::connect(vtl::GFriendsWindow, &vtl::TFriendsWindow::MessageShown, &loop,
                            [&](const QString &, const QString &Ishown) {
                              if (Ishown != Itext) return;
                              Iform->ShowEdit->viewport()->repaint();
                              done = Clock::now();
                              loop.quit();
                            });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(c);
  return done;
}

std::optional<vtl::remote::TChatRecord> SpinRecord(TChatClient &Iclient) {
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < end) {
    if (Iclient.ReceiveLength() > 4)
      if (auto rec = vtl::remote::ReadChatRecord(Iclient)) return rec;
    std::this_thread::yield();
  }
  return std::nullopt;
}

void Report(benchmark::State &state, const char *Iname, const std::vector<double> &Ius) {
  state.counters[std::string(Iname) + "_median_us"] = Percentile(Ius, 0.5);
  state.counters[std::string(Iname) + "_p99_us"] = Percentile(Ius, 0.99);
}

void WindowLatency(benchmark::State &state) {
  TWorld &w = World();
  TChatClient ann, bob;
  if (!w.Login(ann, kAnn) || !w.Login(bob, kBob)) return state.SkipWithError("log-in failed");
  vtl::TChatWindow *form = vtl::GFriendsWindow->OpenChatWith(QString::number(kAnn), QStringLiteral("Ann"));
  QApplication::processEvents();
  std::vector<double> window, relay, polled;
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) {
      const QString text = QStringLiteral("消息 %1：明天上午有车去广州，运价面议").arg(i);
      // The relay alone: the same text to a reader that spins.
      auto t0 = Clock::now();
      ann.SaySome(QString::number(kBob), text);
      if (!SpinRecord(bob)) return state.SkipWithError("relay record missing");
      relay.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      // Through the friends window into the open chat window.
      t0 = Clock::now();
      ann.SaySome(QString::number(kMe), text);
      auto painted = WaitPainted(form, text);
      if (!painted) return state.SkipWithError("window never showed the text");
      window.push_back(std::chrono::duration<double, std::micro>(*painted - t0).count());
    }
    // The receive tick alone: no wake-up on arrival.
    vtl::remote::GChatClient->SetArrivalWatch({});
    for (int i = 0; i < kMessages / 5; ++i) {
      const QString text = QStringLiteral("轮询 %1").arg(i);
      const auto t0 = Clock::now();
      ann.SaySome(QString::number(kMe), text);
      auto painted = WaitPainted(form, text);
      if (!painted) return state.SkipWithError("window never showed the text");
      polled.push_back(std::chrono::duration<double, std::micro>(*painted - t0).count());
    }
  }
  Report(state, "window", window);
  Report(state, "relay", relay);
  Report(state, "polled", polled);
  state.counters["added_p99_us"] = Percentile(window, 0.99) - Percentile(relay, 0.99);
  state.counters["added_median_us"] = Percentile(window, 0.5) - Percentile(relay, 0.5);
}

void Burst(benchmark::State &state) {
  TWorld &w = World();
  std::vector<std::unique_ptr<TChatClient>> senders;
  for (int i = 0; i < kSenders; ++i) {
    senders.push_back(std::make_unique<TChatClient>());
    if (!w.Login(*senders.back(), kFirstMember + 3 + i)) return state.SkipWithError("log-in failed");
  }
  // The burst goes to the pending queue: no chat window is open.
  for (auto &r : vtl::GFriendsWindow->ChatForms) r.ChatForm->close();
  QElapsedTimer settle;
  settle.start();
  while (vtl::GFriendsWindow->ChatFormCount > 0 && settle.elapsed() < 2000) QApplication::processEvents();
  vtl::GFriendsWindow->TrayIcon->ClearHistory();
  vtl::GDataModule->conn.ExecSQL(QStringLiteral("DELETE FROM CHATLOGS"));
  auto stored = [] {
    vtl::TLocalStatement s(vtl::GDataModule->conn, QStringLiteral("SELECT count(*) FROM CHATLOGS WHERE isRead = 0"));
    return s.Step() ? s.Column(0).toInt() : 0;
  };
  const long rssBefore = RssKiB();
  double maxStallMs = 0, seconds = 0;
  for (auto _ : state) {
    // A 5 ms timer: the longest gap between its ticks is the longest stall.
    QElapsedTimer gap;
    gap.start();
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      maxStallMs = std::max(maxStallMs, double(gap.nsecsElapsed()) / 1e6 - 5.0);
      gap.restart();
    });
    probe.start();
    const auto t0 = Clock::now();
    std::thread send([&] {
      for (int round = 0; round < 1000 / kSenders; ++round)
        for (auto &s : senders) s->SaySome(QString::number(kMe), QStringLiteral("急！有货一批，第%1轮").arg(round));
    });
    QElapsedTimer limit;
    limit.start();
    while ((stored() < 1000 || vtl::GFriendsWindow->Session().Pending.Count() < 1000) && limit.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    send.join();
    QElapsedTimer tail;
    tail.start();
    while (tail.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    probe.stop();
  }
  state.counters["stored"] = stored();
  state.counters["queued"] = vtl::GFriendsWindow->Session().Pending.Count();
  state.counters["announced"] = vtl::GFriendsWindow->TrayIcon->History().size();
  state.counters["seconds"] = seconds;
  state.counters["msgs_per_s"] = 1000.0 / seconds;
  state.counters["max_stall_ms"] = maxStallMs;
  state.counters["rss_before_MiB"] = double(rssBefore) / 1024.0;
  state.counters["rss_after_MiB"] = double(RssKiB()) / 1024.0;
}

// --shots DIR: no figures; a short conversation in Chinese, with the
// windows saved as pictures (friends window, chat window, history) for a
// person to look at, under a real display.
int Shots(const QString &Idir) {
  TWorld &w = World();
  TChatClient ann;
  if (!w.Login(ann, kAnn)) return 1;
  vtl::GFriendsWindow->show();
  vtl::GFriendsWindow->butLianXiRen->click();
  auto run = [](int Ims) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ims) QApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  ann.SaySome(QString::number(kMe), QStringLiteral("您好，明天有去广州的车吗？我这边有一批家电，大约12吨。"));
  run(1500);
  vtl::GFriendsWindow->grab().save(Idir + QStringLiteral("/friends.png"));
  emit vtl::GFriendsWindow->TrayIcon->RestoreRequested();  // the tray double-click
  run(500);
  vtl::TChatWindow *form = vtl::GFriendsWindow->GetChatForm(QString::number(kAnn));
  if (!form) return 2;
  form->InputEdit->setPlainText(QStringLiteral("有的，明天上午九点发车，运价每吨280元，含|税。"));
  form->butSend->click();
  ann.SaySome(QString::number(kMe), QStringLiteral("好的，请留一个车位，下午我把货送到仓库。"));
  run(1500);
  form->grab().save(Idir + QStringLiteral("/chat.png"));
  form->butList->click();
  run(500);
  form->grab().save(Idir + QStringLiteral("/history.png"));
  vtl::GFriendsWindow->grab().save(Idir + QStringLiteral("/friends-after.png"));
  for (const auto &b : vtl::GFriendsWindow->TrayIcon->History())
    printf("balloon: %s - %s\n", qPrintable(b.Title), qPrintable(b.Text));
  printf("log:\n%s\n", qPrintable(vtl::GFriendsWindow->mmo_show->toPlainText()));
  run(3000);  // time for a screenshot of the whole screen
  return 0;
}

BENCHMARK(WindowLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Burst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--shots") {
    const int code = Shots(QString::fromLocal8Bit(argv[2]));
    GWorld.reset();
    return code;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GWorld.reset();
  return 0;
}
