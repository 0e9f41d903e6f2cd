// The reader of INI files (profiles), and on POSIX the directory of the client's settings file,
// shared by the store and by tierstamp so that both find and read a settings file by the same
// rules: one implementation file per system.
#pragma once

#include <cstddef>

namespace tierstamp {

namespace platform {

// Reads one value of an INI file with the profile rules: section and key names match without
// regard to ASCII letter case, blanks around names and values are trimmed, lines starting with
// ';' are comments, and a key counts only inside its section. A missing file, section or key
// gives defaultValue. A value that does not fit is cut to capacity - 1 bytes, as a profile read
// does. file is in the system's narrow encoding (UTF-8 on POSIX, the ANSI code page on Windows).
void ReadProfileString(const char* file, const char* section, const char* key,
                       const char* defaultValue, char* value, size_t capacity);

#ifndef _WIN32
// The directory that holds the client's settings file (KeystoneClient.ini) on POSIX:
// TIERSTAMP_SYSTEM_DIR when it is set and not empty, else /etc. The variable is read with
// secure_getenv: a process that runs set-uid or set-gid takes /etc whatever its caller set.
const char* PosixSystemDirectory();
#endif

}  // namespace platform

}  // namespace tierstamp
