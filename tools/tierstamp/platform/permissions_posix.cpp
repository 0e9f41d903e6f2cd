// Who may change a file on POSIX: its mode, its owner; prepare's grant as a group and mode 0660.
#include <dlfcn.h>
#include <grp.h>
#include <link.h>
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

constexpr mode_t kGrantMode = 0660;

std::string Mode(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user ? user->pw_name : std::to_string(uid);
}

}  // namespace

std::vector<std::string> OthersMayChange(const std::string& path) {
  std::vector<std::string> rights;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return rights;
  // The sticky bit keeps others from replacing or deleting what they do not own.
  if (!(info.st_mode & S_ISVTX)) {
    const bool group = info.st_mode & S_IWGRP, world = info.st_mode & S_IWOTH;
    if (group || world)
      rights.push_back(std::string(group && world ? "group- and world-writable"
                                   : group        ? "group-writable"
                                                  : "world-writable") +
                       " (mode " + Mode(info.st_mode) + ")");
  }
  if (info.st_uid != 0 && info.st_uid != geteuid())
    rights.push_back("owned by user " + UserName(info.st_uid) + " (uid " +
                     std::to_string(info.st_uid) + ")");
  return rights;
}

std::string LoadedModuleFile(const std::string& name) {
  void* module = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!module) return "";
  std::string file;
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = map->l_name;
  dlclose(module);
  return file;
}

bool FindGrantee(const std::string& given, Grantee* grantee, std::string* reason) {
  if (given.empty()) {
    *reason = "--group GROUP is needed: the group of the users who run the client";
    return false;
  }
  const group* found = getgrnam(given.c_str());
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

bool IsGranted(const std::string& path, const Grantee& grantee) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && std::to_string(info.st_gid) == grantee.id &&
         (info.st_mode & 07777) == kGrantMode;
}

bool Grant(const std::string& path, const Grantee& grantee, std::string* reason) {
  const gid_t gid = static_cast<gid_t>(strtoul(grantee.id.c_str(), nullptr, 10));
  if (chown(path.c_str(), static_cast<uid_t>(-1), gid) != 0 ||
      chmod(path.c_str(), kGrantMode) != 0) {
    *reason = strerror(errno);
    return false;
  }
  return true;
}

}  // namespace permissions
