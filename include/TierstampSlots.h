// The two objects as a host written in C sees them: an object is a pointer to its table of
// operations, and each operation takes the object as its first argument. The tables list the
// slots of ITierstampLocalData.h and ISafeFileDB.h in their fixed order, with the same
// arguments; what each operation does and answers is written there. Valid C11 and C++.
//
//   TierstampMarkingStore* store = (TierstampMarkingStore*)create(TIERSTAMP_MARKING_STORE);
//   int status = store->slots->SetKeyValue(store, "Key", "Value");
#pragma once

#include <stddef.h>
#ifndef __cplusplus
#include <assert.h>
#endif

#include "TierstampContract.h"
#include "TierstampRecords.h"

// ITierstampLocalData (ITierstampLocalData.h), slots 0 to 16.
typedef struct TierstampMarkingStore TierstampMarkingStore;
typedef struct TierstampMarkingStoreSlots {
  int (*SetTierstampInfo)(TierstampMarkingStore* self, const TIERSTAMP_INFO* info);
  int (*GetTierstampInfoItem)(TierstampMarkingStore* self, int state, const char* guidFile,
                              TIERSTAMP_INFO* info);
  int (*GetTierstampInfoList)(TierstampMarkingStore* self, int state, int reserved,
                              TIERSTAMP_INFO* list, int* count);
  int (*SetKnownRange)(TierstampMarkingStore* self, int state, const char* guidFile,
                       const KNOWN_RANGE_NODE* nodes, int nodeCount);
  int (*GetKnownRange)(TierstampMarkingStore* self, int state, const char* guidFile,
                       KNOWN_RANGE_NODE* nodes, int* count);
  int (*SetTierstampBasis)(TierstampMarkingStore* self, int state, const char* guidFile,
                           const TIERSTAMP_BASIS_NODE* nodes, int nodeCount);
  int (*GetTierstampBasis)(TierstampMarkingStore* self, int state, const char* guidFile,
                           TIERSTAMP_BASIS_NODE* nodes, int* count);
  int (*DeleteTierstampInfo)(TierstampMarkingStore* self, int state, const char* guidFile);
  int (*WriteTierstampLog)(TierstampMarkingStore* self, const TIERSTAMP_LOG* log, int upload);
  int (*UploadOfflineLogList)(TierstampMarkingStore* self);
  int (*SetMarkFileInfo)(TierstampMarkingStore* self, const char* guidFile,
                         const MARK_FILE_INFO* info);
  int (*GetMarkFileInfo)(TierstampMarkingStore* self, const char* guidFile, MARK_FILE_INFO* info);
  int (*SetKeyValue)(TierstampMarkingStore* self, const char* keyName, const char* value);
  int (*GetKeyValue)(TierstampMarkingStore* self, const char* keyName, char* value,
                     int capacity);
  int (*GetBackUpFileInfo)(TierstampMarkingStore* self, const char* filePath,
                           BACKUP_FILE_INFO* list, int* count);
  int (*AddBackUpFileInfo)(TierstampMarkingStore* self, const BACKUP_FILE_INFO* info);
  int (*DeleteBackUpFileInfo)(TierstampMarkingStore* self, const char* filePath,
                              const char* fingerprint);
} TierstampMarkingStoreSlots;
struct TierstampMarkingStore {
  const TierstampMarkingStoreSlots* slots;
};

// ISafeFileDB (ISafeFileDB.h), slots 0 to 3.
typedef struct TierstampMonitorStore TierstampMonitorStore;
typedef struct TierstampMonitorStoreSlots {
  int (*SetDataBasePath)(TierstampMonitorStore* self, const char* path);
  int (*AddMonitorLog)(TierstampMonitorStore* self, const MONITOR_LOG_ITEM* item);
  int (*GetMonitorLogCount)(TierstampMonitorStore* self, const char* userName,
                            const char* checkType, const char* logTime);
  int (*DeleteUserMonitorLog)(TierstampMonitorStore* self, const char* userName);
} TierstampMonitorStoreSlots;
struct TierstampMonitorStore {
  const TierstampMonitorStoreSlots* slots;
};

// The library's two exports (vTierStampLocalData.h), as a host finds them by name.
typedef void* (*TierstampCreateObjectFn)(const wchar_t* name);
typedef void (*TierstampReleaseObjectFn)(const wchar_t* name, void* object);

// One pointer per slot, nothing else in a table.
static_assert(sizeof(TierstampMarkingStoreSlots) == 17 * sizeof(void (*)(void)),
              "TierstampMarkingStoreSlots: 17 slots");
static_assert(sizeof(TierstampMonitorStoreSlots) == 4 * sizeof(void (*)(void)),
              "TierstampMonitorStoreSlots: 4 slots");
