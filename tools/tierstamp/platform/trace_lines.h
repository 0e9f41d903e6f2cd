// The library's messages, taken as they are written, for --trace and for the courier's answers:
// the library's debug output and the stand-in logger's lines. With --trace each message goes to
// stderr on a line of its own, and the courier's answers that the store reports to its logger
// ("UploadOperLog,ret=[N]") are noted. How the messages are taken is the system's:
// trace_lines_posix.cpp (a pipe that signals every write), trace_lines_win32.cpp (the debug
// output read as a debug-output viewer does, and the logger's lines from a file).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TraceLines {
 public:
  // show: copy every message to stderr. When the messages cannot be taken, the files are empty.
  explicit TraceLines(bool show);
  // Takes what is left and removes what it made.
  ~TraceLines();
  TraceLines(const TraceLines&) = delete;
  TraceLines& operator=(const TraceLines&) = delete;

  // The paths to give the library (TIERSTAMP_DEBUG_OUTPUT, empty where the library's debug
  // output has a channel of the system's) and the logger (TIERSTAMP_SCRIBE_OUTPUT) as output.
  const std::string& debugFile() const { return debugFile_; }
  const std::string& loggerFile() const { return loggerFile_; }
  // The answers of the courier that the store reported since the last call, oldest first.
  std::vector<int> TakeCourierAnswers();

 private:
  struct Reader;  // the system's side

  std::string debugFile_;
  std::string loggerFile_;
  Reader* reader_ = nullptr;
};

// Notes the courier's answers in length bytes of messages, up to capacity answers in all; safe in
// a signal handler.
void NoteCourierAnswers(const char* text, size_t length, int* answers, size_t* count,
                        size_t capacity);
