// Shared by the unit tests: the process-wide debug-output channel.
#pragma once

#include <string>

#include "host.h"

testing_support::DebugChannel& UnitDebugChannel();

inline std::string TakeUnitDebugOutput() {
  std::string text = UnitDebugChannel().Read();
  UnitDebugChannel().Clear();
  return text;
}
