// Creates both objects of the installed library, stores and reads a key-value pair and a
// monitor event, and releases the objects. Prints "ok" when everything answered as expected.
#include <cstdio>
#include <cstring>

#include "vTierStampLocalData.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: install_host MONITOR_DB\n");
    return 2;
  }
  auto* store = static_cast<ITierstampLocalData*>(vCreateObject(TIERSTAMP_MARKING_STORE));
  auto* monitor = static_cast<ISafeFileDB*>(vCreateObject(TIERSTAMP_MONITOR_STORE));
  if (!store || !monitor) {
    fprintf(stderr, "no objects\n");
    return 1;
  }
  char value[16] = {};
  int set = store->SetKeyValue("installed", "yes");
  int get = store->GetKeyValue("installed", value, sizeof value - 1);
  MONITOR_LOG_ITEM item = {};
  strcpy(item.CheckType, "usb");
  strcpy(item.UserName, "li");
  int path = monitor->SetDataBasePath(argv[1]);
  int added = monitor->AddMonitorLog(&item);
  vReleaseObject(TIERSTAMP_MARKING_STORE, store);
  vReleaseObject(TIERSTAMP_MONITOR_STORE, monitor);
  if (set != 0 || get != 0 || strcmp(value, "yes") != 0 || path != 1 || added != 1) {
    fprintf(stderr, "unexpected: set %d get %d value '%s' path %d added %d\n", set, get, value,
            path, added);
    return 1;
  }
  printf("ok\n");
  return 0;
}
