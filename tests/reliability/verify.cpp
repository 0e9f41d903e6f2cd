/*
 * Compares database rows with the values that the workload's generators produce for a given
 * version or index, and notes each difference in a Problems object instead of stopping the test.
 * Rows are turned into text first, so that stored and expected values can be compared as strings.
 * Marking records are checked directly against the database and the store, while audit entries are
 * checked from maps that LoadLogRows has to fill beforehand, one per table.
 */
#include "verify.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace reliability {

using testing_support::Db;

namespace {

// NULL becomes a visible marker, so it does not compare equal to an empty string.
std::vector<std::string> Texts(const std::vector<std::optional<std::string>>& row) {
  std::vector<std::string> texts;
  for (const auto& column : row) texts.push_back(column ? *column : "<NULL>");
  return texts;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string line;
  for (const std::string& text : texts) line += text + "|";
  return line;
}

// The relation rows of a GUID as "State|entry...|TierStampID|", sorted.
std::vector<std::string> RelationRows(Db& db, const std::string& table, const std::string& columns,
                                      const std::string& guid) {
  std::vector<std::string> rows;
  for (const auto& row : db.Rows("SELECT State," + columns + ",TierStampID FROM " + table +
                                 " WHERE FileGUID='" + guid + "';"))
    rows.push_back(Joined(Texts(row)));
  // The query sets no order, so both sides are sorted before comparing. Duplicates stay in the
  // list, which makes a row stored twice show up as a difference.
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

std::string Problems::Summary() const {
  std::string text = std::to_string(count_) + " problem(s):\n";
  for (const std::string& problem : list_) text += "  " + problem + "\n";
  // Note keeps the first 40 texts but counts all of them: 45 problems print 40 lines and then the
  // dots.
  if (count_ > list_.size()) text += "  ...\n";
  return text;
}

std::string IntegrityCheck(Db& db) {
  std::string answer;
  for (const auto& row : db.Rows("PRAGMA integrity_check;")) answer += Joined(Texts(row));
  // SQLite answers a sound database with the single row "ok", which Joined turns into "ok|"; other
  // answers are passed on for the failure message.
  return answer == "ok|" ? "ok" : answer;
}

LogRows LoadLogRows(Db& db, const char* table, const std::string& where) {
  LogRows rows;
  const std::string condition = where.empty() ? "" : " WHERE " + where;
  for (const auto& row :
       db.Rows(std::string("SELECT ") + LogColumns() + " FROM " + table + condition + ";")) {
    std::vector<std::string> texts = Texts(row);
    // Columns 0 and 18 hold the UserID and Reserved1 of the key, so a change to the order in
    // LogColumns() must be followed here. Rows with the same key are collected, not overwritten,
    // which lets CheckLogEntries detect duplicates.
    rows[{atoi(texts[0].c_str()), atoi(texts[18].c_str())}].push_back(texts);
  }
  return rows;
}

// A null version pointer means that no such rows may exist; otherwise it points to the version
// whose generated values must be stored.
void CheckMarkingRecord(Db& db, ITierstampLocalData* store, int process, int key,
                        const int* recordVersion, const int* rangeVersion,
                        const int* basisVersion, Problems& problems) {
  const std::string guid = InfoGuid(process, key);
  const int state = InfoState(key);
  const std::string table = state == 1 ? "PreTierStampFile" : "TierstampFile";
  const std::string where = " FROM " + table + " WHERE FileGUID='" + guid + "';";
  const int64_t rows = db.Int("SELECT COUNT(*)" + where);
  if (rows != (recordVersion ? 1 : 0)) {
    problems.Note(guid + ": " + std::to_string(rows) + " record rows, expected " +
                  (recordVersion ? "1" : "0"));
    return;
  }
  // Relation rows expected without a record are compared with this text as their TierStampID.
  std::string recordId = "none";
  if (recordVersion) {
    recordId = *db.Text("SELECT ID" + where);
    TIERSTAMP_INFO got;
    // The memcmp below covers padding and unused bytes of text fields too, so they must start as
    // zero.
    memset(&got, 0, sizeof got);
    const int status = store->GetTierstampInfoItem(state, guid.c_str(), &got);
    const TIERSTAMP_INFO want = MakeInfo(process, key, *recordVersion);
    if (status != 0 || memcmp(&got, &want, sizeof got) != 0)
      problems.Note(guid + ": record read back with status " + std::to_string(status) +
                    " differs from version " + std::to_string(*recordVersion));
  }

  // Expected rows follow the column order of RelationRows: state 1, type 2, node 7 and record ID 5
  // give "1|2|7|5|". Without a version the list stays empty, so leftover rows are reported.
  std::vector<std::string> range;
  if (rangeVersion)
    for (const KNOWN_RANGE_NODE& node : MakeRange(*rangeVersion))
      range.push_back(Joined({std::to_string(state), std::to_string(node.KnownNodeType),
                              std::to_string(node.KnownNodeID), recordId}));
  std::sort(range.begin(), range.end());
  if (RelationRows(db, "KnowRangeShip", "KnownNodeType,KnownNodeID", guid) != range)
    problems.Note(guid + ": knowledge range rows differ from version " +
                  (rangeVersion ? std::to_string(*rangeVersion) : "none"));

  std::vector<std::string> basis;
  if (basisVersion)
    for (const TIERSTAMP_BASIS_NODE& node : MakeBasis(*basisVersion))
      basis.push_back(Joined({std::to_string(state), std::to_string(node.BasisID),
                              node.BasisName, recordId}));
  std::sort(basis.begin(), basis.end());
  if (RelationRows(db, "TierstampBasisShip", "BasisID,BasisName", guid) != basis)
    problems.Note(guid + ": basis rows differ from version " +
                  (basisVersion ? std::to_string(*basisVersion) : "none"));
}

// The bool in acknowledged tells whether the entry must also be parked offline. With acknowledged
// {3: true, 4: false} and tried {3, 4, 5}, entry 3 belongs in both tables, 4 only in the local one
// and 5 in neither. Each acknowledged index must also be in tried, or its rows are reported as
// never written.
void CheckLogEntries(const LogRows& local, const LogRows& offline, int owner,
                     const std::map<int, bool>& acknowledged, const std::set<int>& tried,
                     Problems& problems) {
  auto rowsOf = [owner](const LogRows& rows, int index) {
    auto it = rows.find({owner, index});
    return it == rows.end() ? std::vector<std::vector<std::string>>() : it->second;
  };
  for (int index : tried) {
    const auto ack = acknowledged.find(index);
    const std::vector<std::string> want = LogRow(MakeLog(owner, index));
    const auto here = rowsOf(local, index);
    const auto parked = rowsOf(offline, index);
    const std::string name = "audit entry " + std::to_string(owner) + "/" + std::to_string(index);
    const size_t wantHere = ack != acknowledged.end() ? 1 : 0;
    const size_t wantParked = ack != acknowledged.end() && ack->second ? 1 : 0;
    // The count is compared first, so here[0] is read only when exactly one row exists.
    if (here.size() != wantHere || (wantHere && here[0] != want))
      problems.Note(name + ": " + std::to_string(here.size()) + " rows in TierStampLog, expected " +
                    std::to_string(wantHere) + " with its values");
    if (parked.size() != wantParked || (wantParked && parked[0] != want))
      problems.Note(name + ": " + std::to_string(parked.size()) +
                    " rows in TierStampLog_Field, expected " + std::to_string(wantParked) +
                    " with its values");
  }
  // The loop above looks up tried indexes only; this pass finds rows of this owner under other
  // indexes and skips rows of other owners.
  for (const LogRows* rows : {&local, &offline})
    for (const auto& [id, found] : *rows)
      if (id.first == owner && !tried.count(id.second))
        problems.Note("audit entry " + std::to_string(owner) + "/" + std::to_string(id.second) +
                      " stored but never written");
}

}  // namespace reliability
