// The SQLite VFS of the tests. It wraps the process's default VFS and becomes the default itself,
// so every connection the process's SQLite opens afterwards goes through it: the stores linked
// into the process from the static core, and on POSIX the loaded library too, which shares the
// system's SQLite. While a window is open it counts the I/O calls of each kind, and it can make
// the nth call of one kind fail, once or from then on. It can also offer files without shared
// memory, and keep what a power cut would leave of chosen files.
#pragma once

#include <string>
#include <vector>

namespace fault {

enum class Io { Open, Read, Write, Truncate, Sync, Lock, Delete, Shm, kCount };
constexpr int kIoKinds = static_cast<int>(Io::kCount);
const char* IoName(Io kind);

// The code an injected failure answers.
enum class Code {
  Natural,  // the call's own I/O error: SQLITE_IOERR_WRITE for xWrite, SQLITE_CANTOPEN for xOpen..
  Full,     // SQLITE_FULL
  Generic,  // SQLITE_IOERR
};
const char* CodeName(Code code);

struct IoFault {
  Io kind = Io::Write;
  int nth = 0;              // 1-based call of that kind within the window; 0 injects nothing
  Code code = Code::Natural;
  bool persistent = false;  // every call from the nth on fails, like a disk that stays full
  bool extendingOnly = false;  // only writes past the end of their file fail (a full disk)
};

struct IoCounts {
  int calls[kIoKinds] = {};
  int fired = 0;  // calls that were made to fail
  int operator[](Io kind) const { return calls[static_cast<int>(kind)]; }
};

// Registers the VFS as the default, before the connections it is to see are opened; answers
// false when it was the default already. RemoveFaultVfs makes the VFS it wraps the default again.
bool InstallFaultVfs();
void RemoveFaultVfs();

// Without shared memory the files opened afterwards offer no WAL index (and no memory mapping),
// as on a network file system, so SQLite cannot use the write-ahead log and keeps the rollback
// journal, where a connection holding an exclusive lock keeps readers out. Set it before the
// connections are opened.
void SetSharedMemory(bool available);

// Opens a window: counts from zero and injects fault (nth 0: counts only).
void StartIo(const IoFault& fault = {});
// Closes the window and answers what it saw; calls pass through untouched afterwards.
IoCounts StopIo();

// Power cuts. While recording, the VFS keeps what a power cut would leave of the given files:
// each file's content as of its last sync, and its existence as of its directory's last sync (a
// deletion without the directory's sync comes back; a file that was never synced is gone). Files
// are named as SQLite names them (its full path names); StartPowerCut takes the files' current
// state as durable; PowerCut() puts every file back into
// its durable state, as the disk would be after the power returned, and ends the recording. Call
// PowerCut only while no connection has the files open.
void StartPowerCut(const std::vector<std::string>& files);
void PowerCut();

}  // namespace fault
