// A fault-injecting SQLite VFS for tests. It wraps the process's default VFS and becomes the
// default itself, so every connection the process opens afterwards, the library's included
// (it links the same shared SQLite), goes through it. While a window is open it counts the I/O
// calls of each kind, and it can make the nth call of one kind fail, once or from then on.
#pragma once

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

}  // namespace fault
