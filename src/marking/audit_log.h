// The marking audit log's parked entries (TierStampLog_Field), as far as the replay and its tests
// reach them one by one.
#pragma once

#include "marking/marking_store.h"

// Deletes the parked row of one entry, between "###DeleteOfflineLogList in" and
// "###DeleteOfflineLogList out": 0 (also when there is no such row), 2 closed, 5 a deletion that
// does not prepare, 3 one that does not run to its end ("###删除离线日志记录失败").
int DeleteParkedEntry(MarkingConnection& database, int id);
