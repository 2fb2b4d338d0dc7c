#pragma once
// PostgreSQL type oids (pg_type.h) the server tells apart in results.
namespace vtl::server {

enum : unsigned {
  kPgBool = 16,
  kPgBytea = 17,
  kPgInt8 = 20,
  kPgInt2 = 21,
  kPgInt4 = 23,
  kPgOid = 26,
  kPgFloat4 = 700,
  kPgFloat8 = 701,
  kPgTimestamp = 1114,
  kPgTimestampTz = 1184,
  kPgNumeric = 1700
};

// Types whose values SQLite would hold as integers (booleans as 1 and 0).
inline bool IsPgIntegerType(unsigned Itype) {
  return Itype == kPgInt8 || Itype == kPgInt2 || Itype == kPgInt4 || Itype == kPgOid || Itype == kPgBool;
}
inline bool IsPgFloatType(unsigned Itype) { return Itype == kPgFloat4 || Itype == kPgFloat8 || Itype == kPgNumeric; }

}  // namespace vtl::server
