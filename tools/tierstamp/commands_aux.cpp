// Mark-file info, key-value pairs, fingerprint and backup entries, and the monitor log.

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "TierstampContract.h"
#include "TierstampRecords.h"
#include "arguments.h"
#include "command_io.h"
#include "commands.h"
#include "database.h"
#include "platform/output.h"
#include "platform/system.h"
#include "schema/tables.h"
#include "statements/statement.h"

using namespace tierstamp;

namespace {

constexpr size_t kBackupPathBytes = sizeof(BACKUP_FILE_INFO::FilePath) - 1;
constexpr size_t kMonitorPathBytes = TIERSTAMP_PATH_CAPACITY - 1;  // with its terminator
constexpr size_t kLargestValue = size_t{64} << 20;

// The --db FILE of a monitor command: a file name of this system, passed unconverted, made
// absolute by the system's rules.
std::string MonitorPath(Arguments& arguments) {
  std::string given = arguments.TakeOption("--db");
  if (given.empty()) InputError("missing --db FILE, the monitor-log database");
  std::string path = tool_system::AbsolutePath(given);
  if (path.size() > kMonitorPathBytes)
    InputError("--db FILE is " + std::to_string(path.size()) + " bytes as the full path " + path +
               "; the monitor-log store holds at most " + std::to_string(kMonitorPathBytes));
  return path;
}

// The --db FILE of a command that reads or purges events must be there: the store would create
// an empty database at a mistyped path. Failures of the command are explained by this file.
void RequireMonitorDatabase(Context& context, const std::string& path) {
  if (!tool_system::Exists(path))
    throw Failure(kExitLibrary, "no monitor-log database at " + path +
                                    " (`tierstamp monitor add` creates one)");
  context.database = path;
}

// Throws the failure of a monitor-log store operation (exit 20).
[[noreturn]] void MonitorFailure(const char* operation, int result, const char* meaning) {
  throw Failure(kExitMonitor,
                std::string(operation) + " answered " + std::to_string(result) + ": " + meaning);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The days of a month, 0 for a month that does not exist: the table is read only at an index
// in its range, whatever the caller checked before.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > static_cast<int>(std::size(kDays))) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Reads `count` decimal digits at text[at]; false unless all are digits.
bool Digits(const std::string& text, size_t at, size_t count, int* value) {
  *value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

// The TIME of `monitor count`: "YYYY-MM-DD HH:MM:SS" with every field in range, or a date alone
// "YYYY-MM-DD". The store compares it with the stored times as text, so anything else would
// count and purge by the order of its characters.
void CheckMonitorTime(const std::string& time) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  bool form = (time.size() == 10 || time.size() == 19) && Digits(time, 0, 4, &year) &&
              time[4] == '-' && Digits(time, 5, 2, &month) && time[7] == '-' &&
              Digits(time, 8, 2, &day);
  if (form && time.size() == 19)
    form = time[10] == ' ' && Digits(time, 11, 2, &hour) && time[13] == ':' &&
           Digits(time, 14, 2, &minute) && time[16] == ':' && Digits(time, 17, 2, &second);
  if (!form)
    InputError("TIME must be a time stamp YYYY-MM-DD HH:MM:SS or a date YYYY-MM-DD, not \"" +
               time + "\"");
  bool valid = day >= 1 && day <= DaysInMonth(year, month) && hour <= 23 && minute <= 59 &&
               second <= 59;
  if (!valid) InputError("TIME \"" + time + "\" is not a valid date and time");
}

// A text of the store as UTF-8, or with its bytes escaped (EscapedFromStore) when it is not
// valid in the code page: then *valid is false.
std::string ShownText(const CodePage& codePage, const char* text, size_t length, bool* valid) {
  std::string utf8;
  size_t bad = 0;
  *valid = codePage.FromStore(text, length, &utf8, &bad);
  return *valid ? utf8 : EscapedFromStore(codePage, text, length);
}

// Sets the database path, which also creates the table when it is missing.
void OpenMonitor(HeldMonitorStore& monitor, const std::string& path) {
  if (monitor->SetDataBasePath(path.c_str()) != 1)
    MonitorFailure("SetDataBasePath", 0, "the monitor-log database could not be opened");
}

}  // namespace

void MarkSet(Context& context, Arguments& arguments) {
  std::string guid =
      ArgumentToStore(context.codePage, NonEmptyKey(arguments.Next("GUID"), "GUID"), "GUID");
  const MARK_FILE_INFO info = RecordArgument<MARK_FILE_INFO>(context, arguments, kMarkFileInfoType);
  HeldMarkingStore store(context.library);
  CheckStatus("SetMarkFileInfo", store->SetMarkFileInfo(guid.c_str(), &info));
}

void MarkGet(Context& context, Arguments& arguments) {
  const std::string given = NonEmptyKey(arguments.Next("GUID"), "GUID");
  std::string guid = ArgumentToStore(context.codePage, given, "GUID");
  arguments.End();
  MARK_FILE_INFO info = {};
  HeldMarkingStore store(context.library);
  CheckStatus("GetMarkFileInfo", store->GetMarkFileInfo(guid.c_str(), &info));
  StoredRecords shown(kMarkFileInfoType, context.codePage);
  shown.Print(shown.Show(&info, {}, "GUID \"" + given + "\""));
}

void KvSet(Context& context, Arguments& arguments) {
  std::string key =
      ArgumentToStore(context.codePage, NonEmptyKey(arguments.Next("KEY"), "KEY"), "KEY");
  std::string value =
      ArgumentToStore(context.codePage, ReadTextArgument(arguments.Next("VALUE"), "VALUE"), "VALUE");
  arguments.End();
  HeldMarkingStore store(context.library);
  CheckStatus("SetKeyValue", store->SetKeyValue(key.c_str(), value.c_str()));
}

// The store copies at most the capacity it is given and writes no terminator: a value that
// fills the buffer may be longer, so it is read again into a larger one.
void KvGet(Context& context, Arguments& arguments) {
  const std::string given = NonEmptyKey(arguments.Next("KEY"), "KEY");
  std::string key = ArgumentToStore(context.codePage, given, "KEY");
  arguments.End();
  HeldMarkingStore store(context.library);
  std::vector<char> value;
  for (size_t capacity = 256;; capacity *= 2) {
    if (capacity > kLargestValue)
      throw Failure(kExitOtherStatus, "the value is longer than 64 MiB");
    value.assign(capacity + 1, '\0');
    CheckStatus("GetKeyValue",
                store->GetKeyValue(key.c_str(), value.data(), static_cast<int>(capacity)));
    size_t length = strnlen(value.data(), capacity);
    if (length < capacity) {
      bool valid = true;
      output::Write(output::kOut, ShownText(context.codePage, value.data(), length, &valid) + '\n');
      if (!valid)
        throw Failure(kExitCodePage,
                      "the value of KEY \"" + given + "\" is not valid " +
                          context.codePage.name() + " text; shown with \\xNN for each byte " +
                          "that is not (and \\\\ for a backslash); choose the store's code " +
                          "page with --code-page");
      return;
    }
  }
}

void KvList(Context& context, Arguments& arguments) {
  arguments.End();
  context.library.Load();
  Json::Value list(Json::arrayValue);
  std::vector<std::string> invalidPairs;  // how stderr names each
  const char* table = LocalTable(LocalTableId::kKeyValueTemp).name;
  // The table's name is the library's fixed name, never input.
  ReadRows(RequireStoreDatabase(context.library),
           std::string("SELECT KeyName, Value FROM ") + table + " ORDER BY KeyName;", table,
           [&](sqlite3_stmt* row) {
             Json::Value pair(Json::objectValue);
             Json::Value invalid(Json::arrayValue);
             for (int column : {0, 1}) {
               const char* name = column == 0 ? "KeyName" : "Value";
               const char* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
               bool valid = true;
               pair[name] = ShownText(context.codePage, text ? text : "",
                                      static_cast<size_t>(sqlite3_column_bytes(row, column)),
                                      &valid);
               if (!valid) invalid.append(name);
             }
             if (!invalid.empty()) {
               pair["Invalid"] = invalid;
               std::string names;
               for (const Json::Value& name : invalid)
                 names += (names.empty() ? "\"" : ", \"") + name.asString() + "\"";
               invalidPairs.push_back(std::string(table) + " with KeyName \"" +
                                      pair["KeyName"].asString() + "\": " + names);
             }
             list.append(pair);
           });
  PrintJson(list);
  ReportInvalidTexts(invalidPairs, list.size(), table, context.codePage);
}

void BackupAdd(Context& context, Arguments& arguments) {
  const BACKUP_FILE_INFO info = RecordArgument<BACKUP_FILE_INFO>(context, arguments, kBackupFileInfoType);
  NonEmptyKey(info.FilePath, "member \"FilePath\"");
  NonEmptyKey(info.Fingerprint, "member \"Fingerprint\"");
  HeldMarkingStore store(context.library);
  CheckStatus("AddBackUpFileInfo", store->AddBackUpFileInfo(&info));
}

void BackupList(Context& context, Arguments& arguments) {
  std::string path = ArgumentToStore(context.codePage, NonEmptyKey(arguments.Next("PATH"), "PATH"),
                                     "PATH", kBackupPathBytes);
  arguments.End();
  HeldMarkingStore store(context.library);
  auto entries = CountThenList<BACKUP_FILE_INFO>(
      "GetBackUpFileInfo", [&](BACKUP_FILE_INFO* list, int* count) {
        return store->GetBackUpFileInfo(path.c_str(), list, count);
      });
  StoredRecords shown(kBackupFileInfoType, context.codePage);
  Json::Value array(Json::arrayValue);
  for (const BACKUP_FILE_INFO& entry : entries) array.append(shown.Show(&entry));
  shown.Print(array);
}

void BackupDelete(Context& context, Arguments& arguments) {
  std::string path = ArgumentToStore(context.codePage, NonEmptyKey(arguments.Next("PATH"), "PATH"),
                                     "PATH");
  std::string fingerprint;
  if (arguments.HasNext())
    fingerprint = ArgumentToStore(context.codePage, arguments.Next("FINGERPRINT"), "FINGERPRINT");
  arguments.End();
  HeldMarkingStore store(context.library);
  const std::string database = context.library.DatabasePath();
  const char* table = LocalTable(LocalTableId::kFileFingerPrint).name;
  long long before = TableRows(database, {table});
  CheckStatus("DeleteBackUpFileInfo",
              store->DeleteBackUpFileInfo(path.c_str(), fingerprint.c_str()));
  SayWhenNothingDeleted("backup delete", before, TableRows(database, {table}),
                        "no entry of that path" +
                            std::string(fingerprint.empty() ? "" : " and fingerprint"));
}

void MonitorAdd(Context& context, Arguments& arguments) {
  std::string path = MonitorPath(arguments);
  context.database = path;
  const MONITOR_LOG_ITEM item = RecordArgument<MONITOR_LOG_ITEM>(context, arguments, kMonitorLogItemType);
  HeldMonitorStore monitor(context.library);
  OpenMonitor(monitor, path);
  if (monitor->AddMonitorLog(&item) != 1)
    MonitorFailure("AddMonitorLog", 0, "the event was not stored");
}

void MonitorCount(Context& context, Arguments& arguments) {
  std::string path = MonitorPath(arguments);
  std::string user =
      ArgumentToStore(context.codePage, NonEmptyKey(arguments.Next("USER"), "USER"), "USER");
  std::string checkType =
      ArgumentToStore(context.codePage, NonEmptyKey(arguments.Next("CHECKTYPE"), "CHECKTYPE"),
                      "CHECKTYPE");
  std::string time = arguments.Next("TIME");
  arguments.End();
  CheckMonitorTime(time);
  time = ArgumentToStore(context.codePage, time, "TIME");
  RequireMonitorDatabase(context, path);
  HeldMonitorStore monitor(context.library);
  OpenMonitor(monitor, path);
  int count = monitor->GetMonitorLogCount(user.c_str(), checkType.c_str(), time.c_str());
  if (count < 0) MonitorFailure("GetMonitorLogCount", count, "the events could not be counted");
  output::Print(output::kOut, "%d\n", count);
}

void MonitorDelete(Context& context, Arguments& arguments) {
  std::string path = MonitorPath(arguments);
  std::string user =
      ArgumentToStore(context.codePage, NonEmptyKey(arguments.Next("USER"), "USER"), "USER");
  arguments.End();
  RequireMonitorDatabase(context, path);
  HeldMonitorStore monitor(context.library);
  OpenMonitor(monitor, path);
  long long before = TableRows(path, {MonitorLogTable().name});
  int result = monitor->DeleteUserMonitorLog(user.c_str());
  if (result != 0) MonitorFailure("DeleteUserMonitorLog", result, "the events were not deleted");
  SayWhenNothingDeleted("monitor delete", before, TableRows(path, {MonitorLogTable().name}),
                        "no event of that user");
}
