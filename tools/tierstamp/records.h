// The boundary records as JSON objects. Each record's members come from the store's table
// descriptions (a member has its column's name, its field's type, offset and capacity) and drive
// both directions and the member lists of the help.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "schema/tables.h"

enum MemberFlag : uint8_t {
  kRequired = 1,     // the input must give it
  kPreliminary = 2,  // TIERSTAMP_INFO: meaningful for the preliminary State only
  kFormal = 4,       // TIERSTAMP_INFO: meaningful for any other State only
  kNotStored = 8,    // carried by the record but neither stored nor filled: refused on input
};

struct Member {
  tierstamp::Field field;  // field.column is the field's (and the member's) name
  uint8_t flags;
  uint16_t limit;  // most bytes of a text the store keeps and gives back; 0: capacity - 1
  const char* note;  // the column's note (Column::note), or null
};

struct RecordType {
  const char* name;
  size_t size;
  const Member* members;
  size_t count;
};

extern const RecordType kTierstampInfoType;
extern const RecordType kKnownRangeNodeType;
extern const RecordType kBasisNodeType;
extern const RecordType kTierstampLogType;
extern const RecordType kMarkFileInfoType;
extern const RecordType kBackupFileInfoType;
extern const RecordType kMonitorLogItemType;

// Which stage view of TIERSTAMP_INFO applies (by its State); every other record is kAny.
enum class Stage { kAny, kPreliminary, kFormal };
inline Stage StageOf(int32_t state) {
  return tierstamp::IsPreliminaryState(state) ? Stage::kPreliminary : Stage::kFormal;
}

// Fills a zero-filled record from a JSON object. Throws an input Failure naming the member for
// an unknown member, a member not stored, a member of the other stage, a wrong type, an integer
// out of range, a text that is not valid UTF-8, cannot be written in the code page, holds a NUL
// character or does not fit its field, and a missing required member. Nothing is cut.
void RecordFromJson(const RecordType& type, const Json::Value& object, const CodePage& codePage,
                    void* record);

// The record as a JSON object of the members of a stage (members not stored are left out):
// stage kAny takes the stage that the record's own State names. A TIERSTAMP_INFO read from the
// store carries the view of the table it was read from, so its readers pass that stage.
// Throws a code-page Failure naming the member for a text that the code page cannot read;
// with invalid, such a text is shown as EscapedFromStore shows it and named in *invalid instead.
// With truncated, the record is one that the store read: a text that ends in an incomplete
// character was cut by the store's read, loses that character and is named in *truncated.
Json::Value RecordToJson(const RecordType& type, const void* record, const CodePage& codePage,
                         Stage stage = Stage::kAny, std::vector<std::string>* truncated = nullptr,
                         std::vector<std::string>* invalid = nullptr);

// The text members (of the stage) that are shorter in listed than in whole, the same record
// read in full: the list read cut them.
std::vector<std::string> LongerTexts(const RecordType& type, const void* listed,
                                     const void* whole, Stage stage);
// The bytes of the longest text of a record.
size_t LongestText(const RecordType& type, const void* record);

// One line per member: name, type, capacity, required, stage, note. For the help.
std::string DescribeMembers(const RecordType& type);

// A caller argument text in the store's code page; throws an input Failure naming it when it
// cannot be converted, holds a NUL, or (maxBytes > 0) is longer than maxBytes.
std::string ArgumentToStore(const CodePage& codePage, const std::string& utf8, const char* what,
                            size_t maxBytes = 0);
// A text of the store as UTF-8; throws a code-page Failure naming it when it cannot be read.
std::string TextFromStore(const CodePage& codePage, const char* text, size_t length,
                          const char* what);
// A text of the store that is not valid in the code page, as UTF-8 that shows every byte: what
// converts as itself, each byte that does not as \xNN, and a backslash as \\.
std::string EscapedFromStore(const CodePage& codePage, const char* text, size_t length);
// As TextFromStore, for a text that the store may have cut: an incomplete last character is
// dropped and *cut set.
std::string StoredTextFromStore(const CodePage& codePage, const char* text, size_t length,
                                const char* what, bool* cut);
