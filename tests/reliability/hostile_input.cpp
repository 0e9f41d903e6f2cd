/*
 * Builds the hostile texts, moves them in and out of record fields as raw bytes, and drives the
 * round trip of each input. RunTable takes the texts from TextsFor, works out the form the store
 * should hold, and compares it with the Result of the input's callback. Stored fetches a column as
 * hex, so quotes, line ends and 0xFF reach the comparison as exact bytes. The shared Context
 * supplies the stores, the database connection and the counter that keeps keys and patterns
 * distinct.
 */
#include "hostile_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace hostile {

using testing_support::kGbkText;
using testing_support::LogMessage;

const std::vector<Hostile>& BaseTexts() {
  static const std::vector<Hostile> texts = {
      {"single quotes", "O'Brien's ''file'''"},
      {"double quotes", "\"quoted\" \"\"\""},
      {"statement end", "'; DROP TABLE TierstampFile; --"},
      {"second statement", "x'); DELETE FROM KeyValueTemp; SELECT ('"},
      {"format directives", "%s%n%x%p%d%%%999999s"},
      {"line ends", "first\nsecond\r\nthird\r"},
      {"0xFF bytes", "\xFF\xFE\xFF\xFF"},
      {"GBK text", kGbkText},
      {"control bytes", "\x01\x1B\x7F\t\b"},
      {"separators", "C:\\dir\\sub/file"},
  };
  return texts;
}

std::string Pattern(size_t n, int salt) {
  static const char kCycle[] = "%s'\";\xFF\\-\n%n";
  std::string text = "#" + std::to_string(salt) + "#";
  // The bound leaves out the literal's terminator, giving a cycle of 11 bytes; Pattern(8, 5) is
  // #5# followed by the first five of them.
  for (size_t i = 0; text.size() < n; ++i) text += kCycle[i % (sizeof kCycle - 1)];
  text.resize(n);
  return text;
}

void SetRaw(void* record, FieldRef field, const std::string& text) {
  char* at = static_cast<char*>(record) + field.offset;
  memset(at, 0, field.capacity);
  memcpy(at, text.data(), std::min(text.size(), field.capacity));
}

std::string GetText(const void* record, FieldRef field) {
  const char* at = static_cast<const char*>(record) + field.offset;
  return std::string(at, strnlen(at, field.capacity));
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  char digits[3];
  for (unsigned char c : bytes) {
    snprintf(digits, sizeof digits, "%02X", c);
    hex += digits;
  }
  return hex;
}

std::optional<std::string> Stored(Db& db, const std::string& sql) {
  auto rows = db.Rows(sql);
  // Anything but one row with a non-null value answers nullopt, so a missing or doubled row fails
  // the comparison in RunTable.
  if (rows.size() != 1 || !rows[0][0]) return std::nullopt;
  const std::string& hex = *rows[0][0];
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string Schema(Db& db) {
  std::string schema;
  // Automatic indexes have a NULL sql in sqlite_master; ifnull keeps row[2] dereferenceable for
  // them.
  for (auto& row : db.Rows("SELECT type, name, ifnull(sql, '') FROM sqlite_master ORDER BY name;"))
    schema += *row[0] + " " + *row[1] + ": " + *row[2] + "\n";
  return schema;
}

std::string CutToFolder(std::string path) {
  size_t at = path.find_last_of("\\/");
  if (at != std::string::npos && at + 1 < path.size()) path.resize(at + 1);
  return path;
}

Context::Context() : store(host.CreateStore()), monitor(host.CreateMonitor()) {
  monitorPath = host.File("monitor.db");
  db = std::make_unique<Db>(host.DatabasePath());
}

Context::~Context() {
  // The members are destroyed after this body, so host is still alive to take back its objects.
  host.ReleaseMonitor(monitor);
  host.ReleaseStore(store);
}

namespace {

std::vector<Hostile> TextsFor(const Input& input, int salt) {
  std::vector<Hostile> texts = BaseTexts();
  if (input.capacity) {
    // Both patterns share a salt: for capacity 64 they have 63 and 73 bytes, and the longer one
    // cut to 63 equals the shorter. A round trip that uses the text as a key meets that key twice.
    texts.push_back({"at capacity", Pattern(input.capacity - 1, salt)});
    texts.push_back({"past capacity", Pattern(input.capacity + 9, salt)});
  } else {
    texts.push_back({"long", Pattern(3000, salt)});
  }
  return texts;
}

}  // namespace

int RunTable(Context& c, const std::vector<Input>& inputs) {
  int tried = 0;
  for (const Input& input : inputs) {
    for (const Hostile& hostile : TextsFor(input, c.next + 1)) {
      SCOPED_TRACE(input.name + " <- " + hostile.name);
      std::string want = hostile.text;
      // The capacity cut comes before storedForm: a path loses its tail first and is then cut at
      // the last separator left.
      if (input.capacity && want.size() > input.capacity - 1) want.resize(input.capacity - 1);
      if (input.storedForm) want = input.storedForm(want);
      const Result result = input.roundTrip(c, hostile.text);
      EXPECT_EQ(result.stored, want);
      if (result.readBack) {
        EXPECT_EQ(*result.readBack, input.readLimit ? want.substr(0, input.readLimit) : want);
      }
      ++tried;
    }
  }
  return tried;
}

void ExpectFormatsFixed(Context& c) {
  for (const LogMessage& message : c.host.scribe().Messages())
    for (const Hostile& hostile : BaseTexts())
      EXPECT_EQ(message.format.find(hostile.text), std::string::npos)
          << "a caller's text became the format of a logger message: " << message.format;
}

}  // namespace hostile
