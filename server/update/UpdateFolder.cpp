/*
 * Maps release paths to files inside one fixed folder and reads them. FilePath is the gate:
 * ReadFile opens only what it returns, and it asks Manifest, which parses the bytes of InfoFile
 * anew on each call. The constructor throws when the folder or a parsable information file is
 * absent; after that, failures come back as nullopt.
 */
#include "update/UpdateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "platform/upgrade/ReleasePath.h"
#include "platform/upgrade/UpgradeError.h"

namespace vtl::server {

TUpdateFolder::TUpdateFolder(const QString &Idir) : FDir(QFileInfo(Idir).canonicalFilePath()) {
  if (FDir.isEmpty() || !QFileInfo(FDir).isDir())
    throw std::runtime_error("updates folder not found: " + Idir.toStdString());
  if (!Manifest())
    throw std::runtime_error("updates folder " + Idir.toStdString() + " holds no readable " +
                             upgrade::InfoFileName().toStdString());
}

std::optional<QByteArray> TUpdateFolder::InfoFile() const {
  QFile f(QDir(FDir).filePath(upgrade::InfoFileName()));
  // The size is tested before reading, so an oversized file is never loaded and counts as
  // unreadable.
  if (!f.open(QIODevice::ReadOnly) || f.size() > upgrade::kMaxInfoFileBytes) return std::nullopt;
  return f.readAll();
}

std::optional<upgrade::TReleaseManifest> TUpdateFolder::Manifest() const {
  const auto text = InfoFile();
  if (!text) return std::nullopt;
  try {
    return upgrade::ReadManifestUnverified(*text);
  } catch (const upgrade::EUpgradeError &) {
    return std::nullopt;
  }
}

std::optional<QString> TUpdateFolder::FilePath(const QString &Ipath) const {
  if (!upgrade::IsSafeReleasePath(Ipath)) return std::nullopt;
  if (Ipath != upgrade::InfoFileName()) {
    const auto m = Manifest();
    if (!m || !m->Find(Ipath)) return std::nullopt;
  }
  // A link inside the folder must not lead out of it.
  const QString real = QFileInfo(QDir(FDir).filePath(Ipath)).canonicalFilePath();
  // The slash matters: with FDir "/srv/rel", the file "/srv/rel-old/a" would pass a bare prefix
  // test. A missing file has an empty canonical path.
  if (real.isEmpty() || !real.startsWith(FDir + QLatin1Char('/')) || !QFileInfo(real).isFile()) return std::nullopt;
  return real;
}

std::optional<QByteArray> TUpdateFolder::ReadFile(const QString &Ipath) const {
  const auto path = FilePath(Ipath);
  if (!path) return std::nullopt;
  QFile f(*path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

}  // namespace vtl::server
