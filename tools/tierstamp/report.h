// Exit codes of tierstamp and the explanation of the stores' results.
#pragma once

#include <stdexcept>
#include <string>

enum ExitCode : int {
  kExitOk = 0,
  kExitInput = 1,       // usage or input error, found before the library was called
  kExitLibrary = 2,     // the library could not be loaded or gave no object; no store database
  kExitCodePage = 3,    // a text read from the store is not valid in the chosen code page
  kExitCheck = 4,       // tierstamp check found something that is not well
  kExitOutput = 5,      // standard output or standard error could not be written
  kExitUnreadable = 6,  // tierstamp's own read of the database failed: locked, or damaged
  kExitUnsafeCode = 7,  // run with privileges, a module, a folder or a file that others may change
  kExitCopy = 8,        // backup-db: the copy could not be written
  kExitStatusBase = 10, // the marking store answered status 1..5: exit 11..15
  kExitOtherStatus = 16,  // the marking store answered a status outside 0..5
  kExitMonitor = 20,    // the monitor-log store reported a failure
};

// The meaning of each exit code, the one list that the help prints; the README and the manual
// page say the same (a test compares them). codes is one code or a range "11-15".
struct ExitCodeMeaning {
  const char* codes;
  const char* meaning;
};
extern const ExitCodeMeaning kExitCodeMeanings[];
extern const size_t kExitCodeMeaningCount;
// The paragraph of the help: "Exit codes:" and one entry per line, wrapped to the help's width.
std::string ExitCodeHelp();

// Thrown inside the tool for an error that ends the command; main prints it and exits with code.
class Failure : public std::runtime_error {
 public:
  Failure(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }
  // The store's database answered the failure: main looks for its cause (a lock, a read-only
  // file, a directory it may not write, a file that is no database) and names it.
  // A read that found nothing (status 4) is looked into as well: a lock or a file that is no
  // database makes a read find nothing.
  bool fromDatabase() const {
    return (code_ > kExitStatusBase + 1 && code_ <= kExitStatusBase + 5) ||
           code_ == kExitOtherStatus || code_ == kExitMonitor;
  }

 private:
  ExitCode code_;
};

[[noreturn]] inline void InputError(const std::string& message) {
  throw Failure(kExitInput, message);
}

// The meaning of a marking-store status code, in a few words.
const char* StatusMeaning(int status);

// What a status usually means for one operation: shown only when the operation answers it.
struct StatusHint {
  int status;
  const char* text;
};

// Throws the failure for a non-zero marking-store status (exit 10 + status), with its number and
// meaning and, when the status is the hint's, the hint.
void CheckStatus(const char* operation, int status, StatusHint hint = {0, nullptr});
