#pragma once
// Data packets as JSON lines: the first line describes the fields and packet
// parameters, every further line is one row keyed by field name.
#include <QByteArray>
#include <QString>

namespace vtl {

class TClientDataSet;

// One JSON object per line, each line ended by '\n'.
QByteArray DataSetToJsonLines(const TClientDataSet &ds);
// Rebuilds fields, parameters and rows; throws std::runtime_error with the
// line number on malformed input.
void DataSetFromJsonLines(const QByteArray &json, TClientDataSet &ds);

}  // namespace vtl
