// Who may change a file on Windows: the entries of its access list; prepare's grant as an entry
// of the file's own access list.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "platform/output.h"
#include "platform/permissions.h"
#include "platform/win32_text.h"

namespace win32_text = tierstamp::win32_text;

namespace permissions {

using win32_text::Utf8;
using win32_text::Wide;

namespace {

constexpr char kUsersSid[] = "S-1-5-32-545";
constexpr char kAdministratorsSid[] = "S-1-5-32-544";
// The owners besides the account running and the folder's owner whose files prepare takes:
// the Administrators, SYSTEM and the installer service.
constexpr const char* kSystemOwners[] = {
    kAdministratorsSid, "S-1-5-18",
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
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
  bool aboveToo;  // counts in a folder above the store's too: it replaces or deletes entries
} kChangingRights[] = {
    {FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL, "write", false},
    {FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL, "append", false},
    {DELETE | FILE_DELETE_CHILD | GENERIC_ALL, "delete", true},
    {WRITE_DAC | GENERIC_ALL, "WRITE_DAC", true},
    {WRITE_OWNER | GENERIC_ALL, "WRITE_OWNER", true},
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

std::string SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &text)) return "";
  std::string utf8 = Utf8(text);
  LocalFree(text);
  return utf8;
}

// The SID of the account this process runs as, as text.
std::string RunningAccount() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  char buffer[256];
  DWORD length = 0;
  std::string text;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length))
    text = SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
  CloseHandle(token);
  return text;
}

// Whether an owner is the Administrators, the system, the account running or trustedOwner.
bool IsTrustedOwner(const std::string& owner, const std::string& trustedOwner) {
  bool trusted = !owner.empty() && (owner == RunningAccount() || owner == trustedOwner);
  for (const char* system : kSystemOwners) trusted = trusted || owner == system;
  return trusted;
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

std::vector<std::string> OthersMayChange(const std::string& path, Place place,
                                         const std::string&) {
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
      if ((granted & right.mask) && (place != Place::kAbove || right.aboveToo))
        names += (names.empty() ? "" : ", ") + std::string(right.name);
    if (!names.empty()) rights.push_back(std::string(user.name) + " may " + names);
  }
  LocalFree(descriptor);
  return rights;
}

std::string OwnerOf(const std::string& path) {
  std::wstring wide = Wide(path);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return "";
  std::string text = SidText(owner);
  LocalFree(descriptor);
  return text;
}

std::string OtherOwner(const std::string& path) {
  const std::string owner = OwnerOf(path);
  return owner.empty() || IsTrustedOwner(owner, "") ? "" : "owned by " + SidName(owner);
}

bool RunsPrivileged() {
  PSID administrators = SidOf(kAdministratorsSid);
  BOOL member = FALSE;
  if (administrators && !CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  LocalFree(administrators);
  return member;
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

std::vector<PlannedGrant> GrantPlan(const std::vector<std::string>& files,
                                    const Grantee& grantee) {
  std::vector<PlannedGrant> plan;
  for (const std::string& file : files) {
    GrantEntry entry;
    entry.trustee = grantee.id;
    entry.mask = kGrantAccess;
    entry.mode = GRANT_ACCESS;
    entry.inheritance = NO_INHERITANCE;
    plan.push_back({file, {entry}});
  }
  return plan;
}

namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The access list of an open file; *descriptor, which holds it, is freed with LocalFree.
DWORD ReadHandleAccessList(HANDLE file, PACL* acl, PSECURITY_DESCRIPTOR* descriptor) {
  *acl = nullptr;
  *descriptor = nullptr;
  return GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                         nullptr, descriptor);
}

}  // namespace

StoreFile::~StoreFile() {
  if (Handle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(Handle(handle_));
}

bool StoreFile::Open(const std::string& path, bool make, const std::string& trustedOwner,
                     bool* made, bool* missing, std::string* reason) {
  *made = *missing = false;
  const std::wstring wide = Wide(path);
  // The reparse point itself, never what it points to; shared, as the store opens the file too.
  auto open = [&](DWORD disposition) {
    return CreateFileW(wide.c_str(), GENERIC_READ | WRITE_DAC,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
  };
  HANDLE file = open(OPEN_EXISTING);
  DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (error == ERROR_FILE_NOT_FOUND) {
    *missing = true;
    if (!make) return false;
    file = open(CREATE_NEW);
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    *made = error == ERROR_SUCCESS;
    *missing = false;  // what could not be made is a failure of its own
  }
  if (error != ERROR_SUCCESS) {
    *reason = output::SystemReason(static_cast<int>(error));
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    *reason = output::SystemReason(static_cast<int>(GetLastError()));
    return false;
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::string ownerText;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) == ERROR_SUCCESS)
    ownerText = SidText(owner);
  LocalFree(descriptor);
  const bool trusted = IsTrustedOwner(ownerText, trustedOwner);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    *reason = "it is a reparse point, a link (prepare follows none)";
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    *reason = "it is a folder, not a file";
  else if (info.nNumberOfLinks > 1)
    *reason = "it has " + std::to_string(info.nNumberOfLinks) +
              " names (a hard link: another name may be another user's file)";
  else if (!trusted)
    *reason = "it is owned by " + (ownerText.empty() ? "an unknown account" : SidName(ownerText));
  return reason->empty();
}

bool StoreFile::IsGranted(const PlannedGrant& grant) const {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ReadHandleAccessList(Handle(handle_), &acl, &descriptor) != ERROR_SUCCESS) return false;
  bool granted = true;
  for (const GrantEntry& entry : grant.entries) {
    PSID sid = SidOf(entry.trustee);
    bool found = false;
    AllowedEntries(acl, [&](PSID entrySid, DWORD mask, BYTE flags) {
      const bool inherited = flags & (INHERITED_ACE | OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
      if (sid && !inherited && EqualSid(entrySid, sid) && (mask & entry.mask) == entry.mask)
        found = true;
    });
    LocalFree(sid);
    granted = granted && found;
  }
  LocalFree(descriptor);
  return granted;
}

bool StoreFile::Grant(const PlannedGrant& grant, std::string* reason) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = ReadHandleAccessList(Handle(handle_), &acl, &descriptor);
  std::vector<PSID> sids;
  std::vector<EXPLICIT_ACCESS_W> accesses;
  for (const GrantEntry& entry : grant.entries) {
    PSID sid = SidOf(entry.trustee);
    if (!sid) error = ERROR_INVALID_SID;
    sids.push_back(sid);
    EXPLICIT_ACCESS_W access = {};
    access.grfAccessPermissions = entry.mask;
    access.grfAccessMode = static_cast<ACCESS_MODE>(entry.mode);
    access.grfInheritance = entry.inheritance;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    accesses.push_back(access);
  }
  PACL changed = nullptr;
  if (error == ERROR_SUCCESS)
    error = SetEntriesInAclW(static_cast<ULONG>(accesses.size()), accesses.data(), acl, &changed);
  if (error == ERROR_SUCCESS)
    error = SetSecurityInfo(Handle(handle_), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, changed, nullptr);
  LocalFree(changed);
  for (PSID sid : sids) LocalFree(sid);
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS) *reason = output::SystemReason(static_cast<int>(error));
  return error == ERROR_SUCCESS;
}

}  // namespace permissions
