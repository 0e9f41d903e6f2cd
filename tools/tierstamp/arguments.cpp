#include "arguments.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>

#include "report.h"

namespace {

bool Among(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The options that a table row declares ("[--group GROUP] [--dry-run]"), each "--name" in
// *valued when a value follows it, else in *flags.
void DeclaredOptions(const char* options, std::vector<std::string>* flags,
                     std::vector<std::string>* valued) {
  std::vector<std::string> words;
  for (const char* at = options; *at;) {
    const size_t length = strcspn(at, " ");
    if (length) words.emplace_back(at, length);
    at += length;
    while (*at == ' ') ++at;
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const size_t start = word[0] == '[' ? 1 : 0;
    if (word.compare(start, 2, "--") != 0) continue;  // the name of a value
    const bool closed = word.back() == ']';
    const std::string name = word.substr(start, word.size() - start - (closed ? 1 : 0));
    const bool value = !closed && i + 1 < words.size() && words[i + 1][0] != '[' &&
                       words[i + 1].compare(0, 2, "--") != 0;
    (value ? valued : flags)->push_back(name);
  }
}

}  // namespace

Arguments::Arguments(std::vector<std::string> list, const char* options) {
  DeclaredOptions(options, &flags_, &valued_);
  // "--name=VALUE" of a declared option as the two words "--name" "VALUE", up to the "--".
  bool inOptions = true;
  for (std::string& word : list) {
    if (inOptions && word == "--") {
      inOptions = false;
      optionsEnd_ = list_.size();
      continue;
    }
    const size_t equals = word.find('=');
    if (inOptions && equals != std::string::npos && Among(valued_, word.substr(0, equals))) {
      list_.push_back(word.substr(0, equals));
      list_.push_back(word.substr(equals + 1));
      continue;
    }
    list_.push_back(std::move(word));
  }
  if (inOptions) optionsEnd_ = list_.size();
}

std::string Arguments::TakeOption(const char* name) {
  if (!Among(valued_, name)) return "";
  for (size_t i = next_; i < optionsEnd_; ++i) {
    if (list_[i] != name) continue;
    if (i + 1 >= optionsEnd_) InputError(std::string(name) + " needs a value");
    std::string value = list_[i + 1];
    if (value.empty()) InputError(std::string(name) + " is empty: it needs a value");
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i),
                list_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    optionsEnd_ -= 2;
    return value;
  }
  return "";
}

bool Arguments::TakeFlag(const char* name) {
  if (!Among(flags_, name)) return false;
  for (size_t i = next_; i < optionsEnd_; ++i) {
    if (list_[i] != name) continue;
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
    --optionsEnd_;
    return true;
  }
  return false;
}

std::string Arguments::Next(const char* what) {
  if (next_ >= list_.size()) InputError(std::string("missing ") + what);
  return list_[next_++];
}

void Arguments::End() const {
  if (next_ < list_.size()) InputError("unexpected argument \"" + list_[next_] + "\"");
}

int32_t ParseState(const std::string& text) {
  int32_t state = 0;
  bool number = !text.empty() && text[0] >= '1' && text[0] <= '9' && text.size() <= 10;
  for (size_t i = 0; number && i < text.size(); ++i) {
    number = text[i] >= '0' && text[i] <= '9';
    long long next = state * 10LL + (text[i] - '0');
    number = number && next <= INT32_MAX;
    if (number) state = static_cast<int32_t>(next);
  }
  if (!number) InputError("STATE must be a positive number, " + std::string(kStateMeaning) +
                          ", not \"" + text + "\"");
  return state;
}

void CheckMarkingKey(const TIERSTAMP_INFO& info) {
  if (info.State < 1)
    InputError("member \"State\" must be a positive number, " + std::string(kStateMeaning) +
               ", not " + std::to_string(info.State));
  if (info.FileGUID[0] == '\0')
    InputError("member \"FileGUID\" is empty: a marking record needs a non-empty key");
}

std::string NonEmptyKey(const std::string& key, const char* what) {
  if (key.empty())
    InputError(std::string(what) + " is empty: the store finds its rows by a non-empty key");
  return key;
}
