// Marking records, knowledge range and basis, and the audit log.
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "TierstampRecords.h"
#include "arguments.h"
#include "command_io.h"
#include "commands.h"
#include "database.h"
#include "platform/output.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "schema/tables.h"
#include "statements/statement.h"

using namespace tierstamp;

namespace {

// The record field's size less one byte for the terminating NUL, so the limit follows the record's
// layout when that changes.
constexpr size_t kGuidBytes = sizeof(TIERSTAMP_INFO::FileGUID) - 1;

// Consumes the next argument, so a command calls it at the GUID's place in the command line: after
// STATE, and before the JSON or End().
std::string Guid(Context& context, Arguments& arguments) {
  std::string guid = arguments.Next("GUID");
  if (guid.empty()) InputError("GUID is empty: a marking record is found by a non-empty GUID");
  return ArgumentToStore(context.codePage, guid, "GUID", kGuidBytes);
}

// A non-empty JSON array of records of one type, each checked as RecordFromJson does.
template <class Item>
std::vector<Item> ItemsFromJson(const RecordType& type, const Json::Value& array,
                                const CodePage& codePage) {
  if (!array.isArray()) InputError(std::string("the JSON must be an array of ") + type.name);
  if (array.empty())
    InputError("the array is empty: the store replaces a list with at least one entry "
               "(`info delete` removes a state's lists with its record)");
  // SetList passes the size to the store as an int. INT_MAX entries still fit; one more would not
  // survive that cast.
  if (array.size() > INT_MAX) InputError("the array is too long");
  // Sized once and value-initialized, so each record is filled in place by its index.
  std::vector<Item> items(array.size());
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
    try {
      RecordFromJson(type, array[i], codePage, &items[i]);
    } catch (const Failure& failure) {
      // The first bad entry ends the whole conversion. The exit code is kept and the index counts
      // from 0: a failure "X" in the second entry reads "entry 1: X".
      throw Failure(failure.code(), "entry " + std::to_string(i) + ": " + failure.what());
    }
  }
  return items;
}

template <class Item>
void PrintItems(const RecordType& type, const std::vector<Item>& items, const CodePage& codePage) {
  StoredRecords shown(type, codePage);
  // Made an array from the start: a default Json::Value is null, and a list without items would
  // print as null instead of [].
  Json::Value array(Json::arrayValue);
  for (const Item& item : items) array.append(shown.Show(&item));
  shown.Print(array);
}

// The list read keeps texts shorter than the record holds (no fewer than this many bytes): a
// listed record with a text this long is read whole, and the texts longer there were cut.
constexpr size_t kShortestListLimit = 32;

// The members of a listed record that the list read cut, found by reading the record whole.
std::vector<std::string> CutByList(ITierstampLocalData* store, int32_t state,
                                   const TIERSTAMP_INFO& listed) {
  // Spares a second store call for short records: with a longest text of 31 bytes nothing is read
  // again, with 32 the whole record is fetched and compared.
  if (LongestText(kTierstampInfoType, &listed) < kShortestListLimit) return {};
  TIERSTAMP_INFO whole = {};
  int status = store->GetTierstampInfoItem(state, listed.FileGUID, &whole);
  // The listed record exists: when its key finds nothing, the key itself was cut.
  if (status == TIERSTAMP_NO_ROW) return {"FileGUID"};
  // Another failure of this extra read does not stop the listing: the record is shown without any
  // member marked as cut.
  if (status != TIERSTAMP_OK) return {};
  return LongerTexts(kTierstampInfoType, &listed, &whole, StageOf(state));
}

constexpr StatusHint kNoRecordHint = {
    TIERSTAMP_NO_ROW, "the file has no marking record in the table of that state"};

}  // namespace

void InfoSet(Context& context, Arguments& arguments) {
  // The record is parsed and its key checked before the store is opened, so bad input is refused
  // without touching the database.
  const TIERSTAMP_INFO info = RecordArgument<TIERSTAMP_INFO>(context, arguments, kTierstampInfoType);
  CheckMarkingKey(info);
  HeldMarkingStore store(context.library);
  CheckStatus("SetTierstampInfo", store->SetTierstampInfo(&info));
}

void InfoGet(Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  std::string guid = Guid(context, arguments);
  arguments.End();
  TIERSTAMP_INFO info = {};
  HeldMarkingStore store(context.library);
  CheckStatus("GetTierstampInfoItem", store->GetTierstampInfoItem(state, guid.c_str(), &info));
  StoredRecords shown(kTierstampInfoType, context.codePage, StageOf(state));
  shown.Print(shown.Show(&info));
}

void InfoList(Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  arguments.End();
  HeldMarkingStore store(context.library);
  // The lambda fixes the state and passes the buffer and the count through, which CountThenList
  // supplies.
  auto records = CountThenList<TIERSTAMP_INFO>(
      "GetTierstampInfoList", [&](TIERSTAMP_INFO* list, int* count) {
        return store->GetTierstampInfoList(state, 0, list, count);
      });
  StoredRecords shown(kTierstampInfoType, context.codePage, StageOf(state));
  Json::Value array(Json::arrayValue);
  // Each record may cost one more store call: of 100 records, 3 with a text of 32 bytes or more
  // cause 3 whole reads. CutByList only borrows the pointer, so the store must stay held until the
  // loop ends.
  for (const TIERSTAMP_INFO& record : records)
    array.append(shown.Show(&record, CutByList(store.operator->(), state, record)));
  shown.Print(array);
}

void InfoDelete(Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  std::string guid = Guid(context, arguments);
  arguments.End();
  HeldMarkingStore store(context.library);
  const std::string database = context.library.DatabasePath();
  // The record and both its relation lists.
  const std::initializer_list<const char*> tables = {
      MarkingTable(state).name, LocalTable(LocalTableId::kKnowRangeShip).name,
      LocalTable(LocalTableId::kTierstampBasisShip).name};
  long long before = TableRows(database, tables);
  CheckStatus("DeleteTierstampInfo", store->DeleteTierstampInfo(state, guid.c_str()));
  SayWhenNothingDeleted("info delete", before, TableRows(database, tables),
                        "no record, range or basis of that GUID and STATE");
}

// A relation list of a marked file (its knowledge range or its marking basis): the record type
// of its nodes and the store's two operations on it.
template <class Node>
struct RelationList {
  // A reference, not a copy: the record type must outlive the list that names it.
  const RecordType& type;
  const char* setName;
  // A pointer to member, so that SetList and GetList are written once for both relations. It takes
  // the state, the GUID, the nodes and their number.
  int (ITierstampLocalData::*set)(int, const char*, const Node*, int);
  const char* getName;
  // Here the count is a pointer, in the form CountThenList needs for its buffer and count.
  int (ITierstampLocalData::*get)(int, const char*, Node*, int*);
};

// Each name stands beside the operation it belongs to, since it is what a failed call is reported
// under; keep the pairs together.
const RelationList<KNOWN_RANGE_NODE> kRangeList = {
    kKnownRangeNodeType, "SetKnownRange", &ITierstampLocalData::SetKnownRange, "GetKnownRange",
    &ITierstampLocalData::GetKnownRange};
const RelationList<TIERSTAMP_BASIS_NODE> kBasisList = {
    kBasisNodeType, "SetTierstampBasis", &ITierstampLocalData::SetTierstampBasis,
    "GetTierstampBasis", &ITierstampLocalData::GetTierstampBasis};

template <class Node>
void SetList(const RelationList<Node>& list, Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  std::string guid = Guid(context, arguments);
  Json::Value json = ReadJson(arguments.Next("JSON"));
  arguments.End();
  // Converted before the store is opened, so an error in any entry leaves the stored list as it
  // was.
  auto nodes = ItemsFromJson<Node>(list.type, json, context.codePage);
  HeldMarkingStore store(context.library);
  // The .* operator needs the object itself, hence the reference rather than calls through the
  // arrow.
  ITierstampLocalData& marking = *store;
  // The cast cannot overflow, and data() points at one node or more, because ItemsFromJson refused
  // oversized and empty arrays.
  CheckStatus(list.setName,
              (marking.*list.set)(state, guid.c_str(), nodes.data(),
                                  static_cast<int>(nodes.size())),
              kNoRecordHint);
}

template <class Node>
void GetList(const RelationList<Node>& list, Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  std::string guid = Guid(context, arguments);
  arguments.End();
  HeldMarkingStore store(context.library);
  ITierstampLocalData& marking = *store;
  auto nodes = CountThenList<Node>(list.getName, [&](Node* items, int* count) {
    return (marking.*list.get)(state, guid.c_str(), items, count);
  });
  PrintItems(list.type, nodes, context.codePage);
}

// The constant's node type selects the template instance, so these four commands differ only in
// the list they pass.
void RangeSet(Context& context, Arguments& arguments) { SetList(kRangeList, context, arguments); }
void RangeGet(Context& context, Arguments& arguments) { GetList(kRangeList, context, arguments); }
void BasisSet(Context& context, Arguments& arguments) { SetList(kBasisList, context, arguments); }
void BasisGet(Context& context, Arguments& arguments) { GetList(kBasisList, context, arguments); }

// The courier's answers as a phrase: "the courier answered 7", "no courier (libvCourier.so is
// not beside the library)".
std::string CourierAnswers(StoreLibrary& library, const std::vector<int>& answers) {
  if (!library.HasCourier())
    return std::string("no courier: ") + tool_system::kCourierFile + " is not beside the library";
  if (answers.empty()) return "the courier did not accept it and did not report its answer";
  std::string text = "the courier answered ";
  for (size_t i = 0; i < answers.size(); ++i)
    text += (i ? ", " : "") + std::to_string(answers[i]);
  return text;
}

// The library sends the ComputerID of KeystoneClient.ini with every audit entry, and an empty
// one when the file or its key is missing: said on stderr, since the server cannot tell whose
// entry it is. The file is read by the library's own reader, so that the warning follows its
// rules (names in any letter case, blanks trimmed, the key only in its section).
void WarnWithoutComputerId(const StoreLibrary& library, const char* command, const char* what) {
  if (!library.HasCourier()) return;  // nothing was sent
  const std::string ini =
      tool_system::SystemDirectory() + tool_system::kSeparator + "KeystoneClient.ini";
  char computerId[sizeof TIERSTAMP_LOG::ComputerID] = {};
  platform::ReadProfileString(ini.c_str(), "SYSTEM", "ComputerID", "", computerId,
                              sizeof computerId);
  if (computerId[0] == '\0')
    output::Print(output::kErr,
                  "tierstamp: %s: warning: %s goes out with an empty ComputerID: %s %s (section "
                  "SYSTEM, key ComputerID, written by the client's installation)\n",
                  command, what, ini.c_str(),
                  tool_system::Exists(ini) ? "has no ComputerID" : "is missing");
}

void LogWrite(Context& context, Arguments& arguments) {
  bool upload = !arguments.TakeFlag("--no-upload");
  const TIERSTAMP_LOG log = RecordArgument<TIERSTAMP_LOG>(context, arguments, kTierstampLogType);
  StoreLibrary& library = context.library;
  library.WatchCourier();
  HeldMarkingStore store(library);
  long long parkedBefore = upload ? ParkedEntries(library.DatabasePath()) : -1;
  int status = store->WriteTierstampLog(&log, upload ? 1 : 0);
  if (!upload) return CheckStatus("WriteTierstampLog", status);  // parked as asked
  WarnWithoutComputerId(library, "log write", "the entry");
  std::vector<int> answers = library.TakeCourierAnswers();
  // The store sends the entry before it stores it: a courier that reported no refusal has it.
  std::string hint;
  if (library.HasCourier() && answers.empty())
    hint = "the entry WAS DELIVERED by the courier but is not stored in the local audit log: "
           "do not send it again";
  else
    hint = "the entry was neither sent, " + CourierAnswers(library, answers) +
           ", nor stored: nothing of it is kept";
  CheckStatus("WriteTierstampLog", status, {status, hint.c_str()});
  long long parkedAfter = ParkedEntries(library.DatabasePath());
  if (parkedBefore >= 0 && parkedAfter > parkedBefore)
    output::Print(output::kErr,
                  "tierstamp: log write: the entry was not sent and is parked in %s (%s); "
                  "`tierstamp log replay` sends it again\n",
                  LocalTable(LocalTableId::kTierStampLogField).name,
                  CourierAnswers(library, answers).c_str());
}

void LogReplay(Context& context, Arguments& arguments) {
  arguments.End();
  StoreLibrary& library = context.library;
  library.WatchCourier();
  HeldMarkingStore store(library);
  // Counted before the upload, which may empty the table; with nothing parked there is no entry to
  // warn about.
  long long parked = ParkedEntries(library.DatabasePath());
  int status = store->UploadOfflineLogList();
  if (parked > 0) WarnWithoutComputerId(library, "log replay", "each entry");
  std::string hint;
  if (status == TIERSTAMP_PREPARE_FAILED)
    hint = "at least one entry was refused again and stays parked: " +
           CourierAnswers(library, library.TakeCourierAnswers());
  // Unlike in LogWrite, the hint is tied to one status, since it is filled in for that one only.
  CheckStatus("UploadOfflineLogList", status, {TIERSTAMP_PREPARE_FAILED, hint.c_str()});
}

void LogList(Context& context, Arguments& arguments) {
  const Table& log = LocalTable(arguments.TakeFlag("--parked") ? LocalTableId::kTierStampLogField
                                                                : LocalTableId::kTierStampLog);
  const char* table = log.name;
  arguments.End();
  context.library.Load();
  const std::vector<Field> fields = MappedFields(log);
  StoredRecords shown(kTierstampLogType, context.codePage);
  Json::Value list(Json::arrayValue);
  // The table's name and columns are the library's fixed names, never input.
  ReadRows(RequireStoreDatabase(context.library),
           "SELECT " + ColumnList(fields) + " FROM " + table + " ORDER BY ID;", table,
           [&](sqlite3_stmt* row) {
             TIERSTAMP_LOG entry = {};
             ReadFields(row, 0, &entry, fields);
             const long long id = sqlite3_column_int64(row, 0);  // numbered by the store
             Json::Value object = shown.Show(&entry, {}, "ID " + std::to_string(id));
             object["ID"] = Json::Int64{id};
             list.append(object);
           });
  shown.Print(list);
}
