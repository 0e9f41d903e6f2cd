// The command table with each command's help, and the pieces the handlers share.
#include "commands.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "output.h"
#include "system.h"

const Command kCommands[] = {
    {"status", "", "[--json]",
     "the database, rows per table, parked audit entries",
     "Reads the database beside the library without changing it. A database that is missing\n"
     "or is not a store is reported as such (exit code 2), one that cannot be read, locked by\n"
     "another process or damaged, with exit code 6. Warnings name a directory or file\n"
     "that this user may not write (where the store cannot work) and tables or columns that\n"
     "differ from the library's. With --json the same as one JSON object: library, database,\n"
     "exists, objectsCreated, tables (rows, null when missing), parked, warnings; without a\n"
     "database: library, database, exists and error.\n",
     nullptr, "tierstamp status --json", Status},
    {"check", "", "",
     "look for faults in the store's database, one line each",
     "Reads the database beside the library without changing it and prints one line per\n"
     "finding: what PRAGMA integrity_check reports, a table or column that differs from what\n"
     "the library creates, a knowledge-range or basis row whose marking record is gone, a key\n"
     "held by more than one row (table, key, number of rows) and parked audit entries. Exit\n"
     "code 0 only when all is well, 4 with findings (a damaged database too), 2 when there\n"
     "is no database or the file is not one, 6 when another process locks it. A text that\n"
     "is not valid in the code page is shown with \\xNN for each byte that is not.\n",
     nullptr, "tierstamp check", Check},
    {"backup-db", "", "FILE",
     "copy the store's database to FILE, also while the client runs",
     "Copies the database beside the library with SQLite's online backup, which gives a\n"
     "consistent copy while another process reads or writes the store. FILE must not exist:\n"
     "backup-db never overwrites (exit code 1), and FILE - is refused. A copy that fails\n"
     "leaves nothing behind. The copy is checked with PRAGMA quick_check: a copy that fails\n"
     "it, as its source is damaged, is kept and reported with exit code 4 (`tierstamp check`\n"
     "says where); a database that another process locks, exit code 6. A store that this user\n"
     "may not write is read as it lies on the disk, with a warning that the last commits may\n"
     "be missing.\n",
     nullptr, "tierstamp backup-db /var/backups/vTierStampData-2024-03-05.db", BackupDb},
    {"prepare", "", "[--group GROUP] [--dry-run]",
     "make the store's files and let GROUP write them (the installer's step)",
     "Run by the installer, with its rights, for a library in a folder that only the\n"
     "administrators may change. Makes the database beside the library with the store's\n"
     "tables in WAL journal mode, and its -wal, -shm and -replay files, and gives write access\n"
     "to exactly these four files, never to the folder: on POSIX to the group GROUP, a name\n"
     "or number that is needed (the files' group, mode 0660); on Windows to the SID GROUP\n"
     "(default S-1-5-32-545, the local Users group) by an entry of each file's own access\n"
     "list, without inheritance. The store then creates and deletes no file at run time. Run\n"
     "again it changes nothing and keeps every row. --dry-run says what it would do.\n",
#ifdef _WIN32
     nullptr, "tierstamp prepare --dry-run", Prepare},
#else
     nullptr, "tierstamp prepare --group users", Prepare},
#endif

    {"info", "set", "JSON", "store a file's marking record",
     "Inserts the record, or rewrites whole the stored record of its FileGUID in the table of\n"
     "its stage: State 1 is a preliminary record, any other positive State (2, 3, ...) a\n"
     "formal one, kept with the State given.\n"
     "Preliminary records carry AuditUserID and AuditUserName; formal records carry\n"
     "Permission, IsUpload and the download, response and issue members.\n",
     &kTierstampInfoType,
     "tierstamp info set '{\"FileGUID\":\"5f0c1d2e\",\"State\":1,\"FileName\":\"plan.docx\",\n"
     "                      \"FilePath\":\"/srv/docs/\",\"FileSec\":2,\"AuditUserName\":\"li\"}'",
     InfoSet},
    {"info", "get", "STATE GUID", "show a file's marking record of one stage",
     "STATE 1 reads the preliminary table, any other positive STATE the formal table.\n",
     nullptr, "tierstamp info get 1 5f0c1d2e", InfoGet},
    {"info", "list", "STATE", "list a stage's marking records whose files exist",
     "Lists the records of the preliminary (STATE 1) or formal (any other STATE) table whose\n"
     "file exists: for a preliminary record the path FilePath followed directly by FileName,\n"
     "for a formal record FilePath alone. The list read keeps texts short: names, paths,\n"
     "KnownRange and Notes at most 259 bytes, user and unit names and deadline texts 63,\n"
     "times 35, FileGUID 32. A record with a text the list read cut carries the member\n"
     "\"Truncated\", the names of the cut members (an incomplete last character is dropped),\n"
     "and stderr says so; `info get` shows a record whole.\n",
     nullptr, "tierstamp info list 2", InfoList},
    {"info", "delete", "STATE GUID",
     "delete a marking record with its lists of STATE",
     "Removes the range and basis rows recorded with STATE and the record in the table STATE\n"
     "chooses. Deleting what does not exist succeeds, and stderr says \"nothing to delete\".\n",
     nullptr, "tierstamp info delete 1 5f0c1d2e", InfoDelete},

    {"range", "set", "STATE GUID JSON", "replace a file's knowledge range",
     "JSON is a non-empty array of nodes. The file needs its marking record in the table of\n"
     "STATE (status 4 otherwise). The nodes replace the file's range of every state.\n",
     &kKnownRangeNodeType,
     "tierstamp range set 1 5f0c1d2e '[{\"KnownNodeType\":1,\"KnownNodeID\":1001}]'", RangeSet},
    {"range", "get", "STATE GUID", "show a file's knowledge range of STATE", "",
     nullptr, "tierstamp range get 1 5f0c1d2e", RangeGet},
    {"basis", "set", "STATE GUID JSON", "replace a file's marking basis",
     "JSON is a non-empty array of basis entries. The file needs its marking record in the\n"
     "table of STATE (status 4 otherwise). The entries replace the file's basis of every state.\n",
     &kBasisNodeType,
     "tierstamp basis set 2 5f0c1d2e '[{\"BasisID\":7,\"BasisName\":\"regulation 7\"}]'",
     BasisSet},
    {"basis", "get", "STATE GUID", "show a file's marking basis of STATE", "",
     nullptr, "tierstamp basis get 2 5f0c1d2e", BasisGet},

    {"log", "write", "[--no-upload] JSON", "store an audit entry and send it",
     "Sends the entry through the sibling module beside the library (libvCourier.so,\n"
     "vCourier.dll on Windows) and keeps it in TierStampLog. An entry that is not accepted\n"
     "(or sent, with --no-upload) is also parked in TierStampLog_Field; `tierstamp status`\n"
     "counts them.\n",
     &kTierstampLogType,
     "tierstamp log write '{\"UserID\":7,\"UserName\":\"li\",\"FileGuid\":\"5f0c1d2e\",\n"
     "                       \"FilePath\":\"/srv/docs/plan.docx\",\"Type\":1,\"Result\":0}'",
     LogWrite},
    {"log", "list", "[--parked]", "show the audit log, or the parked entries",
     "Reads TierStampLog, or with --parked the offline table TierStampLog_Field, through a\n"
     "read-only connection of tierstamp's own, and prints its entries as a JSON array in the\n"
     "order they were written, each with the ID the store gave it.\n",
     nullptr, "tierstamp log list --parked", LogList},
    {"log", "replay", "", "send the parked audit entries again",
     "Sends each parked entry on its own and removes each accepted one. Status 5 means at\n"
     "least one entry was refused again and stays parked.\n",
     nullptr, "tierstamp log replay", LogReplay},

    {"mark", "set", "GUID JSON", "store a file's MD5, label, seal and watermark", "",
     &kMarkFileInfoType,
     "tierstamp mark set 5f0c1d2e '{\"MD5\":\"9e107d9d372bb6826bd81d3542a419d6\",\n"
     "                              \"LabelIndex\":1,\"SealIndex\":2,\"WatermarkIndex\":3}'",
     MarkSet},
    {"mark", "get", "GUID", "show a file's MD5, label, seal and watermark", "", nullptr,
     "tierstamp mark get 5f0c1d2e", MarkGet},

    {"kv", "set", "KEY VALUE|@FILE|-", "store a value under a key name",
     "Key names are compared exactly, letter case included; an empty KEY is refused. VALUE\n"
     "may be empty; @FILE takes the value from FILE and - from standard input, whole, read as\n"
     "a text file (a value that begins with @ is given that way): a UTF-8 byte-order mark is\n"
     "dropped, UTF-16 with its byte-order mark is converted, and UTF-16 without one is\n"
     "refused, as for JSON.\n", nullptr,
     "tierstamp kv set last-sync '2024-03-05 14:07:09'", KvSet},
    {"kv", "get", "KEY", "show the value of a key name",
     "Prints the value and a line end; a value that is not valid in the code page is shown\n"
     "with \\xNN for each byte that is not (and \\\\ for a backslash), with exit code 3.\n",
     nullptr, "tierstamp kv get last-sync", KvGet},
    {"kv", "list", "", "show every key name with its value",
     "Reads KeyValueTemp through a read-only connection of tierstamp's own and prints a JSON\n"
     "array of {\"KeyName\", \"Value\"} objects, by key name. A pair with a text that is not\n"
     "valid in the code page is shown escaped and names it in its member \"Invalid\" (exit\n"
     "code 3).\n",
     nullptr, "tierstamp kv list", KvList},

    {"backup", "add", "JSON", "add or update a fingerprint and backup entry",
     "An entry is identified by FilePath and Fingerprint, without regard to letter case.\n",
     &kBackupFileInfoType,
     "tierstamp backup add '{\"FilePath\":\"/srv/docs/plan.docx\",\"Fingerprint\":\"a1b2\",\n"
     "                       \"Version\":1,\"FileSize\":5120,\"BackUpPath\":\"/backup/a1b2\"}'",
     BackupAdd},
    {"backup", "list", "PATH", "list the fingerprint entries of a path", "", nullptr,
     "tierstamp backup list /srv/docs/plan.docx", BackupList},
    {"backup", "delete", "PATH [FINGERPRINT]", "delete one entry or every entry of a path",
     "Without FINGERPRINT every entry of PATH is deleted. Deleting what does not exist\n"
     "succeeds, and stderr says \"nothing to delete\".\n", nullptr,
     "tierstamp backup delete /srv/docs/plan.docx a1b2", BackupDelete},

    {"monitor", "add", "--db FILE JSON", "add a check event to a monitor-log database",
     "The monitor log is a database of its own, at FILE (created when missing). The store\n"
     "stamps each event with the local time.\n",
     &kMonitorLogItemType,
     "tierstamp monitor add --db /tmp/monitor.db '{\"CheckType\":\"usb\",\"UserName\":\"li\"}'",
     MonitorAdd},
    {"monitor", "count", "--db FILE USER CHECKTYPE TIME",
     "count a user's events after TIME, purge older ones",
     "Counts the events of USER and CHECKTYPE whose time is after TIME and DELETES those at\n"
     "or before it. TIME is a time stamp YYYY-MM-DD HH:MM:SS (2024-03-05 14:07:09), every\n"
     "field in range; a date alone, YYYY-MM-DD, is accepted and lies before every time of\n"
     "that day. Any other TIME is refused (exit code 1) before anything is counted or purged.\n"
     "FILE must exist (exit code 2 otherwise; nothing is created).\n",
     nullptr, "tierstamp monitor count --db /tmp/monitor.db li usb '2024-03-05 00:00:00'",
     MonitorCount},
    {"monitor", "delete", "--db FILE USER", "delete every event of a user",
     "FILE must exist (exit code 2 otherwise; nothing is created). A user without events\n"
     "has nothing to delete, which stderr says.\n", nullptr,
     "tierstamp monitor delete --db /tmp/monitor.db li", MonitorDelete},
};
const size_t kCommandCount = std::size(kCommands);

// ---- arguments --------------------------------------------------------------------------------

Arguments::Arguments(std::vector<std::string> list) : list_(std::move(list)) {
  optionsEnd_ = list_.size();
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i] == "--") {
      list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
      optionsEnd_ = i;
      break;
    }
}

std::string Arguments::TakeOption(const char* name) {
  for (size_t i = next_; i < optionsEnd_; ++i) {
    if (list_[i] != name) continue;
    if (i + 1 >= optionsEnd_) InputError(std::string(name) + " needs a value");
    std::string value = list_[i + 1];
    if (value.empty()) InputError(std::string(name) + " is empty: it needs a value");
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i),
                list_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    optionsEnd_ -= 2;
    return value;
  }
  return "";
}

bool Arguments::TakeFlag(const char* name) {
  for (size_t i = next_; i < optionsEnd_; ++i) {
    if (list_[i] != name) continue;
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
    --optionsEnd_;
    return true;
  }
  return false;
}

std::string Arguments::Next(const char* what) {
  if (next_ >= list_.size()) InputError(std::string("missing ") + what);
  return list_[next_++];
}

void Arguments::End() const {
  if (next_ < list_.size()) InputError("unexpected argument \"" + list_[next_] + "\"");
}

// ---- input and output -------------------------------------------------------------------------

std::string ReadArgument(const std::string& argument, const char* what) {
  if (argument == "-") {
    std::ostringstream in;
    in << std::cin.rdbuf();
    return in.str();
  }
  if (argument.empty() || argument[0] != '@') return argument;
  std::string path = argument.substr(1), text, reason;
  if (tool_system::KindOf(path) == tool_system::FileKind::kDirectory)
    InputError(std::string("cannot read the ") + what + " file " + path + ": it is a directory");
  if (!tool_system::ReadWholeFile(path, &text, &reason))
    InputError(std::string("cannot read the ") + what + " file " + path + ": " + reason);
  return text;
}

namespace {

// UTF-16 text (little-endian or big-endian) as UTF-8; false for a lone surrogate or an odd
// number of bytes.
bool Utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string* out) {
  if (bytes.size() % 2) return false;
  auto unit = [&](size_t i) {
    unsigned char a = static_cast<unsigned char>(bytes[i]);
    unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (size_t i = 0; i < bytes.size(); i += 2) {
    unsigned long code = static_cast<unsigned long>(unit(i));
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return false;
      unsigned long low = static_cast<unsigned long>(unit(i + 2));
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | code >> 6);
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | code >> 12);
      *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | code >> 18);
      *out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return true;
}

// The bytes of a text file as UTF-8, as a text editor reads them: a byte-order mark says UTF-8
// (and is dropped) or UTF-16 (PowerShell's default for files it writes), which is converted.
// UTF-16 without a byte-order mark is refused for what it is. source names the text.
std::string TextFileContent(const std::string& bytes, const std::string& source) {
  auto starts = [&](const char* mark) { return bytes.compare(0, strlen(mark), mark) == 0; };
  if (starts("\xEF\xBB\xBF")) return bytes.substr(3);
  bool little = starts("\xFF\xFE"), big = starts("\xFE\xFF");
  if (!little && !big) {
    // A text holds no NUL byte; UTF-16 holds one in each ASCII character, all at odd offsets
    // (little-endian) or all at even ones (big-endian).
    size_t nuls[2] = {0, 0};
    for (size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] == '\0') ++nuls[i % 2];
    const bool utf16 = bytes.size() % 2 == 0 && (nuls[0] == 0) != (nuls[1] == 0);
    if (utf16)
      InputError(source + " looks like UTF-16 " + (nuls[0] ? "big" : "little") +
                 "-endian text without a byte-order mark: save it as UTF-8, or as UTF-16 with "
                 "a byte-order mark");
    return bytes;
  }
  std::string text;
  if (!Utf16ToUtf8(bytes.substr(2), big, &text))
    InputError(source + " begins with a UTF-16 " + (big ? "big" : "little") +
               "-endian byte-order mark but is no UTF-16 text");
  return text;
}

}  // namespace

std::string ReadTextArgument(const std::string& argument, const char* what) {
  std::string text = ReadArgument(argument, what);
  if (argument == "-")
    return TextFileContent(text, std::string("the ") + what + " on standard input");
  if (!argument.empty() && argument[0] == '@')
    return TextFileContent(text, std::string("the ") + what + " file " + argument.substr(1));
  return text;
}

Json::Value ReadJson(const std::string& argument) {
  std::string text = ReadTextArgument(argument, "JSON");
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
    for (char& c : errors)
      if (c == '\n') c = ' ';
    while (!errors.empty() && errors.back() == ' ') errors.pop_back();
    InputError("the JSON does not parse: " + errors);
  }
  return value;
}

void PrintJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  output::Write(output::kOut, Json::writeString(builder, value) + '\n');
}

namespace {

// Member names quoted and joined: "FileGUID", "Notes".
std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
  return text;
}

Json::Value NameArray(const std::vector<std::string>& names) {
  Json::Value array(Json::arrayValue);
  for (const std::string& name : names) array.append(name);
  return array;
}

}  // namespace

Json::Value StoredRecords::Show(const void* record, std::vector<std::string> cut,
                                std::string key) {
  std::vector<std::string> incomplete, invalid;
  Json::Value object = RecordToJson(type_, record, codePage_, stage_, &incomplete, &invalid);
  size_t number = ++shown_;
  for (const std::string& name : incomplete)
    if (std::find(cut.begin(), cut.end(), name) == cut.end()) cut.push_back(name);
  if (!cut.empty()) {
    object["Truncated"] = NameArray(cut);
    ++cutRecords_;
  }
  if (!invalid.empty()) {
    object["Invalid"] = NameArray(invalid);
    const bool keyGiven = !key.empty();
    // Named by its key members as shown (a text quoted), else by its place in the output.
    for (size_t i = 0; i < type_.count && !keyGiven; ++i) {
      const Member& m = type_.members[i];
      if (!(m.flags & kRequired) || !object.isMember(m.field.column)) continue;
      const Json::Value& value = object[m.field.column];
      key += std::string(key.empty() ? "" : ", ") + m.field.column + " " +
             (value.isString() ? "\"" + value.asString() + "\"" : std::to_string(value.asInt64()));
    }
    invalidRecords_.push_back(std::string(type_.name) +
                              (key.empty() ? " number " + std::to_string(number) + " of the output"
                                           : " with " + key) +
                              ": " + Names(invalid));
  }
  return object;
}

void StoredRecords::Print(const Json::Value& value) const {
  PrintJson(value);
  if (cutRecords_)
    output::Print(output::kErr,
                  "tierstamp: the store's read cut texts of %s %s of %s; each names them in its "
                  "\"Truncated\" member\n",
                  std::to_string(cutRecords_).c_str(), cutRecords_ == 1 ? "record" : "records",
                  type_.name);
  ReportInvalidTexts(invalidRecords_, shown_, type_.name, codePage_);
}

void ReportInvalidTexts(const std::vector<std::string>& records, size_t shown,
                        const std::string& type, const CodePage& codePage) {
  if (records.empty()) return;
  for (const std::string& record : records)
    output::Print(output::kErr,
                  "tierstamp: %s not valid %s text; shown with \\xNN for each byte that is not "
                  "(and \\\\ for a backslash), named in its \"Invalid\" member\n",
                  record.c_str(), codePage.name().c_str());
  size_t count = records.size();
  throw Failure(kExitCodePage, std::to_string(count) + " of " + std::to_string(shown) + " " +
                                   (shown == 1 ? "record" : "records") + " of " + type +
                                   (count == 1 ? " holds" : " hold") + " texts that are not " +
                                   "valid " + codePage.name() +
                                   " text (choose the store's code page with --code-page)");
}

int32_t ParseState(const std::string& text) {
  int32_t state = 0;
  bool number = !text.empty() && text[0] >= '1' && text[0] <= '9' && text.size() <= 10;
  for (size_t i = 0; number && i < text.size(); ++i) {
    number = text[i] >= '0' && text[i] <= '9';
    long long next = state * 10LL + (text[i] - '0');
    number = number && next <= INT32_MAX;
    if (number) state = static_cast<int32_t>(next);
  }
  if (!number) InputError("STATE must be a positive number, " + std::string(kStateMeaning) +
                          ", not \"" + text + "\"");
  return state;
}

void CheckMarkingKey(const TIERSTAMP_INFO& info) {
  if (info.State < 1)
    InputError("member \"State\" must be a positive number, " + std::string(kStateMeaning) +
               ", not " + std::to_string(info.State));
  if (info.FileGUID[0] == '\0')
    InputError("member \"FileGUID\" is empty: a marking record needs a non-empty key");
}

std::string NonEmptyKey(const std::string& key, const char* what) {
  if (key.empty())
    InputError(std::string(what) + " is empty: the store finds its rows by a non-empty key");
  return key;
}

void MonitorFailure(const char* operation, int result, const char* meaning) {
  throw Failure(kExitMonitor,
                std::string(operation) + " answered " + std::to_string(result) + ": " + meaning);
}
