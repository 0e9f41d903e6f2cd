// Who may change a file on POSIX: its mode, its owner; prepare's grant as a group and mode 0660.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/permissions.h"

namespace permissions {

namespace {

// Read and write for owner and group, nothing for others. GrantWords and GrantPlan both take it
// from here, so the message names the mode that is set.
constexpr mode_t kGrantMode = 0660;

// Masks off the file type bits: a regular file's 0100660 gives "0660". At most four octal digits
// remain, so the text fits.
std::string Mode(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user ? user->pw_name : std::to_string(uid);
}

// Whether an owner is root, the user running or the trusted owner.
bool Trusted(uid_t owner, const std::string& trustedOwner) {
  // Owners compare as decimal text, the form OwnerOf answers, so an empty trustedOwner matches no
  // account.
  return owner == 0 || owner == geteuid() || std::to_string(owner) == trustedOwner;
}

std::string OwnedBy(uid_t owner) {
  return "owned by user " + UserName(owner) + " (uid " + std::to_string(owner) + ")";
}

}  // namespace

std::vector<std::string> OthersMayChange(const std::string& path, Place place,
                                         const std::string& trustedOwner) {
  std::vector<std::string> rights;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return rights;
  const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
  const bool group = info.st_mode & S_IWGRP, world = info.st_mode & S_IWOTH;
  // A folder with mode 1777 adds nothing as kAbove, but as kFolder it is reported with the sticky
  // bit noted. The owner check below applies in either case.
  if ((group || world) && !(sticky && place == Place::kAbove))
    rights.push_back(std::string(group && world ? "group- and world-writable"
                                 : group        ? "group-writable"
                                                : "world-writable") +
                     " (mode " + Mode(info.st_mode) + ")" +
                     (sticky ? " with the sticky bit, where others may still make files" : ""));
  if (!Trusted(info.st_uid, trustedOwner)) rights.push_back(OwnedBy(info.st_uid));
  return rights;
}

std::string OwnerOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? std::to_string(info.st_uid) : "";
}

std::string OtherOwner(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !Trusted(info.st_uid, "") ? OwnedBy(info.st_uid) : "";
}

bool RunsPrivileged() { return geteuid() == 0; }

bool FindGrantee(const std::string& given, Grantee* grantee, std::string* reason) {
  if (given.empty()) {
    *reason = "--group GROUP is needed: the group of the users who run the client";
    return false;
  }
  const group* found = getgrnam(given.c_str());
  // A name wins over a number: a group called "100" is taken before gid 100. Without the digits
  // test an unknown name would parse as 0 and select group 0.
  if (!found && given.find_first_not_of("0123456789") == std::string::npos)
    found = getgrgid(static_cast<gid_t>(strtoul(given.c_str(), nullptr, 10)));
  if (!found) {
    *reason = "no group " + given;
    return false;
  }
  grantee->shown = found->gr_name;
  grantee->id = std::to_string(found->gr_gid);
  return true;
}

std::string GrantWords(const Grantee& grantee) {
  return "group " + grantee.shown + ", mode " + Mode(kGrantMode);
}

std::vector<PlannedGrant> GrantPlan(const std::vector<std::string>& files,
                                    const Grantee& grantee) {
  std::vector<PlannedGrant> plan;
  for (const std::string& file : files) {
    // mode and inheritance stay 0; IsGranted and Grant here read only trustee and mask.
    GrantEntry entry;
    entry.trustee = grantee.id;
    entry.mask = kGrantMode;
    plan.push_back({file, {entry}});
  }
  return plan;
}

StoreFile::~StoreFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

// Meant for one call per object, as handle_ is overwritten without a close. A file refused after
// the open stays in handle_ until the destructor closes it.
bool StoreFile::Open(const std::string& path, bool make, const std::string& trustedOwner,
                     bool* made, bool* missing, std::string* reason) {
  *made = *missing = false;
  // O_NONBLOCK: a FIFO planted in place of the file does not hold the open.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A missing folder in the path also gives ENOENT; the creating open then fails too, and its
  // errno becomes the reason.
  if (fd < 0 && errno == ENOENT) {
    *missing = true;
    if (!make) return false;
    // O_EXCL fails if someone made the name since the first open, so *made is set only for a file
    // created here. Mode 0600 keeps the group out until Grant.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    *made = fd >= 0;
    *missing = false;  // what could not be made is a failure of its own
  }
  if (fd < 0) {
    *reason = errno == ELOOP ? "it is a symbolic link (prepare follows none)" : strerror(errno);
    return false;
  }
  handle_ = fd;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *reason = strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode))
    *reason = "it is not a regular file";
  else if (info.st_nlink > 1)
    *reason = "it has " + std::to_string(info.st_nlink) +
              " names (a hard link: another name may be another user's file)";
  else if (!Trusted(info.st_uid, trustedOwner))
    *reason = "it is " + OwnedBy(info.st_uid);
  // Success is read from *reason, so the caller must pass it empty.
  return reason->empty();
}

bool StoreFile::IsGranted(const PlannedGrant& grant) const {
  struct stat info;
  if (handle_ < 0 || fstat(static_cast<int>(handle_), &info) != 0) return false;
  // The mode must match in all twelve bits: 0664 or 02660 does not count as granted.
  for (const GrantEntry& entry : grant.entries)
    if (std::to_string(info.st_gid) != entry.trustee || (info.st_mode & 07777) != entry.mask)
      return false;
  return true;
}

bool StoreFile::Grant(const PlannedGrant& grant, std::string* reason) {
  const int fd = static_cast<int>(handle_);
  for (const GrantEntry& entry : grant.entries) {
    const gid_t gid = static_cast<gid_t>(strtoul(entry.trustee.c_str(), nullptr, 10));
    // The group changes first, so the previous group never gains write access through the new
    // mode, and a failed fchown leaves the mode as it was. The uid -1 keeps the owner.
    if (fchown(fd, static_cast<uid_t>(-1), gid) != 0 ||
        fchmod(fd, static_cast<mode_t>(entry.mask)) != 0) {
      *reason = strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace permissions
