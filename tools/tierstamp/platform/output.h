// tierstamp's standard output and standard error. Every write is checked, and so are the final
// flush and close: output that did not arrive ends the run with its own exit code and the cause
// on standard error. Standard output is buffered until the end of the run (or until much has
// gathered); standard error is written at once, after what standard output holds. How the bytes
// are written is the system's: output_posix.cpp (write), output_win32.cpp (WriteConsoleW on a
// console, the UTF-8 bytes to a file or a pipe).
#pragma once

#include <cstddef>
#include <string>

#include "base/compiler.h"

namespace output {

enum Stream { kOut = 0, kErr = 1 };

// Writes UTF-8 text; after a failure on the stream nothing more is written to it. Safe from any
// thread.
void Write(Stream stream, const std::string& text);
void Print(Stream stream, const char* format, ...) TIERSTAMP_PRINTF(2, 3);
// Notes a failure of a write to the stream that did not go through Write: the system's error
// number (errno, GetLastError).
void NoteFailure(Stream stream, int systemError);

// Writes what is left, checks the close of both streams and answers the exit code: exitCode, or
// kExitOutput when output was lost, after saying on standard error which stream and why.
int Finish(int exitCode);

// The system's side: writes all size bytes, or answers false with the reason.
bool WriteBytes(Stream stream, const char* data, size_t size, std::string* reason);
// The system's reason for an error number, as the rest of a sentence ("no space left on
// device"; on Windows the system's message with its number: "Access is denied (error 5)").
std::string SystemReason(int systemError);
// Asks the system for the errors of writes that it reports only at the close.
bool CheckClose(Stream stream, std::string* reason);

}  // namespace output
