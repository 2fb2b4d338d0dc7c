/*
 * Fetches a signed manifest and, when it names a newer version, downloads its files one at a time
 * into a staging folder, then writes a plan and starts the updater. Reply signals drive the
 * sequence: CheckUpdate leads to InfoFinished, then NextFile and FileFinished alternate until
 * HandOver. FReply, FFile and FIndex describe the download in progress, and failures end in Abort.
 */
#include "platform/upgrade/AutoUpgrader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>

#include "platform/core/Dialogs.h"
#include "platform/upgrade/ReleaseFolder.h"
#include "platform/upgrade/ReleasePath.h"
#include "platform/upgrade/UpgradeError.h"
#include "platform/upgrade/VersionNumber.h"

namespace vtl::upgrade {

TAutoUpgrader::TAutoUpgrader(QObject *Iparent) : QObject(Iparent), FNet(new QNetworkAccessManager(this)) {
  AppDir = QCoreApplication::applicationDirPath();
  ClientProgram = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

TAutoUpgrader::~TAutoUpgrader() {
  if (FReply) {
    // abort() emits finished at once; without the disconnect a handler would run on an object
    // being destroyed.
    FReply->disconnect(this);
    FReply->abort();
  }
}

QNetworkReply *TAutoUpgrader::Get(const QUrl &Iurl) {
  QNetworkRequest req(Iurl);
  req.setTransferTimeout(TimeoutMs);
  // A redirect is not followed: it arrives without a network error but with a 3xx status, which is
  // why the handlers also demand status 200.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return FNet->get(req);
}

void TAutoUpgrader::CheckUpdate() {
  if (Busy()) return;
  FBusy = true;
  FReply = Get(QUrl(InfoFileURL));
  connect(FReply, &QNetworkReply::finished, this, &TAutoUpgrader::InfoFinished);
}

QString TAutoUpgrader::NetworkMessage(QNetworkReply *Ireply, const QString &Ifile, bool IinfoFile) const {
  switch (Ireply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
      return TUpgraderMessages::UnreachableHost();
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError:
      return IinfoFile ? TUpgraderMessages::MissingInfoFile() : TUpgraderMessages::LostFile(Ifile);
    default:
      if (Ireply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404)
        return IinfoFile ? TUpgraderMessages::MissingInfoFile() : TUpgraderMessages::LostFile(Ifile);
      return TUpgraderMessages::LostConnection();
  }
}

void TAutoUpgrader::InfoFinished() {
  QNetworkReply *reply = FReply;
  // Cleared first, so that later steps can store a new reply. deleteLater leaves this one readable
  // until control returns to the event loop.
  FReply = nullptr;
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) return Abort(NetworkMessage(reply, InfoFileName(), true));
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 200) return Abort(TUpgraderMessages::MissingInfoFile());
  try {
    // One byte past the limit is enough to show that the reply is too long, without copying it
    // whole.
    FManifest = ReadSignedManifest(reply->read(kMaxInfoFileBytes + 1), PublicKey);
  } catch (const EUpgradeError &e) {
    return Abort(TUpgraderMessages::Refused(e.Text()));
  }
  if (CompareVersions(FManifest.Version, CurrentVersion) <= 0) {
    FBusy = false;
    emit NoUpdate();
    if (ShowMessages) GDialogs().InfoBox(TUpgraderMessages::NoUpdate(), ApplicationTitle);
    return;
  }
  RemoteVersion = FManifest.Version;
  const QString staging = StagingFolder(AppDir);
  // Leftovers of an earlier attempt must not mix with this release.
  QDir(staging).removeRecursively();
  FTotal = FDone = 0;
  for (const TReleaseFile &f : FManifest.Files) FTotal += f.Size;
  // NextFile increments before it reads, so -1 starts at the first file.
  FIndex = -1;
  emit Progress(InfoFileURL, 0);
  NextFile();
}

QUrl TAutoUpgrader::FileUrl(const QString &Ipath) const {
  QUrl url(InfoFileURL);
  QString base = url.path();
  // Keeps the folder of the manifest's address: "/a/info" becomes "/a/", and the file "b/c" is
  // then read from "/a/b/c".
  base.truncate(base.lastIndexOf(QLatin1Char('/')) + 1);
  url.setPath(base + Ipath);
  return url;
}

void TAutoUpgrader::NextFile() {
  // An empty file list goes straight to HandOver.
  if (++FIndex >= FManifest.Files.size()) return HandOver();
  const TReleaseFile &f = FManifest.Files[FIndex];
  try {
    const QString target = PathInside(StagingFolder(AppDir), f.Path);
    QDir().mkpath(QFileInfo(target).absolutePath());
    FFile = std::make_unique<QFile>(target);
    if (!FFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw EUpgradeError(QStringLiteral("无法写入文件 %1").arg(target));
  } catch (const EUpgradeError &e) {
    return Abort(TUpgraderMessages::Refused(e.Text()));
  }
  FReply = Get(FileUrl(f.Path));
  connect(FReply, &QNetworkReply::readyRead, this, &TAutoUpgrader::FileData);
  connect(FReply, &QNetworkReply::finished, this, &TAutoUpgrader::FileFinished);
}

void TAutoUpgrader::FileData() {
  const TReleaseFile &f = FManifest.Files[FIndex];
  // The body of an error page is not written; FileFinished rejects the reply by its status.
  if (FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return;
  const QByteArray chunk = FReply->readAll();
  // More bytes than the signed size: not the file the release names.
  if (FFile->size() + chunk.size() > f.Size) {
    QNetworkReply *reply = FReply;
    FReply = nullptr;
    // Disconnected before abort(), whose finished signal would otherwise enter FileFinished with
    // FReply already null.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    return Abort(TUpgraderMessages::Refused(QStringLiteral("文件校验失败：%1").arg(f.Path)));
  }
  FFile->write(chunk);
  const qint64 done = FDone + FFile->size();
  // With FTotal 400, FDone 100 and 60 bytes of this file written, this reports 40. A total of zero
  // reports 100 instead of dividing by it.
  emit Progress(FReply->url().toString(), FTotal > 0 ? int(done * 100 / FTotal) : 100);
}

void TAutoUpgrader::FileFinished() {
  QNetworkReply *reply = FReply;
  FReply = nullptr;
  reply->deleteLater();
  const TReleaseFile &f = FManifest.Files[FIndex];
  if (reply->error() != QNetworkReply::NoError) return Abort(NetworkMessage(reply, f.Path, false));
  if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
    return Abort(TUpgraderMessages::LostFile(f.Path));
  // Takes what arrived since the last readyRead; the size test below covers these bytes too.
  FFile->write(reply->readAll());
  // Closed before the hash, which opens the file by name and needs the buffered bytes on disk.
  FFile->close();
  if (FFile->size() != f.Size || FileSha256(FFile->fileName()) != f.Sha256)
    return Abort(TUpgraderMessages::Refused(QStringLiteral("文件校验失败：%1").arg(f.Path)));
  FDone += f.Size;
  emit Progress(reply->url().toString(), FTotal > 0 ? int(FDone * 100 / FTotal) : 100);
  NextFile();
}

void TAutoUpgrader::HandOver() {
  FFile.reset();
  try {
    // Everything once more, as it lies on disk, before the updater sees it.
    VerifyFiles(StagingFolder(AppDir), FManifest);
    const QString updater = UpdaterProgram(AppDir);
    // A StartUpdater function replaces the real process start, so no executable is required then.
    if (!StartUpdater && !QFileInfo(updater).isExecutable()) return Abort(TUpgraderMessages::NoUpdater());
    QFile cfg(PlanFile(AppDir));
    const QByteArray text = WritePlan(TUpdatePlan{true, FManifest.Version, FManifest.Files});
    if (!cfg.open(QIODevice::WriteOnly | QIODevice::Truncate) || cfg.write(text) != text.size())
      throw EUpgradeError(QStringLiteral("无法写入 %1").arg(cfg.fileName()));
    // The plan must be flushed to disk before another process reads it.
    cfg.close();
    const QStringList args{ClientProgram, QString::number(QCoreApplication::applicationPid())};
    const bool started = StartUpdater ? StartUpdater(updater, args) : QProcess::startDetached(updater, args, AppDir);
    if (!started) {
      // No plan may remain for an updater that did not start.
      QFile::remove(PlanFile(AppDir));
      return Abort(TUpgraderMessages::NoUpdater());
    }
  } catch (const EUpgradeError &e) {
    return Abort(TUpgraderMessages::Refused(e.Text()));
  }
  // Unlike Abort, success leaves the staging folder in place for the updater.
  FBusy = false;
  emit Progress(InfoFileURL, 100);
  emit Installing();
}

void TAutoUpgrader::Abort(const QString &Imessage) {
  // The open file is closed before its folder is removed, since Windows does not delete open
  // files. Callers have already cleared FReply, and the error box comes last because it waits for
  // the user.
  FFile.reset();
  QDir(StagingFolder(AppDir)).removeRecursively();
  FBusy = false;
  emit Aborted(Imessage);
  if (ShowMessages) GDialogs().ErrorBox(Imessage, ApplicationTitle);
}

}  // namespace vtl::upgrade
