#pragma once
// Client versions are dotted numbers compared part by part as numbers:
// "1.10" is newer than "1.9", "1.0" equals "1".
#include <QString>
#include <cstdint>

namespace vtl::upgrade {

// Digits separated by single dots ("1", "1.10", "2.0.3").
bool IsVersionText(const QString &Iversion);

// <0, 0, >0 as Ia is older than, equal to or newer than Ib.  A part that is
// not a number counts as 0, missing parts too; an empty text is the oldest.
int CompareVersions(const QString &Ia, const QString &Ib);

// The version as one number for the data server's update offer: the first
// three parts as a*1000000 + b*1000 + c (each part capped at 999).
int32_t VersionCode(const QString &Iversion);

}  // namespace vtl::upgrade
