// A case over one marking store, made through the exports before the case and handed back after
// it, with both diagnostic channels emptied; db() is a direct connection to its database file.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host.h"

namespace testing_support {

class StoreCase : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = host_.CreateStore();
    ASSERT_NE(store_, nullptr);
    host_.ClearDebugOutput();
    host_.scribe().Reset();
  }
  void TearDown() override { host_.ReleaseStore(store_); }

  Db& db() {
    if (!db_) db_ = std::make_unique<Db>(host_.DatabasePath());
    return *db_;
  }

  // Lets the store's connection load a schema that another connection changed, so that its
  // next statements are prepared against it.
  void ReloadSchema() {
    int count = 0;
    ASSERT_EQ(store_->GetTierstampInfoList(2, 0, nullptr, &count), 0);
    host_.ClearDebugOutput();
  }

  Host host_;
  ITierstampLocalData* store_ = nullptr;

 private:
  std::unique_ptr<Db> db_;
};

}  // namespace testing_support
