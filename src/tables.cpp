/*
 * Describes the tables of both stores as constant arrays and answers look-ups and SQL fragments
 * from them. Each array entry ties a column's name and declaration to the offset, type and size of
 * a record field, or marks the column as having no field. A Table entry joins such an array with
 * its table name, record name and optional index, and the functions at the end walk these entries.
 * The data is constant and lives for the whole run, so the pointers and references handed out stay
 * valid. Array order decides the order of declarations and of mapped fields.
 */
#include "tables.h"

#include <cstring>

#include "TierstampRecords.h"

namespace {

// A column that maps to a field of the record, and one that maps to none.
#define MAPPED(Record, name, declaration, member, type, flags, limit, note) \
  Column { name, declaration, true, RECORD_FIELD(Record, name, member, type), flags, limit, note }
// The Field here only fills the slot: its offset of 0 would address the start of the record and
// its capacity is 0. Code must test mapped before it uses field, as BindFields and ReadFields do.
#define UNMAPPED(name, declaration) \
  Column { name, declaration, false, Field{name, FieldType::Int32, 0, 0}, 0, 0, nullptr }
// SQLite numbers the row when an insert leaves ID out, and AUTOINCREMENT keeps it from giving the
// number of a deleted row to a later one. The declared type must stay exactly INTEGER for this to
// work.
#define ID_COLUMN UNMAPPED("ID", "INTEGER PRIMARY KEY AUTOINCREMENT")

// Both marking tables map into the same record type. The member may be a nested one, such as
// Pre.AuditUserID or Formal.IssueTime, since it goes unchanged into offsetof and sizeof.
#define INFO(name, declaration, member, type, ...) \
  MAPPED(TIERSTAMP_INFO, name, declaration, member, type, __VA_ARGS__)

constexpr const char kGuidNote[] = "key of the record";
constexpr const char kStateNote[] = "1 preliminary record, 2 formal record";
constexpr const char kRangeNote[] = "text form; the nodes are kept with `range set`";

// SQLite does not enforce the lengths in VARCHAR(n); what bounds a text bound from a record is its
// field's capacity less one. The audit columns live in the record's Pre part. The record's
// Permission member has no column here, so reading a row through these entries leaves it
// untouched.
const Column kPreTierStampFile[] = {
    ID_COLUMN,
    INFO("FileName", "VARCHAR(520) NOT NULL", FileName, Text, 0, 0, nullptr),
    INFO("FileGUID", "VARCHAR(32) NOT NULL", FileGUID, Text, kKeyColumn, 0, kGuidNote),
    INFO("FilePath", "VARCHAR(520)", FilePath, Text, 0, 0,
         "preliminary: the folder, ending in a separator; formal: the file itself"),
    INFO("FileSize", "INTEGER", FileSize, Int64, 0, 0, nullptr),
    INFO("FileSec", "INTEGER NOT NULL", FileSec, Int32, 0, 0, "security level code"),
    INFO("SecType", "INTEGER", SecType, Int32, 0, 0, nullptr),
    INFO("RecommendSec", "INTEGER", RecommendSec, Int32, 0, 0, nullptr),
    INFO("RecommendSecType", "INTEGER", RecommendSecType, Int32, 0, 0, nullptr),
    INFO("UnitName", "VARCHAR(128)", UnitName, Text, 0, 0, nullptr),
    INFO("State", "INTEGER NOT NULL", State, Int32, kKeyColumn, 0, kStateNote),
    INFO("SubmitUserID", "INTEGER", SubmitUserID, Int32, 0, 0, nullptr),
    INFO("SubmitUserName", "VARCHAR(128)", SubmitUserName, Text, 0, 0, nullptr),
    INFO("SubmitTime", "VARCHAR(36)", SubmitTime, Text, 0, 0, nullptr),
    INFO("AuditUserID", "INTEGER", Pre.AuditUserID, Int32, 0, 0, nullptr),
    INFO("AuditUserName", "VARCHAR(128)", Pre.AuditUserName, Text, 0, 0, nullptr),
    INFO("DeadlineType", "INTEGER", DeadlineType, Int32, 0, 0, nullptr),
    INFO("DeadlineSpace", "INTEGER", DeadlineSpace, Int32, 0, 0, nullptr),
    INFO("DeadlineDate", "VARCHAR(36)", DeadlineDate, Text, 0, 0, nullptr),
    INFO("DeadlineDesc", "VARCHAR(520)", DeadlineDesc, Text, 0, 0, nullptr),
    INFO("KnownRangeType", "INTEGER", KnownRangeType, Int32, 0, 0, nullptr),
    INFO("KnownRange", "VARCHAR(520)", KnownRange, Text, 0, 0, kRangeNote),
    INFO("Notes", "VARCHAR(512)", Notes, Text, 0, 0, nullptr),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

// Column positions differ from those of kPreTierStampFile: SubmitTime comes before SubmitUserID
// here and after SubmitUserName there. Code that serves both tables must therefore go by column
// name, never by position. The upload, download, response, stamping and issue columns map into the
// record's Formal part, where the preliminary table uses Pre.
const Column kTierstampFile[] = {
    ID_COLUMN,
    INFO("FileName", "VARCHAR(520) NOT NULL", FileName, Text, 0, 0, nullptr),
    INFO("FileGUID", "VARCHAR(32) NOT NULL", FileGUID, Text, kKeyColumn, 0, kGuidNote),
    INFO("FilePath", "VARCHAR(520)", FilePath, Text, 0, 0,
         "preliminary: the folder, ending in a separator; formal: the file itself"),
    INFO("FileSize", "INTEGER", FileSize, Int64, 0, 0, nullptr),
    INFO("IsUpload", "INTEGER", Formal.IsUpload, Flag, 0, 0, nullptr),
    INFO("DownloadTime", "VARCHAR(36)", Formal.DownloadTime, Text, 0, 0, nullptr),
    INFO("FileSec", "INTEGER NOT NULL", FileSec, Int32, 0, 0, "security level code"),
    INFO("SecType", "INTEGER", SecType, Int32, 0, 0, nullptr),
    INFO("RecommendSec", "INTEGER", RecommendSec, Int32, 0, 0, nullptr),
    INFO("RecommendSecType", "INTEGER", RecommendSecType, Int32, 0, 0, nullptr),
    INFO("UnitName", "VARCHAR(128)", UnitName, Text, 0, 0, nullptr),
    INFO("Permission", "INTEGER NOT NULL", Permission, Int32, 0, 0, nullptr),
    INFO("State", "INTEGER NOT NULL", State, Int32, kKeyColumn, 0, kStateNote),
    INFO("SubmitTime", "VARCHAR(36)", SubmitTime, Text, 0, 0, nullptr),
    INFO("SubmitUserID", "INTEGER", SubmitUserID, Int32, 0, 0, nullptr),
    INFO("SubmitUserName", "VARCHAR(128)", SubmitUserName, Text, 0, 0, nullptr),
    INFO("ResponseUserID", "INTEGER", Formal.ResponseUserID, Int32, 0, 0, nullptr),
    INFO("ResponseUserName", "VARCHAR(128)", Formal.ResponseUserName, Text, 0, 0, nullptr),
    INFO("TierstampTime", "VARCHAR(36)", Formal.TierstampTime, Text, 0, 0, nullptr),
    INFO("IssueUserID", "INTEGER", Formal.IssueUserID, Int32, 0, 0, nullptr),
    INFO("IssueUserName", "VARCHAR(128)", Formal.IssueUserName, Text, 0, 0, nullptr),
    INFO("IssueTime", "VARCHAR(36)", Formal.IssueTime, Text, 0, 0, nullptr),
    INFO("DeadlineType", "INTEGER", DeadlineType, Int32, 0, 0, nullptr),
    INFO("DeadlineSpace", "INTEGER", DeadlineSpace, Int32, 0, 0, nullptr),
    INFO("DeadlineDate", "VARCHAR(36)", DeadlineDate, Text, 0, 0, nullptr),
    INFO("DeadlineDesc", "VARCHAR(520)", DeadlineDesc, Text, 0, 0, nullptr),
    INFO("KnownRangeType", "INTEGER", KnownRangeType, Int32, 0, 0, nullptr),
    INFO("KnownRange", "VARCHAR(520)", KnownRange, Text, 0, 0, kRangeNote),
    INFO("Notes", "VARCHAR(512)", Notes, Text, 0, 0, nullptr),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

#undef INFO

// The record describes only the node. TierStampID, State and FileGUID have no field, so a
// statement with placeholders for them needs an Argument for each; without one BindFields answers
// SQLITE_MISUSE.
const Column kKnowRangeShip[] = {
    ID_COLUMN,
    UNMAPPED("TierStampID", "INTEGER NOT NULL"),
    UNMAPPED("State", "INTEGER NOT NULL"),
    UNMAPPED("FileGUID", "VARCHAR(32) NOT NULL"),
    MAPPED(KNOWN_RANGE_NODE, "KnownNodeType", "INTEGER NOT NULL", KnownNodeType, Int32,
           kKeyColumn, 0, nullptr),
    MAPPED(KNOWN_RANGE_NODE, "KnownNodeID", "INTEGER NOT NULL", KnownNodeID, Int32, kKeyColumn,
           0, nullptr),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

// No column maps to a record, so MappedFields answers an empty list for this table and each
// placeholder takes its value from an Argument.
const Column kTierstampBasis[] = {
    ID_COLUMN,
    UNMAPPED("Name", "VARCHAR(32) NOT NULL"),
    UNMAPPED("Type", "INTEGER NOT NULL"),
    UNMAPPED("SecValue", "INTEGER"),
    UNMAPPED("BasisPath", "VARCHAR(520)"),
    UNMAPPED("ParentID", "INTEGER NOT NULL"),
    UNMAPPED("Description", "VARCHAR(2000)"),
    UNMAPPED("Notes", "VARCHAR(1000)"),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

// As in kKnowRangeShip, the owning record's ID, state and GUID come from arguments; only the basis
// ID and name come from the node.
const Column kTierstampBasisShip[] = {
    ID_COLUMN,
    UNMAPPED("TierStampID", "INTEGER NOT NULL"),
    UNMAPPED("State", "INTEGER NOT NULL"),
    UNMAPPED("FileGUID", "VARCHAR(32) NOT NULL"),
    MAPPED(TIERSTAMP_BASIS_NODE, "BasisID", "INTEGER NOT NULL", BasisID, Int32, kKeyColumn, 0,
           nullptr),
    MAPPED(TIERSTAMP_BASIS_NODE, "BasisName", "VARCHAR(520)", BasisName, Text, kKeyColumn, 0,
           nullptr),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

// One token serves as both column name and record member, so renaming the member here renames the
// column in the schema too.
#define LOG(name, declaration, type, ...) \
  MAPPED(TIERSTAMP_LOG, #name, declaration, name, type, __VA_ARGS__)

constexpr const char kNotSent[] = "stored, not sent";

// TierStampLog and its offline twin TierStampLog_Field share these columns. ID is read back from
// the offline table but never written: the database numbers the entries.
const Column kTierStampLog[] = {
    LOG(ID, "INTEGER PRIMARY KEY AUTOINCREMENT", Int32, kNotWritten, 0,
        "the store numbers its entries"),
    LOG(UserID, "INTEGER", Int32, 0, 0, nullptr),
    LOG(UserName, "VARCHAR(128)", Text, 0, 0, nullptr),
    LOG(ComputerID, "VARCHAR(32)", Text, 0, 0, kNotSent),
    LOG(ComputerName, "VARCHAR(128)", Text, 0, 0, kNotSent),
    LOG(IPAddr, "VARCHAR(20)", Text, 0, 0, kNotSent),
    LOG(FileGuid, "VARCHAR(32)", Text, 0, 0, nullptr),
    LOG(FileName, "VARCHAR(128)", Text, 0, 0, nullptr),
    LOG(FilePath, "VARCHAR(520)", Text, 0, 0, "cut back to its folder"),
    LOG(FileSec, "INTEGER NOT NULL", Int32, 0, 0, nullptr),
    LOG(SecType, "INTEGER NOT NULL", Int32, 0, 0, nullptr),
    LOG(TierstampState, "INTEGER NOT NULL", Int32, 0, 0, nullptr),
    LOG(LogTime, "VARCHAR(36)", Text, 0, 0, nullptr),
    LOG(Type, "INTEGER NOT NULL", Int32, 0, 0, "kind of action"),
    LOG(Result, "INTEGER NOT NULL", Int32, 0, 0, "sent as LegalID"),
    LOG(Comment, "VARCHAR(1024)", Text, 0, 0, nullptr),
    LOG(Notes, "VARCHAR(512)", Text, 0, 0, nullptr),
    LOG(PackageName, "VARCHAR(128)", Text, 0, 0, nullptr),
    LOG(FileVersion, "VARCHAR(32)", Text, 0, 0, kNotSent),
    LOG(Reserved1, "INTEGER", Int32, 0, 0, nullptr),
    UNMAPPED("Reserved2", "INTEGER"),
    LOG(Reserved3, "VARCHAR(256)", Text, 0, 0, nullptr),
    UNMAPPED("Reserved4", "VARCHAR(256)"),
};

#undef LOG

// FilePath is mapped but not written by the store, so its column is NULL in rows the store
// inserts, and ReadField then leaves the record's field as the caller had it. The GUID has no
// field and must come as an argument.
const Column kMarkFileInfo[] = {
    ID_COLUMN,
    UNMAPPED("FileGUID", "VARCHAR(32) NOT NULL"),
    MAPPED(MARK_FILE_INFO, "FilePath", "VARCHAR(520)", FilePath, Text, kNotWritten, 0,
           "the store keeps the GUID, not the path"),
    // The digest is read back as its first 32 characters.
    MAPPED(MARK_FILE_INFO, "MD5", "VARCHAR(32)", MD5, Text, 0, 32, nullptr),
    MAPPED(MARK_FILE_INFO, "LabelIndex", "INTEGER", LabelIndex, Int32, 0, 0, nullptr),
    MAPPED(MARK_FILE_INFO, "SealIndex", "INTEGER", SealIndex, Int32, 0, 0, nullptr),
    MAPPED(MARK_FILE_INFO, "WatermarkIndex", "INTEGER", WatermarkIndex, Int32, 0, 0, nullptr),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

// UNIQUE makes a plain insert of an existing KeyName fail. Names compare with letter case, unlike
// the fingerprint keys, and SQLite lets several rows have a NULL name.
const Column kKeyValueTemp[] = {
    ID_COLUMN,
    UNMAPPED("KeyName", "VARCHAR(36) UNIQUE"),
    UNMAPPED("Value", "VARCHAR(2048)"),
};

// Takes the column name from the member, as LOG does. The NOCASE collation in these declarations
// folds only the 26 ASCII letters: "A.TXT" equals "a.txt", while paths that differ in the case of
// an accented letter stay different keys.
#define BACKUP(name, declaration, type, ...) \
  MAPPED(BACKUP_FILE_INFO, #name, declaration, name, type, __VA_ARGS__)

// Every field of BACKUP_FILE_INFO, in record order.
const Column kFileFingerPrint[] = {
    ID_COLUMN,
    BACKUP(FilePath, "VARCHAR(520) COLLATE NOCASE", Text, kKeyColumn, 0,
           "with Fingerprint the key; letter case does not matter"),
    BACKUP(Fingerprint, "VARCHAR(130) COLLATE NOCASE", Text, kKeyColumn, 0, nullptr),
    BACKUP(FingerprintParent, "VARCHAR(130) COLLATE NOCASE", Text, 0, 0, nullptr),
    BACKUP(Type, "INTEGER", Int32, 0, 0, nullptr),
    BACKUP(Version, "INTEGER", Int32, 0, 0, nullptr),
    BACKUP(FileSize, "INTEGER", Int64, 0, 0, nullptr),
    BACKUP(ModifiedTime, "VARCHAR(40)", Text, 0, 0, nullptr),
    BACKUP(RecordTime, "VARCHAR(40)", Text, 0, 0, nullptr),
    BACKUP(BackUpPath, "VARCHAR(520)", Text, 0, 0, nullptr),
    BACKUP(Compress, "INTEGER", Int32, 0, 0, nullptr),
    BACKUP(BackUpStatus, "INTEGER", Int32, 0, 0, nullptr),
    BACKUP(Reserved1, "INTEGER", Int32, 0, 0, nullptr),
    BACKUP(Reserved2, "INTEGER", Int32, 0, 0, nullptr),
    BACKUP(Reserved3, "INTEGER", Int32, 0, 0, nullptr),
    BACKUP(Reserved4, "VARCHAR(130)", Text, 0, 0, nullptr),
    BACKUP(Reserved5, "VARCHAR(130)", Text, 0, 0, nullptr),
    BACKUP(Reserved6, "VARCHAR(520)", Text, 0, 0, nullptr),
};

#undef BACKUP

// The read limit is fixed at 0, so a text read back is bounded by its field alone: a field of 256
// bytes would take at most 255.
#define MONITOR(name, declaration, type, flags) \
  MAPPED(MONITOR_LOG_ITEM, #name, declaration, name, type, flags, 0, nullptr)

// The store stamps LogTime itself; IpAddr, Result and Notes are never written.
const Column kMonitorLog[] = {
    ID_COLUMN,
    MONITOR(CheckType, "VARCHAR(32) NOT NULL", Text, kKeyColumn),
    MONITOR(FileName, "VARCHAR(256) NULL", Text, 0),
    MONITOR(FileGUID, "VARCHAR(32) NULL", Text, 0),
    UNMAPPED("LogTime", "VARCHAR(36) NULL"),
    MONITOR(UserName, "VARCHAR(256) NULL", Text, kKeyColumn),
    UNMAPPED("IpAddr", "VARCHAR(20) NULL"),
    UNMAPPED("Result", "INTEGER"),
    UNMAPPED("Notes", "VARCHAR(256) NULL"),
    MONITOR(Reserved1, "INTEGER", Int32, 0),
    MONITOR(Reserved2, "VARCHAR(256)", Text, 0),
};

#undef MONITOR
#undef ID_COLUMN
#undef UNMAPPED
#undef MAPPED

// The count comes from sizeof, so columns must be the array itself and not a pointer to it.
// Without trailing arguments the Index is empty, and its null name tells IndexStatement that there
// is nothing to create.
#define TABLE(name, record, columns, ...) \
  Table { name, record, columns, sizeof(columns) / sizeof(columns[0]), Index{__VA_ARGS__} }

// Every operation that reads, counts, updates or deletes by key finds its rows through an index:
// the marking records, their relation lists and the mark-file info by GUID (the relation look-ups
// add State, which the GUID already narrows to a row or two), the fingerprint entries by path and
// fingerprint, compared without regard to letter case as their columns are. KeyValueTemp's
// UNIQUE KeyName already has the index that its constraint makes; a second one on the same column
// would only double the cost of every write. The audit tables are read whole or by row ID.
const Table kLocalTables[] = {
    TABLE("PreTierStampFile", "TIERSTAMP_INFO", kPreTierStampFile,
          "idx_PreTierStampFile_FileGUID", "FileGUID"),
    TABLE("TierstampFile", "TIERSTAMP_INFO", kTierstampFile, "idx_TierstampFile_FileGUID",
          "FileGUID"),
    TABLE("KnowRangeShip", "KNOWN_RANGE_NODE", kKnowRangeShip, "idx_KnowRangeShip_FileGUID",
          "FileGUID"),
    TABLE("TierstampBasis", nullptr, kTierstampBasis),
    TABLE("TierstampBasisShip", "TIERSTAMP_BASIS_NODE", kTierstampBasisShip,
          "idx_TierstampBasisShip_FileGUID", "FileGUID"),
    TABLE("TierStampLog", "TIERSTAMP_LOG", kTierStampLog),
    TABLE("TierStampLog_Field", "TIERSTAMP_LOG", kTierStampLog),
    TABLE("MarkFileInfo", "MARK_FILE_INFO", kMarkFileInfo, "idx_MarkFileInfo_FileGUID",
          "FileGUID"),
    TABLE("KeyValueTemp", nullptr, kKeyValueTemp),
    TABLE("FileFingerPrint", "BACKUP_FILE_INFO", kFileFingerPrint,
          "idx_FileFingerPrint_FilePath",
          "FilePath COLLATE NOCASE, Fingerprint COLLATE NOCASE"),
};

// The monitor store's database belongs to the client: the store adds nothing to its schema.
const Table kMonitorLogTable = TABLE("MonitorLog", "MONITOR_LOG_ITEM", kMonitorLog);

#undef TABLE

}  // namespace

// Writes the count unconditionally, so count must not be null. The answer points to the first of
// that many adjacent entries.
const Table* LocalTables(size_t* count) {
  *count = sizeof kLocalTables / sizeof kLocalTables[0];
  return kLocalTables;
}

// The comparison is exact, though SQLite itself ignores letter case in table names:
// "TierstampFile" is found, "TierStampFile" gives null. The monitor-log table is not among those
// searched.
const Table* LocalTable(const char* name) {
  for (const Table& table : kLocalTables)
    if (strcmp(table.name, name) == 0) return &table;
  return nullptr;
}

// Kept apart from kLocalTables, so a walk that creates the marking store's tables does not meet
// it.
const Table& MonitorLogTable() { return kMonitorLogTable; }

// Letter case counts here too: the marking tables have FileGUID, but the log tables have FileGuid,
// and the wrong spelling gives null.
const Column* FindColumn(const Table& table, const char* name) {
  for (size_t i = 0; i < table.count; ++i)
    if (strcmp(table.columns[i].name, name) == 0) return &table.columns[i];
  return nullptr;
}

// The column must exist in the table, because the answer of FindColumn is used directly. For an
// unmapped column this gives the filler field with capacity 0.
const Field& FieldOf(const Table& table, const char* column) { return FindColumn(table, column)->field; }

// Unmapped columns are included, since the schema needs them all. KeyValueTemp gives "ID INTEGER
// PRIMARY KEY AUTOINCREMENT, KeyName VARCHAR(36) UNIQUE, Value VARCHAR(2048)"; the caller adds the
// parentheses.
std::string ColumnDeclarations(const Table& table) {
  std::string list;
  for (size_t i = 0; i < table.count; ++i) {
    if (i) list += ", ";
    list += table.columns[i].name;
    list += ' ';
    list += table.columns[i].declaration;
  }
  return list;
}

// SQLite checks IF NOT EXISTS by name only. If the column list changes under the same index name,
// a database that already has the index keeps the old one, so a changed list needs a new name.
std::string IndexStatement(const Table& table) {
  if (!table.index.name) return std::string();
  return std::string("CREATE INDEX IF NOT EXISTS ") + table.index.name + " ON " + table.name +
         "(" + table.index.columns + ");";
}

// The fields come in the order of the names given, not in table order, so that order must match
// the placeholders or result columns they are used with.
std::vector<Field> FieldsOf(const Table& table, std::initializer_list<const char*> columns) {
  std::vector<Field> fields;
  for (const char* column : columns) fields.push_back(FieldOf(table, column));
  return fields;
}

// Columns flagged kNotWritten are included. Positions in the answer are not table positions:
// KnowRangeShip gives two fields, and KnownNodeType, entry 4 of the table counted from 0, is entry
// 0 here.
std::vector<Field> MappedFields(const Table& table) {
  std::vector<Field> fields;
  for (size_t i = 0; i < table.count; ++i)
    if (table.columns[i].mapped) fields.push_back(table.columns[i].field);
  return fields;
}
