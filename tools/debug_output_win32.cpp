// The reader side of the Windows debug-output protocol (see debug_output_win32.h).
#include "debug_output_win32.h"

#include <cstring>

bool DebugOutputReader::Open(bool* shared) {
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize,
                                L"DBWIN_BUFFER");
  if (!mapping_) return false;
  *shared = GetLastError() == ERROR_ALREADY_EXISTS;
  view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferSize));
  if (!view_) return false;
  // Auto-reset and initially signalled: the buffer starts out free, so the first writer need not
  // wait for a Next call.
  bufferReady_ = CreateEventW(nullptr, FALSE, TRUE, L"DBWIN_BUFFER_READY");
  if (!bufferReady_) return false;
  dataReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
  return dataReady_ != nullptr;
}

DebugOutputReader::Received DebugOutputReader::Next(DWORD milliseconds, std::string* text) {
  DWORD waited = WaitForSingleObject(dataReady_, milliseconds);
  if (waited == WAIT_TIMEOUT) return kNothing;
  if (waited != WAIT_OBJECT_0) return kFailed;
  DWORD writer;
  memcpy(&writer, view_, sizeof writer);
  const char* message = view_ + sizeof writer;
  text->assign(message, strnlen(message, kBufferSize - sizeof writer));
  // Signalled only after the text is copied, since a writer may then overwrite the view. Messages
  // of other processes free the buffer too, or their writers would be held up.
  SetEvent(bufferReady_);
  return writer == GetCurrentProcessId() ? kMessage : kNothing;
}

DebugOutputReader::~DebugOutputReader() {
  // Open may have stopped halfway, so each member can still be null.
  if (view_) UnmapViewOfFile(view_);
  for (HANDLE handle : {mapping_, bufferReady_, dataReady_})
    if (handle) CloseHandle(handle);
}
