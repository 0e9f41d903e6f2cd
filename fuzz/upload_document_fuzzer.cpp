// The upload document of arbitrary audit entries: one to three entries whose texts hold any byte
// values, fill their fields without a terminator or stop early, with any integers, and any
// identity texts. The document must parse as JSON, give back exactly the bytes of each field
// (up to its terminator, never beyond its capacity less one), and keep its layout byte for byte:
// "[" and "]" lines, objects of three blanks' indentation, 22 members in ascending byte order of
// their names at six blanks, " : " between name and value, commas between members and objects,
// a line feed after every line, escapes for '"', '\\' and the bytes 0x01..0x1F only.
//
// Input: a count byte; then per entry, for each field in record order, a text as a length byte
// and that many bytes (255: the whole field filled with the next byte, unterminated) or an
// integer as four bytes; then the three identity texts, each a length byte and its bytes.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audit_upload.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Int() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<int32_t>(value);
  }
  // A text field: its bytes as given (a NUL ends it early), or the whole field of one byte.
  void Text(char* field, size_t capacity) {
    const uint8_t length = Byte();
    if (length == 255) {
      memset(field, Byte() | 1, capacity);
      return;
    }
    for (size_t i = 0; i < length && i < capacity; ++i) field[i] = static_cast<char>(Byte());
  }
  std::string Identity() {
    std::string text;
    for (uint8_t length = Byte(); length > 0; --length) text += static_cast<char>(Byte());
    return std::string(text.c_str());  // a C text ends at its first NUL
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The members of the document, independently of the library's own table.
enum class Kind { Text, Number, ComputerId, ComputerName, IpAddr, FixedText, FixedZero };
struct Member {
  const char* name;
  Kind kind;
  size_t offset;
  size_t capacity;
};
#define TEXT(name, field) \
  Member { name, Kind::Text, offsetof(TIERSTAMP_LOG, field), sizeof(TIERSTAMP_LOG::field) }
#define NUMBER(name, field) Member{name, Kind::Number, offsetof(TIERSTAMP_LOG, field), 4}
const Member kMembers[] = {
    TEXT("Comment", Comment),
    {"ComputerID", Kind::ComputerId, 0, 0},
    {"ComputerName", Kind::ComputerName, 0, 0},
    TEXT("FileGuid", FileGuid),
    TEXT("FileName", FileName),
    TEXT("FilePath", FilePath),
    NUMBER("FileSec", FileSec),
    {"FileVersion", Kind::FixedText, 0, 0},
    {"IPAddr", Kind::IpAddr, 0, 0},
    NUMBER("LegalID", Result),
    TEXT("LogTime", LogTime),
    TEXT("Notes", Notes),
    TEXT("PackageName", PackageName),
    NUMBER("Reserved1", Reserved1),
    {"Reserved2", Kind::FixedZero, 0, 0},
    TEXT("Reserved3", Reserved3),
    {"Reserved4", Kind::FixedText, 0, 0},
    NUMBER("SecType", SecType),
    NUMBER("TierstampState", TierstampState),
    NUMBER("Type", Type),
    NUMBER("UserID", UserID),
    TEXT("UserName", UserName),
};
#undef TEXT
#undef NUMBER

// The text fields of the record in record order, with the integers between them.
struct RecordField {
  size_t offset;
  size_t size;
  bool text;
};
#define F(field, text) RecordField{offsetof(TIERSTAMP_LOG, field), sizeof(TIERSTAMP_LOG::field), text}
const RecordField kRecordFields[] = {
    F(ID, false),           F(UserID, false),    F(UserName, true),   F(ComputerID, true),
    F(ComputerName, true),  F(IPAddr, true),     F(FileGuid, true),   F(FileName, true),
    F(FilePath, true),      F(FileSec, false),   F(SecType, false),   F(TierstampState, false),
    F(LogTime, true),       F(Type, false),      F(Result, false),    F(Comment, true),
    F(Notes, true),         F(PackageName, true), F(FileVersion, true), F(Reserved1, false),
    F(Reserved3, true),
};
#undef F

[[noreturn]] void Fail(const char* what, const std::string& document) {
  fprintf(stderr, "upload document: %s\n---\n%s---\n", what, document.c_str());
  abort();
}

std::string FieldBytes(const TIERSTAMP_LOG& entry, const Member& member) {
  const char* at = reinterpret_cast<const char*>(&entry) + member.offset;
  return std::string(at, strnlen(at, member.capacity - 1));
}

int32_t FieldNumber(const TIERSTAMP_LOG& entry, const Member& member) {
  int32_t value;
  memcpy(&value, reinterpret_cast<const char*>(&entry) + member.offset, sizeof value);
  return value;
}

// The value of a string member as the layout writes it.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        if (c < 0x20) {
          char escape[8];
          snprintf(escape, sizeof escape, "\\u%04X", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
      }
    }
  }
  return out + "\"";
}

struct Expected {
  bool isText;
  std::string text;
  int32_t number;
};

Expected ValueOf(const TIERSTAMP_LOG& entry, const Member& member, const std::string* identity) {
  switch (member.kind) {
    case Kind::Text: return {true, FieldBytes(entry, member), 0};
    case Kind::Number: return {false, "", FieldNumber(entry, member)};
    case Kind::ComputerId: return {true, identity[0], 0};
    case Kind::ComputerName: return {true, identity[1], 0};
    case Kind::IpAddr: return {true, identity[2], 0};
    case Kind::FixedText: return {true, strcmp(member.name, "FileVersion") == 0 ? "1.0.0.1" : "", 0};
    case Kind::FixedZero: break;
  }
  return {false, "", 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  const int count = 1 + in.Byte() % 3;
  std::vector<TIERSTAMP_LOG> entries(static_cast<size_t>(count));
  for (TIERSTAMP_LOG& entry : entries) {
    memset(&entry, 0, sizeof entry);
    char* record = reinterpret_cast<char*>(&entry);
    for (const RecordField& field : kRecordFields) {
      if (field.text) {
        in.Text(record + field.offset, field.size);
      } else {
        const int32_t value = in.Int();
        memcpy(record + field.offset, &value, sizeof value);
      }
    }
  }
  const std::string identity[3] = {in.Identity(), in.Identity(), in.Identity()};
  const TIERSTAMP_LOG copy = entries[0];

  const std::string document = WriteUploadDocument(
      entries.data(), count, {identity[0].c_str(), identity[1].c_str(), identity[2].c_str()});
  if (memcmp(&copy, &entries[0], sizeof copy) != 0) Fail("the entry was changed", document);

  // The layout, byte for byte.
  std::string want = "[\n";
  constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];
  for (int i = 0; i < count; ++i) {
    want += "   {\n";
    for (size_t m = 0; m < kMemberCount; ++m) {
      const Expected value = ValueOf(entries[i], kMembers[m], identity);
      want += std::string("      \"") + kMembers[m].name + "\" : " +
              (value.isText ? Quoted(value.text) : std::to_string(value.number)) +
              (m + 1 < kMemberCount ? ",\n" : "\n");
    }
    want += i + 1 < count ? "   },\n" : "   }\n";
  }
  want += "]\n";
  if (document != want) Fail("layout differs from the expected document", document);
  for (unsigned char c : document)
    if (c < 0x20 && c != '\n') Fail("a raw control byte", document);

  // And it is JSON that gives back exactly the bytes of every field.
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(document.data(), document.data() + document.size(), &root, &errors))
    Fail(("not JSON: " + errors).c_str(), document);
  if (!root.isArray() || root.size() != static_cast<unsigned>(count))
    Fail("not an array of the entries", document);
  for (int i = 0; i < count; ++i) {
    const Json::Value& object = root[i];
    if (!object.isObject() || object.size() != kMemberCount) Fail("not 22 members", document);
    for (const Member& member : kMembers) {
      const Expected value = ValueOf(entries[static_cast<size_t>(i)], member, identity);
      const Json::Value& got = object[member.name];
      if (value.isText ? !got.isString() || got.asString() != value.text
                       : !got.isInt() || got.asInt() != value.number)
        Fail(member.name, document);
    }
  }
  return 0;
}
