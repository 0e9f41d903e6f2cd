// A fault-injecting SQLite VFS for tests. It wraps the process's default VFS and becomes the
// default itself, so every connection the process opens afterwards, the library's included
// (it links the same shared SQLite), goes through it. While a window is open it counts the I/O
// calls of each kind, and it can make the nth call of one kind fail, once or from then on.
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

// Registers the VFS as the default. Call once, before the first connection is opened.
void InstallFaultVfs();

// Without shared memory the files opened afterwards offer no WAL index, so SQLite cannot use the
// write-ahead log and keeps the rollback journal. Set it before the databases are created.
void SetSharedMemory(bool available);

// Opens a window: counts from zero and injects fault (nth 0: counts only).
void StartIo(const IoFault& fault = {});
// Closes the window and answers what it saw; calls pass through untouched afterwards.
IoCounts StopIo();

// Power cuts. While recording, the VFS keeps what a power cut would leave of the given files:
// each file's content as of its last sync, and its existence as of its directory's last sync (a
// deletion without the directory's sync comes back; a file that was never synced is gone).
// StartPowerCut takes the files' current state as durable; PowerCut() puts every file back into
// its durable state, as the disk would be after the power returned, and ends the recording. Call
// PowerCut only while no connection has the files open.
void StartPowerCut(const std::vector<std::string>& files);
void PowerCut();

}  // namespace fault
