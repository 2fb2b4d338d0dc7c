// TDataClient::CheckUpdate: a release from the data server (commands 9998
// and 9997), staged beside the program and handed to the updater only after
// its information file's signature and every file's digest were checked.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "platform/core/AppSettings.h"
#include "platform/core/LogCaught.h"
#include "platform/upgrade/ReleaseFolder.h"
#include "platform/upgrade/ReleasePath.h"
#include "platform/upgrade/UpgradeError.h"
#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "remote/DataClient.h"

namespace vtl::remote {

namespace {

// A staged release that passes: its signed manifest, every file checked.
upgrade::TReleaseManifest VerifyStaged(const QString &Istaging) {
  QFile info(QDir(Istaging).filePath(upgrade::InfoFileName()));
  if (!info.open(QIODevice::ReadOnly)) throw upgrade::EUpgradeError(QStringLiteral("升级信息文件不存在。"));
  const QByteArray key = upgrade::KeyFromHex(GSettings().UpdatePublicKey.toLatin1(), upgrade::kPublicKeyBytes);
  // Reading stops one byte past the limit, so an oversized file is never loaded whole yet still
  // comes out too long. VerifyFiles relies on this signed manifest, so the signature has to be
  // checked first.
  const upgrade::TReleaseManifest m = upgrade::ReadSignedManifest(info.read(upgrade::kMaxInfoFileBytes + 1), key);
  upgrade::VerifyFiles(Istaging, m);
  return m;
}

}  // namespace

bool TDataClient::CheckUpdate(const QString &pathName) {
  namespace c = vtl::cmd::data;
  // Held through all the downloads: replies share one connection, and another thread's request in
  // between would mix them up.
  std::lock_guard lock(Flock);
  // Announces 4 bytes, the command word alone; with the 8-byte head they are held back and leave
  // as one 12-byte piece.
  this->SendAsioHead(4);
  this->Writeinteger(c::CheckUpdate, true);
  if (ReadReplyInt() <= 0) return false;
  const int32_t v = ReadReplyInt();
  const int32_t restart = ReadReplyInt();
  const QString prefix = ReadMessage();
  ReadMessage();  // the version as text: the signed information file names it
  const QStringList paths = ReadMessage().split(QLatin1Char('|'), Qt::SkipEmptyParts);
  // Compared only after the whole reply is read, so an early return leaves none of it on the
  // connection. With kBuiltInVersion 1, an offered 1 stops here and a 2 goes on.
  if (v <= kBuiltInVersion) return false;

  const QString staging = upgrade::StagingFolder(pathName);
  QDir(staging).removeRecursively();
  QDir().mkpath(staging);
  try {
    for (const QString &path : paths) {
      SendTextRequest(c::CheckUpdateFile, ToAnsi(path));
      if (ReadReplyInt() != 1) continue;  // a file the server lacks fails the check below
      QString local = path;
      if (!prefix.isEmpty() && local.indexOf(prefix) >= 0) local.remove(local.indexOf(prefix), prefix.size());
      // Tested after the prefix is cut, since the cut text is what gets joined to the staging
      // folder.
      if (!upgrade::IsSafeReleasePath(local)) {
        QByteArray dropped;
        // The block follows the answer 1 even for a path that is not used; left unread, its bytes
        // would be taken for the next reply.
        this->GetZipStream(dropped, this);
        continue;
      }
      const QString target = QDir(staging).filePath(local);
      QDir().mkpath(QFileInfo(target).absolutePath());
      this->GetZipFile(target);
    }
    const upgrade::TReleaseManifest m = VerifyStaged(staging);
    // Version and file list come from the verified manifest, not from the reply.
    upgrade::TUpdatePlan plan{restart != 0, m.Version, m.Files};
    QFile cfg(upgrade::PlanFile(pathName));
    const QByteArray text = upgrade::WritePlan(plan);
    if (!cfg.open(QIODevice::WriteOnly | QIODevice::Truncate) || cfg.write(text) != text.size())
      throw upgrade::EUpgradeError(QStringLiteral("cannot write %1").arg(cfg.fileName()));
    cfg.close();
  } catch (const upgrade::EUpgradeError &) {
    LogCaught("data client: update refused");
    QDir(staging).removeRecursively();
    return false;
  } catch (...) {
    // A lost connection or a failed file write also clears the staging folder, but the exception
    // goes on to the caller.
    QDir(staging).removeRecursively();
    throw;
  }
  const QStringList args{QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                         QString::number(QCoreApplication::applicationPid())};
  const QString updater = upgrade::UpdaterProgram(pathName);
  return StartProgram ? StartProgram(updater, args) : QProcess::startDetached(updater, args, pathName);
}

}  // namespace vtl::remote
