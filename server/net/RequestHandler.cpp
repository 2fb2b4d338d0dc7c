/*
 * Turns the body of one request into the reply sent for it. Handle reads the command word and
 * passes the whole body to the method for that command, which parses it again from the start,
 * calls FService and builds a TReply. A body that does not parse gives a reply that closes the
 * connection, while an exception from the service becomes an error reply or, for a blob write, a
 * log line. CheckLogin and ResumeSession serve the log-in, and Refusal answers a command without
 * running it.
 */
#include "net/RequestHandler.h"

#include "db/DbConnection.h"
#include "db/RequestLimits.h"
#include "net/Wire.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "proc/DataService.h"
#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "protocol/PackStream.h"
#include "update/UpdateReplies.h"

namespace vtl::server {
namespace {

// Bound on the unpacked size a batch announces, not on the packed bytes received.
constexpr qint64 kMaxBatchBytes = 16 * 1024 * 1024;

TReply Malformed(const char *Iwhat) {
  return TReply{{}, true, QStringLiteral("malformed request: %1").arg(QLatin1String(Iwhat))};
}

// The text length counts bytes after the ANSI conversion, so the conversion comes first. "locked"
// gives 4 + 4 + 6 = 14 bytes, or 18 with the zero that fills the value's place.
TReply ErrorReply(const QString &Imsg, bool IwithValue = false) {
  TReply r;
  wire::AppendInt32(r.Bytes, -1);
  if (IwithValue) wire::AppendInt32(r.Bytes, 0);
  const QByteArray text = ToAnsi(Imsg);
  wire::AppendInt32(r.Bytes, int32_t(text.size()));
  r.Bytes.append(text);
  return r;
}

// The database's message for the client; a stopped statement is logged too.
TReply ErrorReply(const std::exception &Ie, bool IwithValue = false) {
  TReply r = ErrorReply(QString::fromStdString(Ie.what()), IwithValue);
  if (dynamic_cast<const EStatementInterrupted *>(&Ie)) r.Log = QString::fromStdString(Ie.what());
  return r;
}

// Clamping keeps a result from being read as the -1 that starts an error: -5 goes out as 0, and
// 3000000000 as 2147483647.
TReply IntReply(qint64 Iv) {
  TReply r;
  wire::AppendInt32(r.Bytes, int32_t(std::clamp<qint64>(Iv, 0, INT32_MAX)));
  return r;
}

// Reads the single length-prefixed text a command carries.
bool SingleText(const QByteArray &Ibody, QString &Itext) {
  TBodyReader rd(Ibody);
  int32_t cmd = 0;
  QByteArray bytes;
  // The body still begins with its command word, so that is read past first. Bytes left over after
  // the text make the request malformed, and Itext is then left untouched.
  if (!rd.Int(cmd) || !rd.Bytes(bytes) || !rd.AtEnd()) return false;
  Itext = FromAnsi(bytes);
  return true;
}

}  // namespace

// Takes "account|scrambled password", with an optional third part for the session key; a further
// '|' makes four parts and fails. Isession is filled before the password is checked, so it counts
// only when the result is true.
bool TRequestHandler::CheckLogin(const QByteArray &Itext, QString *Isession) {
  const QStringList parts = FromAnsi(Itext).split(QLatin1Char('|'));
  if (parts.size() < 2 || parts.size() > 3) return false;
  const TAppSettings &s = GSettings();
  if (parts[0] != s.ServiceAccount) return false;
  if (Isession) *Isession = parts.size() == 3 ? parts[2] : QString();
  try {
    return UnscrambleHex(parts[1], s.ScrambleKey) == s.ServicePassword;
  } catch (...) {
    return false;  // a password that does not unscramble is a wrong password, answered as such
  }
}

std::optional<TMember> TRequestHandler::ResumeSession(const QString &Ikey) { return FService.ResumeSession(Ikey); }

// The error takes the shape the command's own failure would have, so GetMaxId gets the extra value
// word.
TReply TRequestHandler::Refusal(int32_t Icmd, const QString &Imsg) {
  namespace c = vtl::cmd::data;
  TReply r;
  switch (Icmd) {
    case c::ExeSQl:
    case c::ExecProcNoResult:
    case c::OpenDataSet:
    case c::ExecProcResult:
    case c::BatchExec:
      r = ErrorReply(Imsg);
      break;
    case c::GetMaxId:
      r = ErrorReply(Imsg, true);
      break;
    default:  // no reply that could say so (a blob write has none)
      r.Close = true;
      r.Log = Imsg + QStringLiteral(", closed");
      return r;
  }
  r.Log = Imsg;
  return r;
}

TReply TRequestHandler::Handle(const QByteArray &Ibody) {
  // GetInt32 reads four bytes, so a shorter body must be turned away first.
  if (Ibody.size() < 4) return Malformed("no command word");
  const int32_t cmd = wire::GetInt32(Ibody.constData());
  namespace c = vtl::cmd::data;
  switch (cmd) {
    case c::ExeSQl:
    case c::ExecProcNoResult:
      return Exec(Ibody);
    case c::OpenDataSet:
    case c::ExecProcResult:
      return Open(Ibody);
    case c::KeepAlive:
      return Ibody.size() == 4 ? TReply{} : Malformed("keep-alive with a payload");
    case c::UpdateBlob:
      return Blob(Ibody);
    case c::GetMaxId:
      return MaxId(Ibody);
    case c::BatchExec:
      return Batch(Ibody);
    case c::CheckUpdate:
    case c::CheckUpdateFile:
      return UpdateReply(Ibody);
    default:
      return Malformed("unknown command");
  }
}

TReply TRequestHandler::Exec(const QByteArray &Ibody) {
  QString sql;
  if (!SingleText(Ibody, sql)) return Malformed("bad statement length");
  try {
    return IntReply(FService.ExecSql(sql));
  } catch (const std::exception &e) {
    return ErrorReply(e);
  }
}

TReply TRequestHandler::Open(const QByteArray &Ibody) {
  QString sql;
  if (!SingleText(Ibody, sql)) return Malformed("bad statement length");
  QByteArray block;
  bool done = false;
  try {
    // The reply is built only after this call returns, so when EGiveWay passes through, nothing
    // has been prepared and the request can start over.
    block = FService.OpenPacked(sql, &done);
  } catch (const EGiveWay &) {
    throw;  // run again on a worker
  } catch (const std::exception &e) {
    return ErrorReply(e);
  }
  TReply r;
  r.Done = done;
  // 1 stands where an error reply has -1; the block's length and bytes follow.
  wire::AppendInt32(r.Bytes, 1);
  wire::AppendInt32(r.Bytes, int32_t(block.size()));
  r.Bytes.append(block);
  return r;
}

TReply TRequestHandler::Batch(const QByteArray &Ibody) {
  TBodyReader rd(Ibody);
  int32_t cmd = 0;
  QByteArray block;
  if (!rd.Int(cmd) || !rd.Bytes(block) || !rd.AtEnd()) return Malformed("bad batch length");
  // Checked before unpacking, since a small packed block can announce a huge size. Exactly
  // 16777216 bytes still pass.
  if (block.size() >= 8 && AnnouncedSize(block) > quint64(kMaxBatchBytes)) return Malformed("batch larger than 16 MiB");
  try {
    UnpackStream(block);
  } catch (const EDecompress &) {
    return Malformed("batch is not a packed block");
  }
  // A closing line break yields a last empty line: "a\r\nb\r\n" gives three entries, passed on as
  // they are.
  QStringList lines = FromAnsi(block).split(QStringLiteral("\r\n"));
  try {
    return IntReply(FService.Batch(lines));
  } catch (const std::exception &e) {
    return ErrorReply(e);
  }
}

TReply TRequestHandler::MaxId(const QByteArray &Ibody) {
  QString key;
  if (!SingleText(Ibody, key)) return Malformed("bad key length");
  try {
    const qint64 v = FService.NextKey(key);
    TReply r;
    wire::AppendInt32(r.Bytes, 1);
    wire::AppendInt32(r.Bytes, int32_t(v));
    return r;
  } catch (const std::exception &e) {
    return ErrorReply(e, true);
  }
}

TReply TRequestHandler::Blob(const QByteArray &Ibody) {
  TBodyReader rd(Ibody);
  int32_t cmd = 0;
  QByteArray sql, bytes;
  if (!rd.Int(cmd) || !rd.Bytes(sql) || !rd.Bytes(bytes) || !rd.AtEnd()) return Malformed("bad blob lengths");
  // Command 6 has no reply: a failure can only be logged.
  try {
    // Only the statement is converted from ANSI; the blob's bytes go on unchanged.
    FService.UpdateBlob(FromAnsi(sql), bytes);
  } catch (const std::exception &e) {
    return TReply{{}, false, QStringLiteral("blob write failed: %1").arg(QString::fromStdString(e.what()))};
  }
  return TReply{};
}

}  // namespace vtl::server
