#include "command_io.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/output.h"
#include "platform/system.h"
#include "report.h"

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

// The first bytes of a text as a message shows it: at most 40, cut before a character that
// would not fit whole, with "..." when cut, and every control byte as \xNN.
std::string TextStart(const std::string& text) {
  constexpr size_t kShown = 40;
  size_t length = std::min(text.size(), kShown);
  // A UTF-8 continuation byte at the cut belongs to a character that is not shown whole.
  while (length < text.size() && length > 0 && (text[length] & 0xc0) == 0x80) --length;
  std::string shown;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      char escaped[5];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown + (length < text.size() ? "..." : "");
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
    // What came is shown: a shell's quoting that another shell does not take shows there.
    InputError("the JSON does not parse: " + errors +
               (text.empty() ? "; the text received is empty"
                             : "; the text received begins: " + TextStart(text)));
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
