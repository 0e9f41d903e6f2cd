/*
 * Generates the test data of the reliability workload and keeps a model of what the stores should
 * hold afterwards. The Make functions turn a process, key and version into a full record with no
 * randomness, so a checker can rebuild the same record from a few integers. Model::Apply takes
 * each operation with its status, has Classify judge it against the current maps, and changes them
 * only for an acknowledged one. Calls must therefore come in the order they ran. The journal
 * functions turn those integers into a text line and back.
 */
#include "workload.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace reliability {

namespace {

// GBK bytes of "依据" ("basis") and of "机密" ("secret").
constexpr char kGbkBasis[] = "\xD2\xC0\xBE\xDD";
constexpr char kGbkSecret[] = "\xBB\xFA\xC3\xDC";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Text longer than 511 bytes is cut here, so a long value has to be joined from several calls,
  // as KvValue does.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Copies a text into a zeroed field; the texts here always fit.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  memset(field, 0, N);
  // At most N - 1 bytes are copied over the zeroed field, so the last byte stays zero and the
  // field is always terminated.
  memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

// Indexed by the value of Op, so the order must follow the enum. The assertion below catches a
// missing name but not two swapped ones. The journal stores these names, and ParseJournalLine
// reads at most 31 characters of one.
const char* const kOpNames[] = {
    "InfoSet", "InfoGet",  "InfoDelete", "RangeSet",     "RangeGet",     "BasisSet",
    "BasisGet", "LogWrite", "KvSet",      "KvGet",        "BackupAdd",    "BackupDelete",
    "BackupList", "MonitorAdd", "MonitorCount", "MonitorDelete",
};
static_assert(sizeof kOpNames / sizeof kOpNames[0] == static_cast<size_t>(Op::kCount),
              "one name per operation");

bool In(int status, std::initializer_list<int> codes) {
  for (int code : codes)
    if (status == code) return true;
  return false;
}

// The path as the library stores it: cut right after its last separator when something follows.
std::string CutToFolder(std::string path) {
  // "C:\Docs\o3\file-5.docx" becomes "C:\Docs\o3\". A path that ends in a separator, or has none,
  // is returned unchanged.
  size_t at = path.find_last_of("\\/");
  if (at != std::string::npos && at + 1 < path.size()) path.resize(at + 1);
  return path;
}

}  // namespace

const char* OpName(Op op) {
  int index = static_cast<int>(op);
  return index >= 0 && index < static_cast<int>(Op::kCount) ? kOpNames[index] : "?";
}

// ---- values ---------------------------------------------------------------------------------

std::string InfoGuid(int process, int key) { return Format("p%02d-r%03d", process, key); }

// Keys 0, 1, 2, 3 give states 1, 2, 3, 1. The state depends on the key alone, so a new version of
// a record never changes its state, and the query in UpsertCalls can pick the table from the key.
int InfoState(int key) { return 1 + key % 3; }

TIERSTAMP_INFO MakeInfo(int process, int key, int version) {
  TIERSTAMP_INFO info;
  // Fields that the chosen state does not fill stay zero, so two calls with the same arguments
  // give equal records.
  memset(&info, 0, sizeof info);
  Put(info.FileGUID, InfoGuid(process, key));
  info.State = InfoState(key);
  Put(info.FileName, Format("plan-%d-%d-v%d.docx", process, key, version));
  Put(info.FilePath, Format("/srv/docs/p%02d/", process));
  Put(info.UnitName, Format("unit 'v%d'", version));
  // The factor is just above 2^32, so from version 1 on the size needs more than 32 bits and a
  // narrowed column or variable would show. Version 2 with key 5 gives 8589934627.
  info.FileSize = static_cast<int64_t>(version) * 4294967311LL + key;
  info.FileSec = version % 5;
  info.SecType = version % 3;
  info.RecommendSec = version % 4;
  info.RecommendSecType = version % 2;
  info.SubmitUserID = process * 1000 + key;
  Put(info.SubmitUserName, Format("%s %d", kGbkSecret, version));
  // The remainders keep the date valid for any version from 0 up: version 59 gives day 04 and
  // second 59.
  Put(info.SubmitTime, Format("2024-01-%02d 10:00:%02d", 1 + version % 28, version % 60));
  // State 1 fills the Pre part; states 2 and 3 fill Permission and the Formal part instead.
  if (info.State == 1) {
    info.Pre.AuditUserID = version;
    Put(info.Pre.AuditUserName, Format("auditor %d", version));
  } else {
    info.Permission = 1 + version % 7;
    info.Formal.IsUpload = version % 2 != 0;
    Put(info.Formal.DownloadTime, Format("2024-02-01 00:00:%02d", version % 60));
    Put(info.Formal.TierstampTime, Format("2024-02-02 00:00:%02d", version % 60));
    info.Formal.ResponseUserID = -version;
    Put(info.Formal.ResponseUserName, Format("responder %d", version));
    info.Formal.IssueUserID = version * 3;
    Put(info.Formal.IssueUserName, Format("issuer \"%d\"", version));
    Put(info.Formal.IssueTime, Format("2024-02-03 00:00:%02d", version % 60));
  }
  info.DeadlineType = version % 3;
  info.DeadlineSpace = version;
  Put(info.DeadlineDate, Format("2030-12-%02d", 1 + version % 28));
  Put(info.DeadlineDesc, Format("until %d; then review", version));
  // The apostrophe, semicolon and percent sign are special in SQL or format strings, so they come
  // back intact only if the text was carried as data. The doubled percent sign yields a single
  // one.
  Put(info.Notes, Format("note %d: 50%% done, it's fine", version));
  info.KnownRangeType = version % 4;
  Put(info.KnownRange, Format("range of %d", version));
  return info;
}

std::vector<KNOWN_RANGE_NODE> MakeRange(int version) {
  // One to four nodes, so rewriting a key with another version also changes the length of its
  // list. Version 6 gives three: {1, 60}, {2, 61}, {3, 62}.
  std::vector<KNOWN_RANGE_NODE> nodes(1 + version % 4);
  for (size_t j = 0; j < nodes.size(); ++j)
    nodes[j] = {static_cast<int32_t>(j % 3 + 1), version * 10 + static_cast<int32_t>(j)};
  return nodes;
}

std::vector<TIERSTAMP_BASIS_NODE> MakeBasis(int version) {
  // One to three nodes: version 5 gives the IDs 50, 51 and 52, named with the suffixes 5.0, 5.1
  // and 5.2.
  std::vector<TIERSTAMP_BASIS_NODE> nodes(1 + version % 3);
  for (size_t j = 0; j < nodes.size(); ++j) {
    memset(&nodes[j], 0, sizeof nodes[j]);
    nodes[j].BasisID = version * 10 + static_cast<int32_t>(j);
    Put(nodes[j].BasisName, Format("%s %d.%d", kGbkBasis, version, static_cast<int>(j)));
  }
  return nodes;
}

TIERSTAMP_LOG MakeLog(int owner, int index) {
  TIERSTAMP_LOG entry;
  memset(&entry, 0, sizeof entry);
  entry.UserID = owner;
  Put(entry.UserName, Format("user %d", owner));
  Put(entry.ComputerID, Format("CID-%d", owner));
  Put(entry.ComputerName, Format("pc-%d", owner));
  // The remainders keep both octets within 0 to 255. Addresses repeat after 256 indexes, which is
  // harmless because Reserved1 holds the full index.
  Put(entry.IPAddr, Format("10.0.%d.%d", owner % 256, index % 256));
  Put(entry.FileGuid, Format("o%03d-l%06d", owner, index));
  Put(entry.FileName, Format("file %d.docx", index));
  Put(entry.FilePath, Format("C:\\Docs\\o%d\\file-%d.docx", owner, index));
  entry.FileSec = index % 5;
  entry.SecType = index % 3;
  entry.TierstampState = 1 + index % 3;
  Put(entry.LogTime, Format("2024-02-03 04:05:%02d", index % 60));
  entry.Type = index % 9;
  entry.Result = index % 4;
  Put(entry.Comment, Format("said \"%d\"\tok %s", index, kGbkSecret));
  Put(entry.Notes, Format("notes %d%%", index));
  Put(entry.PackageName, Format("package-%d", owner));
  Put(entry.FileVersion, Format("1.%d", index));
  entry.Reserved1 = index;
  Put(entry.Reserved3, Format("r3 %d", index));
  return entry;
}

int LogUpload(int index) { return index % 4 != 0 ? 1 : 0; }
int LogAnswer(int index) { return index % 3 == 0 ? 7 : 0; }
// An entry stays out of the offline table only if it is written for upload and the answer is 0.
// Index 1 is not parked; index 3 is, because its answer is 7, and so is index 4, whose upload flag
// is 0.
bool LogParked(int index) { return !(LogUpload(index) == 1 && LogAnswer(index) == 0); }

const char* LogColumns() {
  return "UserID,UserName,ComputerID,ComputerName,IPAddr,FileGuid,FileName,FilePath,FileSec,"
         "SecType,TierstampState,LogTime,Type,Result,Comment,Notes,PackageName,FileVersion,"
         "Reserved1,Reserved3";
}

std::vector<std::string> LogRow(const TIERSTAMP_LOG& e) {
  auto text = [](const char* field, size_t capacity) {
    // Reads at most capacity - 1 bytes, so a field without a terminator is neither overrun nor
    // returned in full.
    return std::string(field, strnlen(field, capacity - 1));
  };
// A macro, because sizeof must see the array member itself; passed to a function as a pointer, the
// field would lose its capacity.
#define TEXT(field) text(e.field, sizeof e.field)
  // The order must match LogColumns() position by position, since values and column names are
  // paired only by place.
  return {std::to_string(e.UserID), TEXT(UserName), TEXT(ComputerID), TEXT(ComputerName),
          TEXT(IPAddr), TEXT(FileGuid), TEXT(FileName), CutToFolder(TEXT(FilePath)),
          std::to_string(e.FileSec), std::to_string(e.SecType), std::to_string(e.TierstampState),
          TEXT(LogTime), std::to_string(e.Type), std::to_string(e.Result), TEXT(Comment),
          TEXT(Notes), TEXT(PackageName), TEXT(FileVersion), std::to_string(e.Reserved1),
          TEXT(Reserved3)};
#undef TEXT
}

std::string KvKey(int process, int key) { return Format("p%02d-k%03d", process, key); }

std::string KvValue(int process, int key, int version) {
  std::string value = Format("v%d of %d/%d: it's 100%% \"ok\";\n", version, process, key);
  // Adds 0 to 39 pieces, so successive versions lengthen the value until it drops back: version 39
  // adds 39 pieces, version 40 none.
  for (int i = 0; i < version % 40; ++i) value += kGbkSecret + Format(" %d,", i);
  return value;
}

std::string BackupPath(int process, int key) {
  // Keys that differ by a multiple of six share a path: 1, 7, 13 and 19 all give Dir1. They differ
  // by fingerprint, which gives a deletion by path several entries to remove.
  return Format("/P%02d/Dir%d/File.doc", process, key % 6);
}

std::string BackupFingerprint(int key) { return Format("fp%03d", key); }

BACKUP_FILE_INFO MakeBackup(int process, int key, int version) {
  BACKUP_FILE_INFO info;
  memset(&info, 0, sizeof info);
  Put(info.FilePath, BackupPath(process, key));
  Put(info.Fingerprint, BackupFingerprint(key));
  Put(info.FingerprintParent, Format("parent %d", version));
  info.Type = version % 3;
  info.Version = version;
  // The version sits above bit 33 and the key in the low bits, so the size exceeds 32 bits from
  // version 1 on. Version 3 with key 5 gives 51539607557.
  info.FileSize = (static_cast<int64_t>(version) << 34) | key;
  Put(info.ModifiedTime, Format("2024-03-04 05:06:%02d", version % 60));
  Put(info.RecordTime, Format("2024-03-05 05:06:%02d", version % 60));
  Put(info.BackUpPath, Format("/backup/%d/%d/v%d", process, key, version));
  info.Compress = version % 2;
  info.BackUpStatus = version % 4;
  info.Reserved1 = version;
  info.Reserved2 = -version;
  info.Reserved3 = key;
  Put(info.Reserved4, Format("r4 %d", version));
  Put(info.Reserved5, Format("r5 '%d'", version));
  Put(info.Reserved6, Format("r6 %s", kGbkSecret));
  return info;
}

bool BackupDeletesPath(int version) { return version % 5 == 0; }

std::string MonitorUser(int process, bool temporary) {
  return Format(temporary ? "temp-p%02d" : "user-p%02d", process);
}

bool MonitorTemporary(int index) { return index % 4 == 0; }

MONITOR_LOG_ITEM MakeMonitorItem(int process, int index) {
  MONITOR_LOG_ITEM item;
  memset(&item, 0, sizeof item);
  Put(item.CheckType, kMonitorCheckType);
  Put(item.UserName, MonitorUser(process, MonitorTemporary(index)));
  Put(item.FileGUID, Format("p%02d-m%06d", process, index));
  Put(item.FileName, Format("name %d 'x'", index));
  item.Reserved1 = index;
  Put(item.Reserved2, Format("r2-%d", index));
  return item;
}

// ---- the same new keys from several processes -----------------------------------------------

const std::vector<UpsertCall>& UpsertCalls() {
  // Built once, on first use. The lambdas capture nothing, which lets them convert to the plain
  // function pointers of UpsertCall.
  static const std::vector<UpsertCall> calls = {
      {"info",
       [](ITierstampLocalData* store, int key, int process) {
         // Process 0 is fixed in the key and the real process number is passed as the version, so
         // all callers hit the same row with different contents.
         const TIERSTAMP_INFO info = MakeInfo(0, key, process);
         return store->SetTierstampInfo(&info);
       },
       [](int key) {
         return std::string("SELECT COUNT(*) FROM ") +
                (InfoState(key) == 1 ? "PreTierStampFile" : "TierstampFile") +
                " WHERE FileGUID='" + InfoGuid(0, key) + "';";
       }},
      {"mark",
       [](ITierstampLocalData* store, int key, int process) {
         MARK_FILE_INFO info;
         memset(&info, 0, sizeof info);
         Put(info.MD5, Format("%032d", process));
         info.LabelIndex = process;
         return store->SetMarkFileInfo(InfoGuid(0, key).c_str(), &info);
       },
       [](int key) {
         return "SELECT COUNT(*) FROM MarkFileInfo WHERE FileGUID='" + InfoGuid(0, key) + "';";
       }},
      {"kv",
       [](ITierstampLocalData* store, int key, int process) {
         return store->SetKeyValue(KvKey(0, key).c_str(), KvValue(0, key, process).c_str());
       },
       [](int key) {
         return "SELECT COUNT(*) FROM KeyValueTemp WHERE KeyName='" + KvKey(0, key) + "';";
       }},
      {"backup",
       [](ITierstampLocalData* store, int key, int process) {
         const BACKUP_FILE_INFO info = MakeBackup(0, key, process);
         return store->AddBackUpFileInfo(&info);
       },
       [](int key) {
         // Path and fingerprint together identify the row, as the path alone repeats every six
         // keys.
         return "SELECT COUNT(*) FROM FileFingerPrint WHERE FilePath='" + BackupPath(0, key) +
                "' AND Fingerprint='" + BackupFingerprint(key) + "';";
       }},
  };
  return calls;
}

// ---- model ------------------------------------------------------------------------------------

Outcome Model::Classify(Op op, int key, int status) const {
  auto has = [key](const std::map<int, int>& rows) { return rows.count(key) != 0; };
  auto read = [&](bool present, std::initializer_list<int> busy) {
    // Success for a row the model does not hold is a fault: the store returned something that
    // should not exist.
    if (status == 0) return present ? Outcome::Acknowledged : Outcome::Fault;
    // A 4 for a row that is present falls through to the busy list, so it is a fault for InfoGet
    // but busy for KvGet.
    if (status == 4 && !present) return Outcome::Refused;
    return In(status, busy) ? Outcome::Busy : Outcome::Fault;
  };
  auto write = [&](std::initializer_list<int> busy) {
    if (status == 0) return Outcome::Acknowledged;
    return In(status, busy) ? Outcome::Busy : Outcome::Fault;
  };
  switch (op) {
    case Op::InfoSet:
    case Op::KvSet:
    case Op::BackupAdd:
      return write({3});
    case Op::InfoGet:
      return read(has(info_), {3, 5});
    case Op::InfoDelete:
    case Op::LogWrite:
    case Op::BackupDelete:
      return write({3, 5});
    case Op::RangeSet:
    case Op::BasisSet:
      // The look-up of the record is stepped once: a busy file answers 4 as well.
      return read(has(info_), {3, 4, 5});
    case Op::RangeGet:
    case Op::BasisGet:
    case Op::BackupList:
      // Judged by status alone: 0 is acknowledged even for a key without entries, so comparing the
      // delivered list with the model is left to the caller.
      return write({3, 4, 5});
    case Op::KvGet:
      // A failed read step answers 4, like a missing row.
      return read(has(kv_), {3, 4});
    case Op::MonitorAdd:
      // The monitor operations use other codes than the rest: here 1 is success and 0 is busy.
      return status == 1 ? Outcome::Acknowledged : status == 0 ? Outcome::Busy : Outcome::Fault;
    case Op::MonitorCount:
      // The status is the count itself, so any value from zero up is a success.
      return status >= 0 ? Outcome::Acknowledged : status == -1 ? Outcome::Busy : Outcome::Fault;
    case Op::MonitorDelete:
      return status == 0 ? Outcome::Acknowledged : status == -1 ? Outcome::Busy : Outcome::Fault;
    case Op::kCount:
      break;
  }
  return Outcome::Fault;
}

void Model::Apply(Op op, int key, int version, int status) {
  // Attempts are recorded before the status is judged, so the touched and tried sets also hold
  // keys whose operation failed.
  switch (op) {
    case Op::InfoSet:
    case Op::InfoDelete:
      touchedInfo_.insert(key);
      break;
    case Op::LogWrite:
      triedLogs_.insert(key);
      break;
    case Op::KvSet:
      triedKv_.insert(key);
      break;
    case Op::BackupAdd:
    case Op::BackupDelete:
      triedBackup_.insert(key);
      break;
    case Op::MonitorAdd:
      triedMonitor_.insert(key);
      break;
    default:
      break;
  }
  // Must run before the maps change, because Classify looks the key up in them. RangeSet and
  // BasisSet are acknowledged only while info_ holds the key, so range_ and basis_ never hold a
  // key that info_ lacks.
  if (Classify(op, key, status) != Outcome::Acknowledged) return;
  switch (op) {
    case Op::InfoSet:
      // Only the record's version is replaced; the range and basis noted for the key stay as they
      // were.
      info_[key] = version;
      break;
    case Op::InfoDelete:
      // The record goes with its relations: they are always written with the record's state.
      info_.erase(key);
      range_.erase(key);
      basis_.erase(key);
      break;
    case Op::RangeSet:
      range_[key] = version;
      break;
    case Op::BasisSet:
      basis_[key] = version;
      break;
    case Op::LogWrite:
      logs_[key] = LogParked(key);
      break;
    case Op::KvSet:
      kv_[key] = version;
      break;
    case Op::BackupAdd:
      backup_[key] = version;
      break;
    case Op::BackupDelete:
      // Version 10 with key 7 removes every entry that shares the path of key 7, such as 1, 13 and
      // 19; version 11 removes key 7 alone.
      if (BackupDeletesPath(version)) {
        const std::string path = BackupPath(process_, key);
        for (auto it = backup_.begin(); it != backup_.end();)
          it = BackupPath(process_, it->first) == path ? backup_.erase(it) : std::next(it);
      } else {
        backup_.erase(key);
      }
      break;
    case Op::MonitorAdd:
      monitor_.insert(key);
      break;
    case Op::MonitorDelete:
      // The key plays no part: all temporary events go, that is the indexes divisible by four.
      // erase returns the next iterator, so the loop advances by std::next only past entries it
      // keeps.
      for (auto it = monitor_.begin(); it != monitor_.end();)
        it = MonitorTemporary(*it) ? monitor_.erase(it) : std::next(it);
      break;
    default:
      break;
  }
}

std::map<int, int> Model::BackupEntriesOf(const std::string& path) const {
  std::map<int, int> entries;
  for (const auto& [key, version] : backup_)
    if (BackupPath(process_, key) == path) entries[key] = version;
  return entries;
}

int Model::MonitorEvents(bool temporary) const {
  int count = 0;
  for (int index : monitor_)
    if (MonitorTemporary(index) == temporary) ++count;
  return count;
}

std::string FormatJournalLine(const JournalLine& line) {
  // A matched KvSet of key 12, version 85 and status 0 becomes "KvSet 12 85 0 1" and a newline.
  return Format("%s %d %d %d %d\n", OpName(line.op), line.key, line.version, line.status,
                line.matched ? 1 : 0);
}

bool ParseJournalLine(const std::string& text, JournalLine* line) {
  char name[32];
  int matched = 0;
  // The width 31 leaves room for the terminator in name. A line with fewer than five fields is
  // rejected, but the key, version and status may already be overwritten, so the caller must not
  // use the result after false.
  if (sscanf(text.c_str(), "%31s %d %d %d %d", name, &line->key, &line->version, &line->status,
             &matched) != 5)
    return false;
  for (int i = 0; i < static_cast<int>(Op::kCount); ++i) {
    if (strcmp(name, kOpNames[i]) == 0) {
      line->op = static_cast<Op>(i);
      line->matched = matched != 0;
      return true;
    }
  }
  // An unknown name is rejected, including the "?" that OpName gives for a value out of range.
  return false;
}

}  // namespace reliability
