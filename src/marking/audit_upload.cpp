// Upload of audit entries through the sibling's audit object.
//
// Every send (of WriteTierstampLog, and of each entry of the replay) reads the computer ID from the
// client product's INI file, looks up the host name and address, writes the entries as one upload
// document and hands it to the audit object. Nothing is kept from one send to the next: an INI
// file or an address that changed is in the very next document.
#include "marking/audit_upload.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "TierstampContract.h"
#include "base/text.h"
#include "core/sql.h"
#include "core/trace.h"
#include "peers/audit_log.h"
#include "platform/platform.h"

namespace tierstamp {

namespace {

constexpr size_t kPathCapacity = TIERSTAMP_PATH_CAPACITY;
constexpr size_t kSystemHostNameCapacity = 256;
constexpr const char kIniFile[] = "KeystoneClient.ini";
constexpr int kUploadKind = 2;

// Where a member of the document takes its value from.
enum class Source : uint8_t {
  Entry,         // a field of the entry (Text or Int32)
  ComputerId,    // the identity found at send time
  ComputerName,
  IpAddr,
  FixedText,     // the constant text
  FixedNumber,   // zero
};

struct Member {
  Field field;  // field.column is the member name
  Source source;
  const char* fixedText;
};

constexpr Member EntryMember(Field field) { return {field, Source::Entry, nullptr}; }
constexpr Member Other(const char* name, Source source, const char* fixedText = nullptr) {
  return {Field{name, FieldType::Text, 0, 0}, source, fixedText};
}

#define LOG_FIELD(name, member, type) EntryMember(RECORD_FIELD(TIERSTAMP_LOG, name, member, type))

// The members of every object, in the order in which they are written.
constexpr Member kMembers[] = {
    LOG_FIELD("Comment", Comment, Text),
    Other("ComputerID", Source::ComputerId),
    Other("ComputerName", Source::ComputerName),
    LOG_FIELD("FileGuid", FileGuid, Text),
    LOG_FIELD("FileName", FileName, Text),
    LOG_FIELD("FilePath", FilePath, Text),
    LOG_FIELD("FileSec", FileSec, Int32),
    Other("FileVersion", Source::FixedText, "1.0.0.1"),
    Other("IPAddr", Source::IpAddr),
    LOG_FIELD("LegalID", Result, Int32),
    LOG_FIELD("LogTime", LogTime, Text),
    LOG_FIELD("Notes", Notes, Text),
    LOG_FIELD("PackageName", PackageName, Text),
    LOG_FIELD("Reserved1", Reserved1, Int32),
    Other("Reserved2", Source::FixedNumber),
    LOG_FIELD("Reserved3", Reserved3, Text),
    Other("Reserved4", Source::FixedText, ""),
    LOG_FIELD("SecType", SecType, Int32),
    LOG_FIELD("TierstampState", TierstampState, Int32),
    LOG_FIELD("Type", Type, Int32),
    LOG_FIELD("UserID", UserID, Int32),
    LOG_FIELD("UserName", UserName, Text),
};

#undef LOG_FIELD

// Receivers read the members in ascending byte order of their names, whatever order a value was
// built in: the table must keep that order.
constexpr bool NamesAscending() {
  for (size_t i = 1; i < sizeof kMembers / sizeof kMembers[0]; ++i) {
    const char* a = kMembers[i - 1].field.column;
    const char* b = kMembers[i].field.column;
    size_t k = 0;
    while (a[k] && a[k] == b[k]) ++k;
    if (static_cast<unsigned char>(a[k]) >= static_cast<unsigned char>(b[k])) return false;
  }
  return true;
}
static_assert(NamesAscending(), "document members out of byte order");
static_assert(sizeof kMembers / sizeof kMembers[0] == 22, "document has 22 members");

void AppendString(std::string& out, const char* text, size_t length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          out.append(escape, sizeof escape);
        } else {
          out += static_cast<char>(c);  // bytes of 0x80 and above stay in the client's code page
        }
    }
  }
  out += '"';
}

void AppendNumber(std::string& out, int32_t value) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

void AppendValue(std::string& out, const Member& member, const TIERSTAMP_LOG& entry,
                 const UploadIdentity& identity) {
  const char* text = nullptr;
  switch (member.source) {
    case Source::Entry: {
      const char* at = reinterpret_cast<const char*>(&entry) + member.field.offset;
      if (member.field.type == FieldType::Int32) {
        int32_t value;
        memcpy(&value, at, sizeof value);
        AppendNumber(out, value);
      } else {
        AppendString(out, at, FieldLength(at, member.field.capacity));
      }
      return;
    }
    case Source::FixedNumber:
      AppendNumber(out, 0);
      return;
    case Source::ComputerId: text = identity.computerId; break;
    case Source::ComputerName: text = identity.computerName; break;
    case Source::IpAddr: text = identity.ipAddr; break;
    case Source::FixedText: text = member.fixedText; break;
  }
  if (!text) text = "";
  AppendString(out, text, strlen(text));
}

// Reads "ComputerID" of section "SYSTEM" from the client product's INI file. Leaves computerId
// empty when the INI path does not fit its buffer: a cut path would name another file.
void ReadComputerId(char (&computerId)[kComputerIdCapacity]) {
  char directory[kPathCapacity];
  char path[kPathCapacity];
  if (!platform::SystemDirectory(directory, sizeof directory) ||
      !platform::JoinPath(directory, kIniFile, false, path, sizeof path))
    return;
  platform::ProfileString(path, "SYSTEM", "ComputerID", "", computerId, sizeof computerId);
}

}  // namespace

std::string WriteUploadDocument(const TIERSTAMP_LOG* entries, int count,
                                const UploadIdentity& identity) {
  std::string out;
  if (!entries || count <= 0) {
    out = "[]\n";
    return out;
  }
  out.reserve(static_cast<size_t>(count) * 1024);
  out += "[\n";
  constexpr size_t kLast = sizeof kMembers / sizeof kMembers[0] - 1;
  for (int i = 0; i < count; ++i) {
    out += "   {\n";
    for (size_t m = 0; m <= kLast; ++m) {
      out += "      \"";
      out += kMembers[m].field.column;
      out += "\" : ";
      AppendValue(out, kMembers[m], entries[i], identity);
      out += m < kLast ? ",\n" : "\n";
    }
    out += i + 1 < count ? "   },\n" : "   }\n";
  }
  out += "]\n";
  return out;
}

// The messages name WSAStartup and gethostbyname as hosts and their logs know them: fixed texts,
// kept also where the system has no socket start-up call or the address is found another way.
int GetLocalHostAndIp(char* hostName, char* ipAddr) {
  int error = platform::SocketsStartup();
  if (error != 0) {
    SCRIBE("GetLocalHostAndIp").Print("WSAStartup 失败 ， error== %d \n", error);
  } else {
    char name[kSystemHostNameCapacity] = {};
    error = platform::HostName(name, sizeof name);
    if (error != 0) {
      SCRIBE("GetLocalHostAndIp").Print("gethostname 失败 ， error== %d \n", error);
    } else {
      // Copied whole or not at all: a cut name would name another computer.
      const size_t length = strlen(name);
      if (length < kHostNameCapacity) memcpy(hostName, name, length + 1);
      error = platform::HostAddress(name, ipAddr, kIpAddrCapacity);
      if (error != 0) SCRIBE("GetLocalHostAndIp").Print("gethostbyname 失败 ， error== %d \n", error);
    }
  }
  platform::SocketsCleanup();
  return error;
}

int UploadTierStampLog(AuditSource& source, const TIERSTAMP_LOG* tierstampLog, int count) try {
  if (!tierstampLog || count <= 0) {
    SCRIBE("UploadTierStampLog").Print("error UploadTierStampLog NULL == tierstampLog\n");
    return 1;
  }
  char computerId[kComputerIdCapacity] = {};
  ReadComputerId(computerId);
  char hostName[kHostNameCapacity] = {};
  char ipAddr[kIpAddrCapacity] = {};
  GetLocalHostAndIp(hostName, ipAddr);
  // The audit object is held for the send and given back on every way out.
  struct Borrowed {
    AuditSource& source;
    IAuditLog* object;
    ~Borrowed() {
      if (object) source.GiveBack(object);
    }
  } audit{source, source.Borrow()};
  if (!audit.object) return 1;
  const std::string document =
      WriteUploadDocument(tierstampLog, count, {computerId, hostName, ipAddr});
  const int result = audit.object->UploadOperLog(kUploadKind, document.c_str());
  if (result != 0) {
    SCRIBE("UploadTierStampLog")
        .Print("error UploadOperLog,ret=[%d],buffer=【%s】\n", result, document.c_str());
  }
  return result;
} catch (...) {
  return 1;
}

}  // namespace tierstamp
