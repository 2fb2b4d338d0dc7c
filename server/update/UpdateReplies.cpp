/*
 * Builds the data server's update replies from one process-wide folder. UpdateReply takes its own
 * reference to that folder, then sends CheckUpdate to Offer and any other command to File. Apart
 * from the malformed-request reply, the bytes start with an integer: 1 when content follows, 0
 * when there is nothing to give.
 */
#include "update/UpdateReplies.h"

#include <QStringList>
#include <mutex>

#include "net/Wire.h"
#include "platform/upgrade/VersionNumber.h"
#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "protocol/PackStream.h"
#include "update/UpdateFolder.h"

namespace vtl::server {

namespace {

const QString kPrefix = QStringLiteral("update/");

std::mutex GFolderLock;
std::shared_ptr<const TUpdateFolder> GFolder;

void AppendText(QByteArray &Iout, const QString &Itext) {
  // The length prefix counts encoded bytes, not characters, so the conversion comes first.
  const QByteArray bytes = ToAnsi(Itext);
  wire::AppendInt32(Iout, int32_t(bytes.size()));
  Iout.append(bytes);
}

TReply Nothing() {
  TReply r;
  wire::AppendInt32(r.Bytes, 0);
  return r;
}

TReply Offer(const TUpdateFolder &Ifolder) {
  const auto m = Ifolder.Manifest();
  if (!m) return Nothing();
  QStringList paths{kPrefix + upgrade::InfoFileName()};
  for (const auto &f : m->Files) paths << kPrefix + f.Path;
  TReply r;
  wire::AppendInt32(r.Bytes, 1);
  wire::AppendInt32(r.Bytes, upgrade::VersionCode(m->Version));
  wire::AppendInt32(r.Bytes, 1);
  AppendText(r.Bytes, kPrefix);
  AppendText(r.Bytes, m->Version);
  AppendText(r.Bytes, paths.join(QLatin1Char('|')));
  return r;
}

TReply File(const TUpdateFolder &Ifolder, const QByteArray &Ibody) {
  TBodyReader rd(Ibody);
  int32_t cmd = 0;
  QByteArray bytes;
  // The body must hold exactly the command and one path; trailing bytes make it malformed.
  if (!rd.Int(cmd) || !rd.Bytes(bytes) || !rd.AtEnd())
    return TReply{{}, true, QStringLiteral("malformed request: bad update path length")};
  QString path = FromAnsi(bytes);
  if (!path.startsWith(kPrefix)) return Nothing();
  // "update/a.exe" becomes "a.exe", the form in which the information file lists it.
  path = path.mid(kPrefix.size());
  auto data = Ifolder.ReadFile(path);
  if (!data) {
    TReply r = Nothing();
    r.Log = QStringLiteral("update file refused: %1").arg(path);
    return r;
  }
  // Packing comes before the length is written, because the length is that of the packed block.
  PackStream(*data);
  TReply r;
  wire::AppendInt32(r.Bytes, 1);
  wire::AppendInt32(r.Bytes, int32_t(data->size()));
  r.Bytes.append(*data);
  return r;
}

}  // namespace

void InstallUpdateFolder(std::shared_ptr<const TUpdateFolder> Ifolder) {
  std::lock_guard lock(GFolderLock);
  GFolder = std::move(Ifolder);
}

std::shared_ptr<const TUpdateFolder> InstalledUpdateFolder() {
  // The copy made under the lock keeps the folder alive for a running request even if another one
  // is installed meanwhile.
  std::lock_guard lock(GFolderLock);
  return GFolder;
}

TReply UpdateReply(const QByteArray &Ibody) {
  const auto folder = InstalledUpdateFolder();
  const int32_t cmd = Ibody.size() >= 4 ? wire::GetInt32(Ibody.constData()) : 0;
  if (!folder) return Nothing();
  if (cmd == cmd::data::CheckUpdate) return Offer(*folder);
  return File(*folder, Ibody);
}

}  // namespace vtl::server
