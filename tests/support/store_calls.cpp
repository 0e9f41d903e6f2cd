/*
 * Holds a table of named store calls that tests can pick from and run in a uniform way. Each entry
 * pairs a name with a function that takes a StoreSet and returns a PreparedCall, so arguments and
 * buffers are made before the call itself runs. Write keeps the arguments alive for the call; Read
 * supplies a guarded buffer and lets the caller see what was delivered and whether the bytes
 * around it were left alone. The Sample functions build records whose contents follow from their
 * parameters, so a test can rebuild the expected values. The GUIDs, keys and paths named in the
 * table refer to rows that the caller's StoreSet must already hold where a call is meant to find
 * something.
 */
#include "store_calls.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "audit_support.h"
#include "host.h"

namespace testing_support {

// The version runs through several fields, so two versions of one GUID can be told apart. For
// "pre-0" and version 2 the name is "name-pre-0-v2.docx", FileSize is 1002, FileSec is 2 and the
// notes are "notes v2".
TIERSTAMP_INFO SampleRecord(const std::string& dir, int state, const std::string& guid,
                            int version) {
  TIERSTAMP_INFO info;
  // Zeroes the padding and the fields not set below as well, so equal parameters give equal bytes.
  memset(&info, 0, sizeof info);
  SetField(info.FileGUID, guid);
  info.State = state;
  SetField(info.FileName, "name-" + guid + "-v" + std::to_string(version) + ".docx");
  SetField(info.FilePath, dir + "/");  // exists, so the list read delivers formal records
  SetField(info.UnitName, "unit");
  info.FileSize = 1000 + version;
  info.FileSec = version;
  info.Permission = 2;
  SetField(info.SubmitUserName, "submitter");
  SetField(info.SubmitTime, "2024-01-02 03:04:05");
  SetField(info.Notes, "notes v" + std::to_string(version));
  return info;
}

std::vector<KNOWN_RANGE_NODE> SampleRange(int count, int version) {
  std::vector<KNOWN_RANGE_NODE> nodes(static_cast<size_t>(count));
  // The first number counts from 1 in every version and the second carries the version: three
  // nodes of version 2 are {1, 200}, {2, 201} and {3, 202}. With more than 100 nodes, the second
  // numbers of neighbouring versions would overlap. count must not be negative, since it is cast
  // to size_t for the vector's size.
  for (int i = 0; i < count; ++i) nodes[static_cast<size_t>(i)] = {1 + i, 100 * version + i};
  return nodes;
}

std::vector<TIERSTAMP_BASIS_NODE> SampleBasis(int count, int version) {
  std::vector<TIERSTAMP_BASIS_NODE> nodes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TIERSTAMP_BASIS_NODE& node = nodes[static_cast<size_t>(i)];
    memset(&node, 0, sizeof node);
    // Version 2 with three nodes gives the IDs 200 to 202 and the names "basis 2.0" to "basis
    // 2.2".
    node.BasisID = 100 * version + i;
    SetField(node.BasisName, "basis " + std::to_string(version) + "." + std::to_string(i));
  }
  return nodes;
}

TIERSTAMP_LOG SampleLogEntryOf(const std::string& guid) {
  TIERSTAMP_LOG entry = SampleLogEntry();
  // SetField clears the whole field before copying, so nothing of the sample's own GUID remains
  // behind a shorter one.
  SetField(entry.FileGuid, guid);
  return entry;
}

MARK_FILE_INFO SampleMark(int version) {
  MARK_FILE_INFO info;
  memset(&info, 0, sizeof info);
  // The literal has 31 characters and the last digit of the version makes it 32. Versions 2 and 12
  // therefore share this text and differ only in the three indexes, which are 2, 3, 4 and 12, 13,
  // 14.
  SetField(info.MD5, "d41d8cd98f00b204e9800998ecf8427" + std::to_string(version % 10));
  info.LabelIndex = version;
  info.SealIndex = version + 1;
  info.WatermarkIndex = version + 2;
  return info;
}

// Only the path, the fingerprint and the backup path made from it vary; "fp-0-c" gives
// "/backup/fp-0-c". Entries for one file thus differ by fingerprint, not by Version, which stays
// 3.
BACKUP_FILE_INFO SampleBackup(const std::string& path, const std::string& fingerprint) {
  BACKUP_FILE_INFO info;
  memset(&info, 0, sizeof info);
  SetField(info.FilePath, path);
  SetField(info.Fingerprint, fingerprint);
  SetField(info.FingerprintParent, "parent");
  info.Version = 3;
  info.FileSize = 4096;
  SetField(info.ModifiedTime, "2024-02-03 04:05:06");
  SetField(info.BackUpPath, "/backup/" + fingerprint);
  return info;
}

MONITOR_LOG_ITEM SampleEvent(const std::string& user) {
  MONITOR_LOG_ITEM item;
  memset(&item, 0, sizeof item);
  // The same check type that the GetMonitorLogCount entry asks for.
  SetField(item.CheckType, "check");
  SetField(item.UserName, user);
  SetField(item.FileGUID, "guid-" + user);
  SetField(item.FileName, "file of " + user);
  item.Reserved1 = 7;
  return item;
}

// The layout is kGuard bytes of 0xA5, then size zero bytes, then kGuard bytes of 0xA5. The zeros
// make bytes that a read leaves alone predictable. With size 0 only the guards remain, so a call
// that should write no records has nowhere to put one unnoticed.
Guarded::Guarded(size_t size) : bytes_(size + 2 * kGuard, 0xA5) {
  std::fill(bytes_.begin() + kGuard, bytes_.end() - kGuard, 0);
}

bool Guarded::GuardsIntact() const {
  // Walks both guards at once, the front one forwards and the back one from the end: i = 0 looks
  // at the first and the last byte.
  for (size_t i = 0; i < kGuard; ++i)
    if (bytes_[i] != 0xA5 || bytes_[bytes_.size() - 1 - i] != 0xA5) return false;
  return true;
}

std::string Guarded::Inside() const {
  // Takes the full size rather than stopping at a zero, so a comparison also covers text after a
  // terminator and the unused rest of the buffer.
  return std::string(bytes_.begin() + kGuard, bytes_.end() - kGuard);
}

namespace {

// A write: its arguments are made by the caller and kept by the call.
template <typename Arguments, typename Call>
PreparedCall Write(Arguments arguments, Call call) {
  // Held by shared_ptr so that copies of the lambda use the same arguments at the same address.
  // Running the call again passes them as the previous run left them.
  auto kept = std::make_shared<Arguments>(std::move(arguments));
  return {[kept, call] { return call(*kept); }};
}

// A read into a guarded buffer of `records` records of T. A read with a count also delivers
// the count, which starts as `count`.
template <typename T, typename Call>
PreparedCall Read(int records, std::optional<int> count, Call call) {
  struct State {
    Guarded buffer;
    int count;
  };
  // All three lambdas below share this one State, which is how output and inside see what run
  // wrote. It also keeps the buffer alive for as long as any of them exists.
  auto state = std::make_shared<State>(
      State{Guarded(sizeof(T) * static_cast<size_t>(records)), count.value_or(0)});
  PreparedCall prepared;
  prepared.run = [state, call] {
    // The count's address is passed even when the read has no count; those calls leave the
    // parameter unnamed and ignore it.
    return call(static_cast<T*>(state->buffer.data()), &state->count);
  };
  prepared.output = [state, count] {
    // The count is appended only for reads that have one. A count-only read has an empty buffer,
    // so its output is just " count 2" when two rows are found, or " count 7" when the count was
    // not touched.
    return state->buffer.Inside() + (count ? " count " + std::to_string(state->count) : "");
  };
  prepared.inside = [state] { return state->buffer.GuardsIntact(); };
  return prepared;
}

// The count alone (no list): it starts at 7, so that a count left as it was shows.
constexpr int kCountBefore = 7;
// An empty optional, which makes Read leave the count out of the output.
constexpr std::nullopt_t kNoCount = std::nullopt;

using S = const StoreSet&;

// The lambdas copy the store pointer out of s instead of capturing the reference, so a prepared
// call may outlive the StoreSet object but not the store. State 2 goes with the "formal-" GUIDs
// and state 1 with the "pre-" ones; the state 0 entry departs from this on purpose of its name.
std::vector<StoreCall> BuildCalls() {
  return {
      {"SetTierstampInfo insert", [](S s) {
         return Write(SampleRecord(s.dir, 2, "formal-new", 1), [m = s.marking](TIERSTAMP_INFO& r) {
           return m->SetTierstampInfo(&r);
         });
       }},
      {"SetTierstampInfo update", [](S s) {
         return Write(SampleRecord(s.dir, 1, "pre-0", 2), [m = s.marking](TIERSTAMP_INFO& r) {
           return m->SetTierstampInfo(&r);
         });
       }},
      {"SetTierstampInfo state 0", [](S s) {
         // Differs from the update above in the state alone, so a different outcome can only come
         // from that.
         return Write(SampleRecord(s.dir, 0, "pre-0", 2), [m = s.marking](TIERSTAMP_INFO& r) {
           return m->SetTierstampInfo(&r);
         });
       }},
      {"SetKnownRange", [](S s) {
         return Write(SampleRange(3, 2), [m = s.marking](std::vector<KNOWN_RANGE_NODE>& nodes) {
           // The 3 must match the size given to SampleRange, because the store sees only a bare
           // pointer.
           return m->SetKnownRange(2, "formal-0", nodes.data(), 3);
         });
       }},
      {"SetTierstampBasis", [](S s) {
         return Write(SampleBasis(3, 2), [m = s.marking](std::vector<TIERSTAMP_BASIS_NODE>& nodes) {
           return m->SetTierstampBasis(1, "pre-0", nodes.data(), 3);
         });
       }},
      {"DeleteTierstampInfo", [](S s) {
         // Needs no Write: the arguments are numbers and string literals, which live as long as
         // the program.
         return PreparedCall{[m = s.marking] { return m->DeleteTierstampInfo(2, "formal-1"); }};
       }},
      {"DeleteTierstampInfo empty GUID", [](S s) {
         return PreparedCall{[m = s.marking] { return m->DeleteTierstampInfo(1, ""); }};
       }},
      {"WriteTierstampLog accepted", [](S s) {
         return Write(SampleLogEntryOf("log-accepted"),
                      [m = s.marking](TIERSTAMP_LOG& e) { return m->WriteTierstampLog(&e, 1); });
       }},
      {"WriteTierstampLog refused", [](S s) {
         // The same call as the accepted one but for the GUID. Nothing here brings about the
         // refusal; that is up to the surroundings the caller sets up.
         return Write(SampleLogEntryOf("log-refused"),
                      [m = s.marking](TIERSTAMP_LOG& e) { return m->WriteTierstampLog(&e, 1); });
       }},
      {"UploadOfflineLogList", [](S s) {
         return PreparedCall{[m = s.marking] { return m->UploadOfflineLogList(); }};
       }},
      {"SetMarkFileInfo", [](S s) {
         return Write(SampleMark(2), [m = s.marking](MARK_FILE_INFO& info) {
           return m->SetMarkFileInfo("mark-0", &info);
         });
       }},
      {"SetKeyValue", [](S s) {
         return PreparedCall{[m = s.marking] { return m->SetKeyValue("key-new", "value-new"); }};
       }},
      {"SetKeyValue without value", [](S s) {
         return PreparedCall{[m = s.marking] { return m->SetKeyValue("key-new", nullptr); }};
       }},
      {"AddBackUpFileInfo", [](S s) {
         return Write(SampleBackup("/docs/file-0", "fp-0-c"),
                      [m = s.marking](BACKUP_FILE_INFO& info) { return m->AddBackUpFileInfo(&info); });
       }},
      {"AddBackUpFileInfo without entry", [](S s) {
         return PreparedCall{[m = s.marking] { return m->AddBackUpFileInfo(nullptr); }};
       }},
      {"DeleteBackUpFileInfo", [](S s) {
         return PreparedCall{
             [m = s.marking] { return m->DeleteBackUpFileInfo("/docs/file-1", nullptr); }};
       }},
      {"DeleteBackUpFileInfo one", [](S s) {
         // Names one fingerprint of the file, where the entry above passes null in its place.
         return PreparedCall{
             [m = s.marking] { return m->DeleteBackUpFileInfo("/docs/file-0", "fp-0-a"); }};
       }},
      {"AddMonitorLog", [](S s) {
         return Write(SampleEvent("user-new"),
                      [m = s.monitor](MONITOR_LOG_ITEM& item) { return m->AddMonitorLog(&item); });
       }},
      {"GetMonitorLogCount", [](S s) {
         return PreparedCall{
             [m = s.monitor] { return m->GetMonitorLogCount("user-0", "check", "9999"); }};
       }},
      {"DeleteUserMonitorLog", [](S s) {
         return PreparedCall{[m = s.monitor] { return m->DeleteUserMonitorLog("user-1"); }};
       }},

      {"GetTierstampInfoItem", [](S s) {
         return Read<TIERSTAMP_INFO>(1, kNoCount, [m = s.marking](TIERSTAMP_INFO* info, int*) {
           return m->GetTierstampInfoItem(1, "pre-1", info);
         });
       }},
      {"GetTierstampInfoList count", [](S s) {
         // A null list asks for the count alone. T is char with 0 records only because Read needs
         // some type; the buffer has no room inside its guards.
         return Read<char>(0, kCountBefore, [m = s.marking](char*, int* count) {
           return m->GetTierstampInfoList(2, 0, nullptr, count);
         });
       }},
      {"GetTierstampInfoList", [](S s) {
         // The count goes in as 2, matching the room for two records, and comes back as whatever
         // the store leaves in it.
         return Read<TIERSTAMP_INFO>(2, 2, [m = s.marking](TIERSTAMP_INFO* list, int* count) {
           return m->GetTierstampInfoList(2, 0, list, count);
         });
       }},
      {"GetKnownRange count", [](S s) {
         return Read<char>(0, kCountBefore, [m = s.marking](char*, int* count) {
           return m->GetKnownRange(1, "pre-1", nullptr, count);
         });
       }},
      {"GetKnownRange", [](S s) {
         return Read<KNOWN_RANGE_NODE>(2, 2, [m = s.marking](KNOWN_RANGE_NODE* nodes, int* count) {
           return m->GetKnownRange(1, "pre-1", nodes, count);
         });
       }},
      {"GetTierstampBasis count", [](S s) {
         return Read<char>(0, kCountBefore, [m = s.marking](char*, int* count) {
           return m->GetTierstampBasis(2, "formal-1", nullptr, count);
         });
       }},
      {"GetTierstampBasis", [](S s) {
         return Read<TIERSTAMP_BASIS_NODE>(
             2, 2, [m = s.marking](TIERSTAMP_BASIS_NODE* nodes, int* count) {
               return m->GetTierstampBasis(2, "formal-1", nodes, count);
             });
       }},
      {"GetMarkFileInfo", [](S s) {
         return Read<MARK_FILE_INFO>(1, kNoCount, [m = s.marking](MARK_FILE_INFO* info, int*) {
           return m->GetMarkFileInfo("mark-1", info);
         });
       }},
      {"GetMarkFileInfo empty GUID", [](S s) {
         return Read<MARK_FILE_INFO>(1, kNoCount, [m = s.marking](MARK_FILE_INFO* info, int*) {
           return m->GetMarkFileInfo("", info);
         });
       }},
      {"GetKeyValue", [](S s) {
         return Read<char>(32, kNoCount, [m = s.marking](char* value, int*) {
           // The store is told 31 although the buffer has 32 bytes, which leaves one byte for a
           // terminator after a value of full length.
           return m->GetKeyValue("key-1", value, 31);
         });
       }},
      {"GetBackUpFileInfo count", [](S s) {
         return Read<char>(0, kCountBefore, [m = s.marking](char*, int* count) {
           return m->GetBackUpFileInfo("/docs/file-0", nullptr, count);
         });
       }},
      {"GetBackUpFileInfo", [](S s) {
         return Read<BACKUP_FILE_INFO>(2, 2, [m = s.marking](BACKUP_FILE_INFO* list, int* count) {
           return m->GetBackUpFileInfo("/docs/file-0", list, count);
         });
       }},
  };
}

}  // namespace

const std::vector<StoreCall>& StoreCalls() {
  // Built at the first call and kept until the program ends, so references to entries stay valid
  // and no other file's static initialisation has to run first.
  static const std::vector<StoreCall> calls = BuildCalls();
  return calls;
}

const StoreCall& StoreCallNamed(const std::string& name) {
  for (const StoreCall& call : StoreCalls())
    if (call.name == name) return call;
  // The result is a reference and cannot express "not found", so a misspelt name throws and shows
  // the name.
  throw std::runtime_error("no store call " + name);
}

}  // namespace testing_support
