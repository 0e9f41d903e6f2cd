// Who besides a file's owner and the administrators may change it, and the write access that
// `tierstamp prepare` gives to the store's files. One implementation file per system
// (permissions_posix.cpp, permissions_win32.cpp); paths are UTF-8 on both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace permissions {

// Where a path stands, which decides the rights that count there.
enum class Place {
  kFile,    // a file of code or of the store: any right to write, replace or delete it
  kFolder,  // the folder of the library and the store: also a right to make new files there,
            // the sticky bit notwithstanding (a missing courier or logger could be planted)
  kAbove,   // a folder above it: only a right to replace or delete its entries (the sticky bit
            // of a folder such as /tmp keeps others from the entries they do not own)
};

// What lets a user other than root or the administrators, the account running, and
// trustedOwner (an account as OwnerOf names it; empty: none) write, replace or delete the file
// or folder at path, one text per right: on POSIX "group-writable (mode 0775)",
// "world-writable (mode 0757)" or "group- and world-writable (mode 0777)", "... with the sticky
// bit, where others may still make files" for a folder, "owned by user NAME (uid N)"; on Windows
// an access list entry that grants write, append, delete, WRITE_DAC or WRITE_OWNER to Users,
// Authenticated Users, Everyone or INTERACTIVE ("Users may write, delete"; a folder above: only
// delete, WRITE_DAC and WRITE_OWNER). Empty when nothing does, or when path is missing.
std::vector<std::string> OthersMayChange(const std::string& path, Place place,
                                         const std::string& trustedOwner = "");

// The account that owns a file or folder: the user number on POSIX, the SID's text on Windows;
// empty when it cannot be read.
std::string OwnerOf(const std::string& path);

// "owned by user NAME (uid N)" on POSIX, "owned by NAME (SID)" on Windows, for a file or folder
// whose owner is an ordinary account other than the one running; empty otherwise.
std::string OtherOwner(const std::string& path);

// Whether this process runs as root (POSIX) or as a member of the Administrators (Windows).
bool RunsPrivileged();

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

// One entry that prepare puts in a file's own access list: on Windows as it is handed to
// SetEntriesInAclW (trustee's SID text, access mask, access mode, inheritance flags); on POSIX
// the group as trustee and the file's mode as mask.
struct GrantEntry {
  std::string trustee;
  unsigned long mask = 0;
  int mode = 0;
  unsigned long inheritance = 0;
};
// What prepare grants to each of files, in that order: read and write for the grantee on the
// file itself, never delete, a change of its access list or owner, nothing inherited or passed
// on, and nothing on any folder. Reads no file.
struct PlannedGrant {
  std::string path;
  std::vector<GrantEntry> entries;
};
std::vector<PlannedGrant> GrantPlan(const std::vector<std::string>& files,
                                    const Grantee& grantee);

// A file of the store that prepare changes, held open: its checks and its grant apply to what
// was opened, never again to a name that another user might point elsewhere meanwhile.
class StoreFile {
 public:
  StoreFile() = default;
  ~StoreFile();
  StoreFile(const StoreFile&) = delete;
  StoreFile& operator=(const StoreFile&) = delete;

  // Opens path without following a link (a symbolic link, a reparse point), making it empty when
  // it is missing and make is set (*made then says so). Refuses, with the reason, a file that is
  // a link or no regular file, that has other names (a link count above 1), or that is owned by
  // anyone but root or the administrators, the account running and trustedOwner. False with
  // *missing set when it is missing and make is not set.
  bool Open(const std::string& path, bool make, const std::string& trustedOwner, bool* made,
            bool* missing, std::string* reason);
  // Whether the open file carries every entry of grant already.
  bool IsGranted(const PlannedGrant& grant) const;
  // Sets the grant on the open file. False with the system's reason.
  bool Grant(const PlannedGrant& grant, std::string* reason);

 private:
  intptr_t handle_ = -1;  // a file descriptor, or a HANDLE
};

}  // namespace permissions
