// Marking records, knowledge range and basis, and the audit log.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "TierstampRecords.h"
#include "commands.h"

namespace {

constexpr size_t kGuidBytes = sizeof(TIERSTAMP_INFO::FileGUID) - 1;

std::string Guid(Context& context, Arguments& arguments) {
  return ArgumentToStore(context.codePage, arguments.Next("GUID"), "GUID", kGuidBytes);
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
void PrintItems(const RecordType& type, const std::vector<Item>& items, const CodePage& codePage,
                Stage stage = Stage::kAny) {
  Json::Value array(Json::arrayValue);
  for (const Item& item : items) array.append(RecordToJson(type, &item, codePage, stage));
  PrintJson(array);
}

constexpr const char kNoRecordHint[] =
    "status 4 here means the file has no marking record in the table of that state";

}  // namespace

void InfoSet(Context& context, Arguments& arguments) {
  Json::Value json = ReadJson(arguments.Next("JSON"));
  arguments.End();
  TIERSTAMP_INFO info = {};
  RecordFromJson(kTierstampInfoType, json, context.codePage, &info);
  MarkingStore store(context.library);
  CheckStatus("SetTierstampInfo", store->SetTierstampInfo(&info));
}

void InfoGet(Context& context, Arguments& arguments) {
  int32_t state = ParseInt32(arguments.Next("STATE"), "STATE");
  std::string guid = Guid(context, arguments);
  arguments.End();
  TIERSTAMP_INFO info = {};
  MarkingStore store(context.library);
  CheckStatus("GetTierstampInfoItem", store->GetTierstampInfoItem(state, guid.c_str(), &info));
  PrintJson(RecordToJson(kTierstampInfoType, &info, context.codePage, StageOf(state)));
}

void InfoList(Context& context, Arguments& arguments) {
  int32_t state = ParseInt32(arguments.Next("STATE"), "STATE");
  arguments.End();
  MarkingStore store(context.library);
  auto records = CountThenList<TIERSTAMP_INFO>(
      "GetTierstampInfoList", [&](TIERSTAMP_INFO* list, int* count) {
        return store->GetTierstampInfoList(state, 0, list, count);
      });
  PrintItems(kTierstampInfoType, records, context.codePage, StageOf(state));
}

void InfoDelete(Context& context, Arguments& arguments) {
  int32_t state = ParseInt32(arguments.Next("STATE"), "STATE");
  std::string guid = Guid(context, arguments);
  arguments.End();
  MarkingStore store(context.library);
  CheckStatus("DeleteTierstampInfo", store->DeleteTierstampInfo(state, guid.c_str()));
}

void RangeSet(Context& context, Arguments& arguments) {
  int32_t state = ParseInt32(arguments.Next("STATE"), "STATE");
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
  int32_t state = ParseInt32(arguments.Next("STATE"), "STATE");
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
  int32_t state = ParseInt32(arguments.Next("STATE"), "STATE");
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
  int32_t state = ParseInt32(arguments.Next("STATE"), "STATE");
  std::string guid = Guid(context, arguments);
  arguments.End();
  MarkingStore store(context.library);
  auto nodes = CountThenList<TIERSTAMP_BASIS_NODE>(
      "GetTierstampBasis", [&](TIERSTAMP_BASIS_NODE* list, int* count) {
        return store->GetTierstampBasis(state, guid.c_str(), list, count);
      });
  PrintItems(kBasisNodeType, nodes, context.codePage);
}

void LogWrite(Context& context, Arguments& arguments) {
  bool upload = !arguments.TakeFlag("--no-upload");
  Json::Value json = ReadJson(arguments.Next("JSON"));
  arguments.End();
  TIERSTAMP_LOG log = {};
  RecordFromJson(kTierstampLogType, json, context.codePage, &log);
  MarkingStore store(context.library);
  CheckStatus("WriteTierstampLog", store->WriteTierstampLog(&log, upload ? 1 : 0));
}

void LogReplay(Context& context, Arguments& arguments) {
  arguments.End();
  MarkingStore store(context.library);
  CheckStatus("UploadOfflineLogList", store->UploadOfflineLogList(),
              "status 5 here means at least one entry was refused again and stays parked");
}
