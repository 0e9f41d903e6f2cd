// The library's messages on POSIX: the library and the stand-in logger both write into one pipe
// of tierstamp's (a FIFO), which signals every write to the thread that calls the library.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/output.h"
#include "platform/trace_lines.h"

namespace {

constexpr size_t kMostAnswers = 64;

// Shared with the signal handler.
volatile sig_atomic_t g_fd = -1;
volatile sig_atomic_t g_show = 0;
volatile sig_atomic_t g_writeError = 0;  // errno of the first failed write to stderr
int g_answers[kMostAnswers];
size_t g_answerCount = 0;

void WriteAll(const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(STDERR_FILENO, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (!g_writeError) g_writeError = written < 0 ? errno : EIO;
      return;
    }
    data += written;
    length -= static_cast<size_t>(written);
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
    NoteCourierAnswers(buffer, static_cast<size_t>(got), g_answers, &g_answerCount, kMostAnswers);
    if (g_show) WriteAll(buffer, static_cast<size_t>(got));
    last = buffer[got - 1];
  }
  if (g_show && last != '\n') WriteAll("\n", 1);
  errno = savedErrno;
}

}  // namespace

struct TraceLines::Reader {
  std::string directory;
  int fd = -1;
};

TraceLines::TraceLines(bool show) : reader_(new Reader) {
  g_show = show;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tierstamp-trace-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    output::Print(output::kErr,
                  "tierstamp: cannot make a directory for the library's messages: %s\n",
                  output::SystemReason(errno).c_str());
    return;
  }
  reader_->directory = pattern;
  std::string fifo = reader_->directory + "/messages";
  // Held open for reading, so that the writers' opens never wait.
  if (mkfifo(fifo.c_str(), 0600) != 0 ||
      (reader_->fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    output::Print(output::kErr, "tierstamp: cannot make a pipe for the library's messages: %s\n",
                  output::SystemReason(errno).c_str());
    return;
  }
  const int fd = reader_->fd;
  g_fd = fd;
  struct sigaction action = {};
  action.sa_handler = TakeMessage;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGIO, &action, nullptr);
  // The signal goes to this thread, the one that calls the library.
  f_owner_ex owner = {F_OWNER_TID, static_cast<pid_t>(syscall(SYS_gettid))};
  fcntl(fd, F_SETOWN_EX, &owner);
  fcntl(fd, F_SETFL, O_RDONLY | O_NONBLOCK | O_ASYNC);
  debugFile_ = fifo;
  loggerFile_ = fifo;
}

TraceLines::~TraceLines() {
  if (reader_->fd >= 0) {
    fcntl(reader_->fd, F_SETFL, O_RDONLY | O_NONBLOCK);
    TakeMessage(0);  // a message whose signal has not come yet
    signal(SIGIO, SIG_DFL);
    g_fd = -1;
    close(reader_->fd);
  }
  if (g_writeError) output::NoteFailure(output::kErr, g_writeError);
  if (!reader_->directory.empty()) {
    unlink((reader_->directory + "/messages").c_str());
    rmdir(reader_->directory.c_str());
  }
  delete reader_;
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
