#pragma once
// The data server's schema on PostgreSQL: the same tables (types in
// PostgreSQL's words, identity keys), the same views, the triggers in
// PL/pgSQL, and the SQLite date function the views and the demo seed use.
#include <QString>
#include <QStringList>

#include "db/ServerDb.h"

namespace vtl::server {

class TPgConnection;

// One statement per entry, run in order on an empty database.
QStringList PgSchemaStatements();

// The views, each as a CREATE OR REPLACE VIEW: installed again by every
// node's start, so that a database made by an older server reads the same.
// "Now" is SQLite's, to the second (date_trunc('second', localtimestamp)),
// without a call of the datetime function for every row.
QStringList PgViewStatements();
// SQLite's datetime function, as CREATE OR REPLACE FUNCTION (installed again
// at every start too).
QString PgDateTimeFunction();

// The demo seed for PostgreSQL: passwords scrambled with the key in force.
QString PgDemoSeedScript();

// Creates the schema (and the demo data for ESeed::Demo) in one transaction.
void CreatePgSchema(TPgConnection &Iconn, ESeed Iseed);

// True when the database already holds this server's schema.
bool HasPgSchema(TPgConnection &Iconn);

}  // namespace vtl::server
