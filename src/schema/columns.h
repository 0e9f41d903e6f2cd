// The columns of every table of both stores, each with its declared type and constraint and the
// boundary-record field it maps to (tables.h describes the entries). Kept apart from the tables
// and their statements so that a column's name can be checked wherever code names one as a
// constant (statements/statement.h): a name that no table has does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>

#include "TierstampRecords.h"
#include "schema/tables.h"

namespace tierstamp {

namespace table_columns {

// A column that maps to a field of the record, and one that maps to none.
#define MAPPED(Record, name, declaration, member, type, flags, readLimit, listLimit)         \
  Column {                                                                                  \
    name, declaration, true, RECORD_FIELD(Record, name, member, type), flags, readLimit,    \
        listLimit, nullptr                                                                  \
  }
#define UNMAPPED(name, declaration) \
  Column { name, declaration, false, Field{name, FieldType::Int32, 0, 0}, 0, 0, 0, nullptr }
#define ID_COLUMN UNMAPPED("ID", "INTEGER PRIMARY KEY AUTOINCREMENT")

// A column with the note that tierstamp gives its field's member.
constexpr Column Noted(Column column, const char* note) {
  column.note = note;
  return column;
}

// The marking records are read back whole by the item read; listLimit is the list read's cut.
#define INFO(name, declaration, member, type, flags, listLimit) \
  MAPPED(TIERSTAMP_INFO, name, declaration, member, type, flags, 0, listLimit)

// The two marking tables share all but the columns of their stages. Each column is written once,
// in runs of columns that stand together in both tables; each table is its runs in its own order
// (Joined), so that both keep their declared column order.
inline constexpr Column kMarkedFile[] = {
    ID_COLUMN,
    INFO("FileName", "VARCHAR(520) NOT NULL", FileName, Text, 0, 259),
    Noted(INFO("FileGUID", "VARCHAR(32) NOT NULL", FileGUID, Text, kRequiredInJson, 32),
          "key of the record"),
    Noted(INFO("FilePath", "VARCHAR(520)", FilePath, Text, 0, 259),
          "preliminary: the folder, ending in a separator; formal: the file itself"),
    INFO("FileSize", "INTEGER", FileSize, Int64, 0, 0),
};
inline constexpr Column kMarkingLevels[] = {
    Noted(INFO("FileSec", "INTEGER NOT NULL", FileSec, Int32, 0, 0), "security level code"),
    INFO("SecType", "INTEGER", SecType, Int32, 0, 0),
    INFO("RecommendSec", "INTEGER", RecommendSec, Int32, 0, 0),
    INFO("RecommendSecType", "INTEGER", RecommendSecType, Int32, 0, 0),
    INFO("UnitName", "VARCHAR(128)", UnitName, Text, 0, 63),
};
inline constexpr Column kMarkingState[] = {
    Noted(INFO("State", "INTEGER NOT NULL", State, Int32, kRequiredInJson, 0),
          "1 preliminary record, 2 formal record"),
};
inline constexpr Column kSubmitter[] = {
    INFO("SubmitUserID", "INTEGER", SubmitUserID, Int32, 0, 0),
    INFO("SubmitUserName", "VARCHAR(128)", SubmitUserName, Text, 0, 63),
};
inline constexpr Column kSubmitTime[] = {
    INFO("SubmitTime", "VARCHAR(36)", SubmitTime, Text, 0, 35),
};
inline constexpr Column kMarkingTerms[] = {
    INFO("DeadlineType", "INTEGER", DeadlineType, Int32, 0, 0),
    INFO("DeadlineSpace", "INTEGER", DeadlineSpace, Int32, 0, 0),
    INFO("DeadlineDate", "VARCHAR(36)", DeadlineDate, Text, 0, 63),
    INFO("DeadlineDesc", "VARCHAR(520)", DeadlineDesc, Text, 0, 63),
    INFO("KnownRangeType", "INTEGER", KnownRangeType, Int32, 0, 0),
    Noted(INFO("KnownRange", "VARCHAR(520)", KnownRange, Text, 0, 259),
          "text form; the nodes are kept with `range set`"),
    INFO("Notes", "VARCHAR(512)", Notes, Text, 0, 259),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

// The preliminary stage: the auditing user.
inline constexpr Column kAuditor[] = {
    INFO("AuditUserID", "INTEGER", Pre.AuditUserID, Int32, 0, 0),
    INFO("AuditUserName", "VARCHAR(128)", Pre.AuditUserName, Text, 0, 63),
};

// The formal stage: the upload, the permission, the responding and the issuing user.
inline constexpr Column kUpload[] = {
    INFO("IsUpload", "INTEGER", Formal.IsUpload, Flag, 0, 0),
    INFO("DownloadTime", "VARCHAR(36)", Formal.DownloadTime, Text, 0, 35),
};
inline constexpr Column kPermission[] = {
    INFO("Permission", "INTEGER NOT NULL", Permission, Int32, 0, 0),
};
inline constexpr Column kResponderAndIssuer[] = {
    INFO("ResponseUserID", "INTEGER", Formal.ResponseUserID, Int32, 0, 0),
    INFO("ResponseUserName", "VARCHAR(128)", Formal.ResponseUserName, Text, 0, 63),
    INFO("TierstampTime", "VARCHAR(36)", Formal.TierstampTime, Text, 0, 35),
    INFO("IssueUserID", "INTEGER", Formal.IssueUserID, Int32, 0, 0),
    INFO("IssueUserName", "VARCHAR(128)", Formal.IssueUserName, Text, 0, 63),
    INFO("IssueTime", "VARCHAR(36)", Formal.IssueTime, Text, 0, 35),
};

// The columns of runs, one run after another.
template <size_t Total, size_t Count>
constexpr void Append(std::array<Column, Total>& columns, size_t& at, const Column (&run)[Count]) {
  for (const Column& column : run) columns[at++] = column;
}
template <size_t... Counts>
constexpr std::array<Column, (Counts + ...)> Joined(const Column (&... runs)[Counts]) {
  std::array<Column, (Counts + ...)> columns{};
  size_t at = 0;
  (Append(columns, at, runs), ...);
  return columns;
}

inline constexpr auto kPreTierStampFile = Joined(kMarkedFile, kMarkingLevels, kMarkingState,
                                                 kSubmitter, kSubmitTime, kAuditor, kMarkingTerms);
inline constexpr auto kTierstampFile =
    Joined(kMarkedFile, kUpload, kMarkingLevels, kPermission, kMarkingState, kSubmitTime,
           kSubmitter, kResponderAndIssuer, kMarkingTerms);
static_assert(kPreTierStampFile.size() == 25 && kTierstampFile.size() == 32,
              "the preliminary table has 25 columns, the formal table 32");

#undef INFO

inline constexpr Column kKnowRangeShip[] = {
    ID_COLUMN,
    UNMAPPED("TierStampID", "INTEGER NOT NULL"),
    UNMAPPED("State", "INTEGER NOT NULL"),
    UNMAPPED("FileGUID", "VARCHAR(32) NOT NULL"),
    MAPPED(KNOWN_RANGE_NODE, "KnownNodeType", "INTEGER NOT NULL", KnownNodeType, Int32,
           kRequiredInJson, 0, 0),
    MAPPED(KNOWN_RANGE_NODE, "KnownNodeID", "INTEGER NOT NULL", KnownNodeID, Int32, kRequiredInJson,
           0, 0),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

inline constexpr Column kTierstampBasis[] = {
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

inline constexpr Column kTierstampBasisShip[] = {
    ID_COLUMN,
    UNMAPPED("TierStampID", "INTEGER NOT NULL"),
    UNMAPPED("State", "INTEGER NOT NULL"),
    UNMAPPED("FileGUID", "VARCHAR(32) NOT NULL"),
    MAPPED(TIERSTAMP_BASIS_NODE, "BasisID", "INTEGER NOT NULL", BasisID, Int32, kRequiredInJson, 0,
           0),
    MAPPED(TIERSTAMP_BASIS_NODE, "BasisName", "VARCHAR(520)", BasisName, Text, kRequiredInJson, 0,
           0),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

#define LOG(name, declaration, type, flags, readLimit) \
  MAPPED(TIERSTAMP_LOG, #name, declaration, name, type, flags, readLimit, 0)

// TierStampLog and its offline twin TierStampLog_Field share these columns. ID is read back from
// the offline table but never written: the database numbers the entries.
inline constexpr Column kTierStampLog[] = {
    Noted(LOG(ID, "INTEGER PRIMARY KEY AUTOINCREMENT", Int32, kNotWritten, 0),
          "the store numbers its entries"),
    LOG(UserID, "INTEGER", Int32, 0, 0),
    LOG(UserName, "VARCHAR(128)", Text, 0, 0),
    Noted(LOG(ComputerID, "VARCHAR(32)", Text, 0, 0), "stored, not sent"),
    Noted(LOG(ComputerName, "VARCHAR(128)", Text, 0, 0), "stored, not sent"),
    Noted(LOG(IPAddr, "VARCHAR(20)", Text, 0, 0), "stored, not sent"),
    LOG(FileGuid, "VARCHAR(32)", Text, 0, 0),
    LOG(FileName, "VARCHAR(128)", Text, 0, 0),
    Noted(LOG(FilePath, "VARCHAR(520)", Text, 0, 0), "cut back to its folder"),
    LOG(FileSec, "INTEGER NOT NULL", Int32, 0, 0),
    LOG(SecType, "INTEGER NOT NULL", Int32, 0, 0),
    LOG(TierstampState, "INTEGER NOT NULL", Int32, 0, 0),
    LOG(LogTime, "VARCHAR(36)", Text, 0, 0),
    Noted(LOG(Type, "INTEGER NOT NULL", Int32, 0, 0), "kind of action"),
    Noted(LOG(Result, "INTEGER NOT NULL", Int32, 0, 0), "sent as LegalID"),
    LOG(Comment, "VARCHAR(1024)", Text, 0, 0),
    LOG(Notes, "VARCHAR(512)", Text, 0, 0),
    LOG(PackageName, "VARCHAR(128)", Text, 0, 0),
    Noted(LOG(FileVersion, "VARCHAR(32)", Text, 0, 0), "stored, not sent"),
    LOG(Reserved1, "INTEGER", Int32, 0, 0),
    UNMAPPED("Reserved2", "INTEGER"),
    LOG(Reserved3, "VARCHAR(256)", Text, 0, 0),
    UNMAPPED("Reserved4", "VARCHAR(256)"),
};

#undef LOG

inline constexpr Column kMarkFileInfo[] = {
    ID_COLUMN,
    UNMAPPED("FileGUID", "VARCHAR(32) NOT NULL"),
    Noted(MAPPED(MARK_FILE_INFO, "FilePath", "VARCHAR(520)", FilePath, Text, kNotWritten, 0, 0),
          "the store keeps the GUID, not the path"),
    // The digest is read back as its first 32 characters.
    MAPPED(MARK_FILE_INFO, "MD5", "VARCHAR(32)", MD5, Text, 0, 32, 0),
    MAPPED(MARK_FILE_INFO, "LabelIndex", "INTEGER", LabelIndex, Int32, 0, 0, 0),
    MAPPED(MARK_FILE_INFO, "SealIndex", "INTEGER", SealIndex, Int32, 0, 0, 0),
    MAPPED(MARK_FILE_INFO, "WatermarkIndex", "INTEGER", WatermarkIndex, Int32, 0, 0, 0),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

inline constexpr Column kKeyValueTemp[] = {
    ID_COLUMN,
    UNMAPPED("KeyName", "VARCHAR(36) UNIQUE"),
    UNMAPPED("Value", "VARCHAR(2048)"),
};

#define BACKUP(name, declaration, type, flags, readLimit) \
  MAPPED(BACKUP_FILE_INFO, #name, declaration, name, type, flags, readLimit, 0)

// Every field of BACKUP_FILE_INFO, in record order.
inline constexpr Column kFileFingerPrint[] = {
    ID_COLUMN,
    Noted(BACKUP(FilePath, "VARCHAR(520) COLLATE NOCASE", Text, kRequiredInJson, 0),
          "with Fingerprint the key; letter case does not matter"),
    BACKUP(Fingerprint, "VARCHAR(130) COLLATE NOCASE", Text, kRequiredInJson, 0),
    BACKUP(FingerprintParent, "VARCHAR(130) COLLATE NOCASE", Text, 0, 0),
    BACKUP(Type, "INTEGER", Int32, 0, 0),
    BACKUP(Version, "INTEGER", Int32, 0, 0),
    BACKUP(FileSize, "INTEGER", Int64, 0, 0),
    BACKUP(ModifiedTime, "VARCHAR(40)", Text, 0, 0),
    BACKUP(RecordTime, "VARCHAR(40)", Text, 0, 0),
    BACKUP(BackUpPath, "VARCHAR(520)", Text, 0, 0),
    BACKUP(Compress, "INTEGER", Int32, 0, 0),
    BACKUP(BackUpStatus, "INTEGER", Int32, 0, 0),
    BACKUP(Reserved1, "INTEGER", Int32, 0, 0),
    BACKUP(Reserved2, "INTEGER", Int32, 0, 0),
    BACKUP(Reserved3, "INTEGER", Int32, 0, 0),
    BACKUP(Reserved4, "VARCHAR(130)", Text, 0, 0),
    BACKUP(Reserved5, "VARCHAR(130)", Text, 0, 0),
    BACKUP(Reserved6, "VARCHAR(520)", Text, 0, 0),
};

#undef BACKUP

#define MONITOR(name, declaration, type, flags) \
  MAPPED(MONITOR_LOG_ITEM, #name, declaration, name, type, flags, 0, 0)

// The store stamps LogTime itself; IpAddr, Result and Notes are never written.
inline constexpr Column kMonitorLog[] = {
    ID_COLUMN,
    MONITOR(CheckType, "VARCHAR(32) NOT NULL", Text, kRequiredInJson),
    MONITOR(FileName, "VARCHAR(256) NULL", Text, 0),
    MONITOR(FileGUID, "VARCHAR(32) NULL", Text, 0),
    UNMAPPED("LogTime", "VARCHAR(36) NULL"),
    MONITOR(UserName, "VARCHAR(256) NULL", Text, kRequiredInJson),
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

// A table's columns.
struct ColumnList {
  const Column* columns;
  size_t count;
};

#define LIST(columns) \
  ColumnList { std::data(columns), std::size(columns) }
inline constexpr ColumnList kEveryTable[] = {
    LIST(kPreTierStampFile), LIST(kTierstampFile),      LIST(kKnowRangeShip),
    LIST(kTierstampBasis),   LIST(kTierstampBasisShip), LIST(kTierStampLog),
    LIST(kMarkFileInfo),     LIST(kKeyValueTemp),       LIST(kFileFingerPrint),
    LIST(kMonitorLog),
};
#undef LIST

constexpr bool SameName(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// True when name is the name of a column of some table of the stores.
constexpr bool IsColumnName(const char* name) {
  for (const ColumnList& table : kEveryTable)
    for (size_t i = 0; i < table.count; ++i)
      if (SameName(table.columns[i].name, name)) return true;
  return false;
}

}  // namespace table_columns

}  // namespace tierstamp
