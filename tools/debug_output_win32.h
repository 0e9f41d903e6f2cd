// The reader side of the Windows debug-output protocol, as debug-output viewers use it: the
// shared buffer "DBWIN_BUFFER" (the writer's process id, then the text) and the events
// "DBWIN_BUFFER_READY" and "DBWIN_DATA_READY". A writer (OutputDebugStringA) waits for the buffer
// to be free, fills it, signals the data and returns before the reader took it. Used by
// tierstamp's --trace and by the test support.
#pragma once

#include <windows.h>

#include <string>

class DebugOutputReader {
 public:
  DebugOutputReader() = default;
  ~DebugOutputReader();
  DebugOutputReader(const DebugOutputReader&) = delete;
  DebugOutputReader& operator=(const DebugOutputReader&) = delete;

  // Opens the buffer and its events; false when the system refused (GetLastError tells why).
  // *shared: the buffer was there already, so another reader may take messages first.
  bool Open(bool* shared);

  enum Received { kMessage, kNothing, kFailed };
  // Waits up to milliseconds for the next text in the buffer and frees the buffer for the next
  // writer. kMessage with *text set when the text came from this process; kNothing when none
  // came in time or it came from another process; kFailed when the wait failed.
  Received Next(DWORD milliseconds, std::string* text);

 private:
  static constexpr DWORD kBufferSize = 4096;

  HANDLE mapping_ = nullptr;
  const char* view_ = nullptr;
  HANDLE bufferReady_ = nullptr;
  HANDLE dataReady_ = nullptr;
};
