#include "remote/SocketClient.h"

#include <QFile>

#include "platform/core/AppSettings.h"
#include "protocol/AnsiCodec.h"
#include "protocol/WireInt.h"

namespace vtl::remote {

using vtl::transport::TCondLock;

namespace {
// A block is received in reads of at most this many bytes, so the receive
// buffer never has to hold a whole large block at once.
constexpr int32_t kReceiveChunk = 4 * 1024 * 1024;
}  // namespace

template <class P>
TSocketClientT<P>::~TSocketClientT() {
  this->CloseConn();
}

template <class P>
bool TSocketClientT<P>::Connto(const QString &IIP, int Iport) {
  FHost = IIP;
  FPort = uint16_t(Iport);
  return this->ConnToSvr(vtl::ToAnsi(IIP), Iport);
}

template <class P>
void TSocketClientT<P>::SetConnParam(const QString &Ihost, int Iport) {
  FHost = Ihost;
  FPort = uint16_t(Iport);
}

template <class P>
void TSocketClientT<P>::SendAsioHead(int32_t Ilen) {
  TCondLock<P::kFramingLock> lock(Flock);
  // The head announces how many bytes follow: hold the whole request back
  // and send it as one piece once it is complete.
  if (Ilen > 0 && Ilen <= vtl::transport::kMaxCork - 8) this->CorkNext(8 + Ilen);
  this->WriteBytes(wire::FrameHead(Ilen));
}

template <class P>
void TSocketClientT<P>::SendHead(int32_t ICmd) {
  this->Writeinteger(ICmd, true);
}

template <class P>
int32_t TSocketClientT<P>::GetHead() {
  TCondLock<P::kFramingLock> lock(Flock);
  return this->Readinteger(true);
}

template <class P>
std::optional<int32_t> TSocketClientT<P>::ReadLoginAnswer() {
  // The log-in answer has a short limit of its own; replies keep theirs.
  const int replyLimit = this->ReadTimeOut();
  this->SetReadTimeOut(GSettings().LoginAnswerTimeoutMs);
  const int32_t answer = GetHead();
  this->SetReadTimeOut(replyLimit);
  if (answer != -1 || IsConnected()) return answer;
  // A server that refuses closes right after its answer; the answer may
  // have arrived before the close and is still waiting in the buffer.
  std::lock_guard g(this->FBuffer->FSendLock);
  if (this->FBuffer->GetCanUseSize() < 4) return std::nullopt;
  const int32_t late = this->FBuffer->ReadInteger(false, true);
  this->FBuffer->ReLoadData();
  return late;
}

template <class P>
int32_t TSocketClientT<P>::WriteBuff(const char *obj, int32_t Ilen) {
  return this->Write(obj, Ilen);
}

template <class P>
void TSocketClientT<P>::WriteStream(const QByteArray &Istream) {
  TCondLock<P::kFramingLock> lock(Flock);
  this->Writeinteger(int32_t(Istream.size()), true);
  this->Write(Istream.constData(), int32_t(Istream.size()));
}

template <class P>
int32_t TSocketClientT<P>::SendZIpStream(QByteArray &IStream, TAsioClient *IConn, bool IisEnc) {
  TCondLock<P::kFramingLock> lock(Flock);
  if (!IConn) IConn = this;
  if (!IisEnc) PackStream(IStream);
  const int32_t size = int32_t(IStream.size());
  IConn->Writeinteger(size, true);
  IConn->Write(IStream.constData(), size);
  return size;
}

template <class P>
QByteArray TSocketClientT<P>::ReceiveBlock(TAsioClient *IConn) {
  if (!IConn) IConn = this;
  const int32_t n = IConn->Readinteger(true);
  if (n == -1 && !IConn->IsConning()) throw ETransportError("connection lost before a block arrived");
  if (n < 0 || n > kMaxBlockSize) {
    // The rest of the stream cannot be trusted any more.
    IConn->CloseConn();
    throw ETransportError("block length " + std::to_string(n) + " refused");
  }
  QByteArray block;
  block.reserve(n);
  while (block.size() < n) {
    const int32_t want = std::min<int32_t>(kReceiveChunk, n - int32_t(block.size()));
    const qsizetype at = block.size();
    block.resize(at + want);
    if (IConn->ReadBuffer(block.data() + at, want) != want)
      throw ETransportError("connection lost while a block was received");
  }
  return block;
}

template <class P>
void TSocketClientT<P>::GetZipStream(QByteArray &IStream, TAsioClient *IConn) {
  TCondLock<P::kFramingLock> lock(Flock);
  QByteArray block = ReceiveBlock(IConn);
  UnpackStream(block);
  IStream = std::move(block);
}

template <class P>
void TSocketClientT<P>::GetStream(QByteArray &IStream, TAsioClient *IConn) {
  TCondLock<P::kFramingLock> lock(Flock);
  IStream = ReceiveBlock(IConn);
}

template <class P>
int64_t TSocketClientT<P>::GetZipFile(const QString &IFileName) {
  TCondLock<P::kFramingLock> lock(Flock);
  QByteArray block = ReceiveBlock(this);
  UnpackStream(block);
  QFile f(IFileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(block) != block.size())
    throw std::runtime_error("cannot write " + IFileName.toStdString() + ": " + f.errorString().toStdString());
  return block.size();
}

template <class P>
void TSocketClientT<P>::SendZipFile(const QString &IFileName) {
  TCondLock<P::kFramingLock> lock(Flock);
  QFile f(IFileName);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + IFileName.toStdString() + ": " + f.errorString().toStdString());
  QByteArray bytes = f.readAll();
  PackStream(bytes);
  this->Writeinteger(int32_t(bytes.size()), true);
  this->Write(bytes.constData(), int32_t(bytes.size()));
}

template class TSocketClientT<vtl::transport::DataPolicy>;
template class TSocketClientT<vtl::transport::ChatPolicy>;

}  // namespace vtl::remote
