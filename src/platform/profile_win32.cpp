// The profile reader on Windows: the system's own.
#include "platform/profile.h"

#include <windows.h>

namespace tierstamp {

namespace platform {

void ReadProfileString(const char* file, const char* section, const char* key,
                       const char* defaultValue, char* value, size_t capacity) {
  if (capacity == 0) return;
  const DWORD size = capacity > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(capacity);
  GetPrivateProfileStringA(section, key, defaultValue, value, size, file);
}

}  // namespace platform

}  // namespace tierstamp
