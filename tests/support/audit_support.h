// What the audit tests share: a sample entry with a distinct value in every field, the parse of
// a JSON text, and the value of one member line of an upload document.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <memory>
#include <string>

#include "host.h"

namespace testing_support {

inline TIERSTAMP_LOG SampleLogEntry() {
  TIERSTAMP_LOG entry;
  memset(&entry, 0, sizeof entry);
  entry.ID = 4242;
  entry.UserID = 17;
  SetField(entry.UserName, "alice");
  SetField(entry.ComputerID, "HOST-CID");
  SetField(entry.ComputerName, "host-name");
  SetField(entry.IPAddr, "10.1.2.3");
  SetField(entry.FileGuid, "0123456789ABCDEF0123456789ABCDEF");
  SetField(entry.FileName, "plan.docx");
  SetField(entry.FilePath, "C:\\Docs\\plan.docx");
  entry.FileSec = 3;
  entry.SecType = -2;
  entry.TierstampState = 1;
  SetField(entry.LogTime, "2024-05-06 07:08:09");
  entry.Type = 12;
  entry.Result = 5;
  SetField(entry.Comment, "comment");
  SetField(entry.Notes, "notes");
  SetField(entry.PackageName, "package");
  SetField(entry.FileVersion, "9.8.7.6");
  entry.Reserved1 = -7;
  SetField(entry.Reserved3, "r3");
  return entry;
}

// The text members of an upload document with the most bytes of each that a document carries:
// its field's capacity less one, where a text that fills its field is cut.
struct SentTextLimit {
  const char* member;
  size_t length;
};
inline constexpr SentTextLimit kSentTextLimits[] = {
    {"UserName", 127}, {"FileGuid", 32},   {"FileName", 519}, {"FilePath", 519},
    {"LogTime", 35},   {"Comment", 1023}, {"Notes", 511},    {"PackageName", 127},
    {"Reserved3", 255}};

// The JSON value of text; a text that does not parse fails the test.
inline Json::Value ParseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      << errors << "\n" << text;
  return value;
}

// The value text of one member line of a document of one entry, without the line's comma;
// "(missing)" when there is no such line.
inline std::string MemberValue(const std::string& document, const std::string& name) {
  const std::string start = "\n      \"" + name + "\" : ";
  size_t at = document.find(start);
  if (at == std::string::npos) return "(missing)";
  at += start.size();
  std::string value = document.substr(at, document.find('\n', at) - at);
  if (!value.empty() && value.back() == ',') value.pop_back();
  return value;
}

}  // namespace testing_support
