// The modules of the store, each named once: the store library itself, the sibling network
// module (the courier) and the optional external logger. A module's file name is made from its
// base name by this system's rule: lib<name>.so on POSIX, <name>.dll on Windows. The store loads
// the courier and the logger by these file names; tierstamp lays the files side by side by them.
#pragma once

namespace tierstamp {

#define TIERSTAMP_MODULE_LIBRARY "vTierStampLocalData64"
#define TIERSTAMP_MODULE_COURIER "vCourier"
#define TIERSTAMP_MODULE_LOGGER "ScribeX64"

#ifdef _WIN32
#define TIERSTAMP_MODULE_FILE(name) name ".dll"
#else
#define TIERSTAMP_MODULE_FILE(name) "lib" name ".so"
#endif

namespace module_names {

inline constexpr char kLibraryFile[] = TIERSTAMP_MODULE_FILE(TIERSTAMP_MODULE_LIBRARY);
inline constexpr char kCourierFile[] = TIERSTAMP_MODULE_FILE(TIERSTAMP_MODULE_COURIER);
inline constexpr char kLoggerFile[] = TIERSTAMP_MODULE_FILE(TIERSTAMP_MODULE_LOGGER);

}  // namespace module_names

}  // namespace tierstamp
