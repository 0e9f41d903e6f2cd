// Names of the sweeps' parameterised cases, one per operation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene.h"

namespace fault {

inline std::vector<std::string> NamesOf(const std::vector<Operation>& ops) {
  std::vector<std::string> names;
  for (const Operation& op : ops) names.push_back(op.name);
  return names;
}

// "SetTierstampInfo insert" -> "SetTierstampInfo_insert".
inline std::string CaseName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace fault
