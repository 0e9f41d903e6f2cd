// What the platform files of all systems share: whole-or-nothing text building, the host name
// and the rule that picks this computer's IPv4 address, which call only what the socket layers
// of both systems have alike. A platform file includes it after its system's socket headers
// (gethostname, in_addr, addrinfo, sockaddr_in, ntohl, getaddrinfo, inet_ntop).
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/platform.h"

namespace tierstamp {

namespace platform::shared {

// Writes the parts one after the other, whole or not at all (then an empty text).
inline bool Concatenate(char* out, size_t capacity,
                        std::initializer_list<std::pair<const char*, size_t>> parts) {
  size_t length = 0;
  for (const auto& part : parts) length += part.second;
  if (length >= capacity) {
    if (capacity) out[0] = '\0';
    return false;
  }
  for (const auto& part : parts) {
    memcpy(out, part.first, part.second);
    out += part.second;
  }
  *out = '\0';
  return true;
}

// Copies a whole text into a buffer, or leaves the buffer empty when it does not fit.
inline bool CopyWhole(const char* text, char* out, size_t capacity) {
  return Concatenate(out, capacity, {{text, strlen(text)}});
}

// This computer's host name, terminated within capacity: answers 0, the system's code
// (lastError()) when gethostname fails, or cut when the name does not fit; after a failure the
// name is empty.
inline int HostName(char* name, size_t capacity, int (*lastError)(), int cut) {
  if (capacity == 0) return cut;
  const int size = capacity > 0x7fffffff ? 0x7fffffff : static_cast<int>(capacity);
  if (gethostname(name, size) != 0) {
    name[0] = '\0';
    return lastError();
  }
  if (memchr(name, '\0', capacity) == nullptr) {  // cut by gethostname: not the host's name
    name[0] = '\0';
    return cut;
  }
  return 0;
}

inline bool IsLoopback(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127; }

// The IPv4 address of a host name in dotted decimal: the first non-loopback address that
// resolving gives, else the first non-loopback address of this machine's interfaces
// (firstInterface), else the first address resolved. Answers 0, the resolver's error code, or
// noSpace when the text does not fit.
inline int HostAddress(const char* hostName, bool (*firstInterface)(in_addr*), char* address,
                       size_t capacity, int noSpace) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* results = nullptr;
  const int error = getaddrinfo(hostName, nullptr, &hints, &results);
  if (error != 0) return error;
  in_addr chosen{};
  bool have = false;
  for (const addrinfo* it = results; it && !have; it = it->ai_next) {
    in_addr candidate = reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr;
    if (!IsLoopback(candidate)) {
      chosen = candidate;
      have = true;
    }
  }
  if (!have && !firstInterface(&chosen) && results)
    chosen = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr;
  freeaddrinfo(results);
  char text[16];  // "255.255.255.255"
  if (!inet_ntop(AF_INET, &chosen, text, sizeof text)) return noSpace;
  return CopyWhole(text, address, capacity) ? 0 : noSpace;
}

}  // namespace platform::shared

}  // namespace tierstamp
