// What the stand-in courier and logger need from the system, one implementation file per system
// (stand_in_posix.cpp, stand_in_win32.cpp). Texts and paths are UTF-8.
#pragma once

#include <string>

namespace stand_in {

// A variable of the process's environment as it is now, also when the host set it after the
// module was loaded; empty when unset, and always for a privileged (set-user-ID) host on POSIX.
std::string Variable(const char* name);

// Writes the text with one write: appended to the file, or to standard error when file is empty.
// A file that cannot be opened gets nothing.
void WriteText(const std::string& file, const std::string& text);

// Writes the document as a new file "audit-YYYYMMDD-HHMMSS-PID-SEQUENCE.json" of the spool
// directory: first under a temporary name, given its final name only when it is complete and on
// disk, so that a reader of the spool never sees a partial document and no earlier document is
// overwritten. Answers whether it was delivered.
bool DeliverDocument(const std::string& spool, const char* document);

}  // namespace stand_in
