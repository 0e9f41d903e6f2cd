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

#include "marking/audit_upload.h"

using namespace tierstamp;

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

// True when raw, the text between a string value's quotes, escapes '"', '\\' and the bytes below
// 0x20 and nothing else: the short forms where JSON has them, \u00XX in capitals for the other
// control bytes, every other byte as it is. Whether the escapes give back the field's bytes is
// the JSON reader's check below.
bool EscapesOnlyWhatMustBe(const std::string& raw) {
  static const std::string kShort = "\"\\bfnrt";
  static const std::string kHex = "0123456789ABCDEF";
  for (size_t i = 0; i < raw.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c < 0x20 || c == '"') return false;
    if (c != '\\') continue;
    if (++i >= raw.size()) return false;
    if (kShort.find(raw[i]) != std::string::npos) continue;
    if (raw.compare(i, 3, "u00") != 0 || i + 5 > raw.size()) return false;
    const size_t high = kHex.find(raw[i + 3]), low = kHex.find(raw[i + 4]);
    if (high == std::string::npos || low == std::string::npos) return false;
    const size_t byte = high * 16 + low;
    if (byte >= 0x20 || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' ||
        byte == '\t')
      return false;
    i += 4;
  }
  return true;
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

  // The layout, line for line: brackets, braces and member names where they belong, numbers in
  // decimal, strings quoted with only the escapes they need.
  std::vector<std::string> lines;
  for (size_t at = 0; at < document.size();) {
    const size_t end = document.find('\n', at);
    if (end == std::string::npos) Fail("a line without its line feed", document);
    lines.push_back(document.substr(at, end - at));
    at = end + 1;
  }
  constexpr size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];
  if (lines.size() != 2 + static_cast<size_t>(count) * (kMemberCount + 2) || lines.front() != "[" ||
      lines.back() != "]")
    Fail("not one line per bracket, brace and member", document);
  size_t line = 1;
  for (int i = 0; i < count; ++i) {
    if (lines[line++] != "   {") Fail("an object does not open alone", document);
    for (size_t m = 0; m < kMemberCount; ++m) {
      const Expected value = ValueOf(entries[i], kMembers[m], identity);
      const std::string prefix = std::string("      \"") + kMembers[m].name + "\" : ";
      const std::string suffix = m + 1 < kMemberCount ? "," : "";
      const std::string& got = lines[line++];
      if (got.compare(0, prefix.size(), prefix) != 0 || got.size() < prefix.size() + suffix.size() ||
          got.compare(got.size() - suffix.size(), suffix.size(), suffix) != 0)
        Fail(kMembers[m].name, document);
      const std::string shown =
          got.substr(prefix.size(), got.size() - prefix.size() - suffix.size());
      if (value.isText ? shown.size() < 2 || shown.front() != '"' || shown.back() != '"' ||
                             !EscapesOnlyWhatMustBe(shown.substr(1, shown.size() - 2))
                       : shown != std::to_string(value.number))
        Fail(kMembers[m].name, document);
    }
    if (lines[line++] != (i + 1 < count ? "   }," : "   }")) Fail("an object does not close", document);
  }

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
