// The operations of both interfaces by the names of their slots (TierstampSlots.h), in slot
// order: the one list that every table of tests keyed by operation is checked against. A name
// that is not a slot does not compile (offsetof), and a slot left out or out of order fails the
// static_asserts, so that a new slot breaks the build of the tests until each table has a row for
// it or says why not.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "TierstampSlots.h"

namespace testing_support {

struct SlotOperation {
  const char* name;
  size_t slot;  // its position in its interface's table
};

#define TIERSTAMP_SLOT(Slots, name) \
  SlotOperation { #name, offsetof(Slots, name) / sizeof(void (*)(void)) }
#define MARKING_SLOT(name) TIERSTAMP_SLOT(TierstampMarkingStoreSlots, name)
#define MONITOR_SLOT(name) TIERSTAMP_SLOT(TierstampMonitorStoreSlots, name)

inline constexpr SlotOperation kMarkingOperations[] = {
    MARKING_SLOT(SetTierstampInfo),     MARKING_SLOT(GetTierstampInfoItem),
    MARKING_SLOT(GetTierstampInfoList), MARKING_SLOT(SetKnownRange),
    MARKING_SLOT(GetKnownRange),        MARKING_SLOT(SetTierstampBasis),
    MARKING_SLOT(GetTierstampBasis),    MARKING_SLOT(DeleteTierstampInfo),
    MARKING_SLOT(WriteTierstampLog),    MARKING_SLOT(UploadOfflineLogList),
    MARKING_SLOT(SetMarkFileInfo),      MARKING_SLOT(GetMarkFileInfo),
    MARKING_SLOT(SetKeyValue),          MARKING_SLOT(GetKeyValue),
    MARKING_SLOT(GetBackUpFileInfo),    MARKING_SLOT(AddBackUpFileInfo),
    MARKING_SLOT(DeleteBackUpFileInfo),
};

inline constexpr SlotOperation kMonitorOperations[] = {
    MONITOR_SLOT(SetDataBasePath),
    MONITOR_SLOT(AddMonitorLog),
    MONITOR_SLOT(GetMonitorLogCount),
    MONITOR_SLOT(DeleteUserMonitorLog),
};

#undef MONITOR_SLOT
#undef MARKING_SLOT
#undef TIERSTAMP_SLOT

template <size_t N>
constexpr bool InSlotOrder(const SlotOperation (&operations)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (operations[i].slot != i) return false;
  return true;
}

static_assert(std::size(kMarkingOperations) * sizeof(void (*)(void)) ==
                      sizeof(TierstampMarkingStoreSlots) &&
                  InSlotOrder(kMarkingOperations),
              "every slot of the marking store, once, in slot order");
static_assert(std::size(kMonitorOperations) * sizeof(void (*)(void)) ==
                      sizeof(TierstampMonitorStoreSlots) &&
                  InSlotOrder(kMonitorOperations),
              "every slot of the monitor store, once, in slot order");

// The names of the marking store's operations, and of both stores' operations.
inline std::vector<std::string> MarkingOperations() {
  std::vector<std::string> names;
  for (const SlotOperation& operation : kMarkingOperations) names.push_back(operation.name);
  return names;
}
inline std::vector<std::string> AllOperations() {
  std::vector<std::string> names = MarkingOperations();
  for (const SlotOperation& operation : kMonitorOperations) names.push_back(operation.name);
  return names;
}

// A row of a table is for an operation when its name is the operation's, or the operation's
// followed by a space and what the row varies ("GetKnownRange count").
inline bool RowIsFor(const std::string& row, const std::string& operation) {
  return row.compare(0, operation.size(), operation) == 0 &&
         (row.size() == operation.size() || row[operation.size()] == ' ');
}

// What a table keyed by operation lacks: "no row for X" for each of operations without a row,
// except those of leftOut (which the table names with its reason), and "X is for no operation"
// for each row of another name. Empty when the table is whole.
inline std::vector<std::string> TableGaps(const std::vector<std::string>& rows,
                                          const std::vector<std::string>& operations,
                                          const std::vector<std::string>& leftOut = {}) {
  std::vector<std::string> gaps;
  for (const std::string& operation : operations) {
    bool found = false;
    for (const std::string& row : rows) found = found || RowIsFor(row, operation);
    bool excused = false;
    for (const std::string& name : leftOut) excused = excused || name == operation;
    if (found == excused) gaps.push_back((found ? "a row for " : "no row for ") + operation);
  }
  for (const std::string& row : rows) {
    bool known = false;
    for (const std::string& operation : operations) known = known || RowIsFor(row, operation);
    if (!known) gaps.push_back(row + " is for no operation");
  }
  return gaps;
}

}  // namespace testing_support
