#pragma once
// The paths a release names: relative, with "/" between folders, never
// leaving the folder they are taken in.
#include <QString>

namespace vtl::upgrade {

// True for a relative path such as "VTLClient" or "leaflet/leaflet.js".
// Refused: empty texts, absolute paths ("/x", "\x"), drive letters and any
// other colon ("C:x", "C:\x"), a part that is "..", "." or empty, backslashes,
// "|" (the data server's list separator), control characters, and paths longer than 1024 characters.
bool IsSafeReleasePath(const QString &Ipath);

// Ifolder + "/" + Ipath for a safe path; throws EUpgradeError otherwise.
QString PathInside(const QString &Ifolder, const QString &Ipath);

}  // namespace vtl::upgrade
