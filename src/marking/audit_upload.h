// Upload of audit entries through the sibling's audit object: the identity of this computer, the
// upload document and its send.
#pragma once

#include <string>

#include "TierstampRecords.h"

class IAuditLog;

namespace tierstamp {

// Capacities of the identity buffers filled at every send.
inline constexpr size_t kHostNameCapacity = 64;
inline constexpr size_t kIpAddrCapacity = 20;
inline constexpr size_t kComputerIdCapacity = 64;

// The identity of this computer that every document carries instead of the entry's own values.
struct UploadIdentity {
  const char* computerId;
  const char* computerName;
  const char* ipAddr;
};

// Where a marking store's sends go, given to the store when it is made: lends the audit object
// for one send and takes it back afterwards. The module's source lends the sibling's newest audit
// object (module.h); tests may give an audit object of their own.
class AuditSource {
 public:
  // The audit object for one send, or null when there is none.
  virtual IAuditLog* Borrow() = 0;
  // Ends the send through an object that Borrow lent.
  virtual void GiveBack(IAuditLog* object) = 0;

 protected:
  ~AuditSource() = default;
};

// Sends entries[0..count) as one document through the source's audit object, synchronously.
// Reads the computer ID and finds the host name and address at every call. Answers 0 when the
// audit object accepted the document, 1 when nothing was sent (no entries, or no audit object),
// otherwise the audit object's own non-zero answer, which is also logged with the document.
int UploadTierStampLog(AuditSource& source, const TIERSTAMP_LOG* tierstampLog, int count);

// Fills hostName (kHostNameCapacity bytes) with this computer's host name and ipAddr
// (kIpAddrCapacity bytes) with its IPv4 address in dotted decimal. The caller zeroes both; a value
// that cannot be found, or a host name that does not fit whole, leaves its buffer empty. Each
// failing step is logged. Answers 0, or the error code of the last failing step.
int GetLocalHostAndIp(char* hostName, char* ipAddr);

// The upload document of entries[0..count): a JSON array of one object per entry, 22 members in
// ascending byte order of their names, three blanks of indentation per level, a line feed after
// every line. Strings stay in the client's code page: only '"', '\\' and the bytes 0x01..0x1F are
// escaped. Texts are taken up to their terminator, never beyond their field's capacity less one.
std::string WriteUploadDocument(const TIERSTAMP_LOG* entries, int count,
                                const UploadIdentity& identity);

}  // namespace tierstamp
