#include "trace_lines.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kAnswerMark[] = "UploadOperLog,ret=[";
constexpr size_t kMostAnswers = 64;

// Shared with the signal handler.
volatile sig_atomic_t g_fd = -1;
volatile sig_atomic_t g_show = 0;
int g_answers[kMostAnswers];
volatile sig_atomic_t g_answerCount = 0;

void WriteAll(const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(STDERR_FILENO, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

void NoteAnswers(const char* text, size_t length) {
  const size_t markLength = sizeof kAnswerMark - 1;
  for (size_t i = 0; i + markLength < length; ++i) {
    if (memcmp(text + i, kAnswerMark, markLength) != 0) continue;
    size_t at = i + markLength;
    bool negative = at < length && text[at] == '-';
    if (negative) ++at;
    long value = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9' && value < 1000000000; ++at)
      value = value * 10 + (text[at] - '0');
    if (g_answerCount < static_cast<sig_atomic_t>(kMostAnswers))
      g_answers[g_answerCount++] = static_cast<int>(negative ? -value : value);
  }
}

// Runs in the thread that wrote, as its write returns: everything in the pipe is the message
// just written.
void TakeMessage(int) {
  int savedErrno = errno;
  char buffer[8192];
  char last = '\n';
  ssize_t got;
  while ((got = read(g_fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got <= 0) continue;
    NoteAnswers(buffer, static_cast<size_t>(got));
    if (g_show) WriteAll(buffer, static_cast<size_t>(got));
    last = buffer[got - 1];
  }
  if (g_show && last != '\n') WriteAll("\n", 1);
  errno = savedErrno;
}

}  // namespace

TraceLines::TraceLines(bool show) {
  g_show = show;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tierstamp-trace-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    perror("tierstamp: cannot make a directory for the library's messages");
    return;
  }
  directory_ = pattern;
  std::string fifo = directory_ + "/messages";
  // Held open for reading, so that the writers' opens never wait.
  if (mkfifo(fifo.c_str(), 0600) != 0 ||
      (fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    perror("tierstamp: cannot make a pipe for the library's messages");
    return;
  }
  g_fd = fd_;
  struct sigaction action = {};
  action.sa_handler = TakeMessage;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGIO, &action, nullptr);
  // The signal goes to this thread, the one that calls the library.
  f_owner_ex owner = {F_OWNER_TID, static_cast<pid_t>(syscall(SYS_gettid))};
  fcntl(fd_, F_SETOWN_EX, &owner);
  fcntl(fd_, F_SETFL, O_RDONLY | O_NONBLOCK | O_ASYNC);
  fifo_ = fifo;
}

TraceLines::~TraceLines() {
  if (fd_ >= 0) {
    fcntl(fd_, F_SETFL, O_RDONLY | O_NONBLOCK);
    TakeMessage(0);  // a message whose signal has not come yet
    signal(SIGIO, SIG_DFL);
    g_fd = -1;
    close(fd_);
  }
  if (!directory_.empty()) {
    unlink((directory_ + "/messages").c_str());
    rmdir(directory_.c_str());
  }
}

std::vector<int> TraceLines::TakeCourierAnswers() {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGIO);
  sigprocmask(SIG_BLOCK, &block, &old);
  std::vector<int> answers(g_answers, g_answers + g_answerCount);
  g_answerCount = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return answers;
}
