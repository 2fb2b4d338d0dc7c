#pragma once
// The release VTLServer offers (--updates DIR): a folder made by vtl-release
// holding the client files and the signed information file.  The server
// serves only the files the information file lists, under their release
// paths, from inside the folder; the information file is read again for
// every request, so a replaced release is served at once.
#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/upgrade/ReleaseManifest.h"

namespace vtl::server {

class TUpdateFolder {
 public:
  // Throws std::runtime_error when the folder or its information file is
  // missing or unreadable.
  explicit TUpdateFolder(const QString &Idir);

  const QString &Dir() const { return FDir; }
  // The information file's bytes, or nothing when it cannot be read.
  std::optional<QByteArray> InfoFile() const;
  // The release it announces (the signature is the client's to check).
  std::optional<upgrade::TReleaseManifest> Manifest() const;
  // The file at a release path when the information file lists it and it
  // lies inside the folder; nothing otherwise (unsafe paths included).
  std::optional<QString> FilePath(const QString &Ipath) const;
  // The bytes of such a file, or of the information file.
  std::optional<QByteArray> ReadFile(const QString &Ipath) const;

 private:
  QString FDir;  // canonical
};

}  // namespace vtl::server
