// Marking records, knowledge range and basis, and the audit log.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TierstampRecords.h"
#include "commands.h"
#include "output.h"
#include "system.h"

namespace {

constexpr size_t kGuidBytes = sizeof(TIERSTAMP_INFO::FileGUID) - 1;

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
  if (array.size() > INT_MAX) InputError("the array is too long");
  std::vector<Item> items(array.size());
  for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
    try {
      RecordFromJson(type, array[i], codePage, &items[i]);
    } catch (const Failure& failure) {
      throw Failure(failure.code(), "entry " + std::to_string(i) + ": " + failure.what());
    }
  }
  return items;
}

template <class Item>
void PrintItems(const RecordType& type, const std::vector<Item>& items, const CodePage& codePage) {
  StoredRecords shown(type, codePage);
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
  if (LongestText(kTierstampInfoType, &listed) < kShortestListLimit) return {};
  TIERSTAMP_INFO whole = {};
  int status = store->GetTierstampInfoItem(state, listed.FileGUID, &whole);
  // The listed record exists: when its key finds nothing, the key itself was cut.
  if (status == 4) return {"FileGUID"};
  if (status != 0) return {};
  return LongerTexts(kTierstampInfoType, &listed, &whole, StageOf(state));
}

constexpr StatusHint kNoRecordHint = {
    4, "the file has no marking record in the table of that state"};

}  // namespace

void InfoSet(Context& context, Arguments& arguments) {
  Json::Value json = ReadJson(arguments.Next("JSON"));
  arguments.End();
  TIERSTAMP_INFO info = {};
  RecordFromJson(kTierstampInfoType, json, context.codePage, &info);
  CheckMarkingKey(info);
  MarkingStore store(context.library);
  CheckStatus("SetTierstampInfo", store->SetTierstampInfo(&info));
}

void InfoGet(Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  std::string guid = Guid(context, arguments);
  arguments.End();
  TIERSTAMP_INFO info = {};
  MarkingStore store(context.library);
  CheckStatus("GetTierstampInfoItem", store->GetTierstampInfoItem(state, guid.c_str(), &info));
  StoredRecords shown(kTierstampInfoType, context.codePage, StageOf(state));
  shown.Print(shown.Show(&info));
}

void InfoList(Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  arguments.End();
  MarkingStore store(context.library);
  auto records = CountThenList<TIERSTAMP_INFO>(
      "GetTierstampInfoList", [&](TIERSTAMP_INFO* list, int* count) {
        return store->GetTierstampInfoList(state, 0, list, count);
      });
  StoredRecords shown(kTierstampInfoType, context.codePage, StageOf(state));
  Json::Value array(Json::arrayValue);
  for (const TIERSTAMP_INFO& record : records)
    array.append(shown.Show(&record, CutByList(store.operator->(), state, record)));
  shown.Print(array);
}

void InfoDelete(Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  std::string guid = Guid(context, arguments);
  arguments.End();
  MarkingStore store(context.library);
  CheckStatus("DeleteTierstampInfo", store->DeleteTierstampInfo(state, guid.c_str()));
}

void RangeSet(Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  std::string guid = Guid(context, arguments);
  Json::Value json = ReadJson(arguments.Next("JSON"));
  arguments.End();
  auto nodes = ItemsFromJson<KNOWN_RANGE_NODE>(kKnownRangeNodeType, json, context.codePage);
  MarkingStore store(context.library);
  CheckStatus("SetKnownRange",
              store->SetKnownRange(state, guid.c_str(), nodes.data(),
                                   static_cast<int>(nodes.size())),
              kNoRecordHint);
}

void RangeGet(Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  std::string guid = Guid(context, arguments);
  arguments.End();
  MarkingStore store(context.library);
  auto nodes = CountThenList<KNOWN_RANGE_NODE>(
      "GetKnownRange", [&](KNOWN_RANGE_NODE* list, int* count) {
        return store->GetKnownRange(state, guid.c_str(), list, count);
      });
  PrintItems(kKnownRangeNodeType, nodes, context.codePage);
}

void BasisSet(Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  std::string guid = Guid(context, arguments);
  Json::Value json = ReadJson(arguments.Next("JSON"));
  arguments.End();
  auto nodes = ItemsFromJson<TIERSTAMP_BASIS_NODE>(kBasisNodeType, json, context.codePage);
  MarkingStore store(context.library);
  CheckStatus("SetTierstampBasis",
              store->SetTierstampBasis(state, guid.c_str(), nodes.data(),
                                       static_cast<int>(nodes.size())),
              kNoRecordHint);
}

void BasisGet(Context& context, Arguments& arguments) {
  int32_t state = ParseState(arguments.Next("STATE"));
  std::string guid = Guid(context, arguments);
  arguments.End();
  MarkingStore store(context.library);
  auto nodes = CountThenList<TIERSTAMP_BASIS_NODE>(
      "GetTierstampBasis", [&](TIERSTAMP_BASIS_NODE* list, int* count) {
        return store->GetTierstampBasis(state, guid.c_str(), list, count);
      });
  PrintItems(kBasisNodeType, nodes, context.codePage);
}

// The courier's answers as a phrase: "the courier answered 7", "no courier (libvCourier.so is
// not beside the library)".
std::string CourierAnswers(StoreLibrary& library, const std::vector<int>& answers) {
  if (!library.HasCourier())
    return std::string("no courier: ") + tool_system::kCourierFile + " is not beside the library";
  if (answers.empty()) return "the courier did not accept it (its answer was not reported)";
  std::string text = "the courier answered ";
  for (size_t i = 0; i < answers.size(); ++i)
    text += (i ? ", " : "") + std::to_string(answers[i]);
  return text;
}

void LogWrite(Context& context, Arguments& arguments) {
  bool upload = !arguments.TakeFlag("--no-upload");
  Json::Value json = ReadJson(arguments.Next("JSON"));
  arguments.End();
  TIERSTAMP_LOG log = {};
  RecordFromJson(kTierstampLogType, json, context.codePage, &log);
  StoreLibrary& library = context.library;
  library.WatchCourier();
  MarkingStore store(library);
  long long parkedBefore = upload ? ParkedEntries(library.DatabasePath()) : -1;
  CheckStatus("WriteTierstampLog", store->WriteTierstampLog(&log, upload ? 1 : 0));
  if (!upload) return;  // parked as asked
  std::vector<int> answers = library.TakeCourierAnswers();
  long long parkedAfter = ParkedEntries(library.DatabasePath());
  if (parkedBefore >= 0 && parkedAfter > parkedBefore)
    output::Print(
        output::kErr,
        "tierstamp: log write: the entry was not sent and is parked in TierStampLog_Field "
        "(%s); `tierstamp log replay` sends it again\n",
        CourierAnswers(library, answers).c_str());
}

void LogReplay(Context& context, Arguments& arguments) {
  arguments.End();
  StoreLibrary& library = context.library;
  library.WatchCourier();
  MarkingStore store(library);
  int status = store->UploadOfflineLogList();
  std::string hint;
  if (status == 5)
    hint = "at least one entry was refused again and stays parked: " +
           CourierAnswers(library, library.TakeCourierAnswers());
  CheckStatus("UploadOfflineLogList", status, {5, hint.c_str()});
}
