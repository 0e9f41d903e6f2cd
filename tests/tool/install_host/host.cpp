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
  auto* store = static_cast<ITierstampLocalData*>(vCreateObject(L"TierstampFileInfo"));
  auto* monitor = static_cast<ISafeFileDB*>(vCreateObject(L"IFileSecDB"));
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
  vReleaseObject(L"TierstampFileInfo", store);
  vReleaseObject(L"IFileSecDB", monitor);
  if (set != 0 || get != 0 || strcmp(value, "yes") != 0 || path != 1 || added != 1) {
    fprintf(stderr, "unexpected: set %d get %d value '%s' path %d added %d\n", set, get, value,
            path, added);
    return 1;
  }
  printf("ok\n");
  return 0;
}
