/*
 * Turns a source folder into a signed release, and puts the staged files of a release into a
 * program's folder. BuildRelease copies and hashes the files first and signs the list last, so the
 * information file describes copies already made. WritePlan and ReadPlan turn the list into text
 * and back; InstallStaged takes such a plan, checks the staging folder through VerifyFiles and
 * then replaces one target after another. Nothing is kept in memory between calls: the folders
 * beside the program are the shared state, so staging must be complete before InstallStaged runs.
 */
#include "platform/upgrade/ReleaseFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/upgrade/ReleasePath.h"
#include "platform/upgrade/UpgradeError.h"
#include "platform/upgrade/VersionNumber.h"

namespace vtl::upgrade {

namespace {

void MakeParent(const QString &Ifile) {
  const QString dir = QFileInfo(Ifile).absolutePath();
  if (!QDir().mkpath(dir)) throw EUpgradeError(QStringLiteral("无法创建文件夹 %1").arg(dir));
}

// Writes Ibytes' copy of Isource to Itarget through a temporary file in the
// target's folder and a rename, so that a running program can be replaced
// and a target is never left half written.  The target keeps its mode.
void ReplaceFile(const QString &Isource, const QString &Itarget, QFileDevice::Permissions Imode) {
  // The rename needs write access to the folder, not to the old file, so a read-only target would
  // be replaced silently without this test. A missing target passes: it is a file being added.
  const QFileInfo target(Itarget);
  if (target.exists() && (!target.isFile() || !target.isWritable()))
    throw EUpgradeError(QStringLiteral("无法替换文件 %1：文件只读或不是普通文件").arg(Itarget));
  MakeParent(Itarget);
  const QString temp = Itarget + QStringLiteral(".up-new");
  // QFile::copy refuses to overwrite, so a temporary file left by an interrupted run would block
  // every later attempt.
  QFile::remove(temp);
  if (!QFile::copy(Isource, temp)) throw EUpgradeError(QStringLiteral("无法写入文件 %1").arg(temp));
  // Set before the rename, so the target never appears under its final name with the wrong mode.
  QFile::setPermissions(temp, Imode);
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(Itarget).constData()) != 0) {
    // Read errno before QFile::remove, which may change it.
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(temp);
    throw EUpgradeError(QStringLiteral("无法替换文件 %1：%2").arg(Itarget, why));
  }
}

// Mode for files that have no predecessor; InstallStaged overrides it with the old file's mode
// when there is one. Only the last path part counts, so "tools/run.sh" becomes executable.
QFileDevice::Permissions NewFileMode(const QString &Ipath) {
  const QFileDevice::Permissions rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                      QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  const QString name = QFileInfo(Ipath).fileName();
  const bool program = name == QLatin1String("VTLClient") || name == QLatin1String("up") ||
                       name.endsWith(QLatin1String(".exe")) || name.endsWith(QLatin1String(".sh"));
  return program ? rw | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther
                 : rw;
}

}  // namespace

TReleaseManifest BuildRelease(const QString &Isource, const QString &Iout, const QString &Iversion,
                              const QByteArray &IsecretKey) {
  if (!IsVersionText(Iversion)) throw EUpgradeError(QStringLiteral("bad version: %1").arg(Iversion));
  const QDir source(QDir(Isource).absolutePath());
  if (!source.exists()) throw EUpgradeError(QStringLiteral("no such folder: %1").arg(Isource));
  const QString out = QDir(Iout).absolutePath();
  TReleaseManifest m;
  m.Version = Iversion;
  // All paths are collected before the first copy, so copies made below the source are not picked
  // up by the walk.
  QDirIterator it(source.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  QStringList paths;
  while (it.hasNext()) {
    const QString file = it.next();
    // With an output folder inside the source, results of an earlier build would otherwise be
    // released again as client files.
    if (QFileInfo(file).absoluteFilePath().startsWith(out + QLatin1Char('/'))) continue;
    paths << source.relativeFilePath(file);
  }
  // The order of a directory walk is not defined; sorting gives the same manifest text for the
  // same files.
  paths.sort();
  for (const QString &path : paths) {
    // An information file in the source is left out, since signing refuses a manifest that lists
    // it.
    if (path == InfoFileName()) continue;
    const QString from = source.filePath(path);
    TReleaseFile f{path, QFileInfo(from).size(), FileSha256(from)};
    const QString to = PathInside(out, path);
    MakeParent(to);
    QFile::remove(to);
    if (!QFile::copy(from, to)) throw EUpgradeError(QStringLiteral("cannot copy %1 to %2").arg(from, to));
    m.Files << f;
  }
  const QByteArray text = SignManifest(m, IsecretKey);
  // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
  // earlier information file intact.
  QSaveFile info(QDir(out).filePath(InfoFileName()));
  if (!info.open(QIODevice::WriteOnly) || info.write(text) != text.size() || !info.commit())
    throw EUpgradeError(QStringLiteral("cannot write %1").arg(info.fileName()));
  return m;
}

void VerifyFiles(const QString &Ifolder, const TReleaseManifest &Imanifest) {
  for (const TReleaseFile &f : Imanifest.Files) {
    const QString path = PathInside(Ifolder, f.Path);
    const QFileInfo info(path);
    // The tests run from cheap to costly: a file of the wrong size is refused without being
    // hashed.
    if (!info.isFile() || info.size() != f.Size || FileSha256(path) != f.Sha256)
      throw EUpgradeError(QStringLiteral("文件校验失败：%1").arg(f.Path));
  }
}

QString StagingFolder(const QString &IappDir) { return QDir(IappDir).filePath(QStringLiteral("upgrade")); }
QString BackupFolder(const QString &IappDir) { return QDir(IappDir).filePath(QStringLiteral("upgrade-backup")); }
QString PlanFile(const QString &IappDir) { return QDir(IappDir).filePath(QStringLiteral("up.cfg")); }
QString UpdaterProgram(const QString &IappDir) {
#ifdef Q_OS_WIN
  return QDir(IappDir).filePath(QStringLiteral("up.exe"));
#else
  return QDir(IappDir).filePath(QStringLiteral("up"));
#endif
}

// A plan for version 1.10 with restart and one file has the lines "1", "1.10", "1" and then the
// digest, size and path. The path comes last because it may contain blanks.
QByteArray WritePlan(const TUpdatePlan &Iplan) {
  QByteArray text = QByteArray(Iplan.Restart ? "1" : "0") + '\n';
  text += Iplan.Version.toUtf8() + '\n';
  text += QByteArray::number(Iplan.Files.size()) + '\n';
  for (const TReleaseFile &f : Iplan.Files)
    text += f.Sha256.toHex() + ' ' + QByteArray::number(f.Size) + ' ' + f.Path.toUtf8() + '\n';
  return text;
}

TUpdatePlan ReadPlan(const QByteArray &Itext) {
  const QList<QByteArray> lines = Itext.split('\n');
  auto bad = [] { return EUpgradeError(QStringLiteral("up.cfg 格式错误")); };
  if (lines.size() < 3) throw bad();
  TUpdatePlan plan;
  // Anything but "0" means restart, an empty line included.
  plan.Restart = lines[0].trimmed() != "0";
  plan.Version = QString::fromUtf8(lines[1].trimmed());
  bool ok = false;
  const int count = lines[2].trimmed().toInt(&ok);
  if (!ok || count < 0 || lines.size() < 3 + count || !IsVersionText(plan.Version)) throw bad();
  for (int i = 0; i < count; ++i) {
    const QByteArray &line = lines[3 + i];
    const qsizetype a = line.indexOf(' '), b = line.indexOf(' ', a + 1);
    // The first blank must follow exactly 64 hex digits. A line without blanks has a = -1 and
    // fails here too.
    if (a != 64 || b < 0) throw bad();
    TReleaseFile f;
    f.Sha256 = QByteArray::fromHex(line.left(64));
    f.Size = line.mid(a + 1, b - a - 1).toLongLong(&ok);
    f.Path = QString::fromUtf8(line.mid(b + 1));
    // The path is checked again here because the plan is read from disk and its paths decide which
    // files get written.
    if (!ok || f.Sha256.size() != 32 || !IsSafeReleasePath(f.Path)) throw bad();
    plan.Files << f;
  }
  return plan;
}

// Staged files are copied, not moved, so the staging folder is still full afterwards, whether the
// installation succeeds or fails.
void InstallStaged(const QString &IappDir, const TUpdatePlan &Iplan) {
  const QString staging = StagingFolder(IappDir), backup = BackupFolder(IappDir);
  TReleaseManifest m{Iplan.Version, Iplan.Files};
  // Checks everything before the first change, so a damaged download leaves the program's folder
  // untouched.
  VerifyFiles(staging, m);
  // Old backups must go: QFile::copy would fail on an existing one.
  QDir(backup).removeRecursively();
  struct TDone {
    QString Target, Backup;  // Backup empty: the file was added
    QFileDevice::Permissions Mode;
  };
  QList<TDone> done;
  try {
    for (const TReleaseFile &f : Iplan.Files) {
      const QString target = PathInside(IappDir, f.Path);
      const QFileInfo info(target);
      TDone step{target, QString(), NewFileMode(target)};
      if (info.exists()) {
        step.Backup = PathInside(backup, f.Path);
        step.Mode = info.permissions();
        MakeParent(step.Backup);
        if (!QFile::copy(target, step.Backup)) throw EUpgradeError(QStringLiteral("无法备份文件 %1").arg(target));
      }
      ReplaceFile(PathInside(staging, f.Path), target, step.Mode);
      // Recorded only after the replacement succeeded. If the third file fails, done holds two
      // steps, and the third target is still the old file because the rename is ReplaceFile's last
      // step.
      done << step;
    }
  } catch (const EUpgradeError &) {
    // Undoes the steps newest first, then rethrows the original failure.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (it->Backup.isEmpty())
        QFile::remove(it->Target);
      else
        ReplaceFile(it->Backup, it->Target, it->Mode);
    }
    throw;
  }
}

}  // namespace vtl::upgrade
