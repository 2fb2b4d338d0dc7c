#pragma once
// Framing shared by the data server and the chat server, on top of one
// transport connection: a two-word head announcing the request length,
// big-endian command words and lengths, length-prefixed text and
// length-prefixed packed blocks (PackStream.h).
//
// Streams are QByteArrays holding the whole content; a receive fills the
// target from its start.
//
// Two copies: vtl::remote::data::TSocketClient (base of the data client, with
// a re-entrant framing lock) and vtl::remote::chat::TSocketClient (base of the
// chat client, no framing lock).
//
// OnCreate and OnDestory: C++ does not reach a derived class from a base
// constructor or destructor, so the most-derived class calls OnCreate() at
// the end of its constructor and OnDestory() at the start of its destructor.

#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>

#include "protocol/PackStream.h"
#include "remote/TransportError.h"
#include "transport/Transport.h"

namespace vtl::remote {

// Largest block a receive accepts; longer announced lengths are refused
// before anything is allocated.
inline constexpr int32_t kMaxBlockSize = 256 * 1024 * 1024;

template <class P>
class TSocketClientT : public vtl::transport::TAsioClientT<P> {
 public:
  using TAsioClient = vtl::transport::TAsioClientT<P>;

  TSocketClientT() = default;
  ~TSocketClientT() override;

  // Stores host and port, then connects (the address as ANSI text).
  bool Connto(const QString &IIP, int Iport);
  // Only stores host and port.
  void SetConnParam(const QString &Ihost, int Iport);
  bool IsConnected() const { return this->FisConning.load(); }

  // Writes Ilen twice.
  void SendAsioHead(int32_t Ilen);
  // Writes the command word.
  void SendHead(int32_t ICmd);
  // Reads one integer (-1 when the transport is down).
  int32_t GetHead();
  // Reads the answer to a log-in; none when the connection failed before
  // an answer came. Only an answer is a refusal: a drop is worth another
  // try.
  std::optional<int32_t> ReadLoginAnswer();
  // Direct buffer send.
  int32_t WriteBuff(const char *obj, int32_t Ilen);
  // The stream's size, then its bytes as they are.
  void WriteStream(const QByteArray &Istream);
  // Packs IStream in place unless IisEnc says it is packed already, then
  // writes its size and bytes through IConn; returns the size.
  int32_t SendZIpStream(QByteArray &IStream, TAsioClient *IConn, bool IisEnc);
  // Receives a block through IConn into IStream and unpacks it. Throws
  // ETransportError (dropped, bad length) or EDecompress (bad block).
  void GetZipStream(QByteArray &IStream, TAsioClient *IConn);
  void GetZipStreamInfo(QByteArray &IStream, TAsioClient *IConn) { GetZipStream(IStream, IConn); }
  void GetZipStreamInfoNew(QByteArray &IStream, TAsioClient *IConn) { GetZipStream(IStream, IConn); }
  void GetZipStreamInfoFind(QByteArray &IStream, TAsioClient *IConn) { GetZipStream(IStream, IConn); }
  // The same without unpacking.
  void GetStream(QByteArray &IStream, TAsioClient *IConn);
  // Receives a block, unpacks it and saves it to the file (created or
  // replaced); returns the unpacked size.
  int64_t GetZipFile(const QString &IFileName);
  // Loads the file, packs it and sends its packed size and bytes.
  void SendZipFile(const QString &IFileName);

  virtual void OnCreate() = 0;
  virtual void OnDestory() = 0;

  QString FHost;
  QString Facc;
  QString Fpsd;
  uint16_t FPort = 0;
  std::recursive_mutex Flock;

 protected:
  // Receives one length-prefixed block through IConn.
  QByteArray ReceiveBlock(TAsioClient *IConn);
};

extern template class TSocketClientT<vtl::transport::DataPolicy>;
extern template class TSocketClientT<vtl::transport::ChatPolicy>;

namespace data {
using TSocketClient = TSocketClientT<vtl::transport::DataPolicy>;
}
namespace chat {
using TSocketClient = TSocketClientT<vtl::transport::ChatPolicy>;
}

}  // namespace vtl::remote
