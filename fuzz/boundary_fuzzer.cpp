// A byte stream decoded into a sequence of operations on both objects of the library: the marking
// store, over a fresh in-memory database for every input and uploading through the stand-in
// courier beside this program, and the monitor-log store, over files in a scratch directory.
//
// Records get arbitrary contents: unterminated texts, extreme integers, any byte in a flag;
// pointers are null where the input says so; keys come from a small dictionary often enough for
// writes and reads to meet. Every call must answer a status its operation may give, must write
// nothing outside the caller's record or buffer (guard bytes on both sides of each), and must
// leave the records it only reads unchanged. A list read delivers no more entries than asked.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "ISafeFileDB.h"
#include "TierstampContract.h"
#include "TierstampSlots.h"
#include "marking/audit_upload.h"
#include "marking/marking_store.h"
#include "module.h"
#include "platform/platform.h"

using namespace tierstamp;

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* operation, const char* what, int status) {
  fprintf(stderr, "%s: %s (status %d)\n", operation, what, status);
  abort();
}

// TIERSTAMP_FUZZ_TRACE set: every call and its answer go to standard error, to read what an
// input does.
const bool g_trace = getenv("TIERSTAMP_FUZZ_TRACE") != nullptr;

void ExpectStatus(const char* operation, int status, std::initializer_list<int> allowed) {
  if (g_trace) fprintf(stderr, "%s -> %d\n", operation, status);
  for (int code : allowed)
    if (status == code) return;
  Fail(operation, "answered a status it may not give", status);
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // An edge value or four bytes of the input.
  int32_t Int() {
    static const int32_t kEdges[] = {0, 1, 2, 3, -1, INT32_MIN, INT32_MAX, 4, 0x41414141};
    const uint8_t pick = Byte();
    if (pick < 200) return kEdges[pick % (sizeof kEdges / sizeof kEdges[0])];
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<int32_t>(value);
  }
  // A text argument: null, empty, a dictionary key, a long text, or bytes of the input. The
  // holder keeps it alive for the call.
  const char* Text(std::string& holder) {
    static const char* const kKeys[] = {"g1", "g2", "G1", "/path/a", "fp1", "k"};
    const uint8_t kind = Byte() % 12;
    if (kind == 0) return nullptr;
    if (kind == 1) return "";
    if (kind < 8) return kKeys[kind - 2];
    if (kind == 8) {
      holder.assign(static_cast<size_t>(Byte()) * 8 + 1, static_cast<char>(Byte() | 1));
      return holder.c_str();
    }
    holder.clear();
    for (uint8_t length = Byte(); length > 0 && !empty(); --length)
      holder += static_cast<char>(Byte());
    return holder.c_str();
  }
  // Arbitrary record contents: zeros, one byte everywhere, or bytes of the input over and over.
  void Fill(void* record, size_t size) {
    unsigned char* bytes = static_cast<unsigned char*>(record);
    switch (Byte() % 3) {
      case 0:
        memset(bytes, 0, size);
        break;
      case 1:
        memset(bytes, Byte(), size);
        break;
      default: {
        const uint8_t length = static_cast<uint8_t>(Byte() | 1);
        uint8_t cycle[256];
        for (int i = 0; i < length; ++i) cycle[i] = Byte();
        for (size_t i = 0; i < size; ++i) bytes[i] = cycle[i % length];
      }
    }
  }
  // Sometimes puts a dictionary key into a text field, terminated.
  void Key(char* field, size_t capacity) {
    std::string holder;
    const uint8_t pick = Byte();
    if (pick % 2 == 0) return;
    const char* text = Text(holder);
    if (!text) return;
    const size_t length = strnlen(text, capacity - 1);
    memcpy(field, text, length);
    field[length] = '\0';
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// count records of T between guard bytes. Filled from the input, or left zero.
template <typename T>
class Guarded {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr unsigned char kGuardByte = 0xA5;

  explicit Guarded(size_t count) : count_(count), bytes_(2 * kGuard + count * sizeof(T)) {
    memset(bytes_.data(), kGuardByte, kGuard);
    memset(bytes_.data() + kGuard + count * sizeof(T), kGuardByte, kGuard);
  }
  T* get() { return count_ ? reinterpret_cast<T*>(bytes_.data() + kGuard) : nullptr; }
  size_t size() const { return count_ * sizeof(T); }
  void Fill(Input& in) {
    if (count_) in.Fill(get(), size());
  }
  // Stops the run if anything was written into the guards.
  void Check(const char* operation) const {
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes_[i] != kGuardByte || bytes_[kGuard + size() + i] != kGuardByte)
        Fail(operation, "wrote outside the caller's record", 0);
  }
  std::vector<unsigned char> Snapshot() const {
    return std::vector<unsigned char>(bytes_.begin(), bytes_.end());
  }
  void CheckUnchanged(const char* operation, const std::vector<unsigned char>& before) const {
    if (before != std::vector<unsigned char>(bytes_.begin(), bytes_.end()))
      Fail(operation, "changed a record it only reads", 0);
  }

 private:
  size_t count_;
  std::vector<unsigned char> bytes_;
};

// A record the operation only reads: checked unchanged and unguarded after the call.
template <typename T>
struct ReadOnly {
  explicit ReadOnly(Input& in, size_t count = 1) : records(count) {
    records.Fill(in);
    before = records.Snapshot();
  }
  // Null when the input says so.
  const T* Pointer(Input& in) { return in.Byte() % 8 == 0 ? nullptr : records.get(); }
  void Check(const char* operation) const { records.CheckUnchanged(operation, before); }
  Guarded<T> records;
  std::vector<unsigned char> before;
};

fs::path g_scratch;
void (*g_setCourierAnswer)(int) = nullptr;

// A monitor-log path inside the scratch directory: null, empty, one of a few files, a name of
// input bytes, or a path longer than the store keeps.
const char* MonitorPath(Input& in, std::string& holder) {
  const uint8_t kind = in.Byte() % 6;
  if (kind == 0) return nullptr;
  if (kind == 1) return "";
  std::string name;
  if (kind < 4) {
    name = "monitor" + std::to_string(kind) + ".db";
  } else if (kind == 4) {
    for (uint8_t length = in.Byte() % 64; length > 0; --length) {
      const char c = static_cast<char>(in.Byte());
      name += c == '/' || c == '\0' ? '_' : c;
    }
    if (name.empty() || name == "." || name == "..") name = "named";
  } else {
    name.assign(200 + in.Byte() % 100, 'm');
  }
  holder = (g_scratch / name).string();
  return holder.c_str();
}

// What the operations run on.
struct Stores {
  ITierstampLocalData* marking;
  ISafeFileDB* monitor;
};

// ---- the operations of the marking store ----

void SetTierstampInfo(const char* name, Input& in, const Stores& s) {
  ReadOnly<TIERSTAMP_INFO> info(in);
  in.Key(info.records.get()->FileGUID, sizeof TIERSTAMP_INFO::FileGUID);
  info.records.get()->State = in.Int();
  info.before = info.records.Snapshot();
  ExpectStatus(name, s.marking->SetTierstampInfo(info.Pointer(in)), {0, 1, 2, 3});
  info.Check(name);
}

void GetTierstampInfoItem(const char* name, Input& in, const Stores& s) {
  std::string a;
  const int state = in.Int();
  const char* guid = in.Text(a);
  Guarded<TIERSTAMP_INFO> out(in.Byte() % 8 ? 1 : 0);
  out.Fill(in);
  ExpectStatus(name, s.marking->GetTierstampInfoItem(state, guid, out.get()), {0, 1, 2, 3, 4, 5});
  out.Check(name);
}

void GetTierstampInfoList(const char* name, Input& in, const Stores& s) {
  const int state = in.Int();
  const size_t slots = in.Byte() % 5;
  Guarded<TIERSTAMP_INFO> list(in.Byte() % 2 ? slots : 0);
  list.Fill(in);
  Guarded<int> count(in.Byte() % 8 ? 1 : 0);
  if (count.get()) *count.get() = list.get() ? static_cast<int>(in.Byte() % (slots + 1)) : in.Int();
  const int asked = count.get() ? *count.get() : 0;
  const int status = s.marking->GetTierstampInfoList(state, in.Int(), list.get(), count.get());
  ExpectStatus(name, status, {0, 1, 2, 3, 4, 5});
  if (status == 0 && list.get() && (*count.get() < 0 || *count.get() > asked))
    Fail(name, "delivered more records than asked", status);
  list.Check(name);
  count.Check(name);
}

// SetKnownRange and SetTierstampBasis: the relation list of one record.
template <typename Node, int (ITierstampLocalData::*Set)(int, const char*, const Node*, int)>
void SetRelation(const char* name, Input& in, const Stores& s) {
  std::string a;
  const int state = in.Int();
  const char* guid = in.Text(a);
  const size_t nodes = in.Byte() % 5;
  const int nodeCount = in.Byte() % 4 == 0 ? in.Int() : static_cast<int>(in.Byte() % (nodes + 1));
  // A count beyond the array is the caller's fault: only a null array gets any count.
  const bool noArray = in.Byte() % 6 == 0 || nodes == 0;
  const int passed = noArray ? nodeCount : std::min<int>(nodeCount, static_cast<int>(nodes));
  ReadOnly<Node> list(in, nodes);
  const int status = (s.marking->*Set)(state, guid, noArray ? nullptr : list.records.get(), passed);
  list.Check(name);
  ExpectStatus(name, status, {0, 1, 2, 3, 4, 5});
}

// GetKnownRange and GetTierstampBasis: the count alone, or the list into slots the count gives.
template <typename Node, int (ITierstampLocalData::*Get)(int, const char*, Node*, int*)>
void GetRelation(const char* name, Input& in, const Stores& s) {
  std::string a;
  const int state = in.Int();
  const char* guid = in.Text(a);
  const size_t slots = in.Byte() % 5;
  const bool listMode = in.Byte() % 2;
  Guarded<int> count(in.Byte() % 8 ? 1 : 0);
  if (count.get()) *count.get() = listMode ? static_cast<int>(in.Byte() % (slots + 1)) : in.Int();
  const int asked = count.get() ? *count.get() : 0;
  Guarded<Node> list(listMode ? slots : 0);
  list.Fill(in);
  const int status = (s.marking->*Get)(state, guid, list.get(), count.get());
  list.Check(name);
  ExpectStatus(name, status, {0, 1, 2, 3, 4, 5});
  if (listMode && slots && count.get() && *count.get() != asked)
    Fail(name, "changed the count in list mode", status);
  count.Check(name);
}

void DeleteTierstampInfo(const char* name, Input& in, const Stores& s) {
  std::string a;
  ExpectStatus(name, s.marking->DeleteTierstampInfo(in.Int(), in.Text(a)), {0, 1, 2, 3, 5});
}

void WriteTierstampLog(const char* name, Input& in, const Stores& s) {
  ReadOnly<TIERSTAMP_LOG> log(in);
  g_setCourierAnswer(in.Byte() % 3 == 0 ? in.Int() : 0);
  const int upload = in.Byte() % 2 ? 1 : in.Int();
  ExpectStatus(name, s.marking->WriteTierstampLog(log.Pointer(in), upload), {0, 1, 2, 3, 5});
  log.Check(name);
}

void UploadOfflineLogList(const char* name, Input& in, const Stores& s) {
  g_setCourierAnswer(in.Byte() % 3 == 0 ? in.Int() : 0);
  ExpectStatus(name, s.marking->UploadOfflineLogList(), {0, 2, 3, 4, 5});
}

void SetMarkFileInfo(const char* name, Input& in, const Stores& s) {
  std::string a;
  const char* guid = in.Text(a);
  ReadOnly<MARK_FILE_INFO> info(in);
  ExpectStatus(name, s.marking->SetMarkFileInfo(guid, info.Pointer(in)), {0, 1, 2, 3});
  info.Check(name);
}

void GetMarkFileInfo(const char* name, Input& in, const Stores& s) {
  std::string a;
  const char* guid = in.Text(a);
  Guarded<MARK_FILE_INFO> out(in.Byte() % 8 ? 1 : 0);
  out.Fill(in);
  ExpectStatus(name, s.marking->GetMarkFileInfo(guid, out.get()), {0, 1, 2, 3, 4});
  out.Check(name);
}

void SetKeyValue(const char* name, Input& in, const Stores& s) {
  std::string a, b;
  const char* key = in.Text(a);
  const char* value = in.Text(b);
  ExpectStatus(name, s.marking->SetKeyValue(key, value), {0, 1, 2, 3});
}

void GetKeyValue(const char* name, Input& in, const Stores& s) {
  std::string a;
  const char* key = in.Text(a);
  const size_t bytes = in.Byte() % 80;
  Guarded<char> value(in.Byte() % 8 ? bytes : 0);
  value.Fill(in);
  const int capacity = in.Byte() % 4 == 0 ? -static_cast<int>(in.Byte())
                                           : static_cast<int>(in.Byte() % (bytes + 1));
  ExpectStatus(name, s.marking->GetKeyValue(key, value.get(), capacity), {0, 1, 2, 3, 4});
  value.Check(name);
}

void GetBackUpFileInfo(const char* name, Input& in, const Stores& s) {
  std::string a;
  const char* path = in.Text(a);
  const size_t slots = in.Byte() % 4;
  const bool listMode = in.Byte() % 2;
  Guarded<BACKUP_FILE_INFO> list(listMode ? slots : 0);
  list.Fill(in);
  Guarded<int> count(in.Byte() % 8 ? 1 : 0);
  if (count.get()) *count.get() = listMode ? static_cast<int>(in.Byte() % (slots + 1)) : in.Int();
  const int asked = count.get() ? *count.get() : 0;
  ExpectStatus(name, s.marking->GetBackUpFileInfo(path, list.get(), count.get()),
               {0, 1, 2, 3, 4, 5});
  if (listMode && slots && count.get() && *count.get() != asked)
    Fail(name, "changed the count in list mode", 0);
  list.Check(name);
  count.Check(name);
}

void AddBackUpFileInfo(const char* name, Input& in, const Stores& s) {
  ReadOnly<BACKUP_FILE_INFO> info(in);
  in.Key(info.records.get()->FilePath, sizeof BACKUP_FILE_INFO::FilePath);
  in.Key(info.records.get()->Fingerprint, sizeof BACKUP_FILE_INFO::Fingerprint);
  info.before = info.records.Snapshot();
  ExpectStatus(name, s.marking->AddBackUpFileInfo(info.Pointer(in)), {0, 1, 2, 3});
  info.Check(name);
}

void DeleteBackUpFileInfo(const char* name, Input& in, const Stores& s) {
  std::string a, b;
  const char* path = in.Text(a);
  ExpectStatus(name, s.marking->DeleteBackUpFileInfo(path, in.Text(b)), {0, 1, 2, 3, 5});
}

// ---- the operations of the monitor-log store ----

void SetDataBasePath(const char* name, Input& in, const Stores& s) {
  std::string a;
  ExpectStatus(name, s.monitor->SetDataBasePath(MonitorPath(in, a)), {0, 1});
}

void AddMonitorLog(const char* name, Input& in, const Stores& s) {
  ReadOnly<MONITOR_LOG_ITEM> item(in);
  in.Key(item.records.get()->CheckType, sizeof MONITOR_LOG_ITEM::CheckType);
  in.Key(item.records.get()->UserName, sizeof MONITOR_LOG_ITEM::UserName);
  item.before = item.records.Snapshot();
  ExpectStatus(name, s.monitor->AddMonitorLog(item.Pointer(in)), {0, 1});
  item.Check(name);
}

void GetMonitorLogCount(const char* name, Input& in, const Stores& s) {
  std::string a, b, c;
  const char* user = in.Text(a);
  const char* type = in.Text(b);
  const int count = s.monitor->GetMonitorLogCount(user, type, in.Text(c));
  if (g_trace) fprintf(stderr, "%s -> %d\n", name, count);
  if (count < -1) Fail(name, "answered below -1", count);
}

void DeleteUserMonitorLog(const char* name, Input& in, const Stores& s) {
  std::string a;
  ExpectStatus(name, s.monitor->DeleteUserMonitorLog(in.Text(a)), {0, -1});
}

// Every operation of both interfaces, once. An input's operation byte picks a row by its
// position, modulo the number of rows, so the seed corpus depends on this order: a new
// operation goes at the end, where the bytes below the old number of rows keep their meaning.
struct Operation {
  const char* name;
  void (*run)(const char* name, Input& in, const Stores& stores);
};
constexpr Operation kOperations[] = {
    {"SetTierstampInfo", SetTierstampInfo},
    {"GetTierstampInfoItem", GetTierstampInfoItem},
    {"GetTierstampInfoList", GetTierstampInfoList},
    {"SetKnownRange", SetRelation<KNOWN_RANGE_NODE, &ITierstampLocalData::SetKnownRange>},
    {"GetKnownRange", GetRelation<KNOWN_RANGE_NODE, &ITierstampLocalData::GetKnownRange>},
    {"SetTierstampBasis",
     SetRelation<TIERSTAMP_BASIS_NODE, &ITierstampLocalData::SetTierstampBasis>},
    {"GetTierstampBasis",
     GetRelation<TIERSTAMP_BASIS_NODE, &ITierstampLocalData::GetTierstampBasis>},
    {"DeleteTierstampInfo", DeleteTierstampInfo},
    {"WriteTierstampLog", WriteTierstampLog},
    {"UploadOfflineLogList", UploadOfflineLogList},
    {"SetMarkFileInfo", SetMarkFileInfo},
    {"GetMarkFileInfo", GetMarkFileInfo},
    {"SetKeyValue", SetKeyValue},
    {"GetKeyValue", GetKeyValue},
    {"GetBackUpFileInfo", GetBackUpFileInfo},
    {"AddBackUpFileInfo", AddBackUpFileInfo},
    {"DeleteBackUpFileInfo", DeleteBackUpFileInfo},
    {"SetDataBasePath", SetDataBasePath},
    {"AddMonitorLog", AddMonitorLog},
    {"GetMonitorLogCount", GetMonitorLogCount},
    {"DeleteUserMonitorLog", DeleteUserMonitorLog},
};
static_assert(std::size(kOperations) * sizeof(void (*)(void)) ==
                  sizeof(TierstampMarkingStoreSlots) + sizeof(TierstampMonitorStoreSlots),
              "one row for every slot of both interfaces");

void ClearScratch() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(g_scratch, ignored))
    fs::remove(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/tierstamp-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) abort();
  g_scratch = pattern;
  // A host keeps one marking store alive, which binds the sibling beside this program; the
  // stores of every input upload through the audit object it fetched.
  static void* keeper = CreateObject(TIERSTAMP_MARKING_STORE);
  char self[TIERSTAMP_PATH_CAPACITY];
  if (!keeper || !platform::OwnModulePath(self, sizeof self)) abort();
  std::string courier = fs::path(self).parent_path() / "libvCourier.so";
  platform::Module* module = platform::FindLoadedModule(courier.c_str());
  g_setCourierAnswer = module ? reinterpret_cast<void (*)(int)>(
                                    platform::ModuleSymbol(module, "FuzzCourier_SetAnswer"))
                              : nullptr;
  IAuditLog* audit = ModuleAuditSource().Borrow();
  if (audit) ModuleAuditSource().GiveBack(audit);
  if (!g_setCourierAnswer || !audit) {
    fprintf(stderr, "the stand-in courier must lie beside %s\n", self);
    abort();
  }
  atexit([] {
    std::error_code ignored;
    fs::remove_all(g_scratch, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  CTierstampLocalData marking(":memory:", ModuleAuditSource());
  auto* monitor = static_cast<ISafeFileDB*>(CreateObject(TIERSTAMP_MONITOR_STORE));
  const Stores stores{&marking, monitor};
  for (int calls = 0; !in.empty() && calls < 64; ++calls) {
    const Operation& operation = kOperations[in.Byte() % std::size(kOperations)];
    operation.run(operation.name, in, stores);
  }
  ReleaseObject(TIERSTAMP_MONITOR_STORE, monitor);
  ClearScratch();
  return 0;
}
