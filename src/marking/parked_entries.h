// The marking audit log's parked entries (TierStampLog_Field), as far as the replay and its tests
// reach them one by one.
#pragma once

#include "base/status.h"
#include "marking/marking_store.h"

namespace tierstamp {

// Deletes the parked row of one entry, between "###DeleteOfflineLogList in" and
// "###DeleteOfflineLogList out": kOk (also when there is no such row), kNotOpen, kPrepareFailed
// for a deletion that does not prepare, kStepFailed for one that does not run to its end
// ("###删除离线日志记录失败").
Status DeleteParkedEntry(MarkingConnection& database, int id);

}  // namespace tierstamp
