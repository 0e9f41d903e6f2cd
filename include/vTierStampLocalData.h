// The library's two exports. Objects are created and released by name (TierstampContract.h):
//   TIERSTAMP_MARKING_STORE, L"TierstampFileInfo"  ->  ITierstampLocalData (the marking store)
//   TIERSTAMP_MONITOR_STORE, L"IFileSecDB"         ->  ISafeFileDB (the monitor-log store)
// Names compare exactly, letter case included. vCreateObject answers null for a null name, any
// other name, or when memory runs out. A marking store is handed out also when its database could
// not be opened (its operations then answer 2) or when the sibling network module is missing (its
// audit entries then wait in the offline table). An object belongs to the caller until it is
// handed back: release every object exactly once, under the name it was created with, and never
// delete it yourself. vReleaseObject accepts a null object and ignores names it does not serve.
//
// Threads and processes. An object serves one call at a time: do not call one object from two
// threads at once, nor release it while one of its calls runs; calls from different threads in
// turn are fine. Create and release objects from one thread at a time; meanwhile other threads
// may go on calling other objects: the module-wide state (the sibling's entries, the audit object
// and its count of stores, the logger's binding) is guarded, and an audit object is handed back
// to the sibling only once no send through it runs. Several objects in one process and several
// processes may work on the same
// database file at once: every marking store has its own connection to "vTierStampData.db", every
// monitor-store call opens its own, and SQLite's file locking orders their statements (no busy
// timeout is set). The marking store retries a writing statement that finds the file locked, and
// the begin and commit of its grouped writes, for about one second (polled every few
// milliseconds, so it goes on soon after the lock's release), then answers 3; its reads, counts
// and look-ups are stepped once, without retry, so a locked file fails them at once (3, or 4
// where an operation says so), and a statement that cannot read the schema fails at its
// preparation (5, or the code the operation gives for it). The monitor store retries every
// statement, its count included, in the same way for about 4 s, then fails. A marking store
// created while another connection held the file makes its missing tables and its switch to WAL
// at its next calls, once per call with the write's wait, until they succeed. Every
// insert-or-update runs its look-up and its write in one transaction that takes the write lock at
// its start, so writers of one new key leave one row; every write operation
// commits once. No transaction is open while the library waits for the sibling's send. Replays
// of the offline table are serialised by a lock of their own (on the file
// "vTierStampData.db-replay" beside the database) that no write waits for; a replay waits for
// another one at most about one second. The waits and the uploads block the calling thread; the
// library starts no thread. All live marking stores upload through one audit object, the newest.
#pragma once

#include "ISafeFileDB.h"
#include "ITierstampLocalData.h"
#include "TierstampContract.h"
#include "TierstampRecords.h"

extern "C" {
void* vCreateObject(const wchar_t* name);
void vReleaseObject(const wchar_t* name, void* object);
}
