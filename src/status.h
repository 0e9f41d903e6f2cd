// Status codes of the marking store's operations.
#pragma once

enum Status : int {
  kOk = 0,
  kBadArgument = 1,
  kNotOpen = 2,
  kStepFailed = 3,     // a statement did not run to its end
  kNoRow = 4,          // no matching row
  kPrepareFailed = 5,  // a statement did not prepare
};
