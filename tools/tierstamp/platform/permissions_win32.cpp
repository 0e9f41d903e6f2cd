// Who may change a file on Windows: the entries of its access list; prepare's grant as an entry
// of the file's own access list.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "platform/output.h"
#include "platform/permissions.h"
#include "win32_text.h"

namespace permissions {

using win32_text::Utf8;
using win32_text::Wide;

namespace {

constexpr char kUsersSid[] = "S-1-5-32-545";
// What prepare allows: read and write the file's data, never delete it or change its access.
constexpr DWORD kGrantAccess = FILE_GENERIC_READ | FILE_GENERIC_WRITE;

// The groups that stand for every local user, as their well-known SIDs.
constexpr struct {
  const char* sid;
  const char* name;
} kEveryUser[] = {
    {kUsersSid, "Users"},
    {"S-1-5-11", "Authenticated Users"},
    {"S-1-1-0", "Everyone"},
    {"S-1-5-4", "INTERACTIVE"},
};

// The rights that let a holder write, replace or delete a file or a directory's entries.
constexpr struct {
  DWORD mask;
  const char* name;
} kChangingRights[] = {
    {FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL, "write"},
    {FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL, "append"},
    {DELETE | FILE_DELETE_CHILD | GENERIC_ALL, "delete"},
    {WRITE_DAC | GENERIC_ALL, "WRITE_DAC"},
    {WRITE_OWNER | GENERIC_ALL, "WRITE_OWNER"},
};

// A SID from its text; freed with LocalFree.
PSID SidOf(const std::string& text) {
  PSID sid = nullptr;
  return ConvertStringSidToSidW(Wide(text).c_str(), &sid) ? sid : nullptr;
}

// The access list of a file (null for none at all): ERROR_SUCCESS, or the system's error when it
// cannot be read. *descriptor, which holds the list, is freed with LocalFree.
DWORD ReadAccessList(const std::string& path, PACL* acl, PSECURITY_DESCRIPTOR* descriptor) {
  *acl = nullptr;
  *descriptor = nullptr;
  std::wstring wide = Wide(path);
  return GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                               nullptr, acl, nullptr, descriptor);
}

// Calls each(sid, mask, flags) for every entry of the list that allows access to the object
// itself (an entry only for what inherits it does not).
template <typename Each>
void AllowedEntries(PACL acl, Each&& each) {
  for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(acl, i, &entry)) continue;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
      continue;
    ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    each(reinterpret_cast<PSID>(&allowed->SidStart), allowed->Mask, header->AceFlags);
  }
}

std::string SidName(const std::string& text) {
  PSID sid = SidOf(text);
  if (!sid) return text;
  wchar_t name[256], domain[256];
  DWORD nameLength = 256, domainLength = 256;
  SID_NAME_USE use;
  std::string shown = text;
  if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use))
    shown = (*domain ? Utf8(domain) + "\\" : std::string()) + Utf8(name) + " (" + text + ")";
  LocalFree(sid);
  return shown;
}

}  // namespace

std::vector<std::string> OthersMayChange(const std::string& path) {
  std::vector<std::string> rights;
  if (GetFileAttributesW(Wide(path).c_str()) == INVALID_FILE_ATTRIBUTES) return rights;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ReadAccessList(path, &acl, &descriptor) != ERROR_SUCCESS) return rights;
  if (!acl) rights.push_back("no access list: everyone may change it");
  for (const auto& user : kEveryUser) {
    PSID sid = SidOf(user.sid);
    DWORD granted = 0;
    AllowedEntries(acl, [&](PSID entrySid, DWORD mask, BYTE) {
      if (sid && EqualSid(entrySid, sid)) granted |= mask;
    });
    LocalFree(sid);
    std::string names;
    for (const auto& right : kChangingRights)
      if (granted & right.mask) names += (names.empty() ? "" : ", ") + std::string(right.name);
    if (!names.empty()) rights.push_back(std::string(user.name) + " may " + names);
  }
  LocalFree(descriptor);
  return rights;
}

std::string LoadedModuleFile(const std::string& name) {
  HMODULE module = GetModuleHandleW(Wide(name).c_str());
  if (!module) return "";
  wchar_t file[32768];
  DWORD length = GetModuleFileNameW(module, file, 32768);
  return length == 0 || length >= 32768 ? "" : Utf8(std::wstring(file, length));
}

bool FindGrantee(const std::string& given, Grantee* grantee, std::string* reason) {
  const std::string text = given.empty() ? kUsersSid : given;
  PSID sid = SidOf(text);
  if (!sid) {
    *reason = "--group " + text + " is not a SID (such as " + kUsersSid + ", the local Users group)";
    return false;
  }
  LocalFree(sid);
  grantee->id = text;
  grantee->shown = SidName(text);
  return true;
}

std::string GrantWords(const Grantee& grantee) {
  return "read and write for " + grantee.shown + " in its own access list";
}

bool IsGranted(const std::string& path, const Grantee& grantee) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ReadAccessList(path, &acl, &descriptor) != ERROR_SUCCESS) return false;
  PSID sid = SidOf(grantee.id);
  bool granted = false;
  AllowedEntries(acl, [&](PSID entrySid, DWORD mask, BYTE flags) {
    const bool inherited = flags & (INHERITED_ACE | OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    if (sid && !inherited && EqualSid(entrySid, sid) && (mask & kGrantAccess) == kGrantAccess)
      granted = true;
  });
  LocalFree(sid);
  LocalFree(descriptor);
  return granted;
}

bool Grant(const std::string& path, const Grantee& grantee, std::string* reason) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = ReadAccessList(path, &acl, &descriptor);
  PSID sid = error == ERROR_SUCCESS ? SidOf(grantee.id) : nullptr;
  PACL changed = nullptr;
  if (sid) {
    EXPLICIT_ACCESS_W access = {};
    access.grfAccessPermissions = kGrantAccess;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    error = SetEntriesInAclW(1, &access, acl, &changed);
    if (error == ERROR_SUCCESS) {
      std::wstring wide = Wide(path);
      error = SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, changed, nullptr);
    }
  }
  LocalFree(changed);
  LocalFree(sid);
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS) *reason = output::SystemReason(static_cast<int>(error));
  return error == ERROR_SUCCESS;
}

}  // namespace permissions
