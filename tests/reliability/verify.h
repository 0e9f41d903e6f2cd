// Checks of what the reliability workers left in the stores, shared by the contention and the
// crash tests.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "workload.h"

namespace reliability {

// Collects what did not hold, so that one run reports every problem once, briefly.
class Problems {
 public:
  void Note(const std::string& problem) {
    if (list_.size() < 40) list_.push_back(problem);
    ++count_;
  }
  bool empty() const { return count_ == 0; }
  std::string Summary() const;

 private:
  std::vector<std::string> list_;
  size_t count_ = 0;
};

// "ok" from PRAGMA integrity_check, or what it answered instead.
std::string IntegrityCheck(testing_support::Db& db);

// The rows of one audit table by (UserID, Reserved1), each row the columns of LogColumns(); only
// the rows that match the condition, when there is one.
using LogRows = std::map<std::pair<int, int>, std::vector<std::vector<std::string>>>;
LogRows LoadLogRows(testing_support::Db& db, const char* table, const std::string& where = "");

// The marking record of (process, key) as the model has it, with its knowledge range and basis
// rows: read through the store, counted and compared in the database.
void CheckMarkingRecord(testing_support::Db& db, ITierstampLocalData* store, int process, int key,
                        const int* recordVersion, const int* rangeVersion,
                        const int* basisVersion, Problems& problems);

// Every entry of one owner: acknowledged entries once in TierStampLog with exactly their values,
// and in TierStampLog_Field too when they were not accepted; entries that were not acknowledged
// in neither table.
void CheckLogEntries(const LogRows& local, const LogRows& offline, int owner,
                     const std::map<int, bool>& acknowledged, const std::set<int>& tried,
                     Problems& problems);

}  // namespace reliability
