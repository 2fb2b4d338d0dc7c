#pragma once
// Release folders and the hand-over between the client and its updater.
//
// A release folder holds the client files under their release paths and the
// signed information file.  On the client's side the files of a download
// wait in the staging folder "upgrade" beside the program until the updater
// "up" puts them in place; "up.cfg" beside the program tells it what to do.
#include <QString>
#include <functional>

#include "platform/upgrade/ReleaseManifest.h"

namespace vtl::upgrade {

// Copies every regular file under Isource into Iout (made when missing)
// and writes the signed information file there.  Throws EUpgradeError.
TReleaseManifest BuildRelease(const QString &Isource, const QString &Iout, const QString &Iversion,
                              const QByteArray &IsecretKey);

// Throws EUpgradeError unless every file of Imanifest lies in Ifolder under
// its path with its size and digest.
void VerifyFiles(const QString &Ifolder, const TReleaseManifest &Imanifest);

// The client's side of the hand-over, all beside the program in IappDir.
QString StagingFolder(const QString &IappDir);   // "upgrade"
QString BackupFolder(const QString &IappDir);    // "upgrade-backup"
QString PlanFile(const QString &IappDir);        // "up.cfg"
QString UpdaterProgram(const QString &IappDir);  // "up"

// up.cfg: whether to start the client afterwards, the version, the number of
// files and one line per file: digest, size and path.
struct TUpdatePlan {
  bool Restart = true;
  QString Version;
  QList<TReleaseFile> Files;
};
QByteArray WritePlan(const TUpdatePlan &Iplan);
TUpdatePlan ReadPlan(const QByteArray &Itext);  // throws EUpgradeError

// Puts the staged files of Iplan in place in IappDir: checks each staged
// file's size and digest, keeps the files it replaces in the backup folder,
// and on the first failure puts every replaced file back and removes the
// files it added.  Throws EUpgradeError with the failure after the rollback.
void InstallStaged(const QString &IappDir, const TUpdatePlan &Iplan);

}  // namespace vtl::upgrade
