/*
 * Describes the tables of a local SQLite database as data and turns them into CREATE TABLE
 * statements. Each column array feeds one or more entries of kTables, and CreateStatement joins an
 * entry's columns into one statement. LocalTables does this for the whole list on its first call,
 * then hands out the same array of name and statement pairs each time. Nothing here opens a
 * database: running the statements is left to the caller.
 */
#include "schema.h"

#include <string>

namespace {

// The columns of one table, with their declared types and constraints.
struct Column {
  const char* name;
  // Pasted unchanged after the name, so type, constraints and collation all go in this one text.
  // SQLite does not enforce the VARCHAR lengths.
  const char* declaration;
};

// First column of each table. INTEGER PRIMARY KEY makes it the rowid, and AUTOINCREMENT keeps
// SQLite from giving a deleted row's number to a later row.
#define ID_COLUMN {"ID", "INTEGER PRIMARY KEY AUTOINCREMENT"}

// FileGUID is required but not UNIQUE, so the table itself accepts several rows for one file.
const Column kPreTierStampFile[] = {
    ID_COLUMN,
    {"FileName", "VARCHAR(520) NOT NULL"},
    {"FileGUID", "VARCHAR(32) NOT NULL"},
    {"FilePath", "VARCHAR(520)"},
    {"FileSize", "INTEGER"},
    {"FileSec", "INTEGER NOT NULL"},
    {"SecType", "INTEGER"},
    {"RecommendSec", "INTEGER"},
    {"RecommendSecType", "INTEGER"},
    {"UnitName", "VARCHAR(128)"},
    {"State", "INTEGER NOT NULL"},
    {"SubmitUserID", "INTEGER"},
    {"SubmitUserName", "VARCHAR(128)"},
    {"SubmitTime", "VARCHAR(36)"},
    {"AuditUserID", "INTEGER"},
    {"AuditUserName", "VARCHAR(128)"},
    {"DeadlineType", "INTEGER"},
    {"DeadlineSpace", "INTEGER"},
    {"DeadlineDate", "VARCHAR(36)"},
    {"DeadlineDesc", "VARCHAR(520)"},
    {"KnownRangeType", "INTEGER"},
    {"KnownRange", "VARCHAR(520)"},
    {"Notes", "VARCHAR(512)"},
    {"Reserved1", "INTEGER"},
    {"Reserved2", "VARCHAR(256)"},
};

const Column kTierstampFile[] = {
    ID_COLUMN,
    {"FileName", "VARCHAR(520) NOT NULL"},
    {"FileGUID", "VARCHAR(32) NOT NULL"},
    {"FilePath", "VARCHAR(520)"},
    {"FileSize", "INTEGER"},
    {"IsUpload", "INTEGER"},
    {"DownloadTime", "VARCHAR(36)"},
    {"FileSec", "INTEGER NOT NULL"},
    {"SecType", "INTEGER"},
    {"RecommendSec", "INTEGER"},
    {"RecommendSecType", "INTEGER"},
    {"UnitName", "VARCHAR(128)"},
    {"Permission", "INTEGER NOT NULL"},
    {"State", "INTEGER NOT NULL"},
    {"SubmitTime", "VARCHAR(36)"},
    {"SubmitUserID", "INTEGER"},
    {"SubmitUserName", "VARCHAR(128)"},
    {"ResponseUserID", "INTEGER"},
    {"ResponseUserName", "VARCHAR(128)"},
    {"TierstampTime", "VARCHAR(36)"},
    {"IssueUserID", "INTEGER"},
    {"IssueUserName", "VARCHAR(128)"},
    {"IssueTime", "VARCHAR(36)"},
    {"DeadlineType", "INTEGER"},
    {"DeadlineSpace", "INTEGER"},
    {"DeadlineDate", "VARCHAR(36)"},
    {"DeadlineDesc", "VARCHAR(520)"},
    {"KnownRangeType", "INTEGER"},
    {"KnownRange", "VARCHAR(520)"},
    {"Notes", "VARCHAR(512)"},
    {"Reserved1", "INTEGER"},
    {"Reserved2", "VARCHAR(256)"},
};

// TierStampID and FileGUID carry no foreign key: SQLite neither checks that a matching row exists
// nor removes these rows along with it.
const Column kKnowRangeShip[] = {
    ID_COLUMN,
    {"TierStampID", "INTEGER NOT NULL"},
    {"State", "INTEGER NOT NULL"},
    {"FileGUID", "VARCHAR(32) NOT NULL"},
    {"KnownNodeType", "INTEGER NOT NULL"},
    {"KnownNodeID", "INTEGER NOT NULL"},
    {"Reserved1", "INTEGER"},
    {"Reserved2", "VARCHAR(256)"},
};

// ParentID is NOT NULL, so a row without a parent still needs a number there.
const Column kTierstampBasis[] = {
    ID_COLUMN,
    {"Name", "VARCHAR(32) NOT NULL"},
    {"Type", "INTEGER NOT NULL"},
    {"SecValue", "INTEGER"},
    {"BasisPath", "VARCHAR(520)"},
    {"ParentID", "INTEGER NOT NULL"},
    {"Description", "VARCHAR(2000)"},
    {"Notes", "VARCHAR(1000)"},
    {"Reserved1", "INTEGER"},
    {"Reserved2", "VARCHAR(256)"},
};

const Column kTierstampBasisShip[] = {
    ID_COLUMN,
    {"TierStampID", "INTEGER NOT NULL"},
    {"State", "INTEGER NOT NULL"},
    {"FileGUID", "VARCHAR(32) NOT NULL"},
    {"BasisID", "INTEGER NOT NULL"},
    {"BasisName", "VARCHAR(520)"},
    {"Reserved1", "INTEGER"},
    {"Reserved2", "VARCHAR(256)"},
};

// TierStampLog and its offline twin TierStampLog_Field share these columns.
const Column kTierStampLog[] = {
    ID_COLUMN,
    {"UserID", "INTEGER"},
    {"UserName", "VARCHAR(128)"},
    {"ComputerID", "VARCHAR(32)"},
    {"ComputerName", "VARCHAR(128)"},
    {"IPAddr", "VARCHAR(20)"},
    {"FileGuid", "VARCHAR(32)"},
    {"FileName", "VARCHAR(128)"},
    {"FilePath", "VARCHAR(520)"},
    {"FileSec", "INTEGER NOT NULL"},
    {"SecType", "INTEGER NOT NULL"},
    {"TierstampState", "INTEGER NOT NULL"},
    {"LogTime", "VARCHAR(36)"},
    {"Type", "INTEGER NOT NULL"},
    {"Result", "INTEGER NOT NULL"},
    {"Comment", "VARCHAR(1024)"},
    {"Notes", "VARCHAR(512)"},
    {"PackageName", "VARCHAR(128)"},
    {"FileVersion", "VARCHAR(32)"},
    {"Reserved1", "INTEGER"},
    {"Reserved2", "INTEGER"},
    {"Reserved3", "VARCHAR(256)"},
    {"Reserved4", "VARCHAR(256)"},
};

const Column kMarkFileInfo[] = {
    ID_COLUMN,
    {"FileGUID", "VARCHAR(32) NOT NULL"},
    {"FilePath", "VARCHAR(520)"},
    {"MD5", "VARCHAR(32)"},
    {"LabelIndex", "INTEGER"},
    {"SealIndex", "INTEGER"},
    {"WatermarkIndex", "INTEGER"},
    {"Reserved1", "INTEGER"},
    {"Reserved2", "VARCHAR(256)"},
};

// UNIQUE makes a plain second insert of the same KeyName fail; a writer has to update or replace
// the row instead.
const Column kKeyValueTemp[] = {
    ID_COLUMN,
    {"KeyName", "VARCHAR(36) UNIQUE"},
    {"Value", "VARCHAR(2048)"},
};

// NOCASE makes comparisons of the path and the two fingerprints ignore the case of ASCII letters
// only. BackUpPath lacks it and compares exactly.
const Column kFileFingerPrint[] = {
    ID_COLUMN,
    {"FilePath", "VARCHAR(520) COLLATE NOCASE"},
    {"Fingerprint", "VARCHAR(130) COLLATE NOCASE"},
    {"FingerprintParent", "VARCHAR(130) COLLATE NOCASE"},
    {"Type", "INTEGER"},
    {"Version", "INTEGER"},
    {"FileSize", "INTEGER"},
    {"ModifiedTime", "VARCHAR(40)"},
    {"RecordTime", "VARCHAR(40)"},
    {"BackUpPath", "VARCHAR(520)"},
    {"Compress", "INTEGER"},
    {"BackUpStatus", "INTEGER"},
    {"Reserved1", "INTEGER"},
    {"Reserved2", "INTEGER"},
    {"Reserved3", "INTEGER"},
    {"Reserved4", "VARCHAR(130)"},
    {"Reserved5", "VARCHAR(130)"},
    {"Reserved6", "VARCHAR(520)"},
};

struct TableColumns {
  const char* name;
  const Column* columns;
  size_t count;
};

// The count comes from sizeof, so the argument must be the array itself; a pointer would give a
// wrong count.
#define TABLE(name, columns) {name, columns, sizeof(columns) / sizeof(columns[0])}

// A new table needs its column array and a line here; the count and the storage in LocalTables
// follow from this list.
const TableColumns kTables[] = {
    TABLE("PreTierStampFile", kPreTierStampFile),
    TABLE("TierstampFile", kTierstampFile),
    TABLE("KnowRangeShip", kKnowRangeShip),
    TABLE("TierstampBasis", kTierstampBasis),
    TABLE("TierstampBasisShip", kTierstampBasisShip),
    TABLE("TierStampLog", kTierStampLog),
    TABLE("TierStampLog_Field", kTierStampLog),
    TABLE("MarkFileInfo", kMarkFileInfo),
    TABLE("KeyValueTemp", kKeyValueTemp),
    TABLE("FileFingerPrint", kFileFingerPrint),
};
constexpr size_t kTableCount = sizeof(kTables) / sizeof(kTables[0]);

// For KeyValueTemp the result is "CREATE TABLE if not exists KeyValueTemp(ID INTEGER PRIMARY KEY
// AUTOINCREMENT, KeyName VARCHAR(36) UNIQUE, Value VARCHAR(2048));". Names are neither quoted nor
// escaped, so they must be plain identifiers.
std::string CreateStatement(const TableColumns& table) {
  // With "if not exists" the statement can be run on every open, but it leaves an existing table
  // as it is: a column added above does not reach databases that already hold the table.
  std::string sql = "CREATE TABLE if not exists ";
  sql += table.name;
  sql += '(';
  for (size_t i = 0; i < table.count; ++i) {
    // The comma goes before every column but the first, so none trails before the closing bracket.
    if (i) sql += ", ";
    sql += table.columns[i].name;
    sql += ' ';
    sql += table.columns[i].declaration;
  }
  sql += ");";
  return sql;
}

}  // namespace

// The array belongs to this function and must not be freed. count is written unconditionally, so
// it must not be null. Initialisation of the local static is thread-safe, so concurrent first
// calls build the list once.
const TableSchema* LocalTables(size_t* count) {
  // Built once; the texts live as long as the library.
  static const struct Built {
    // Owns the characters that c_str() points to below, so it must live as long as schema and stay
    // unchanged after construction.
    std::string statements[kTableCount];
    TableSchema schema[kTableCount];
    Built() {
      for (size_t i = 0; i < kTableCount; ++i) {
        statements[i] = CreateStatement(kTables[i]);
        // The text is stored in its final place before its pointer is taken; a pointer into a
        // temporary string would dangle.
        schema[i] = {kTables[i].name, statements[i].c_str()};
      }
    }
  } built;
  *count = kTableCount;
  return built.schema;
}
