// The status codes of the marking store's operations, by the names the store's code uses; the
// codes are the contract's (TierstampContract.h).
#pragma once

#include "TierstampContract.h"

enum Status : int {
  kOk = TIERSTAMP_OK,
  kBadArgument = TIERSTAMP_BAD_ARGUMENT,
  kNotOpen = TIERSTAMP_NOT_OPEN,
  kStepFailed = TIERSTAMP_STEP_FAILED,
  kNoRow = TIERSTAMP_NO_ROW,
  kPrepareFailed = TIERSTAMP_PREPARE_FAILED,
};
