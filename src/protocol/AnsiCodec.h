#pragma once
// Conversion between Qt strings and bytes of the ANSI code page (GBK by
// default).  Every boundary that speaks "ANSI" text (framing, scramble input,
// packet strings) goes through these two functions.
#include <QByteArray>
#include <QString>

namespace vtl {

// Sets the process-wide code page by its iconv name ("GBK", "CP936",
// "WINDOWS-1252", ...).  Returns false (and keeps the old one) when iconv does
// not know the name.
bool SetAnsiCodePage(const QString &name);
QString AnsiCodePage();

// Windows locale id of the current code page, written into data packets
// (2052 for GBK, 1033 for Western code pages).
int AnsiCodePageLcid();

// Bytes that do not convert become U+FFFD.
QString FromAnsi(const QByteArray &bytes);
QString FromAnsi(const char *data, qsizetype len);
// Characters the code page lacks become '?'.
QByteArray ToAnsi(const QString &text);

}  // namespace vtl
