// The host name and address that every upload document carries, with the platform's host
// services replaced: names at and past the buffer's capacity, and each failing step, on any
// machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "marking/audit_upload.h"
#include "services.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

// What the replaced services answer in one case, and what the store then gives.
struct HostCase {
  const char* what;
  // Nonzero stops the call before a name is asked for, so the name and address given in such a
  // case must not show up in the results.
  int startupError;
  int nameError;
  std::string name;
  int addressError;
  // Null where the case never gets as far as copying an address.
  const char* address;
  // Expected.
  int answer;
  std::string hostName;
  std::string ipAddr;
  std::vector<std::string> log;
  // Empty when an earlier step fails. Recorded even if the look-up then fails, which tells "not
  // asked" from "asked in vain".
  std::vector<std::string> resolved;  // the names handed to HostAddress
};

// The replaced services are plain functions without a context argument, so the current case
// reaches them through this pointer; it must be set before GetLocalHostAndIp is called.
const HostCase* g_case = nullptr;
std::vector<std::string> g_resolved;
int g_cleanups = 0;

int Startup() { return g_case->startupError; }
void Cleanup() { ++g_cleanups; }
int Name(char* name, size_t capacity) {
  // A name needs room for its terminator: 64 characters do not fit in 64 bytes. Such a name comes
  // back empty with nameError, which is 0 in those cases, so success alone does not mean that a
  // name was delivered.
  if (g_case->nameError != 0 || g_case->name.size() >= capacity) {
    name[0] = '\0';
    return g_case->nameError;
  }
  memcpy(name, g_case->name.c_str(), g_case->name.size() + 1);
  return 0;
}
int Address(const char* hostName, char* address, size_t capacity) {
  g_resolved.push_back(hostName);
  // Returns before the address is formatted, since the failing case holds a null there.
  if (g_case->addressError != 0) return g_case->addressError;
  snprintf(address, capacity, "%s", g_case->address);
  return 0;
}

}  // namespace

TEST(LocalHost, NameAndAddressOfThisComputer) {
  const std::string fits(kHostNameCapacity - 1, 'h');
  // One character more than the result buffer can hold. The cases expect HostAddress to receive
  // all 64 characters, which Name hands out only to a buffer of at least 65 bytes, so the look-up
  // cannot depend on the caller's shorter hostName.
  const std::string tooLong(kHostNameCapacity, 'h');
  const HostCase cases[] = {
      {"a name of 63 characters fits",
       0,
       0,
       fits,
       0,
       "192.0.2.7",
       0,
       fits,
       "192.0.2.7",
       {},
       {fits}},
      {"a name of 64 characters is left empty; its address is still found",
       0,
       0,
       tooLong,
       0,
       "192.0.2.7",
       0,
       "",
       "192.0.2.7",
       {},
       {tooLong}},
      {"a name of 64 characters that does not resolve leaves both empty",
       0,
       0,
       tooLong,
       -2,
       nullptr,
       -2,
       "",
       "",
       {"gethostbyname 失败 ， error== -2 \n"},
       {tooLong}},
      {"the system cannot give its name",
       0,
       36,
       "",
       0,
       nullptr,
       36,
       "",
       "",
       {"gethostname 失败 ， error== 36 \n"},
       {}},
      {"the socket layer does not start",
       10091,
       0,
       fits,
       0,
       "192.0.2.7",
       10091,
       "",
       "",
       {"WSAStartup 失败 ， error== 10091 \n"},
       {}},
  };
  ScopedService startup(&platform::Services::SocketsStartup, &Startup);
  ScopedService cleanup(&platform::Services::SocketsCleanup, &Cleanup);
  ScopedService name(&platform::Services::HostName, &Name);
  ScopedService address(&platform::Services::HostAddress, &Address);
  ScribeControl scribe;
  ASSERT_TRUE(scribe.loaded());
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_case = &c;
    // The recorded names, the counter and the log are cleared for each case, or the results of the
    // previous one would be counted again.
    g_resolved.clear();
    g_cleanups = 0;
    scribe.Reset();
    char hostName[kHostNameCapacity] = {};
    char ipAddr[kIpAddrCapacity] = {};
    EXPECT_EQ(GetLocalHostAndIp(hostName, ipAddr), c.answer);
    EXPECT_EQ(hostName, c.hostName);
    EXPECT_EQ(ipAddr, c.ipAddr);
    EXPECT_EQ(scribe.Texts(), c.log);
    EXPECT_EQ(g_resolved, c.resolved);
    // This includes the case where the startup itself fails with 10091.
    EXPECT_EQ(g_cleanups, 1) << "the socket layer is stopped after every call";
  }
  // The cases are local to this test, so the pointer must not outlive them.
  g_case = nullptr;
}
