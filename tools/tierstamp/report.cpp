#include "report.h"

const char* StatusMeaning(int status) {
  switch (status) {
    case 0: return "success";
    case 1: return "bad argument: a required value is missing or empty";
    case 2: return "the local database is not open";
    case 3: return "a statement did not run to its end";
    case 4: return "no matching row";
    case 5: return "a statement did not prepare, or an entry was refused";
    default: return "unknown status";
  }
}

void CheckStatus(const char* operation, int status, StatusHint hint) {
  if (status == 0) return;
  std::string message = std::string(operation) + " answered status " + std::to_string(status) +
                        ": " + StatusMeaning(status);
  if (hint.text && hint.status == status) message += std::string(" (") + hint.text + ")";
  bool known = status >= 1 && status <= 5;
  throw Failure(known ? static_cast<ExitCode>(kExitStatusBase + status) : kExitOtherStatus,
                message);
}
