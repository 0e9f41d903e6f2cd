// The table of the hostile-input tests: the hostile texts, record fields by offset, one host
// with both objects, and the run of every text through every text input of an object.
//
// Each input stores a text through the library and reads it back; the run compares what the
// database holds and what the library delivers with the text as given, or cut exactly at the
// capacity of its field less one.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host.h"

namespace hostile {

using testing_support::Db;
using testing_support::Host;

struct Hostile {
  std::string name;
  std::string text;
};

// Quotes, statement fragments, format directives, line ends, 0xFF and control bytes, GBK text
// and path separators.
const std::vector<Hostile>& BaseTexts();

// n bytes of hostile characters, made unique by salt so that texts cut to the same capacity
// still name different rows.
std::string Pattern(size_t n, int salt);

// A text field of a record, by offset and capacity.
struct FieldRef {
  size_t offset;
  size_t capacity;
};
#define FIELD(Record, member) \
  hostile::FieldRef { offsetof(Record, member), sizeof(((Record*)nullptr)->member) }

// The field holds the text's bytes, at most the whole field (a text as long as the field or
// longer leaves it unterminated), then zeros.
void SetRaw(void* record, FieldRef field, const std::string& text);
// The text of a field, up to its terminator or the field's end.
std::string GetText(const void* record, FieldRef field);

// A record whose every byte is 'Z': unterminated neighbours on both sides of the field under
// test, so that a read past the field would show.
template <typename Record>
Record Filled() {
  Record record;
  memset(&record, 'Z', sizeof record);
  return record;
}

template <typename Record>
Record Zeroed() {
  Record record;
  memset(&record, 0, sizeof record);
  return record;
}

std::string Hex(const std::string& bytes);
// The one text that a "SELECT hex(column) ..." statement answers, as its bytes.
std::optional<std::string> Stored(Db& db, const std::string& sql);
// Every entry of sqlite_master, as text.
std::string Schema(Db& db);
// An audit path as the store keeps it: cut right after its last separator.
std::string CutToFolder(std::string path);

// One host with a marking store and a monitor store, and the keys of the cases run so far.
struct Context {
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  // A key of its own for the next case.
  std::string Key(const char* prefix) { return prefix + std::to_string(++next); }

  Host host;
  ITierstampLocalData* store;
  ISafeFileDB* monitor;
  std::unique_ptr<Db> db;
  std::string monitorPath;
  int next = 0;
};

// What came back of one text: as the database holds it, and as the library reads it back
// (nullopt where the library has no way to read that input back).
struct Result {
  std::optional<std::string> stored;
  std::optional<std::string> readBack;
};

// One text input of an object: the capacity of the field it goes into (0 for an argument with no
// field), how much of it a read delivers (0: all that is stored), and how the store keeps it.
struct Input {
  std::string name;
  size_t capacity;
  std::function<Result(Context&, const std::string&)> roundTrip;
  size_t readLimit = 0;
  std::function<std::string(const std::string&)> storedForm = nullptr;
};

// Runs every hostile text, and the texts at and past the input's capacity (or a long one for an
// argument), through every input. Answers the number of round trips.
int RunTable(Context& c, const std::vector<Input>& inputs);

// No logger message has a caller's text as its format.
void ExpectFormatsFixed(Context& c);

}  // namespace hostile
