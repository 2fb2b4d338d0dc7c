#pragma once
// Text values written into statement texts sent to the data server.
#include <QString>

namespace vtl {

// Itext with its apostrophes doubled Ilevels times: once for a literal, twice
// for a literal inside a literal (a condition the server runs as a text).
QString QuoteLevels(const QString &Itext, int Ilevels);

// Itext as a literal: apostrophes doubled, in apostrophes.
QString SqlLiteral(const QString &Itext);

// A literal of a format text (the facade's ExecAnSql): percent signs doubled
// as well, so the format step gives back the literal.
QString FormatLiteral(const QString &Itext);

}  // namespace vtl
