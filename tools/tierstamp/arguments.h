// The arguments of one command, and the checks of those that name a stage or a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TierstampRecords.h"

// The arguments after "GROUP ACTION", taken in order. The command takes the options that it
// declares (options, as its table row gives them: "[--group GROUP] [--dry-run]"), also as
// "--name=VALUE"; any other word is positional, also one that looks like an option, and so is
// every word after a "--", which ends the options. Errors name the command.
class Arguments {
 public:
  Arguments(std::vector<std::string> list, const char* options);
  // Removes "--name VALUE" of a declared option wherever it stands before "--" and answers
  // VALUE, or empty when absent; an empty VALUE is an input Failure, as a missing one is.
  std::string TakeOption(const char* name);
  // Removes the declared flag "--name" wherever it stands before "--" and answers whether it
  // was there.
  bool TakeFlag(const char* name);
  // The next positional argument; an input Failure naming what is missing when there is none.
  std::string Next(const char* what);
  bool HasNext() const { return next_ < list_.size(); }
  // An input Failure when arguments are left over.
  void End() const;

 private:
  std::vector<std::string> list_;  // without the "--"
  size_t next_ = 0;
  size_t optionsEnd_ = 0;  // where "--" stood
  std::vector<std::string> flags_, valued_;  // the declared options, by kind
};


// What a STATE means, as the messages and the help say it.
inline constexpr const char kStateMeaning[] =
    "1 for a preliminary record, any other (2, 3, ...) for a formal one";
// A STATE argument: a positive decimal number without leading zeros that fits 32 bits; an input
// Failure otherwise. 1 is the preliminary stage; the store keeps any other as formal.
int32_t ParseState(const std::string& text);
// A TIERSTAMP_INFO's key: a positive State and a non-empty FileGUID; an input Failure otherwise.
void CheckMarkingKey(const TIERSTAMP_INFO& info);
// The key as given; an input Failure naming it (what: "KEY", "GUID", ...) when it is empty.
std::string NonEmptyKey(const std::string& key, const char* what);
