#include "schema/tables.h"

#include <cstring>
#include <string>
#include <vector>

#include "TierstampRecords.h"

namespace {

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

const Column kPreTierStampFile[] = {
    ID_COLUMN,
    INFO("FileName", "VARCHAR(520) NOT NULL", FileName, Text, 0, 259),
    Noted(INFO("FileGUID", "VARCHAR(32) NOT NULL", FileGUID, Text, kKeyColumn, 32),
          "key of the record"),
    Noted(INFO("FilePath", "VARCHAR(520)", FilePath, Text, 0, 259),
          "preliminary: the folder, ending in a separator; formal: the file itself"),
    INFO("FileSize", "INTEGER", FileSize, Int64, 0, 0),
    Noted(INFO("FileSec", "INTEGER NOT NULL", FileSec, Int32, 0, 0), "security level code"),
    INFO("SecType", "INTEGER", SecType, Int32, 0, 0),
    INFO("RecommendSec", "INTEGER", RecommendSec, Int32, 0, 0),
    INFO("RecommendSecType", "INTEGER", RecommendSecType, Int32, 0, 0),
    INFO("UnitName", "VARCHAR(128)", UnitName, Text, 0, 63),
    Noted(INFO("State", "INTEGER NOT NULL", State, Int32, kKeyColumn, 0),
          "1 preliminary record, 2 formal record"),
    INFO("SubmitUserID", "INTEGER", SubmitUserID, Int32, 0, 0),
    INFO("SubmitUserName", "VARCHAR(128)", SubmitUserName, Text, 0, 63),
    INFO("SubmitTime", "VARCHAR(36)", SubmitTime, Text, 0, 35),
    INFO("AuditUserID", "INTEGER", Pre.AuditUserID, Int32, 0, 0),
    INFO("AuditUserName", "VARCHAR(128)", Pre.AuditUserName, Text, 0, 63),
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

const Column kTierstampFile[] = {
    ID_COLUMN,
    INFO("FileName", "VARCHAR(520) NOT NULL", FileName, Text, 0, 259),
    Noted(INFO("FileGUID", "VARCHAR(32) NOT NULL", FileGUID, Text, kKeyColumn, 32),
          "key of the record"),
    Noted(INFO("FilePath", "VARCHAR(520)", FilePath, Text, 0, 259),
          "preliminary: the folder, ending in a separator; formal: the file itself"),
    INFO("FileSize", "INTEGER", FileSize, Int64, 0, 0),
    INFO("IsUpload", "INTEGER", Formal.IsUpload, Flag, 0, 0),
    INFO("DownloadTime", "VARCHAR(36)", Formal.DownloadTime, Text, 0, 35),
    Noted(INFO("FileSec", "INTEGER NOT NULL", FileSec, Int32, 0, 0), "security level code"),
    INFO("SecType", "INTEGER", SecType, Int32, 0, 0),
    INFO("RecommendSec", "INTEGER", RecommendSec, Int32, 0, 0),
    INFO("RecommendSecType", "INTEGER", RecommendSecType, Int32, 0, 0),
    INFO("UnitName", "VARCHAR(128)", UnitName, Text, 0, 63),
    INFO("Permission", "INTEGER NOT NULL", Permission, Int32, 0, 0),
    Noted(INFO("State", "INTEGER NOT NULL", State, Int32, kKeyColumn, 0),
          "1 preliminary record, 2 formal record"),
    INFO("SubmitTime", "VARCHAR(36)", SubmitTime, Text, 0, 35),
    INFO("SubmitUserID", "INTEGER", SubmitUserID, Int32, 0, 0),
    INFO("SubmitUserName", "VARCHAR(128)", SubmitUserName, Text, 0, 63),
    INFO("ResponseUserID", "INTEGER", Formal.ResponseUserID, Int32, 0, 0),
    INFO("ResponseUserName", "VARCHAR(128)", Formal.ResponseUserName, Text, 0, 63),
    INFO("TierstampTime", "VARCHAR(36)", Formal.TierstampTime, Text, 0, 35),
    INFO("IssueUserID", "INTEGER", Formal.IssueUserID, Int32, 0, 0),
    INFO("IssueUserName", "VARCHAR(128)", Formal.IssueUserName, Text, 0, 63),
    INFO("IssueTime", "VARCHAR(36)", Formal.IssueTime, Text, 0, 35),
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

#undef INFO

const Column kKnowRangeShip[] = {
    ID_COLUMN,
    UNMAPPED("TierStampID", "INTEGER NOT NULL"),
    UNMAPPED("State", "INTEGER NOT NULL"),
    UNMAPPED("FileGUID", "VARCHAR(32) NOT NULL"),
    MAPPED(KNOWN_RANGE_NODE, "KnownNodeType", "INTEGER NOT NULL", KnownNodeType, Int32,
           kKeyColumn, 0, 0),
    MAPPED(KNOWN_RANGE_NODE, "KnownNodeID", "INTEGER NOT NULL", KnownNodeID, Int32, kKeyColumn,
           0, 0),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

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

const Column kTierstampBasisShip[] = {
    ID_COLUMN,
    UNMAPPED("TierStampID", "INTEGER NOT NULL"),
    UNMAPPED("State", "INTEGER NOT NULL"),
    UNMAPPED("FileGUID", "VARCHAR(32) NOT NULL"),
    MAPPED(TIERSTAMP_BASIS_NODE, "BasisID", "INTEGER NOT NULL", BasisID, Int32, kKeyColumn, 0,
           0),
    MAPPED(TIERSTAMP_BASIS_NODE, "BasisName", "VARCHAR(520)", BasisName, Text, kKeyColumn, 0,
           0),
    UNMAPPED("Reserved1", "INTEGER"),
    UNMAPPED("Reserved2", "VARCHAR(256)"),
};

#define LOG(name, declaration, type, flags, readLimit) \
  MAPPED(TIERSTAMP_LOG, #name, declaration, name, type, flags, readLimit, 0)

// TierStampLog and its offline twin TierStampLog_Field share these columns. ID is read back from
// the offline table but never written: the database numbers the entries.
const Column kTierStampLog[] = {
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

const Column kMarkFileInfo[] = {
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

const Column kKeyValueTemp[] = {
    ID_COLUMN,
    UNMAPPED("KeyName", "VARCHAR(36) UNIQUE"),
    UNMAPPED("Value", "VARCHAR(2048)"),
};

#define BACKUP(name, declaration, type, flags, readLimit) \
  MAPPED(BACKUP_FILE_INFO, #name, declaration, name, type, flags, readLimit, 0)

// Every field of BACKUP_FILE_INFO, in record order.
const Column kFileFingerPrint[] = {
    ID_COLUMN,
    Noted(BACKUP(FilePath, "VARCHAR(520) COLLATE NOCASE", Text, kKeyColumn, 0),
          "with Fingerprint the key; letter case does not matter"),
    BACKUP(Fingerprint, "VARCHAR(130) COLLATE NOCASE", Text, kKeyColumn, 0),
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

// ---- the statements of each table ---------------------------------------------------------
// Fixed texts are the statements as the stores have always run them, byte for byte; the others
// are generated (StatementText). Placeholders are bound, and result columns read, in the order of
// their column lists.

#define FIXED(text, parameters, results) \
  StatementText { text, parameters, results, nullptr }
#define MADE(parameters, results) \
  StatementText { nullptr, parameters, results, nullptr }
#define NONE \
  StatementText { nullptr, nullptr, nullptr, nullptr }

// The column sequence of each marking table, in three parts: FileName, the columns after it up to
// the one before FileSec, and the rest. The insert puts FileGUID after FileName, the list read
// before FileSec, the update in its condition; the item read selects the sequence alone.
#define PRE_MIDDLE "FilePath"
#define FORMAL_MIDDLE "FilePath,IsUpload,DownloadTime"
#define PRE_REST                                                                             \
  "FileSec,SecType,RecommendSec,RecommendSecType,FileSize,UnitName,State,SubmitUserID,"       \
  "SubmitUserName,SubmitTime,AuditUserID,AuditUserName,DeadlineType,DeadlineSpace,"           \
  "DeadlineDate,DeadlineDesc,KnownRangeType,KnownRange,Notes"
#define FORMAL_REST                                                                          \
  "FileSec,SecType,RecommendSec,RecommendSecType,FileSize,UnitName,Permission,State,"         \
  "SubmitTime,SubmitUserID,SubmitUserName,ResponseUserID,ResponseUserName,TierstampTime,"     \
  "IssueUserID,IssueUserName,IssueTime,DeadlineType,DeadlineSpace,DeadlineDate,DeadlineDesc," \
  "KnownRangeType,KnownRange,Notes"
// The insert, update, item read and list read of a marking table, generated from its sequence.
#define MARKING_WRITES_AND_READS(middle, rest)                   \
  MADE("FileName,FileGUID," middle "," rest, nullptr),           \
      MADE("FileName," middle "," rest ",FileGUID", nullptr),    \
      MADE("FileGUID", "FileName," middle "," rest),             \
      MADE(nullptr, "FileName," middle ",FileGUID," rest)

const StatementTexts kPreTierStampFileStatements = {
    "FileGUID",
    FIXED("select COUNT(*) as sqlcount from PreTierStampFile where FileGUID = ?;", "FileGUID",
          nullptr),
    FIXED("select COUNT(*) as sqlcount from PreTierStampFile;", nullptr, nullptr),
    MARKING_WRITES_AND_READS(PRE_MIDDLE, PRE_REST),
    FIXED("SELECT ID FROM PreTierStampFile WHERE FileGUID=?;", "FileGUID", "ID"),
    FIXED("DELETE from PreTierStampFile where FileGUID = ?;", "FileGUID", nullptr),
    NONE,
};

// The look-up of the record's ID names the table in another letter case, which SQLite does not
// tell apart.
const StatementTexts kTierstampFileStatements = {
    "FileGUID",
    FIXED("select COUNT(*) as sqlcount from TierstampFile where FileGUID = ?;", "FileGUID",
          nullptr),
    FIXED("select COUNT(*) as sqlcount from TierstampFile;", nullptr, nullptr),
    MARKING_WRITES_AND_READS(FORMAL_MIDDLE, FORMAL_REST),
    FIXED("SELECT ID FROM TierStampFile WHERE FileGUID=?;", "FileGUID", "ID"),
    FIXED("DELETE from TierstampFile where FileGUID = ?;", "FileGUID", nullptr),
    NONE,
};

#undef MARKING_WRITES_AND_READS
#undef FORMAL_REST
#undef PRE_REST
#undef FORMAL_MIDDLE
#undef PRE_MIDDLE

// A relation list is written whole for a GUID (the entries of every state go first), read and
// counted per state, and deleted per state with its record.
const StatementTexts kKnowRangeShipStatements = {
    nullptr,
    NONE,
    FIXED("select COUNT(*) as sqlcount from KnowRangeShip where State=? and FileGUID=?;",
          "State,FileGUID", nullptr),
    FIXED("INSERT INTO KnowRangeShip(TierStampID,State,FileGUID,KnownNodeType,KnownNodeID)"
          "\t\t\tVALUES(?,?,?,?,?);",
          "TierStampID,State,FileGUID,KnownNodeType,KnownNodeID", nullptr),
    NONE,
    NONE,
    FIXED("SELECT TierStampID,State,FileGUID,KnownNodeType,KnownNodeID from KnowRangeShip"
          " WHERE State=? and FileGUID=?;",
          "State,FileGUID", "TierStampID,State,FileGUID,KnownNodeType,KnownNodeID"),
    NONE,
    FIXED("DELETE FROM KnowRangeShip WHERE State=? and FileGUID=?;", "State,FileGUID", nullptr),
    FIXED("DELETE FROM KnowRangeShip WHERE FileGUID=?;", "FileGUID", nullptr),
};

const StatementTexts kTierstampBasisShipStatements = {
    nullptr,
    NONE,
    FIXED("select COUNT(*) as sqlcount from TierstampBasisShip where State=? and FileGUID=?;",
          "State,FileGUID", nullptr),
    FIXED("INSERT INTO TierstampBasisShip( TierStampID,State,FileGUID,BasisID,BasisName)"
          "\t\t\t\tVALUES(?,?,?,?,?);",
          "TierStampID,State,FileGUID,BasisID,BasisName", nullptr),
    NONE,
    NONE,
    FIXED("SELECT BasisID,BasisName from TierstampBasisShip WHERE State=? and FileGUID=?;",
          "State,FileGUID", "BasisID,BasisName"),
    NONE,
    FIXED("DELETE FROM TierstampBasisShip WHERE State=? and FileGUID=?;", "State,FileGUID",
          nullptr),
    FIXED("DELETE FROM TierstampBasisShip WHERE FileGUID=?;", "FileGUID", nullptr),
};

// Every entry goes to the audit table; the offline table parks the entries not yet delivered and
// gives them back in the order they were parked.
const StatementTexts kTierStampLogStatements = {
    nullptr, NONE, NONE, MADE("*", nullptr), NONE, NONE, NONE, NONE, NONE, NONE,
};

const StatementTexts kTierStampLogFieldStatements = {
    nullptr,
    NONE,
    FIXED("select COUNT(*) as sqlcount from TierStampLog_Field;", nullptr, nullptr),
    MADE("*", nullptr),
    NONE,
    NONE,
    StatementText{nullptr, nullptr, "ID,*", "ID"},
    NONE,
    FIXED("DELETE FROM TierStampLog_Field WHERE ID=?;", "ID", nullptr),
    NONE,
};

// The stored fields first and the GUID last; FilePath is carried but not stored.
const StatementTexts kMarkFileInfoStatements = {
    nullptr,
    FIXED("select COUNT(*) as sqlcount from MarkFileInfo where FileGUID = ?;", "FileGUID",
          nullptr),
    NONE,
    FIXED("INSERT INTO MarkFileInfo(MD5,LabelIndex,SealIndex,WatermarkIndex,FileGUID)"
          "\tVALUES(?,?,?,?,?);",
          "MD5,LabelIndex,SealIndex,WatermarkIndex,FileGUID", nullptr),
    FIXED("UPDATE MarkFileInfo SET MD5=?,LabelIndex=?,SealIndex=?,WatermarkIndex=? WHERE "
          "FileGUID=?;",
          "MD5,LabelIndex,SealIndex,WatermarkIndex,FileGUID", nullptr),
    FIXED("SELECT MD5,LabelIndex,SealIndex,WatermarkIndex from MarkFileInfo WHERE FileGUID=?;",
          "FileGUID", "MD5,LabelIndex,SealIndex,WatermarkIndex"),
    NONE,
    NONE,
    NONE,
    NONE,
};

// The value first and the key name second.
const StatementTexts kKeyValueTempStatements = {
    nullptr,
    FIXED("select COUNT(*) as sqlcount from KeyValueTemp where KeyName = ?;", "KeyName",
          nullptr),
    NONE,
    FIXED("INSERT INTO KeyValueTemp(Value,KeyName)\tVALUES(?,?);", "Value,KeyName", nullptr),
    FIXED("UPDATE KeyValueTemp SET Value=? WHERE KeyName=?;", "Value,KeyName", nullptr),
    FIXED("SELECT Value from KeyValueTemp WHERE KeyName=?;", "KeyName", "Value"),
    NONE,
    NONE,
    NONE,
    NONE,
};

// An entry is one (path, fingerprint); the list read gives every entry of a path, without the
// path, which is the caller's. An update keeps the key as it was stored.
const StatementTexts kFileFingerPrintStatements = {
    "FilePath,Fingerprint",
    FIXED("select COUNT(ID) as sqlcount from FileFingerPrint where FilePath = ? and Fingerprint "
          "= ?;",
          "FilePath,Fingerprint", nullptr),
    FIXED("select COUNT(ID) as sqlcount from FileFingerPrint where FilePath=?;", "FilePath",
          nullptr),
    MADE("*", nullptr),
    MADE("FingerprintParent,Type,Version,FileSize,ModifiedTime,RecordTime,BackUpPath,Compress,"
         "BackUpStatus,Reserved1,Reserved2,Reserved3,Reserved4,Reserved5,Reserved6,FilePath,"
         "Fingerprint",
         nullptr),
    NONE,
    MADE("FilePath",
         "Fingerprint,FingerprintParent,Type,Version,FileSize,ModifiedTime,RecordTime,BackUpPath,"
         "Compress,BackUpStatus,Reserved1,Reserved2,Reserved3,Reserved4,Reserved5,Reserved6"),
    NONE,
    FIXED("DELETE FROM FileFingerPrint WHERE FilePath=? and Fingerprint=?;",
          "FilePath,Fingerprint", nullptr),
    FIXED("DELETE FROM FileFingerPrint WHERE FilePath=?;", "FilePath", nullptr),
};

// The events of a user and check type newer than a time are counted, those at or before it
// purged; the store stamps LogTime itself.
const StatementTexts kMonitorLogStatements = {
    nullptr,
    FIXED("SELECT ID FROM MonitorLog WHERE CheckType=? AND UserName=? AND LogTime>?",
          "CheckType,UserName,LogTime", "ID"),
    NONE,
    FIXED("INSERT INTO MonitorLog (CheckType,FileGUID,FileName,UserName,Reserved1,Reserved2,"
          "LogTime) VALUES (?,?,?,?,?,?,?)",
          "CheckType,FileGUID,FileName,UserName,Reserved1,Reserved2,LogTime", nullptr),
    NONE,
    NONE,
    NONE,
    NONE,
    FIXED("DELETE FROM MonitorLog WHERE CheckType=? AND UserName=? AND LogTime<=?",
          "CheckType,UserName,LogTime", nullptr),
    FIXED("DELETE FROM MonitorLog WHERE UserName=?", "UserName", nullptr),
};

const StatementTexts kNoStatements = {nullptr, NONE, NONE, NONE, NONE,
                                      NONE,    NONE, NONE, NONE, NONE};

#undef NONE
#undef MADE
#undef FIXED

#define TABLE(name, record, columns, statements, ...)                                      \
  Table {                                                                                   \
    name, record, columns, sizeof(columns) / sizeof(columns[0]), Index{__VA_ARGS__}, &statements \
  }

// Every operation that reads, counts, updates or deletes by key finds its rows through an index:
// the marking records, their relation lists and the mark-file info by GUID (the relation look-ups
// add State, which the GUID already narrows to a row or two), the fingerprint entries by path and
// fingerprint, compared without regard to letter case as their columns are. KeyValueTemp's
// UNIQUE KeyName already has the index that its constraint makes; a second one on the same column
// would only double the cost of every write. The audit tables are read whole or by row ID.
const Table kLocalTables[] = {
    TABLE("PreTierStampFile", "TIERSTAMP_INFO", kPreTierStampFile, kPreTierStampFileStatements,
          "idx_PreTierStampFile_FileGUID", "FileGUID"),
    TABLE("TierstampFile", "TIERSTAMP_INFO", kTierstampFile, kTierstampFileStatements,
          "idx_TierstampFile_FileGUID", "FileGUID"),
    TABLE("KnowRangeShip", "KNOWN_RANGE_NODE", kKnowRangeShip, kKnowRangeShipStatements,
          "idx_KnowRangeShip_FileGUID", "FileGUID"),
    TABLE("TierstampBasis", nullptr, kTierstampBasis, kNoStatements),
    TABLE("TierstampBasisShip", "TIERSTAMP_BASIS_NODE", kTierstampBasisShip,
          kTierstampBasisShipStatements, "idx_TierstampBasisShip_FileGUID", "FileGUID"),
    TABLE("TierStampLog", "TIERSTAMP_LOG", kTierStampLog, kTierStampLogStatements),
    TABLE("TierStampLog_Field", "TIERSTAMP_LOG", kTierStampLog, kTierStampLogFieldStatements),
    TABLE("MarkFileInfo", "MARK_FILE_INFO", kMarkFileInfo, kMarkFileInfoStatements,
          "idx_MarkFileInfo_FileGUID", "FileGUID"),
    TABLE("KeyValueTemp", nullptr, kKeyValueTemp, kKeyValueTempStatements),
    TABLE("FileFingerPrint", "BACKUP_FILE_INFO", kFileFingerPrint, kFileFingerPrintStatements,
          "idx_FileFingerPrint_FilePath",
          "FilePath COLLATE NOCASE, Fingerprint COLLATE NOCASE"),
};

// The monitor store's database belongs to the client: the store adds nothing to its schema.
const Table kMonitorLogTable =
    TABLE("MonitorLog", "MONITOR_LOG_ITEM", kMonitorLog, kMonitorLogStatements);

#undef TABLE

// The columns of a column list (StatementText), in order.
std::vector<const Column*> ColumnsOf(const Table& table, const char* list) {
  std::vector<const Column*> columns;
  for (const char* at = list; at && *at;) {
    const char* end = strchr(at, ',');
    if (!end) end = at + strlen(at);
    const std::string name(at, end);
    if (name == "*") {
      for (size_t i = 0; i < table.count; ++i)
        if (table.columns[i].mapped && !(table.columns[i].flags & kNotWritten))
          columns.push_back(&table.columns[i]);
    } else {
      columns.push_back(FindColumn(table, name.c_str()));
    }
    at = *end ? end + 1 : end;
  }
  return columns;
}

// "A<suffix><separator>B<suffix>..." for the columns [from, to).
std::string NameList(const std::vector<StatementColumn>& columns, size_t from, size_t to,
                     const char* suffix, const char* separator) {
  std::string list;
  for (size_t i = from; i < to; ++i) {
    if (i > from) list += separator;
    list += columns[i].column->name;
    list += suffix;
  }
  return list;
}

// How a statement without a fixed text is generated.
enum class Shape { kNotGenerated, kInsert, kUpdate, kSelect };

// One statement of a table from its description: the fixed text, or the text generated in its
// shape; a read's text limits worked out here, once.
TableStatement Make(const Table& table, const StatementText& description, Shape shape,
                    bool listRead) {
  TableStatement statement;
  for (const Column* column : ColumnsOf(table, description.parameters))
    statement.parameters.push_back({column, 0});
  for (const Column* column : ColumnsOf(table, description.results)) {
    const size_t limit = listRead && column->listLimit ? column->listLimit : column->readLimit;
    statement.results.push_back({column, column->mapped ? limit : 0});
  }
  const std::vector<StatementColumn>& parameters = statement.parameters;
  const size_t count = parameters.size();
  if (description.text) {
    statement.text = description.text;
  } else if (shape == Shape::kInsert && count) {
    std::string placeholders;
    for (size_t i = 0; i < count; ++i) placeholders += i ? ",?" : "?";
    statement.text = std::string("INSERT INTO ") + table.name + "(" +
                     NameList(parameters, 0, count, "", ",") + ") VALUES(" + placeholders + ");";
  } else if (shape == Shape::kUpdate && count) {
    // The parameters end with the key's columns, which make the condition.
    const size_t keyAt = count - ColumnsOf(table, table.statements->key).size();
    statement.text = std::string("UPDATE ") + table.name + " SET " +
                     NameList(parameters, 0, keyAt, "=?", ",") + " WHERE " +
                     NameList(parameters, keyAt, count, "=?", " and ") + ";";
  } else if (shape == Shape::kSelect && !statement.results.empty()) {
    statement.text = "SELECT " + NameList(statement.results, 0, statement.results.size(), "", ",") +
                     " FROM " + table.name;
    if (count) statement.text += " WHERE " + NameList(parameters, 0, count, "=?", " and ");
    if (description.orderBy) statement.text += std::string(" ORDER BY ") + description.orderBy;
    statement.text += ";";
  }
  return statement;
}

TableStatements MakeStatements(const Table& table) {
  const StatementTexts& texts = *table.statements;
  TableStatements statements;
  statements.countByKey = Make(table, texts.countByKey, Shape::kNotGenerated, false);
  statements.countList = Make(table, texts.countList, Shape::kNotGenerated, false);
  statements.insert = Make(table, texts.insert, Shape::kInsert, false);
  statements.update = Make(table, texts.update, Shape::kUpdate, false);
  statements.item = Make(table, texts.item, Shape::kSelect, false);
  statements.list = Make(table, texts.list, Shape::kSelect, true);
  statements.lookUp = Make(table, texts.lookUp, Shape::kNotGenerated, false);
  statements.remove = Make(table, texts.remove, Shape::kNotGenerated, false);
  statements.removeGroup = Make(table, texts.removeGroup, Shape::kNotGenerated, false);
  return statements;
}

}  // namespace

const Table* LocalTables(size_t* count) {
  *count = sizeof kLocalTables / sizeof kLocalTables[0];
  return kLocalTables;
}

const Table* LocalTable(const char* name) {
  for (const Table& table : kLocalTables)
    if (strcmp(table.name, name) == 0) return &table;
  return nullptr;
}

const Table& MonitorLogTable() { return kMonitorLogTable; }

const Table& MarkingTable(int state) { return state == 1 ? kLocalTables[0] : kLocalTables[1]; }

bool IsPreliminary(const Table& table) { return &table == &kLocalTables[0]; }

const TableStatements& StatementsOf(const Table& table) {
  static const std::vector<TableStatements> local = [] {
    std::vector<TableStatements> all;
    for (const Table& each : kLocalTables) all.push_back(MakeStatements(each));
    return all;
  }();
  static const TableStatements monitor = MakeStatements(kMonitorLogTable);
  return &table == &kMonitorLogTable ? monitor : local[static_cast<size_t>(&table - kLocalTables)];
}

const Column* FindColumn(const Table& table, const char* name) {
  for (size_t i = 0; i < table.count; ++i)
    if (strcmp(table.columns[i].name, name) == 0) return &table.columns[i];
  return nullptr;
}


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

std::string IndexStatement(const Table& table) {
  if (!table.index.name) return std::string();
  return std::string("CREATE INDEX IF NOT EXISTS ") + table.index.name + " ON " + table.name +
         "(" + table.index.columns + ");";
}

std::vector<Field> MappedFields(const Table& table) {
  std::vector<Field> fields;
  for (size_t i = 0; i < table.count; ++i)
    if (table.columns[i].mapped) fields.push_back(table.columns[i].field);
  return fields;
}
