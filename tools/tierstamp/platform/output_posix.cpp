// tierstamp's standard streams on POSIX: write(2) on descriptors 1 and 2.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/output.h"

namespace output {

// "no space left on device"
std::string SystemReason(int error) {
  std::string reason = strerror(error);
  if (!reason.empty())
    reason[0] = static_cast<char>(tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

bool WriteBytes(Stream stream, const char* data, size_t size, std::string* reason) {
  while (size > 0) {
    ssize_t written = write(stream == kOut ? STDOUT_FILENO : STDERR_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *reason = SystemReason(written < 0 ? errno : EIO);
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Some file systems (NFS among them) report a failed write only when the file is closed: a copy
// of the descriptor is closed, which reports it and keeps the stream open for what still writes
// at the exit (a sanitizer's report).
bool CheckClose(Stream stream, std::string* reason) {
  int copy = dup(stream == kOut ? STDOUT_FILENO : STDERR_FILENO);
  if (copy < 0) return true;  // no such stream: nothing was written to it
  if (close(copy) == 0 || errno == EINTR) return true;
  *reason = SystemReason(errno);
  return false;
}

}  // namespace output
