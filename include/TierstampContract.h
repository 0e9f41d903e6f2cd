/* The names, file names and codes of the library's contract, for hosts in C and in C++: the
 * object names that vCreateObject and vReleaseObject take, the marking store's database file,
 * the path capacity of the library, and the status codes of the marking store's operations
 * (ITierstampLocalData.h says when each is given). */
#ifndef TIERSTAMP_CONTRACT_H
#define TIERSTAMP_CONTRACT_H

/* vCreateObject(TIERSTAMP_MARKING_STORE) gives an ITierstampLocalData, and
 * vCreateObject(TIERSTAMP_MONITOR_STORE) an ISafeFileDB; release each under the same name. */
#define TIERSTAMP_MARKING_STORE L"TierstampFileInfo"
#define TIERSTAMP_MONITOR_STORE L"IFileSecDB"

/* The marking store's database, in the directory of the library's own file. */
#define TIERSTAMP_DATABASE_FILE "vTierStampData.db"

/* The most bytes of a path that the library builds or reads (its own path, the database's, the
 * sibling's, the INI file's, a listed file's), the terminator included. */
#define TIERSTAMP_PATH_CAPACITY 260

/* The status codes of the marking store's operations. */
enum TierstampStatus {
  TIERSTAMP_OK = 0,
  TIERSTAMP_BAD_ARGUMENT = 1,   /* a required pointer null, a text empty, a state not above 0 */
  TIERSTAMP_NOT_OPEN = 2,       /* the database could not be opened */
  TIERSTAMP_STEP_FAILED = 3,    /* a statement did not run to its end */
  TIERSTAMP_NO_ROW = 4,         /* no matching row */
  TIERSTAMP_PREPARE_FAILED = 5  /* a statement did not prepare */
};

#endif
