#include "arguments.h"

#include <climits>
#include <cstddef>
#include <utility>

#include "report.h"

Arguments::Arguments(std::vector<std::string> list) : list_(std::move(list)) {
  optionsEnd_ = list_.size();
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i] == "--") {
      list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
      optionsEnd_ = i;
      break;
    }
}

std::string Arguments::TakeOption(const char* name) {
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
