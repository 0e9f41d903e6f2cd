// The library's messages, read from a pipe as they are written. The library writes each debug
// message with one write of its own and without a line end, and the stand-in logger each of its
// lines with one write; pointed at a pipe that signals every write, tierstamp takes each message
// as it arrives: with --trace it goes to stderr on a line of its own, and the courier's answers
// that the store reports ("UploadOperLog,ret=[N]") are noted.
#pragma once

#include <string>
#include <vector>

class TraceLines {
 public:
  // show: copy every message to stderr. When the pipe cannot be made, file() is empty.
  explicit TraceLines(bool show);
  // Takes what is left and removes the pipe.
  ~TraceLines();
  TraceLines(const TraceLines&) = delete;
  TraceLines& operator=(const TraceLines&) = delete;

  // The path to give the library and the logger as their output, or empty.
  const std::string& file() const { return fifo_; }
  // The answers of the courier that the store reported since the last call, oldest first.
  std::vector<int> TakeCourierAnswers();

 private:
  std::string directory_;
  std::string fifo_;
  int fd_ = -1;
};
