#include "report.h"

#include <cstring>
#include <iterator>

#include "TierstampContract.h"

const ExitCodeMeaning kExitCodeMeanings[] = {
    {"0", "success"},
    {"1", "bad usage or input, an empty key included; the library was not called"},
    {"2", "the library cannot be loaded or gives no object; `status`, `check`, `backup-db`: no "
          "database, or not a store; `monitor count`/`delete`: no database at FILE"},
    {"3", "a text read from the store is not valid in the code page (choose it with "
          "`--code-page`)"},
    {"4", "`check` found something that is not well, a damaged database included; `backup-db`: "
          "the copy is damaged, as its source is"},
    {"5", "standard output or standard error could not be written (a full disk, a closed pipe); "
          "the cause is said on standard error, and this code wins over the command's own"},
    {"6", "`status`, `check`, `backup-db`, `kv list`, `log list`: the database cannot be read: "
          "another process locks it, or it is damaged (`check` and `backup-db` report damage as a "
          "finding, 4)"},
    {"7", "run as root or as an administrator, tierstamp found that others may change code it "
          "would load (the library, the courier, a logger) or a folder it lies in, and loaded "
          "nothing; `prepare`: a folder that others may change, or a store file that is a link, "
          "has a second name or is another user's; nothing was changed"},
    {"8", "`backup-db`: the copy could not be written (a missing folder, a full disk); nothing "
          "of it is left"},
    {"11-15", "the marking store answered status 1-5: 1 bad argument, 2 database not open, 3 a "
              "statement did not run to its end, 4 no matching row, 5 a statement did not "
              "prepare or an entry was refused"},
    {"16", "any other status, or an unexpected error"},
    {"20", "the monitor-log store reported a failure (0 or -1)"},
};
const size_t kExitCodeMeaningCount = std::size(kExitCodeMeanings);

std::string ExitCodeHelp() {
  constexpr size_t kWidth = 90, kIndent = 9;
  std::string help = "Exit codes:\n";
  // Greedy word wrap: the codes are padded to column 9 and continuation lines start there too. A
  // word moves down when the line, a space and the word would pass 90 characters; the first word
  // on a line is exempt, so an overlong word cannot loop forever.
  for (const ExitCodeMeaning& entry : kExitCodeMeanings) {
    std::string line = "  " + std::string(entry.codes);
    line.resize(kIndent, ' ');
    const char* word = entry.meaning;
    bool first = true;
    while (*word) {
      size_t length = strcspn(word, " ");
      if (!first && line.size() + 1 + length > kWidth) {
        help += line + "\n";
        line = std::string(kIndent, ' ');
        first = true;
      }
      line += (first ? "" : " ") + std::string(word, length);
      first = false;
      word += length;
      while (*word == ' ') ++word;
    }
    help += line + "\n";
  }
  return help;
}

const char* StatusMeaning(int status) {
  switch (status) {
    case TIERSTAMP_OK: return "success";
    case TIERSTAMP_BAD_ARGUMENT: return "bad argument: a required value is missing or empty";
    case TIERSTAMP_NOT_OPEN: return "the local database is not open";
    case TIERSTAMP_STEP_FAILED: return "a statement did not run to its end";
    case TIERSTAMP_NO_ROW: return "no matching row";
    case TIERSTAMP_PREPARE_FAILED: return "a statement did not prepare, or an entry was refused";
    default: return "unknown status";
  }
}

void CheckStatus(const char* operation, int status, StatusHint hint) {
  if (status == TIERSTAMP_OK) return;
  std::string message = std::string(operation) + " answered status " + std::to_string(status) +
                        ": " + StatusMeaning(status);
  if (hint.text && hint.status == status) message += std::string(" (") + hint.text + ")";
  // Only 1 to 5 have an exit code of their own, so status 3 gives 13. A negative or higher status
  // gives 16, which keeps it clear of the other codes.
  bool known = status >= TIERSTAMP_BAD_ARGUMENT && status <= TIERSTAMP_PREPARE_FAILED;
  throw Failure(known ? static_cast<ExitCode>(kExitStatusBase + status) : kExitOtherStatus,
                message);
}
