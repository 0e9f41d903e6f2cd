// The run of tierstamp, from the program's entry (entry_posix.cpp, entry_win32.cpp).
#pragma once

#include <string>
#include <vector>

// Runs the command line given by arguments (after the program's name, in UTF-8) and answers the
// exit code; failures are printed on stderr.
int RunTierstamp(const std::vector<std::string>& arguments);
