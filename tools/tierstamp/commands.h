// The subcommands of tierstamp: the command table, the context a handler runs in, and what the
// handlers share besides their arguments (arguments.h) and what they read and print
// (command_io.h): the record of a JSON argument, the rows of the store's tables, and the
// count-then-list protocol of the store's list reads.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "arguments.h"
#include "command_io.h"
#include "library.h"
#include "platform/code_page.h"
#include "records.h"
#include "report.h"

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
  // The options that the command takes, as the help shows them: "--name" is a flag, "--name
  // VALUE" takes a value, and brackets mark one that may be left out. The command takes these
  // and no others (Arguments); the bash completion offers the same (a test compares them).
  const char* options;
  const char* usage;      // the positional arguments, as the help shows them
  const char* summary;    // one line
  const char* details;    // what it does, in a few lines
  const RecordType* record;  // the record that the command's JSON carries, or null
  const char* example;
  Handler run;
};

extern const Command kCommands[];
extern const size_t kCommandCount;

// ---- shared by the handlers --------------------------------------------------------------------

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
