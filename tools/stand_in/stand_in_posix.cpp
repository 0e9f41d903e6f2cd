// The stand-ins' system calls on POSIX.
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "stand_in.h"

namespace stand_in {

namespace {

// Shared by all threads of the process, so that simultaneous deliveries get different file names.
std::atomic<unsigned> g_sequence{0};

// A write may take only part of the data or be interrupted by a signal, so it loops until nothing
// is left.
bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

std::string Variable(const char* name) {
  const char* value = secure_getenv(name);
  return value ? value : "";
}

void WriteText(const std::string& file, const std::string& text) {
  if (file.empty()) {
    WriteAll(STDERR_FILENO, text.data(), text.size());
    return;
  }
  // Without O_CREAT a file that does not exist yet is not made, and the text is dropped.
  int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  WriteAll(fd, text.data(), text.size());
  close(fd);
}

bool DeliverDocument(const std::string& spool, const char* document) {
  char stamp[32] = "00000000-000000";
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

  char temporary[PATH_MAX];
  unsigned sequence = ++g_sequence;
  if (snprintf(temporary, sizeof temporary, "%s/.audit-%d-%u.tmp", spool.c_str(),
               static_cast<int>(getpid()), sequence) >= static_cast<int>(sizeof temporary))
    return false;
  int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, document, strlen(document)) && fsync(fd) == 0;
  // The close stands first so that it also runs after a failed write.
  ok = close(fd) == 0 && ok;

  bool delivered = false;
  // A taken name moves on to the next sequence number.
  for (int attempt = 0; ok && attempt < 1000; ++attempt, sequence = ++g_sequence) {
    char final[PATH_MAX];
    if (snprintf(final, sizeof final, "%s/audit-%s-%d-%06u.json", spool.c_str(), stamp,
                 static_cast<int>(getpid()), sequence) >= static_cast<int>(sizeof final))
      break;
    // Unlike rename, link fails with EEXIST instead of replacing an existing file.
    if (link(temporary, final) == 0) {
      delivered = true;
      break;
    }
    if (errno != EEXIST) break;
  }
  // Runs on success too: the document keeps its final name, and only the temporary one goes.
  unlink(temporary);
  return delivered;
}

}  // namespace stand_in
