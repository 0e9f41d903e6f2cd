// Stand-in sibling module beside the boundary fuzz target. Its one audit object answers what the
// target sets and keeps nothing, so that millions of uploads cost no memory. A document that is
// not a JSON array of the upload layout stops the run at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/compiler.h"
#include "peers/audit_log.h"

namespace {

int g_answer = 0;

class FuzzAuditLog final : public IAuditLog {
 public:
  void Slot0() override {}
  void Slot1() override {}
  void Slot2() override {}
  void Slot3() override {}
  int UploadOperLog(int kind, const char* document) override {
    const size_t length = document ? strlen(document) : 0;
    if (kind != 2 || length < 4 || strncmp(document, "[\n", 2) != 0 ||
        strcmp(document + length - 2, "]\n") != 0) {
      fprintf(stderr, "upload document out of layout (kind %d): %s\n", kind,
              document ? document : "(null)");
      abort();
    }
    return g_answer;
  }
};

FuzzAuditLog g_auditLog;

}  // namespace

TIERSTAMP_EXPORT void* vCreateObject(const wchar_t*) { return static_cast<IAuditLog*>(&g_auditLog); }
TIERSTAMP_EXPORT void vReleaseObject(const wchar_t*, void*) {}
// What every later upload is answered.
TIERSTAMP_EXPORT void FuzzCourier_SetAnswer(int answer) { g_answer = answer; }
