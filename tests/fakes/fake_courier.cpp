// Stand-in sibling module for the tests. Its audit object records every upload (the integer and
// the whole document) and answers what the test set. Built in variants: without vReleaseObject
// (FAKE_COURIER_NO_RELEASE) and handing out no object (FAKE_COURIER_NULL_OBJECT).
//
// The test reaches the recordings through the FakeCourier_* exports of the same loaded copy.
//
// TIERSTAMP_COURIER_DELAY_MS=N, read at every upload, makes each upload take N milliseconds more
// before it answers, as a slow network would (the stand-in courier under tools/courier takes the
// same setting). TIERSTAMP_COURIER_HOLD_FILE=FILE, read at every upload (or FakeCourier_HoldWhile,
// which overrides it), holds a send open, as a network that hangs: an upload that finds FILE
// creates FILE-sending and then waits, before it records anything, until FILE is gone. The
// recordings and their readers are guarded by one mutex: threads of one host may upload at once,
// also while the test reads.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/compiler.h"
#include "peers/audit_log.h"

namespace {

struct Upload {
  void* object;
  int kind;
  std::string document;
};

int g_defaultAnswer = 0;
std::deque<int> g_answers;
std::vector<Upload> g_uploads;
std::vector<void*> g_created;
std::vector<void*> g_released;
std::vector<std::wstring> g_createNames;
int g_uploadsToReleased = 0;
std::mutex g_mutex;

// The delay of every upload that TIERSTAMP_COURIER_DELAY_MS asks for, in milliseconds.
void DelayUpload() {
  const char* value = getenv("TIERSTAMP_COURIER_DELAY_MS");
  const long ms = value ? strtol(value, nullptr, 10) : 0;
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string g_holdFile;  // FakeCourier_HoldWhile's; empty: TIERSTAMP_COURIER_HOLD_FILE's

// Looks without opening the file: on Windows a handle open here, shared without delete access,
// would make the test's removal of the file fail.
bool FileExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// The hold that FakeCourier_HoldWhile or TIERSTAMP_COURIER_HOLD_FILE asks for.
void HoldUpload() {
  std::string file;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    file = g_holdFile;
  }
  if (file.empty()) {
    const char* value = getenv("TIERSTAMP_COURIER_HOLD_FILE");
    file = value ? value : "";
  }
  if (file.empty() || !FileExists(file)) return;
  if (FILE* sending = fopen((file + "-sending").c_str(), "wb")) fclose(sending);
  while (FileExists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool IsReleased(void* object) {
  for (void* r : g_released)
    if (r == object) return true;
  return false;
}

class FakeAuditLog final : public IAuditLog {
 public:
  void Slot0() override {}
  void Slot1() override {}
  void Slot2() override {}
  void Slot3() override {}
  int UploadOperLog(int kind, const char* document) override {
    HoldUpload();
    DelayUpload();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (IsReleased(this)) ++g_uploadsToReleased;
    g_uploads.push_back({this, kind, document ? document : "(null)"});
    if (!g_answers.empty()) {
      int answer = g_answers.front();
      g_answers.pop_front();
      return answer;
    }
    return g_defaultAnswer;
  }
};

// Every object handed out, kept until the module unloads, for inspection.
std::vector<std::unique_ptr<FakeAuditLog>> g_owned;

}  // namespace

TIERSTAMP_EXPORT void* vCreateObject(const wchar_t* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_createNames.push_back(name ? name : L"(null)");
#ifdef FAKE_COURIER_NULL_OBJECT
  return nullptr;
#else
  g_owned.push_back(std::make_unique<FakeAuditLog>());
  IAuditLog* object = g_owned.back().get();
  g_created.push_back(object);
  return object;
#endif
}

#ifndef FAKE_COURIER_NO_RELEASE
TIERSTAMP_EXPORT void vReleaseObject(const wchar_t* name, void* object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (name && wcscmp(name, L"IAuditLog") == 0) g_released.push_back(object);
}
#endif

// Holds every later upload open while the file exists (see TIERSTAMP_COURIER_HOLD_FILE).
TIERSTAMP_EXPORT void FakeCourier_HoldWhile(const char* file) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_holdFile = file ? file : "";
}
// Answer of every later upload, after the queued ones.
TIERSTAMP_EXPORT void FakeCourier_SetAnswer(int answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_defaultAnswer = answer;
}
// Answers of the next uploads, in order.
TIERSTAMP_EXPORT void FakeCourier_QueueAnswer(int answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.push_back(answer);
}
TIERSTAMP_EXPORT int FakeCourier_UploadCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(g_uploads.size());
}
TIERSTAMP_EXPORT int FakeCourier_UploadKind(int i) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_uploads.at(i).kind;
}
TIERSTAMP_EXPORT const char* FakeCourier_UploadText(int i) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_uploads.at(i).document.c_str();
}
TIERSTAMP_EXPORT void* FakeCourier_UploadObject(int i) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_uploads.at(i).object;
}
TIERSTAMP_EXPORT int FakeCourier_CreateCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(g_created.size());
}
TIERSTAMP_EXPORT int FakeCourier_CreateCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(g_createNames.size());
}
TIERSTAMP_EXPORT const wchar_t* FakeCourier_CreateName(int i) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_createNames.at(i).c_str();
}
TIERSTAMP_EXPORT void* FakeCourier_Created(int i) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_created.at(i);
}
TIERSTAMP_EXPORT int FakeCourier_ReleaseCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(g_released.size());
}
TIERSTAMP_EXPORT void* FakeCourier_Released(int i) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_released.at(i);
}
TIERSTAMP_EXPORT int FakeCourier_UploadsToReleased() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_uploadsToReleased;
}
