#include "schema/tables.h"

#include <cstring>
#include <string>
#include <vector>

#include "schema/columns.h"

namespace tierstamp {

namespace {

using namespace table_columns;

// ---- the statements of each table ---------------------------------------------------------
// Fixed texts are the statements as the stores have always run them, byte for byte; the others
// are generated (StatementText). Placeholders are bound, and result columns read, in the order of
// their column lists.

#define FIXED(text, parameters, results) \
  StatementText { text, parameters, results, nullptr }
#define MADE(parameters, results) \
  StatementText { nullptr, parameters, results, nullptr }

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
#define MARKING_WRITES_AND_READS(middle, rest)                          \
  .insert = MADE("FileName,FileGUID," middle "," rest, nullptr),        \
  .update = MADE("FileName," middle "," rest ",FileGUID", nullptr),     \
  .item = MADE("FileGUID", "FileName," middle "," rest),                \
  .list = MADE(nullptr, "FileName," middle ",FileGUID," rest)

constexpr StatementTexts kPreTierStampFileStatements = {
    .countByKey = FIXED("select COUNT(*) as sqlcount from PreTierStampFile where FileGUID = ?;",
                        "FileGUID", nullptr),
    .countList = FIXED("select COUNT(*) as sqlcount from PreTierStampFile;", nullptr, nullptr),
    MARKING_WRITES_AND_READS(PRE_MIDDLE, PRE_REST),
    .lookUp = FIXED("SELECT ID FROM PreTierStampFile WHERE FileGUID=?;", "FileGUID", "ID"),
    .remove = FIXED("DELETE from PreTierStampFile where FileGUID = ?;", "FileGUID", nullptr),
};

// The look-up of the record's ID names the table in another letter case, which SQLite does not
// tell apart.
constexpr StatementTexts kTierstampFileStatements = {
    .countByKey = FIXED("select COUNT(*) as sqlcount from TierstampFile where FileGUID = ?;",
                        "FileGUID", nullptr),
    .countList = FIXED("select COUNT(*) as sqlcount from TierstampFile;", nullptr, nullptr),
    MARKING_WRITES_AND_READS(FORMAL_MIDDLE, FORMAL_REST),
    .lookUp = FIXED("SELECT ID FROM TierStampFile WHERE FileGUID=?;", "FileGUID", "ID"),
    .remove = FIXED("DELETE from TierstampFile where FileGUID = ?;", "FileGUID", nullptr),
};

#undef MARKING_WRITES_AND_READS
#undef FORMAL_REST
#undef PRE_REST
#undef FORMAL_MIDDLE
#undef PRE_MIDDLE

// A relation list is written whole for a GUID (the entries of every state go first), read and
// counted per state, and deleted per state with its record.
constexpr StatementTexts kKnowRangeShipStatements = {
    .countList =
        FIXED("select COUNT(*) as sqlcount from KnowRangeShip where State=? and FileGUID=?;",
              "State,FileGUID", nullptr),
    .insert = FIXED("INSERT INTO KnowRangeShip(TierStampID,State,FileGUID,KnownNodeType,"
                    "KnownNodeID)\t\t\tVALUES(?,?,?,?,?);",
                    "TierStampID,State,FileGUID,KnownNodeType,KnownNodeID", nullptr),
    .list = FIXED("SELECT TierStampID,State,FileGUID,KnownNodeType,KnownNodeID from KnowRangeShip"
                  " WHERE State=? and FileGUID=?;",
                  "State,FileGUID", "TierStampID,State,FileGUID,KnownNodeType,KnownNodeID"),
    .remove = FIXED("DELETE FROM KnowRangeShip WHERE State=? and FileGUID=?;", "State,FileGUID",
                    nullptr),
    .removeGroup = FIXED("DELETE FROM KnowRangeShip WHERE FileGUID=?;", "FileGUID", nullptr),
};

constexpr StatementTexts kTierstampBasisShipStatements = {
    .countList = FIXED(
        "select COUNT(*) as sqlcount from TierstampBasisShip where State=? and FileGUID=?;",
        "State,FileGUID", nullptr),
    .insert = FIXED("INSERT INTO TierstampBasisShip( TierStampID,State,FileGUID,BasisID,"
                    "BasisName)\t\t\t\tVALUES(?,?,?,?,?);",
                    "TierStampID,State,FileGUID,BasisID,BasisName", nullptr),
    .list = FIXED("SELECT BasisID,BasisName from TierstampBasisShip WHERE State=? and FileGUID=?;",
                  "State,FileGUID", "BasisID,BasisName"),
    .remove = FIXED("DELETE FROM TierstampBasisShip WHERE State=? and FileGUID=?;",
                    "State,FileGUID", nullptr),
    .removeGroup = FIXED("DELETE FROM TierstampBasisShip WHERE FileGUID=?;", "FileGUID", nullptr),
};

// Every entry goes to the audit table; the offline table parks the entries not yet delivered and
// gives them back in the order they were parked.
constexpr StatementTexts kTierStampLogStatements = {
    .insert = MADE("*", nullptr),
};

constexpr StatementTexts kTierStampLogFieldStatements = {
    .countList = FIXED("select COUNT(*) as sqlcount from TierStampLog_Field;", nullptr, nullptr),
    .insert = MADE("*", nullptr),
    .list = StatementText{nullptr, nullptr, "ID,*", "ID"},
    .remove = FIXED("DELETE FROM TierStampLog_Field WHERE ID=?;", "ID", nullptr),
};

// The stored fields first and the GUID last; FilePath is carried but not stored.
constexpr StatementTexts kMarkFileInfoStatements = {
    .countByKey = FIXED("select COUNT(*) as sqlcount from MarkFileInfo where FileGUID = ?;",
                        "FileGUID", nullptr),
    .insert = FIXED("INSERT INTO MarkFileInfo(MD5,LabelIndex,SealIndex,WatermarkIndex,FileGUID)"
                    "\tVALUES(?,?,?,?,?);",
                    "MD5,LabelIndex,SealIndex,WatermarkIndex,FileGUID", nullptr),
    .update = FIXED("UPDATE MarkFileInfo SET MD5=?,LabelIndex=?,SealIndex=?,WatermarkIndex=? "
                    "WHERE FileGUID=?;",
                    "MD5,LabelIndex,SealIndex,WatermarkIndex,FileGUID", nullptr),
    .item = FIXED("SELECT MD5,LabelIndex,SealIndex,WatermarkIndex from MarkFileInfo WHERE "
                  "FileGUID=?;",
                  "FileGUID", "MD5,LabelIndex,SealIndex,WatermarkIndex"),
};

// The value first and the key name second.
constexpr StatementTexts kKeyValueTempStatements = {
    .countByKey = FIXED("select COUNT(*) as sqlcount from KeyValueTemp where KeyName = ?;",
                        "KeyName", nullptr),
    .insert = FIXED("INSERT INTO KeyValueTemp(Value,KeyName)\tVALUES(?,?);", "Value,KeyName",
                    nullptr),
    .update = FIXED("UPDATE KeyValueTemp SET Value=? WHERE KeyName=?;", "Value,KeyName", nullptr),
    .item = FIXED("SELECT Value from KeyValueTemp WHERE KeyName=?;", "KeyName", "Value"),
};

// An entry is one (path, fingerprint); the list read gives every entry of a path, without the
// path, which is the caller's. An update keeps the key as it was stored.
constexpr StatementTexts kFileFingerPrintStatements = {
    .countByKey = FIXED("select COUNT(ID) as sqlcount from FileFingerPrint where FilePath = ? and "
                        "Fingerprint = ?;",
                        "FilePath,Fingerprint", nullptr),
    .countList = FIXED("select COUNT(ID) as sqlcount from FileFingerPrint where FilePath=?;",
                       "FilePath", nullptr),
    .insert = MADE("*", nullptr),
    .update = MADE("FingerprintParent,Type,Version,FileSize,ModifiedTime,RecordTime,BackUpPath,"
                   "Compress,BackUpStatus,Reserved1,Reserved2,Reserved3,Reserved4,Reserved5,"
                   "Reserved6,FilePath,Fingerprint",
                   nullptr),
    .list = MADE("FilePath",
                 "Fingerprint,FingerprintParent,Type,Version,FileSize,ModifiedTime,RecordTime,"
                 "BackUpPath,Compress,BackUpStatus,Reserved1,Reserved2,Reserved3,Reserved4,"
                 "Reserved5,Reserved6"),
    .remove = FIXED("DELETE FROM FileFingerPrint WHERE FilePath=? and Fingerprint=?;",
                    "FilePath,Fingerprint", nullptr),
    .removeGroup = FIXED("DELETE FROM FileFingerPrint WHERE FilePath=?;", "FilePath", nullptr),
};

// The events of a user and check type newer than a time are counted, those at or before it
// purged; the store stamps LogTime itself.
constexpr StatementTexts kMonitorLogStatements = {
    .countByKey = FIXED("SELECT ID FROM MonitorLog WHERE CheckType=? AND UserName=? AND LogTime>?",
                        "CheckType,UserName,LogTime", "ID"),
    .insert = FIXED("INSERT INTO MonitorLog (CheckType,FileGUID,FileName,UserName,Reserved1,"
                    "Reserved2,LogTime) VALUES (?,?,?,?,?,?,?)",
                    "CheckType,FileGUID,FileName,UserName,Reserved1,Reserved2,LogTime", nullptr),
    .remove = FIXED("DELETE FROM MonitorLog WHERE CheckType=? AND UserName=? AND LogTime<=?",
                    "CheckType,UserName,LogTime", nullptr),
    .removeGroup = FIXED("DELETE FROM MonitorLog WHERE UserName=?", "UserName", nullptr),
};

constexpr StatementTexts kNoStatements = {};

#undef MADE
#undef FIXED

#define TABLE(name, record, columns, key, statements, ...)                                 \
  Table {                                                                                   \
    name, record, std::data(columns), std::size(columns), Index{__VA_ARGS__}, key,          \
        &statements                                                                         \
  }

// Every operation that reads, counts, updates or deletes by key finds its rows through an index:
// the marking records, their relation lists and the mark-file info by GUID (the relation look-ups
// add State, which the GUID already narrows to a row or two), the fingerprint entries by path and
// fingerprint, compared without regard to letter case as their columns are. KeyValueTemp's
// UNIQUE KeyName already has the index that its constraint makes; a second one on the same column
// would only double the cost of every write. The audit tables are read whole or by row ID.
// In LocalTableId order.
constexpr Table kLocalTables[] = {
    TABLE("PreTierStampFile", "TIERSTAMP_INFO", kPreTierStampFile, "FileGUID",
          kPreTierStampFileStatements, "idx_PreTierStampFile_FileGUID", "FileGUID"),
    TABLE("TierstampFile", "TIERSTAMP_INFO", kTierstampFile, "FileGUID", kTierstampFileStatements,
          "idx_TierstampFile_FileGUID", "FileGUID"),
    TABLE("KnowRangeShip", "KNOWN_RANGE_NODE", kKnowRangeShip, nullptr, kKnowRangeShipStatements,
          "idx_KnowRangeShip_FileGUID", "FileGUID"),
    TABLE("TierstampBasis", nullptr, kTierstampBasis, nullptr, kNoStatements),
    TABLE("TierstampBasisShip", "TIERSTAMP_BASIS_NODE", kTierstampBasisShip, nullptr,
          kTierstampBasisShipStatements, "idx_TierstampBasisShip_FileGUID", "FileGUID"),
    TABLE("TierStampLog", "TIERSTAMP_LOG", kTierStampLog, nullptr, kTierStampLogStatements),
    TABLE("TierStampLog_Field", "TIERSTAMP_LOG", kTierStampLog, nullptr,
          kTierStampLogFieldStatements),
    TABLE("MarkFileInfo", "MARK_FILE_INFO", kMarkFileInfo, nullptr, kMarkFileInfoStatements,
          "idx_MarkFileInfo_FileGUID", "FileGUID"),
    TABLE("KeyValueTemp", nullptr, kKeyValueTemp, nullptr, kKeyValueTempStatements),
    TABLE("FileFingerPrint", "BACKUP_FILE_INFO", kFileFingerPrint, "FilePath,Fingerprint",
          kFileFingerPrintStatements, "idx_FileFingerPrint_FilePath",
          "FilePath COLLATE NOCASE, Fingerprint COLLATE NOCASE"),
};

constexpr const Table& TableOf(LocalTableId id) { return kLocalTables[static_cast<size_t>(id)]; }

static_assert(sizeof kLocalTables / sizeof kLocalTables[0] ==
                  static_cast<size_t>(LocalTableId::kFileFingerPrint) + 1,
              "one table of each LocalTableId");
static_assert(SameName(TableOf(LocalTableId::kPreTierStampFile).name, "PreTierStampFile") &&
                  SameName(TableOf(LocalTableId::kTierstampFile).name, "TierstampFile") &&
                  SameName(TableOf(LocalTableId::kKnowRangeShip).name, "KnowRangeShip") &&
                  SameName(TableOf(LocalTableId::kTierstampBasis).name, "TierstampBasis") &&
                  SameName(TableOf(LocalTableId::kTierstampBasisShip).name,
                           "TierstampBasisShip") &&
                  SameName(TableOf(LocalTableId::kTierStampLog).name, "TierStampLog") &&
                  SameName(TableOf(LocalTableId::kTierStampLogField).name,
                           "TierStampLog_Field") &&
                  SameName(TableOf(LocalTableId::kMarkFileInfo).name, "MarkFileInfo") &&
                  SameName(TableOf(LocalTableId::kKeyValueTemp).name, "KeyValueTemp") &&
                  SameName(TableOf(LocalTableId::kFileFingerPrint).name, "FileFingerPrint"),
              "the tables in LocalTableId order");

// The monitor store's database belongs to the client: the store adds nothing to its schema.
constexpr Table kMonitorLogTable =
    TABLE("MonitorLog", "MONITOR_LOG_ITEM", kMonitorLog, nullptr, kMonitorLogStatements);

#undef TABLE

// Stands in the constant evaluation below for a name that is not a column of its table: being
// no constexpr function, it stops the evaluation, and the compiler's trace names the kind of
// statement and the list (parameters, results, orderBy) that holds the name.
void NotAColumnOfTheTable(const char* /*list*/) {}

// True when the length characters at name are the name of a column of table.
constexpr bool IsColumnOf(const Table& table, const char* name, size_t length) {
  for (size_t i = 0; i < table.count; ++i) {
    const char* column = table.columns[i].name;
    size_t at = 0;
    while (at < length && column[at] == name[at]) ++at;
    if (at == length && column[at] == '\0') return true;
  }
  return false;
}

// True when every name of a column list (StatementText) is "*" or a column of table.
constexpr bool NamesColumnsOf(const Table& table, const char* list) {
  for (const char* at = list; at && *at;) {
    size_t length = 0;
    while (at[length] && at[length] != ',') ++length;
    if (!(length == 1 && *at == '*') && !IsColumnOf(table, at, length)) {
      NotAColumnOfTheTable(list);
      return false;
    }
    at += at[length] ? length + 1 : length;
  }
  return true;
}

// The column lists of every statement of table, and its key, name columns of it.
constexpr bool ListsNameColumns(const Table& table) {
  bool named = NamesColumnsOf(table, table.key);
  ForEachStatementKind(
      [&](const char*, const StatementText& text) {
        named = named && NamesColumnsOf(table, text.parameters) &&
                NamesColumnsOf(table, text.results) && NamesColumnsOf(table, text.orderBy);
      },
      *table.statements);
  return named;
}

constexpr bool EveryListNamesColumns() {
  for (const Table& table : kLocalTables)
    if (!ListsNameColumns(table)) return false;
  return ListsNameColumns(kMonitorLogTable);
}

// A misspelt column in a statement's description does not compile: every statement is made of
// columns that exist.
static_assert(EveryListNamesColumns(), "every column a statement names is a column of its table");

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

// How a statement without a fixed text is generated: a list read as a select whose texts are
// cut to their columns' listLimit.
enum class Shape { kNotGenerated, kInsert, kUpdate, kSelect, kListSelect };

// One statement of a table from its description: the fixed text, or the text generated in its
// shape; a read's text limits worked out here, once.
TableStatement Make(const Table& table, const StatementText& description, Shape shape) {
  const bool listRead = shape == Shape::kListSelect;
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
    // Every column of the table is named, those without a placeholder with NULL (the ID: the
    // next number), so that no DEFAULT that another program gave one is ever used.
    std::string names = NameList(parameters, 0, count, "", ",");
    std::string values;
    for (size_t i = 0; i < count; ++i) values += i ? ",?" : "?";
    for (size_t i = 0; i < table.count; ++i) {
      bool bound = false;
      for (const StatementColumn& parameter : parameters)
        bound = bound || parameter.column == &table.columns[i];
      if (bound) continue;
      names += std::string(",") + table.columns[i].name;
      values += ",NULL";
    }
    statement.text =
        std::string("INSERT INTO ") + table.name + "(" + names + ") VALUES(" + values + ");";
  } else if (shape == Shape::kUpdate && count) {
    // The parameters end with the key's columns, which make the condition.
    const size_t keyAt = count - ColumnsOf(table, table.key).size();
    statement.text = std::string("UPDATE ") + table.name + " SET " +
                     NameList(parameters, 0, keyAt, "=?", ",") + " WHERE " +
                     NameList(parameters, keyAt, count, "=?", " and ") + ";";
  } else if ((shape == Shape::kSelect || listRead) && !statement.results.empty()) {
    statement.text = "SELECT " + NameList(statement.results, 0, statement.results.size(), "", ",") +
                     " FROM " + table.name;
    if (count) statement.text += " WHERE " + NameList(parameters, 0, count, "=?", " and ");
    if (description.orderBy) statement.text += std::string(" ORDER BY ") + description.orderBy;
    statement.text += ";";
  }
  return statement;
}

// How each kind of statement is generated when its description gives no text.
constexpr StatementSet<Shape> kShapes = {
    .insert = Shape::kInsert,
    .update = Shape::kUpdate,
    .item = Shape::kSelect,
    .list = Shape::kListSelect,
};

TableStatements MakeStatements(const Table& table) {
  TableStatements statements;
  ForEachStatementKind(
      [&](const char*, const StatementText& text, Shape shape, TableStatement& made) {
        made = Make(table, text, shape);
      },
      *table.statements, kShapes, statements);
  return statements;
}

}  // namespace

const Table* LocalTables(size_t* count) {
  *count = sizeof kLocalTables / sizeof kLocalTables[0];
  return kLocalTables;
}

const Table& LocalTable(LocalTableId id) { return TableOf(id); }

const Table& MonitorLogTable() { return kMonitorLogTable; }

const Table& MarkingTable(int state) {
  return TableOf(IsPreliminaryState(state) ? LocalTableId::kPreTierStampFile
                                           : LocalTableId::kTierstampFile);
}

bool IsPreliminary(const Table& table) {
  return &table == &TableOf(LocalTableId::kPreTierStampFile);
}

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

std::string CreateTableStatement(const Table& table) {
  return std::string("CREATE TABLE if not exists ") + table.name + "(" +
         ColumnDeclarations(table) + ");";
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

}  // namespace tierstamp
