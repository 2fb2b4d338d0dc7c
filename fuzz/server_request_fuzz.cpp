// Feeds arbitrary bytes to the servers as a client connection would send
// them: the log-in text after its length, then requests framed as length,
// length, body.  The first byte picks the server: even bytes the data
// server (TRequestHandler), odd bytes the chat server (TChatServer with an
// in-memory session).  The framing rules of the two sessions are applied
// here, since the sessions read them straight from their sockets.
#include <QDir>
#include <QTemporaryDir>
#include <asio.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "chat/ChatRecords.h"
#include "chat/ChatServer.h"
#include "chat/ChatSession.h"
#include "db/ServerDb.h"
#include "net/RequestHandler.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "proc/DataService.h"
#include "protocol/WireInt.h"

namespace {

using namespace vtl::server;

constexpr int32_t kMaxLoginText = 4096;
constexpr int32_t kMaxDataRequest = 16 * 1024 * 1024;

// Reads the fuzzer's bytes as a socket would deliver them.
struct TStream {
  const char *Data;
  size_t Left;
  bool Int(int32_t &Iv) {
    if (Left < 4) return false;
    Iv = vtl::wire::GetInt32(Data);
    Data += 4;
    Left -= 4;
    return true;
  }
  bool Bytes(int32_t In, QByteArray &Iv) {
    if (In < 0 || size_t(In) > Left) return false;
    Iv = QByteArray(Data, In);
    Data += In;
    Left -= size_t(In);
    return true;
  }
  // The log-in text after its length; false where the session closes.
  bool Login(int32_t Imax, QByteArray &Iline) {
    int32_t n = 0;
    return Int(n) && n > 0 && n <= Imax && Bytes(n, Iline);
  }
  // One request body after its head of two equal lengths.
  bool Request(int32_t Imax, QByteArray &Ibody) {
    int32_t a = 0, b = 0;
    if (!Int(a) || !Int(b) || a != b || a < 4 || a > Imax) return false;
    return Bytes(a, Ibody);
  }
};

// A demo database in a folder of its own, with both servers over it.
struct TServers {
  QTemporaryDir Dir{QDir::tempPath() + QStringLiteral("/vtl-fuzz-XXXXXX")};
  TServerDb Db{Dir.filePath(QStringLiteral("fuzz.db")), ESeed::Demo};
  TDataService Service{Db, TProcSettings{}};
  TRequestHandler Handler{Service};
  asio::io_context Io;
  chat::TChatLimits Limits;
  chat::TChatServer Chat{Db, chat::TChatOptions{}};
  qint64 Member = 0;

  TServers() {
    Service.SetCacheLifetime(std::chrono::milliseconds(1000));
    auto conn = Db.Acquire();
    conn->SetMode(EAccessMode::Server);
    Member = conn->Scalar(QStringLiteral("SELECT min(UserId) FROM WL_UserInfo")).toLongLong();
  }

  // A log-in line the chat server accepts.
  QByteArray ChatLogin() const {
    const vtl::TAppSettings &s = vtl::GSettings();
    return QByteArray::number(Member) + '|' + vtl::ScrambleHex(s.ServicePassword, s.ChatScrambleKey).toLatin1();
  }
};

TServers &Servers() {
  static TServers servers;
  return servers;
}

void DataConnection(TServers &Is, TStream &Iin) {
  QByteArray line, body;
  if (!Iin.Login(kMaxLoginText, line)) return;
  // The fuzzer will not guess the password; the requests are read anyway.
  (void)TRequestHandler::CheckLogin(line);
  while (Iin.Request(kMaxDataRequest, body)) {
    TReply reply;
    try {
      reply = Is.Handler.Handle(body);
    } catch (const std::exception &) {
      return;  // the session logs it and closes
    }
    if (reply.Close) return;
  }
}

void ChatConnection(TServers &Is, TStream &Iin) {
  QByteArray line, body;
  if (!Iin.Login(Is.Limits.MaxLoginLine, line)) return;
  auto session = std::make_shared<chat::TChatSession>(asio::ip::tcp::socket(Is.Io), Is.Chat, Is.Limits);
  // The fuzzer will not guess the password: a refused line is followed by
  // one that passes, so that the requests are read.
  if (Is.Chat.Login(session, line) == chat::kLoginAccepted ||
      Is.Chat.Login(session, Is.ChatLogin()) == chat::kLoginAccepted) {
    while (session->IsOpen() && Iin.Request(Is.Limits.MaxRequest, body))
      if (!Is.Chat.Request(session, body)) break;
  }
  // Records queued for the unconnected socket fail to go out; the session
  // closes and the server hears of it, as when a client drops.
  session->Close();
  Is.Io.restart();
  Is.Io.poll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  TServers &servers = Servers();
  TStream in{reinterpret_cast<const char *>(data) + 1, size - 1};
  if (data[0] % 2 == 0)
    DataConnection(servers, in);
  else
    ChatConnection(servers, in);
  return 0;
}
