// What the commands read and print: an argument's text, given or read from standard input or a
// file, JSON input, and JSON output, with the records read from the store.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "records.h"

// An argument's text as given, or read from standard input when it is "-", from FILE when it is
// "@FILE" (what names the argument in the message when FILE cannot be read).
std::string ReadArgument(const std::string& argument, const char* what);
// An argument as ReadArgument takes it, what comes from standard input or a file read as a text
// file: a byte-order mark of UTF-8 is dropped, UTF-16 with its byte-order mark converted to
// UTF-8, and UTF-16 without one refused (an input Failure that says so).
std::string ReadTextArgument(const std::string& argument, const char* what);
// JSON from an argument as ReadTextArgument takes it.
Json::Value ReadJson(const std::string& argument);
// Writes a value to stdout, indented, with texts as UTF-8, and a line end.
void PrintJson(const Json::Value& value);

// Records read from the store, shown as JSON. A text that the store's read cut is shown as read,
// without an incomplete last character, and named in the record's member "Truncated"; one line
// on stderr says how many records were cut. A text that is not valid in the code page is shown
// with its bytes escaped (EscapedFromStore) and named in the record's member "Invalid"; stderr
// names each such record (by its key texts where it has them), and Print ends the command with
// exit code 3 after the other records have come out.
class StoredRecords {
 public:
  StoredRecords(const RecordType& type, const CodePage& codePage, Stage stage = Stage::kAny)
      : type_(type), codePage_(codePage), stage_(stage) {}
  // The record as JSON; cut names members known to be cut by other means. key names the
  // record on stderr ("ID 43") when its key members do not.
  Json::Value Show(const void* record, std::vector<std::string> cut = {}, std::string key = "");
  // Prints the value, then the lines on stderr; throws the code-page Failure when a record held
  // invalid texts.
  void Print(const Json::Value& value) const;

 private:
  const RecordType& type_;
  const CodePage& codePage_;
  Stage stage_;
  size_t shown_ = 0;
  size_t cutRecords_ = 0;
  std::vector<std::string> invalidRecords_;  // how stderr names each
};
// Says on stderr of each record named in records (by its type and key, with its members that
// hold texts not valid in the code page) how it is shown, and throws the code-page Failure:
// that many of the shown records of type hold such texts. Nothing when records is empty.
void ReportInvalidTexts(const std::vector<std::string>& records, size_t shown,
                        const std::string& type, const CodePage& codePage);
