#pragma once
// The data server's schema: the tables and views the client names, the
// server's own bookkeeping tables, the triggers that keep keys, stamps and
// date texts in shape, and the facts the rest of the server needs about them
// (which names a client may touch, which column is a table's identity key).
#include <QString>
#include <QStringList>

namespace vtl::server {

// One statement per entry, run in order on a new database file.
QStringList SchemaStatements();
// Parts of it that other storages share: the tables with their indexes (in
// SQLite's words), the views, and the tables whose changes move the
// catalogue stamp.
QStringList TableStatements();
QStringList ViewStatements();
QStringList StampedTables();

// Tables and views that client statements may read and write.
const QStringList &PublicTables();
// Views among them (never written).
const QStringList &PublicViews();
// True when Iname (any case) is a public table or view.
bool IsPublicTable(const QString &Iname);

// The identity key column of a public table ("" when it has none).
QString IdentityColumn(const QString &Itable);

// Canonical spelling of a public table or view name, "" when unknown.
QString CanonicalTableName(const QString &Iname);

// Triggers a client may switch with DISABLE/ENABLE TRIGGER: name and table.
bool IsSwitchableTrigger(const QString &Itrigger, const QString &Itable);

// The sources GetPage pages over.
const QStringList &PageSources();

}  // namespace vtl::server
