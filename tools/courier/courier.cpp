// Stand-in sibling network module libvCourier.so (vCourier.dll on Windows), for real use beside
// the store library.
//
// Its audit object ("IAuditLog") delivers every document it accepts as one file into a spool
// directory, so a person can see exactly what the store would have uploaded:
//   TIERSTAMP_COURIER_SPOOL=DIR   deliver into DIR (which must exist); each document becomes
//                                 DIR/audit-YYYYMMDD-HHMMSS-PID-SEQUENCE.json, holding the
//                                 document's bytes exactly as the store handed them over.
//   TIERSTAMP_COURIER_REFUSE=N    answer N instead of delivering (N an integer; 0 delivers;
//                                 a value that is not an integer refuses with 1).
//   TIERSTAMP_COURIER_DELAY_MS=N  wait N milliseconds before answering each document, as a slow
//                                 network would (unset, empty or not a positive integer: no wait).
// Answers: 0 delivered; N as set by TIERSTAMP_COURIER_REFUSE; 2 no spool directory is set;
// 3 the document could not be written into the spool directory. Any non-zero answer makes the
// store park the entry in its offline table.
//
// The variables are read at every upload (a privileged POSIX host ignores them).
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>
#include <thread>

#include "base/compiler.h"
#include "peers/audit_log.h"
#include "stand_in.h"

namespace {

constexpr int kAccepted = 0;
constexpr int kNoSpool = 2;
constexpr int kNotWritten = 3;
constexpr const wchar_t kAuditObjectName[] = L"IAuditLog";

// The answer TIERSTAMP_COURIER_REFUSE asks for, or false when it is unset or empty.
bool RefusalAnswer(int* answer) {
  const std::string value = stand_in::Variable("TIERSTAMP_COURIER_REFUSE");
  if (value.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long parsed = strtol(value.c_str(), &end, 10);
  bool integer = errno == 0 && *end == '\0' && parsed >= INT_MIN && parsed <= INT_MAX;
  *answer = integer ? static_cast<int>(parsed) : 1;
  return true;
}

// The wait that TIERSTAMP_COURIER_DELAY_MS asks for before each answer.
void DelayAnswer() {
  const long ms = strtol(stand_in::Variable("TIERSTAMP_COURIER_DELAY_MS").c_str(), nullptr, 10);
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class CourierAuditLog final : public IAuditLog {
 public:
  void Slot0() override {}
  void Slot1() override {}
  void Slot2() override {}
  void Slot3() override {}

  // kind is 2 for every document of the store; it does not change the delivery.
  int UploadOperLog(int, const char* document) override {
    DelayAnswer();
    int answer = 0;
    if (RefusalAnswer(&answer) && answer != kAccepted) return answer;
    const std::string spool = stand_in::Variable("TIERSTAMP_COURIER_SPOOL");
    if (spool.empty()) return kNoSpool;
    return stand_in::DeliverDocument(spool, document ? document : "") ? kAccepted : kNotWritten;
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
