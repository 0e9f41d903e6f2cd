// Small helpers of the hand-written baseline: bind, read, prepare and run, each a direct SQLite
// call.
#pragma once

#include <sqlite3.h>

#include <cstring>

namespace baseline {
namespace sql {

// A text field bound up to its terminator, never beyond its capacity less one.
template <size_t N>
void T(sqlite3_stmt* s, int i, const char (&field)[N]) {
  sqlite3_bind_text(s, i, field, static_cast<int>(strnlen(field, N - 1)), SQLITE_STATIC);
}
inline void A(sqlite3_stmt* s, int i, const char* text) {
  sqlite3_bind_text(s, i, text, static_cast<int>(strlen(text)), SQLITE_STATIC);
}
inline void I(sqlite3_stmt* s, int i, int value) { sqlite3_bind_int(s, i, value); }

// A text column copied into a field without a terminator, at most limit bytes (0: capacity - 1);
// NULL leaves the field as it was.
template <size_t N>
void R(sqlite3_stmt* s, int c, char (&field)[N], size_t limit = N - 1) {
  const unsigned char* text = sqlite3_column_text(s, c);
  if (!text) return;
  size_t n = static_cast<size_t>(sqlite3_column_bytes(s, c));
  memcpy(field, text, n < limit ? n : limit);
}
inline int C(sqlite3_stmt* s, int c) { return sqlite3_column_int(s, c); }

inline sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return s;
}

// Steps a writing statement once and finalises it: true when it ran to its end.
inline bool Run(sqlite3_stmt* s) {
  if (!s) return false;
  int rc = sqlite3_step(s);
  sqlite3_finalize(s);
  return rc == SQLITE_DONE;
}

inline bool RunText(sqlite3* db, const char* sql) { return Run(Prepare(db, sql)); }

// Counts rows of one key: prepare, bind the key, one step, finalise. -1 on failure.
inline int CountByKey(sqlite3* db, const char* sql, const char* key) {
  sqlite3_stmt* s = Prepare(db, sql);
  if (!s) return -1;
  A(s, 1, key);
  int rows = sqlite3_step(s) == SQLITE_ROW ? C(s, 0) : -1;
  sqlite3_finalize(s);
  return rows;
}

// An insert-or-update's look-up and write in one transaction that takes the write lock at its
// start: BEGIN IMMEDIATE, the body (answers 0 or a failure status), COMMIT; ROLLBACK on failure.
template <typename Body>
int InWriteTransaction(sqlite3* db, Body&& body) {
  if (!RunText(db, "BEGIN IMMEDIATE")) return 3;
  if (body() == 0 && RunText(db, "COMMIT")) return 0;
  RunText(db, "ROLLBACK");
  return 3;
}

}  // namespace sql
}  // namespace baseline
