// Shared by the unit tests: the process-wide debug-output file.
#pragma once

#include <unistd.h>

#include <string>

#include "host.h"

std::string UnitDebugOutputFile();

inline std::string TakeUnitDebugOutput() {
  std::string text = testing_support::ReadFile(UnitDebugOutputFile());
  testing_support::WriteFile(UnitDebugOutputFile(), "");
  return text;
}
