// The subcommands of tierstamp and what they share: the arguments of one command, reading JSON
// input, printing JSON output, and the count-then-list protocol of the store's list reads.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "TierstampRecords.h"
#include "code_page.h"
#include "library.h"
#include "records.h"
#include "report.h"

// The arguments after "GROUP ACTION", taken in order. A "--" ends the options: what follows it
// is positional also when it begins with "--". Errors name the command.
class Arguments {
 public:
  explicit Arguments(std::vector<std::string> list);
  // Removes "--name VALUE" wherever it stands before "--" and answers VALUE, or empty when
  // absent; an empty VALUE is an input Failure, as a missing one is.
  std::string TakeOption(const char* name);
  // Removes "--name" wherever it stands before "--" and answers whether it was there.
  bool TakeFlag(const char* name);
  // The next positional argument; an input Failure naming what is missing when there is none.
  std::string Next(const char* what);
  bool HasNext() const { return next_ < list_.size(); }
  // An input Failure when arguments are left over.
  void End() const;

 private:
  std::vector<std::string> list_;  // without the "--"
  size_t next_ = 0;
  size_t optionsEnd_;  // where "--" stood
};

struct Context {
  StoreLibrary& library;
  const CodePage& codePage;
  // The database that a failure of the command concerns: the monitor-log FILE of a monitor
  // command, else empty for the marking store's database beside the library.
  std::string database = {};
};

using Handler = void (*)(Context& context, Arguments& arguments);

struct Command {
  const char* group;
  const char* action;     // empty for a command without actions (status)
  const char* usage;      // the arguments, as the help shows them
  const char* summary;    // one line
  const char* details;    // what it does, in a few lines
  const RecordType* record;  // the record that the command's JSON carries, or null
  const char* example;
  Handler run;
};

extern const Command kCommands[];
extern const size_t kCommandCount;

// ---- shared by the handlers --------------------------------------------------------------------

// An argument's text as given, or read from standard input when it is "-", from FILE when it is
// "@FILE" (what names the argument in the message when FILE cannot be read).
std::string ReadArgument(const std::string& argument, const char* what);
// An argument as ReadArgument takes it, what comes from standard input or a file read as a text
// file: a byte-order mark of UTF-8 is dropped, UTF-16 with its byte-order mark converted to
// UTF-8, and UTF-16 without one refused (an input Failure that says so).
std::string ReadTextArgument(const std::string& argument, const char* what);
// JSON from an argument as ReadTextArgument takes it.
Json::Value ReadJson(const std::string& argument);
// The record given as the command's last argument, JSON as ReadJson takes it, checked and
// converted member by member (RecordFromJson).
template <typename Record>
Record RecordArgument(Context& context, Arguments& arguments, const RecordType& type) {
  Json::Value json = ReadJson(arguments.Next("JSON"));
  arguments.End();
  Record record = {};
  RecordFromJson(type, json, context.codePage, &record);
  return record;
}
// Writes a value to stdout, indented, with texts as UTF-8, and a line end.
void PrintJson(const Json::Value& value);

// Records read from the store, shown as JSON. A text that the store's read cut is shown as read,
// without an incomplete last character, and named in the record's member "Truncated"; one line
// on stderr says how many records were cut. A text that is not valid in the code page is shown
// with its bytes escaped (EscapedFromStore) and named in the record's member "Invalid"; stderr
// names each such record (by its key texts where it has them), and Print ends the command with
// exit code 3 after the other records have come out.
class StoredRecords {
 public:
  StoredRecords(const RecordType& type, const CodePage& codePage, Stage stage = Stage::kAny)
      : type_(type), codePage_(codePage), stage_(stage) {}
  // The record as JSON; cut names members known to be cut by other means. key names the
  // record on stderr ("ID 43") when its key members do not.
  Json::Value Show(const void* record, std::vector<std::string> cut = {}, std::string key = "");
  // Prints the value, then the lines on stderr; throws the code-page Failure when a record held
  // invalid texts.
  void Print(const Json::Value& value) const;

 private:
  const RecordType& type_;
  const CodePage& codePage_;
  Stage stage_;
  size_t shown_ = 0;
  size_t cutRecords_ = 0;
  std::vector<std::string> invalidRecords_;  // how stderr names each
};
// Says on stderr of each record named in records (by its type and key, with its members that
// hold texts not valid in the code page) how it is shown, and throws the code-page Failure:
// that many of the shown records of type hold such texts. Nothing when records is empty.
void ReportInvalidTexts(const std::vector<std::string>& records, size_t shown,
                        const std::string& type, const CodePage& codePage);
// What a STATE means, as the messages and the help say it.
inline constexpr const char kStateMeaning[] =
    "1 for a preliminary record, any other (2, 3, ...) for a formal one";
// A STATE argument: a positive decimal number without leading zeros that fits 32 bits; an input
// Failure otherwise. 1 is the preliminary stage; the store keeps any other as formal.
int32_t ParseState(const std::string& text);
// A TIERSTAMP_INFO's key: a positive State and a non-empty FileGUID; an input Failure otherwise.
void CheckMarkingKey(const TIERSTAMP_INFO& info);
// The key as given; an input Failure naming it (what: "KEY", "GUID", ...) when it is empty.
std::string NonEmptyKey(const std::string& key, const char* what);
// The rows of the named tables of a database together, read through a connection of
// tierstamp's own; -1 when they cannot be counted.
long long TableRows(const std::string& database, std::initializer_list<const char*> tables);
// The store's database beside the library, read by tierstamp's own connections: a library
// Failure when it is missing or not a file.
std::string RequireStoreDatabase(const StoreLibrary& library);
// The audit entries parked in the store's offline table, or -1 when they cannot be counted.
long long ParkedEntries(const std::string& database);
// Says on stderr "nothing to delete (what)" when a delete left as many rows as there were.
void SayWhenNothingDeleted(const char* command, long long before, long long after,
                           const std::string& what);
// Throws the failure of a monitor-log store operation (exit 20).
[[noreturn]] void MonitorFailure(const char* operation, int result, const char* meaning);

// The two-call read of a list: count (items null), then fill an array of that many. A list that
// shrank between the two calls is counted again. Answers the items filled.
template <class Item, class Read>
std::vector<Item> CountThenList(const char* operation, Read read) {
  for (int attempt = 0;; ++attempt) {
    int count = 0;
    CheckStatus(operation, read(nullptr, &count));
    if (count < 0)
      throw Failure(kExitOtherStatus, std::string(operation) + " gave a negative count");
    std::vector<Item> items(static_cast<size_t>(count));  // zero-filled, as the store expects
    if (count == 0) return items;
    int filled = count;
    int status = read(items.data(), &filled);
    int recount = 0;
    if (status != 0 && attempt < 2 && read(nullptr, &recount) == 0 && recount != count) continue;
    CheckStatus(operation, status);
    if (filled >= 0 && filled < count) items.resize(static_cast<size_t>(filled));
    return items;
  }
}

// Handlers, by group.
void InfoSet(Context&, Arguments&);
void InfoGet(Context&, Arguments&);
void InfoList(Context&, Arguments&);
void InfoDelete(Context&, Arguments&);
void RangeSet(Context&, Arguments&);
void RangeGet(Context&, Arguments&);
void BasisSet(Context&, Arguments&);
void BasisGet(Context&, Arguments&);
void LogWrite(Context&, Arguments&);
void LogReplay(Context&, Arguments&);
void LogList(Context&, Arguments&);
void MarkSet(Context&, Arguments&);
void MarkGet(Context&, Arguments&);
void KvSet(Context&, Arguments&);
void KvGet(Context&, Arguments&);
void KvList(Context&, Arguments&);
void BackupAdd(Context&, Arguments&);
void BackupList(Context&, Arguments&);
void BackupDelete(Context&, Arguments&);
void MonitorAdd(Context&, Arguments&);
void MonitorCount(Context&, Arguments&);
void MonitorDelete(Context&, Arguments&);
void Status(Context&, Arguments&);
void Check(Context&, Arguments&);
void BackupDb(Context&, Arguments&);
void Prepare(Context&, Arguments&);
