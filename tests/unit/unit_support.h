// Shared by the unit tests: the process-wide debug-output channel, and the audit source of the
// stores that the cases make directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "marking/audit_upload.h"

testing_support::DebugChannel& UnitDebugChannel();

inline std::string TakeUnitDebugOutput() {
  std::string text = UnitDebugChannel().Read();
  UnitDebugChannel().Clear();
  return text;
}

// Lends no audit object, as the module's source does while no store has bound the sibling.
class NoCourier final : public tierstamp::AuditSource {
 public:
  IAuditLog* Borrow() override { return nullptr; }
  void GiveBack(IAuditLog*) override { ADD_FAILURE() << "nothing was lent"; }
};

// The audit source of the stores that the cases make directly.
inline tierstamp::AuditSource& NoAuditSource() {
  static NoCourier none;
  return none;
}
