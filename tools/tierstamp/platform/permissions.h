// Who besides a file's owner and the administrators may change it, and the write access that
// `tierstamp prepare` gives to the store's files. One implementation file per system
// (permissions_posix.cpp, permissions_win32.cpp); paths are UTF-8 on both.
#pragma once

#include <string>
#include <vector>

namespace permissions {

// What lets a user other than the owner or the administrators write, replace or delete the file
// or directory at path, one text per right: on POSIX "group-writable (mode 0775)",
// "world-writable (mode 0757)" or "group- and world-writable (mode 0777)" without the sticky bit, "owned by user NAME (uid N)" for an
// ordinary user other than the one running; on Windows an access list entry that grants write,
// append, delete, WRITE_DAC or WRITE_OWNER to Users, Authenticated Users, Everyone or
// INTERACTIVE ("Users may write, delete"). Empty when nothing does, or when path is missing.
std::vector<std::string> OthersMayChange(const std::string& path);

// The file of a module that this process has loaded under the file name name (no directory);
// empty when none is loaded.
std::string LoadedModuleFile(const std::string& name);

// Whom prepare gives write access: on POSIX the group named by --group (a name or a number; it
// is needed), on Windows the SID given by --group ("S-1-5-32-545", the local Users group, when
// none is given).
struct Grantee {
  std::string shown;  // as messages name it
  std::string id;     // the group number, or the SID's text
};
// The grantee of given (empty: the system's default); false with the reason when there is none.
bool FindGrantee(const std::string& given, Grantee* grantee, std::string* reason);
// How the grant reads in prepare's lines: "group users, mode 0660", "read and write for ...".
std::string GrantWords(const Grantee& grantee);
// Whether the file already carries the grant.
bool IsGranted(const std::string& path, const Grantee& grantee);
// Gives the grant to the file itself, never to its directory: on POSIX its group and mode 0660;
// on Windows an entry of its own access list allowing read and write (not delete, not a change
// of the access list), without inheritance flags. False with the system's reason.
bool Grant(const std::string& path, const Grantee& grantee, std::string* reason);

}  // namespace permissions
