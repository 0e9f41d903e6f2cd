// Stand-in sibling network module libvCourier.so, for real use beside the store library.
//
// Its audit object ("IAuditLog") delivers every document it accepts as one file into a spool
// directory, so a person can see exactly what the store would have uploaded:
//   TIERSTAMP_COURIER_SPOOL=DIR   deliver into DIR (which must exist); each document becomes
//                                 DIR/audit-YYYYMMDD-HHMMSS-PID-SEQUENCE.json, holding the
//                                 document's bytes exactly as the store handed them over.
//   TIERSTAMP_COURIER_REFUSE=N    answer N instead of delivering (N an integer; 0 delivers;
//                                 a value that is not an integer refuses with 1).
// Answers: 0 delivered; N as set by TIERSTAMP_COURIER_REFUSE; 2 no spool directory is set;
// 3 the document could not be written into the spool directory. Any non-zero answer makes the
// store park the entry in its offline table.
//
// Both variables are read at every upload (secure_getenv: a privileged host ignores them).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "compiler.h"
#include "peer_audit.h"

namespace {

constexpr int kAccepted = 0;
constexpr int kNoSpool = 2;
constexpr int kNotWritten = 3;
constexpr const wchar_t kAuditObjectName[] = L"IAuditLog";

std::atomic<unsigned> g_sequence{0};

// The answer TIERSTAMP_COURIER_REFUSE asks for, or false when it is unset or empty.
bool RefusalAnswer(int* answer) {
  const char* value = secure_getenv("TIERSTAMP_COURIER_REFUSE");
  if (!value || !*value) return false;
  char* end = nullptr;
  errno = 0;
  long parsed = strtol(value, &end, 10);
  bool integer = errno == 0 && *end == '\0' && parsed >= INT_MIN && parsed <= INT_MAX;
  *answer = integer ? static_cast<int>(parsed) : 1;
  return true;
}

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

// Writes the document under a temporary name and links it to its final name only when it is
// complete and on disk, so a reader of the spool never sees a partial document and no earlier
// document is ever overwritten.
int Deliver(const char* spool, const char* document) {
  char stamp[32] = "00000000-000000";
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

  char temporary[PATH_MAX];
  unsigned sequence = ++g_sequence;
  if (snprintf(temporary, sizeof temporary, "%s/.audit-%d-%u.tmp", spool,
               static_cast<int>(getpid()), sequence) >= static_cast<int>(sizeof temporary))
    return kNotWritten;
  int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return kNotWritten;
  bool ok = WriteAll(fd, document, strlen(document)) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;

  int answer = kNotWritten;
  for (int attempt = 0; ok && attempt < 1000; ++attempt, sequence = ++g_sequence) {
    char final[PATH_MAX];
    if (snprintf(final, sizeof final, "%s/audit-%s-%d-%06u.json", spool, stamp,
                 static_cast<int>(getpid()), sequence) >= static_cast<int>(sizeof final))
      break;
    if (link(temporary, final) == 0) {
      answer = kAccepted;
      break;
    }
    if (errno != EEXIST) break;
  }
  unlink(temporary);
  return answer;
}

class CourierAuditLog final : public IAuditLog {
 public:
  void Slot0() override {}
  void Slot1() override {}
  void Slot2() override {}
  void Slot3() override {}

  // kind is 2 for every document of the store; it does not change the delivery.
  int UploadOperLog(int, const char* document) override {
    int answer = 0;
    if (RefusalAnswer(&answer) && answer != kAccepted) return answer;
    const char* spool = secure_getenv("TIERSTAMP_COURIER_SPOOL");
    if (!spool || !*spool) return kNoSpool;
    return Deliver(spool, document ? document : "");
  }
};

}  // namespace

TIERSTAMP_EXPORT void* vCreateObject(const wchar_t* name) {
  if (!name || wcscmp(name, kAuditObjectName) != 0) return nullptr;
  return static_cast<IAuditLog*>(new (std::nothrow) CourierAuditLog());
}

TIERSTAMP_EXPORT void vReleaseObject(const wchar_t* name, void* object) {
  if (!name || wcscmp(name, kAuditObjectName) != 0) return;
  delete static_cast<CourierAuditLog*>(static_cast<IAuditLog*>(object));
}
