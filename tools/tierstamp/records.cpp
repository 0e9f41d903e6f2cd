#include "records.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "TierstampRecords.h"
#include "base/text.h"
#include "report.h"

using namespace tierstamp;

namespace {

// ---- the members, from the store's table descriptions ---------------------------------------

uint8_t MemberFlags(const Column& column) {
  uint8_t flags = 0;
  if (column.flags & kRequiredInJson) flags |= kRequired;
  if (column.flags & kNotWritten) flags |= kNotStored;
  return flags;
}

// A member of the record of the column; its note is the column's.
Member MemberOf(const Column& column, uint8_t stage) {
  return Member{column.field, static_cast<uint8_t>(MemberFlags(column) | stage), column.readLimit,
                column.note};
}

// The members of a record kept in one table: its mapped columns.
std::vector<Member> MembersOf(const Table& t) {
  std::vector<Member> members;
  for (size_t i = 0; i < t.count; ++i)
    if (t.columns[i].mapped) members.push_back(MemberOf(t.columns[i], 0));
  return members;
}

// TIERSTAMP_INFO: the columns of both stages' tables; a column that only one of them has
// belongs to that stage.
std::vector<Member> MarkingMembers() {
  const Table& pre = LocalTable(LocalTableId::kPreTierStampFile);
  const Table& formal = LocalTable(LocalTableId::kTierstampFile);
  std::vector<Member> members;
  for (size_t i = 0; i < pre.count; ++i) {
    const Column& column = pre.columns[i];
    if (!column.mapped) continue;
    members.push_back(MemberOf(column, FindColumn(formal, column.name) ? 0 : kPreliminary));
  }
  for (size_t i = 0; i < formal.count; ++i) {
    const Column& column = formal.columns[i];
    if (column.mapped && !FindColumn(pre, column.name))
      members.push_back(MemberOf(column, kFormal));
  }
  return members;
}

const std::vector<Member> kTierstampInfoMembers = MarkingMembers();
const std::vector<Member> kKnownRangeNodeMembers =
    MembersOf(LocalTable(LocalTableId::kKnowRangeShip));
const std::vector<Member> kBasisNodeMembers =
    MembersOf(LocalTable(LocalTableId::kTierstampBasisShip));
const std::vector<Member> kTierstampLogMembers =
    MembersOf(LocalTable(LocalTableId::kTierStampLog));
const std::vector<Member> kMarkFileInfoMembers =
    MembersOf(LocalTable(LocalTableId::kMarkFileInfo));
const std::vector<Member> kBackupFileInfoMembers =
    MembersOf(LocalTable(LocalTableId::kFileFingerPrint));

const std::vector<Member> kMonitorLogItemMembers = MembersOf(MonitorLogTable());

// Keeps a pointer into members and copies nothing, so the list must outlive the type and must not
// change afterwards.
RecordType Type(const char* name, size_t size, const std::vector<Member>& members) {
  return RecordType{name, size, members.data(), members.size()};
}

// ---- conversion -------------------------------------------------------------------------------

// "U+203E" for the UTF-8 character.
std::string CodePoint(const std::string& character) {
  // Takes the low six bits of a continuation byte. For E2 80 BE the lead gives 2 << 12 = 0x2000,
  // byte(1) gives 0 and byte(2) gives 0x3E, together U+203E. The character must be whole and
  // valid, which DescribeProblem makes sure of first.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(character[i]) & 0x3Fu; };
  unsigned lead = static_cast<unsigned char>(character[0]);
  unsigned value = character.size() == 1   ? lead
                   : character.size() == 2 ? ((lead & 0x1Fu) << 6) | byte(1)
                   : character.size() == 3
                       ? ((lead & 0x0Fu) << 12) | (byte(1) << 6) | byte(2)
                       : ((lead & 0x07u) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
  char text[16];
  snprintf(text, sizeof text, "U+%04X", value);
  return text;
}

// A member with neither bit belongs to both stages.
constexpr uint8_t kStageFlags = kPreliminary | kFormal;

// In bytes of the store's code page. Without a limit from the table, one byte of the field is left
// for the terminating NUL.
size_t TextLimit(const Member& m) { return m.limit ? m.limit : m.field.capacity - 1; }

bool InStage(const Member& m, Stage stage) {
  // With kAny every member counts, including those of both stages that share storage.
  if (!(m.flags & kStageFlags) || stage == Stage::kAny) return true;
  return (m.flags & kPreliminary) ? stage == Stage::kPreliminary : stage == Stage::kFormal;
}

std::string Quoted(const char* name) { return std::string("member \"") + name + "\""; }

// Names must match exactly, letter case included; UnknownMember offers the right spelling when
// only the case differs.
const Member* Find(const RecordType& type, const std::string& name) {
  for (size_t i = 0; i < type.count; ++i)
    if (name == type.members[i].field.column) return &type.members[i];
  return nullptr;
}

[[noreturn]] void UnknownMember(const RecordType& type, const std::string& name) {
  std::string message = "unknown member \"" + name + "\": " + type.name + " has no such field";
  // For "filepath" this adds a hint at "FilePath" when the record has that member.
  for (size_t i = 0; i < type.count; ++i)
    if (strcasecmp(name.c_str(), type.members[i].field.column) == 0)
      message += std::string(" (did you mean \"") + type.members[i].field.column + "\"?)";
  InputError(message);
}

// Looks at the JSON type itself, since isInt and isInt64 also accept a real number without a
// fraction: 2 passes here, 2.0 does not.
bool IsJsonInteger(const Json::Value& value) {
  return value.type() == Json::intValue || value.type() == Json::uintValue;
}

// An integer member into a field of Int's width: a JSON integer that Int holds.
template <typename Int>
void StoreInteger(const char* name, const Json::Value& value, char* at) {
  if (!IsJsonInteger(value))
    InputError(Quoted(name) + " must be an integer (a JSON number without a fraction)");
  // The width of the field picks the test: 3000000000 is refused for a 32-bit field and fits a
  // 64-bit one.
  if (!(sizeof(Int) == sizeof(int32_t) ? value.isInt() : value.isInt64()))
    InputError(Quoted(name) + " is out of range: the field holds a " +
               std::to_string(8 * sizeof(Int)) + "-bit integer");
  const Int number = static_cast<Int>(value.asInt64());
  // Copied bytewise, because at is a plain character pointer into the record.
  memcpy(at, &number, sizeof number);
}

void StoreMember(const Member& m, const Json::Value& value, const CodePage& codePage,
                 char* record) {
  const char* name = m.field.column;
  char* at = record + m.field.offset;
  switch (m.field.type) {
    case FieldType::Text: {
      if (!value.isString()) InputError(Quoted(name) + " must be a text (a JSON string)");
      // Converted before it is measured, since the limit counts the store's bytes: ten common
      // Chinese characters are 30 bytes in UTF-8 but 20 in GBK.
      std::string text = ArgumentToStore(codePage, value.asString(), Quoted(name).c_str());
      if (text.size() > TextLimit(m))
        InputError(Quoted(name) + " is " + std::to_string(text.size()) + " bytes in " +
                   codePage.name() + "; the field holds at most " + std::to_string(TextLimit(m)));
      // No NUL is written after the text; the zeroed record supplies it.
      memcpy(at, text.data(), text.size());
      return;
    }
    case FieldType::Int32:
      return StoreInteger<int32_t>(name, value, at);
    case FieldType::Int64:
      return StoreInteger<int64_t>(name, value, at);
    case FieldType::Flag: {
      if (!value.isBool()) InputError(Quoted(name) + " must be true or false");
      bool flag = value.asBool();
      memcpy(at, &flag, sizeof flag);
      return;
    }
  }
}

// truncated and invalid are optional and choose how strict the reading is. Without truncated, a
// text that ends inside a character is a fault like any other; without invalid, a fault is thrown
// on to the caller. Otherwise the member's name is noted in the list and a value is still
// returned.
Json::Value MemberValue(const RecordType& type, const Member& m, const CodePage& codePage,
                        const char* record, std::vector<std::string>* truncated,
                        std::vector<std::string>* invalid) {
  const char* at = record + m.field.offset;
  switch (m.field.type) {
    case FieldType::Text: {
      std::string what = Quoted(m.field.column) + " of " + type.name;
      size_t length = FieldLength(at, m.field.capacity);
      bool cut = false;
      try {
        std::string text = truncated ? StoredTextFromStore(codePage, at, length, what.c_str(), &cut)
                                     : TextFromStore(codePage, at, length, what.c_str());
        if (cut) truncated->push_back(m.field.column);
        return text;
      } catch (const Failure& failure) {
        // Only a code page failure can be answered with an escaped text; any other goes on
        // unchanged.
        if (!invalid || failure.code() != kExitCodePage) throw;
        invalid->push_back(m.field.column);
        return EscapedFromStore(codePage, at, length);
      }
    }
    case FieldType::Int32: {
      int32_t number;
      memcpy(&number, at, sizeof number);
      return Json::Value(number);
    }
    case FieldType::Int64: {
      int64_t number;
      memcpy(&number, at, sizeof number);
      return Json::Value(static_cast<Json::Int64>(number));
    }
    case FieldType::Flag: {
      // Read as a byte, not as a bool: a bool that holds anything but 0 or 1 is undefined
      // behavior, while here any nonzero byte counts as true.
      unsigned char flag;
      memcpy(&flag, at, sizeof flag);
      return Json::Value(flag != 0);
    }
  }
  return Json::Value();
}

// The stage a record is in: TIERSTAMP_INFO by its State, every other record kAny.
Stage StageOfRecord(const RecordType& type, const void* record) {
  // Types are told apart by address, so callers must pass the kTierstampInfoType object itself; a
  // copy would be taken for a record without stages.
  if (&type != &kTierstampInfoType) return Stage::kAny;
  return StageOf(static_cast<const TIERSTAMP_INFO*>(record)->State);
}

const char* StageName(uint8_t flags) {
  return (flags & kPreliminary) ? "preliminary records (State 1)"
                                : "formal records (State other than 1)";
}

const char* ShortStageName(uint8_t flags) {
  return (flags & kPreliminary) ? "preliminary only" : "formal only";
}

// What is wrong at problem.offset of a text, as the rest of a sentence that names the text.
std::string DescribeProblem(const std::string& utf8, const TextProblem& problem,
                            const std::string& codePage) {
  std::string at = " at byte " + std::to_string(problem.offset);
  // The offset counts bytes of the UTF-8 text, and problem.offset must lie inside it, since the
  // byte there is read below.
  size_t length = Utf8CharacterLength(utf8, problem.offset);
  // Without a whole character at the offset there is none to name, so the single byte is shown
  // instead, for example 0xFF.
  if (problem.fault == TextFault::kNotUtf8 || length == 0) {
    char byte[8];
    snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(utf8[problem.offset]));
    return std::string("has the byte ") + byte + at + ", which is not valid UTF-8";
  }
  std::string character = utf8.substr(problem.offset, length);
  std::string named = "the character \"" + character + "\" (" + CodePoint(character) + ")" + at;
  if (problem.fault == TextFault::kNoForm)
    return "has " + named + ", which code page " + codePage + " cannot write";
  // The remaining fault is a character that converts but comes back as another one.
  std::string back =
      problem.readBack.empty() ? std::string("something else") : "\"" + problem.readBack + "\"";
  return "has " + named + ", which code page " + codePage + " does not keep: it reads back as " +
         back + " (refused, so that two texts never become one)";
}

}  // namespace

const RecordType kTierstampInfoType =
    Type("TIERSTAMP_INFO", sizeof(TIERSTAMP_INFO), kTierstampInfoMembers);
const RecordType kKnownRangeNodeType =
    Type("KNOWN_RANGE_NODE", sizeof(KNOWN_RANGE_NODE), kKnownRangeNodeMembers);
const RecordType kBasisNodeType =
    Type("TIERSTAMP_BASIS_NODE", sizeof(TIERSTAMP_BASIS_NODE), kBasisNodeMembers);
const RecordType kTierstampLogType =
    Type("TIERSTAMP_LOG", sizeof(TIERSTAMP_LOG), kTierstampLogMembers);
const RecordType kMarkFileInfoType =
    Type("MARK_FILE_INFO", sizeof(MARK_FILE_INFO), kMarkFileInfoMembers);
const RecordType kBackupFileInfoType =
    Type("BACKUP_FILE_INFO", sizeof(BACKUP_FILE_INFO), kBackupFileInfoMembers);
const RecordType kMonitorLogItemType =
    Type("MONITOR_LOG_ITEM", sizeof(MONITOR_LOG_ITEM), kMonitorLogItemMembers);

void RecordFromJson(const RecordType& type, const Json::Value& object, const CodePage& codePage,
                    void* record) {
  if (!object.isObject()) InputError(std::string("a ") + type.name + " must be a JSON object");
  // All names are checked before anything is written, so an unknown, unstored or missing member
  // leaves the record untouched. A value refused later can leave it partly filled.
  for (const std::string& name : object.getMemberNames()) {
    const Member* m = Find(type, name);
    if (!m) UnknownMember(type, name);
    if (m->flags & kNotStored)
      InputError(Quoted(m->field.column) + " is not stored by the store (" + m->note +
                 "); leave it out");
  }
  for (size_t i = 0; i < type.count; ++i) {
    const Member& m = type.members[i];
    if ((m.flags & kRequired) && !object.isMember(m.field.column))
      InputError(std::string("missing member \"") + m.field.column + "\": a " + type.name +
                 " needs it");
  }
  // Members of both stages first; the stage members once the stage is known, since the two
  // stage views share their storage.
  char* bytes = static_cast<char*>(record);
  for (size_t i = 0; i < type.count; ++i) {
    const Member& m = type.members[i];
    if (!(m.flags & kStageFlags) && object.isMember(m.field.column))
      StoreMember(m, object[m.field.column], codePage, bytes);
  }
  // State has been written by now if the object had it; otherwise the value that the caller left
  // in the record decides the stage.
  Stage stage = StageOfRecord(type, record);
  for (size_t i = 0; i < type.count; ++i) {
    const Member& m = type.members[i];
    if (!(m.flags & kStageFlags) || !object.isMember(m.field.column)) continue;
    // A member of the other stage is refused, not skipped, as its bytes would land in storage that
    // this stage uses for something else. The cast in the message holds because only
    // TIERSTAMP_INFO has stage members.
    if (!InStage(m, stage))
      InputError(Quoted(m.field.column) + " belongs to " + StageName(m.flags) +
                 "; this record has State " +
                 std::to_string(static_cast<const TIERSTAMP_INFO*>(record)->State));
    StoreMember(m, object[m.field.column], codePage, bytes);
  }
}

Json::Value RecordToJson(const RecordType& type, const void* record, const CodePage& codePage,
                         Stage stage, std::vector<std::string>* truncated,
                         std::vector<std::string>* invalid) {
  Json::Value object(Json::objectValue);
  // A caller that knows the stage can pass it; kAny leaves the choice to the record's State.
  if (stage == Stage::kAny) stage = StageOfRecord(type, record);
  const char* bytes = static_cast<const char*>(record);
  for (size_t i = 0; i < type.count; ++i) {
    const Member& m = type.members[i];
    // Members of the other stage are left out, since their storage holds this stage's data.
    if ((m.flags & kNotStored) || !InStage(m, stage)) continue;
    object[m.field.column] = MemberValue(type, m, codePage, bytes, truncated, invalid);
  }
  return object;
}

std::string DescribeMembers(const RecordType& type) {
  std::string lines;
  for (size_t i = 0; i < type.count; ++i) {
    const Member& m = type.members[i];
    std::string line = std::string("  ") + m.field.column;
    // The descriptions start at column 22: "  FileGUID" is 10 characters and gets 12 spaces. With
    // the indent of two, a name has room for 20 characters.
    line.resize(22, ' ');
    switch (m.field.type) {
      case FieldType::Text:
        line += "text, at most " + std::to_string(TextLimit(m)) + " bytes";
        break;
      case FieldType::Int32:
        line += "integer (32-bit)";
        break;
      case FieldType::Int64:
        line += "integer (64-bit)";
        break;
      case FieldType::Flag:
        line += "true or false";
        break;
    }
    if (m.flags & kRequired) line += ", required";
    if (m.flags & kStageFlags) line += std::string(", ") + ShortStageName(m.flags);
    if (m.flags & kNotStored) line += ", not stored: leave it out";
    if (m.note) {
      constexpr size_t kWidth = 92;
      // The 2 stands for the "; " before the note. A line of 60 characters takes a note of up to
      // 30; a longer note moves whole to a line of its own, under the descriptions.
      if (line.size() + 2 + strlen(m.note) > kWidth) line += "\n" + std::string(22, ' ');
      else line += "; ";
      line += m.note;
    }
    lines += line + "\n";
  }
  return lines;
}

std::string ArgumentToStore(const CodePage& codePage, const std::string& utf8, const char* what,
                            size_t maxBytes) {
  // Checked before the conversion, because a C string in the record would end at the NUL and lose
  // the rest.
  if (utf8.find('\0') != std::string::npos)
    InputError(std::string(what) + " holds a NUL character, which a text cannot carry");
  std::string text;
  TextProblem problem;
  if (!codePage.ToStore(utf8, &text, &problem))
    InputError(std::string(what) + " " + DescribeProblem(utf8, problem, codePage.name()));
  // Checked again on the result, so that no NUL byte made by the code page cuts the text short.
  if (text.find('\0') != std::string::npos)
    InputError(std::string(what) + " holds a NUL byte in code page " + codePage.name() +
               ", which a text of the store cannot carry");
  // A maxBytes of 0 means no limit here; StoreMember relies on that and tests its own limit with
  // the member's name.
  if (maxBytes && text.size() > maxBytes)
    InputError(std::string(what) + " is " + std::to_string(text.size()) + " bytes in " +
               codePage.name() + "; the store holds at most " + std::to_string(maxBytes));
  return text;
}

std::string TextFromStore(const CodePage& codePage, const char* text, size_t length,
                          const char* what) {
  std::string utf8;
  size_t bad = 0;
  if (!codePage.FromStore(text, length, &utf8, &bad))
    throw Failure(kExitCodePage, std::string(what) + " read from the store is not valid " +
                                     codePage.name() + " text at byte " + std::to_string(bad) +
                                     " (choose the store's code page with --code-page)");
  return utf8;
}

// Accepts one fault that TextFromStore does not: a text that stops inside its last character, as
// one cut to a byte count does. The whole characters before it are returned and *cut is set.
std::string StoredTextFromStore(const CodePage& codePage, const char* text, size_t length,
                                const char* what, bool* cut) {
  std::string utf8;
  size_t bad = 0;
  bool incompleteEnd = false;
  *cut = false;
  if (codePage.FromStore(text, length, &utf8, &bad, &incompleteEnd)) return utf8;
  // Any other fault is met again in this call, which words the message.
  if (!incompleteEnd) return TextFromStore(codePage, text, length, what);  // throws
  *cut = true;
  // bad is the offset where the incomplete character begins, so it serves as the length of the
  // part to keep.
  return TextFromStore(codePage, text, bad, what);
}

// Shows a text that does not convert without losing a byte: what converts is converted, each
// faulty byte becomes \xNN, and a backslash of the text is doubled so that it cannot be taken for
// such an escape.
std::string EscapedFromStore(const CodePage& codePage, const char* text, size_t length) {
  std::string shown;
  auto append = [&](const std::string& utf8) {
    // Doubled after the conversion, where a backslash byte is always a backslash; in GBK the same
    // byte can be the second half of a character.
    for (char c : utf8) shown += c == '\\' ? std::string("\\\\") : std::string(1, c);
  };
  size_t at = 0;
  while (at < length) {
    std::string utf8;
    size_t bad = 0;
    // Tries all that is left; once it converts, the text is done.
    if (codePage.FromStore(text + at, length - at, &utf8, &bad)) {
      append(utf8);
      break;
    }
    // What comes before the fault converts; the byte where it stands is escaped.
    size_t ignored = 0;
    // If the part before the fault does not convert on its own, bad goes back to 0 and the first
    // byte is escaped instead.
    if (bad > 0 && codePage.FromStore(text + at, bad, &utf8, &ignored))
      append(utf8);
    else
      bad = 0;
    char escape[8];
    snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at + bad]));
    shown += escape;
    // Moves at least one byte on, so the loop ends. For "A", a faulty byte FF and "B", the first
    // round adds "A" and \xFF and sets at to 2; the second adds "B".
    at += bad + 1;
  }
  return shown;
}

// Names the texts that are shorter in listed than in whole, by comparing lengths only; the
// contents are not compared. Both must be records of this type. The stage is not derived from
// State here, so kAny would also measure members that share storage.
std::vector<std::string> LongerTexts(const RecordType& type, const void* listed,
                                     const void* whole, Stage stage) {
  std::vector<std::string> names;
  for (size_t i = 0; i < type.count; ++i) {
    const Member& m = type.members[i];
    if (m.field.type != FieldType::Text || (m.flags & kNotStored) || !InStage(m, stage)) continue;
    const char* a = static_cast<const char*>(listed) + m.field.offset;
    const char* b = static_cast<const char*>(whole) + m.field.offset;
    // Lengths are in bytes of the store's code page, and at most the field's capacity.
    if (FieldLength(a, m.field.capacity) < FieldLength(b, m.field.capacity))
      names.push_back(m.field.column);
  }
  return names;
}

// The length in bytes of the longest text field, or 0 when all are empty. No stage is considered,
// so every text member of the type is measured.
size_t LongestText(const RecordType& type, const void* record) {
  size_t longest = 0;
  for (size_t i = 0; i < type.count; ++i) {
    const Member& m = type.members[i];
    if (m.field.type != FieldType::Text) continue;
    const char* at = static_cast<const char*>(record) + m.field.offset;
    longest = std::max(longest, FieldLength(at, m.field.capacity));
  }
  return longest;
}
