// The address that a send carries, with the platform's host services and clock replaced: a send
// resolves the host name again when the name changed, when the last lookup failed, and once the
// kept address is five seconds old; in between it carries the kept one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host.h"
#include "marking/audit_upload.h"
#include "services.h"

using namespace testing_support;

namespace {

struct Step {
  const char* what;
  uint64_t clockMs;
  const char* name;
  int addressError;
  const char* answer;  // what a lookup would give now
  // Expected.
  bool resolved;
  const char* ipAddr;
  std::vector<std::string> log;
};

const Step* g_step = nullptr;
int g_lookups = 0;

uint64_t Clock() { return g_step->clockMs; }
int Name(char* name, size_t capacity) {
  snprintf(name, capacity, "%s", g_step->name);
  return 0;
}
int Address(const char*, char* address, size_t capacity) {
  ++g_lookups;
  if (g_step->addressError != 0) return g_step->addressError;
  snprintf(address, capacity, "%s", g_step->answer);
  return 0;
}

}  // namespace

TEST(SendIdentity, TheAddressIsResolvedAgainWhenItMayHaveChanged) {
  const Step steps[] = {
      {"first send", 1000000, "kept-a", 0, "192.0.2.1", true, "192.0.2.1", {}},
      {"same name, 4.999 s later", 1004999, "kept-a", 0, "192.0.2.2", false, "192.0.2.1", {}},
      {"same name, 5 s after the lookup", 1005000, "kept-a", 0, "192.0.2.2", true, "192.0.2.2",
       {}},
      {"another name", 1005001, "kept-b", 0, "192.0.2.3", true, "192.0.2.3", {}},
      {"the first name again", 1005002, "kept-a", 0, "192.0.2.4", true, "192.0.2.4", {}},
      {"a lookup that fails", 1005003, "kept-c", -2, nullptr, true, "",
       {"gethostbyname 失败 ， error== -2 \n"}},
      {"after a failure, looked up again", 1005004, "kept-c", 0, "192.0.2.5", true, "192.0.2.5",
       {}},
      {"then kept", 1005005, "kept-c", 0, "192.0.2.6", false, "192.0.2.5", {}},
  };
  ScopedService clock(&platform::Services::MonotonicMs, &Clock);
  ScopedService name(&platform::Services::HostName, &Name);
  ScopedService address(&platform::Services::HostAddress, &Address);
  ScribeControl scribe;
  ASSERT_TRUE(scribe.loaded());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    g_step = &step;
    g_lookups = 0;
    scribe.Reset();
    FoundIdentity identity;
    identity.Find();
    EXPECT_EQ(g_lookups, step.resolved ? 1 : 0);
    EXPECT_STREQ(identity.hostName, step.name);
    EXPECT_STREQ(identity.ipAddr, step.ipAddr);
    EXPECT_EQ(scribe.Texts(), step.log);
  }
  g_step = nullptr;
}
