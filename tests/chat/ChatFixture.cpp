#include "ChatFixture.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "chat/ChatStore.h"
#include "platform/core/AppSettings.h"
#include "support/Wait.h"

namespace vtl::test {

namespace {

// The client's timer needs an application object on the main thread.
class TAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "chat_tests";
    static char *argv[] = {name, nullptr};
    // Left alive to the end: destroying it from gtest's exit handlers runs
    // after Qt's own statics are gone.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void TearDown() override { vtl::remote::GFileClient.reset(); }
};

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new TAppEnvironment);

}  // namespace

void TChatFixture::SetUp() {
  ASSERT_TRUE(FDir.isValid());
  FDb = std::make_unique<vtl::server::TServerDb>(FDir.filePath(QStringLiteral("chat.db")), vtl::server::ESeed::Empty);
  auto conn = FDb->Acquire();
  for (int64_t id : {kAnn, kBob, kCid})
    conn->Exec(QStringLiteral("INSERT INTO WL_UserInfo(UserId, UserName) VALUES (?, ?)"),
               {QVariant(qint64(id)), QStringLiteral("member%1").arg(id)});
  FLimits.LogoutGrace = std::chrono::milliseconds(300);
  StartServer();
}

void TChatFixture::TearDown() { StopServer(); }

void TChatFixture::StartServer(int Iport) {
  vtl::server::chat::TChatOptions o;
  o.Port = Iport;
  o.Limits = FLimits;
  o.FileDir = FDir.filePath(QStringLiteral("files"));
  FServer = std::make_unique<vtl::server::chat::TChatServer>(*FDb, o, [this](const QString &Iline) {
    std::lock_guard<std::mutex> g(FLogLock);
    FLogLines << Iline;
  });
  FServer->Start();
  FPort = FServer->Port();
}

void TChatFixture::StopServer() {
  if (FServer) FServer->Stop();
  FServer.reset();
}

bool TChatFixture::LogIn(vtl::remote::TfileClient &Iclient, int64_t Imember) {
  return Iclient.ConnToSvr(QStringLiteral("127.0.0.1"), FPort, QString::number(Imember), GSettings().ServicePassword);
}

std::unique_ptr<vtl::remote::TfileClient> TChatFixture::LoggedIn(int64_t Imember) {
  auto c = std::make_unique<vtl::remote::TfileClient>();
  EXPECT_TRUE(LogIn(*c, Imember)) << "member " << Imember;
  return c;
}

bool TChatFixture::WaitUntil(const std::function<bool()> &Icond, int Ims) { return WaitFor(Icond, Ims); }

std::optional<vtl::remote::TChatRecord> TChatFixture::Next(vtl::remote::TfileClient &Iclient) {
  std::optional<vtl::remote::TChatRecord> rec;
  WaitUntil([&] { return Iclient.ReceiveLength() > 4 && (rec = vtl::remote::ReadChatRecord(Iclient)); });
  return rec;
}

std::optional<vtl::remote::TChatRecord> TChatFixture::NextOf(vtl::remote::TfileClient &Iclient, int32_t Ihead) {
  for (int i = 0; i < 100; ++i) {
    auto rec = Next(Iclient);
    if (!rec || rec->Head == Ihead) return rec;
  }
  return std::nullopt;
}

bool TChatFixture::Quiet(vtl::remote::TfileClient &Iclient, int Ims) {
  return !WaitUntil([&] { return Iclient.ReceiveLength() > 0; }, Ims);
}

int64_t TChatFixture::Kept(int64_t Imember) { return vtl::server::chat::TChatStore(*FDb).KeptCount(Imember); }

QStringList TChatFixture::Logged(const QString &Itext) {
  std::lock_guard<std::mutex> g(FLogLock);
  return FLogLines.filter(Itext);
}

QVariant TChatFixture::MemberValue(int64_t Imember, const QString &Icolumn) {
  auto conn = FDb->Acquire();
  return conn->Scalar(QStringLiteral("SELECT %1 FROM WL_UserInfo WHERE UserId = ?").arg(Icolumn),
                      {QVariant(qint64(Imember))});
}

}  // namespace vtl::test
