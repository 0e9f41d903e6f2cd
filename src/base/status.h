// The status codes of the marking store's operations, by the names the store's code uses. The
// codes are the contract's (TierstampContract.h) and fixed: hosts compare them. Some answers give
// a code whose contract name says something else; each such use has a name of its own below, so
// that its value is seen to be the one the contract gives that answer, not a slip to correct.
#pragma once

#include "TierstampContract.h"

namespace tierstamp {

enum Status : int {
  kOk = TIERSTAMP_OK,
  kBadArgument = TIERSTAMP_BAD_ARGUMENT,
  kNotOpen = TIERSTAMP_NOT_OPEN,
  kStepFailed = TIERSTAMP_STEP_FAILED,
  kNoRow = TIERSTAMP_NO_ROW,
  kPrepareFailed = TIERSTAMP_PREPARE_FAILED,

  // A list read whose rows ended before the count that the caller asked for.
  kListShort = TIERSTAMP_STEP_FAILED,
  // An item read or insert-or-update of the auxiliary records, or the count of an
  // insert-or-update, whose statement did not prepare: answered like a step that failed, never
  // as a missing row.
  kNotPreparedAsStep = TIERSTAMP_STEP_FAILED,
  // The count mode of a list read whose count statement did not prepare.
  kCountNotPrepared = TIERSTAMP_NO_ROW,
  // A replay that sent nothing: another replay holds the lock, the lock cannot be had, or the
  // parked rows could not be deleted afterwards.
  kNothingSent = TIERSTAMP_STEP_FAILED,
  // A replay in which the audit object did not accept at least one parked entry.
  kRefused = TIERSTAMP_PREPARE_FAILED,
  // A replay whose working storage could not be allocated.
  kNoMemory = TIERSTAMP_PREPARE_FAILED,
  // An operation whose body threw (a failed allocation): the exception stops at the boundary.
  kThrown = TIERSTAMP_STEP_FAILED,
};

}  // namespace tierstamp
