// How the library binds the external logger. The first argument fixes, for the whole process,
// whether the logger is absent, was loaded by the host first, or is left for the library to load
// (ctest runs that case with the stand-in logger's directory on LD_LIBRARY_PATH).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "host.h"

using namespace testing_support;

namespace {

constexpr const char kNoSibling[] = "加载vCourier.dll失败，可能dll不存在或为64位加载\n";

// A store created without a sibling logs exactly one message.
void CreateStoreWithoutSibling(Host& host) {
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  host.ReleaseStore(store);
}

}  // namespace

TEST(LoggerAbsent, MessagesAreDroppedAndEachOneTriesAgain) {
  ASSERT_FALSE(ScribeControl().loaded());
  Host host(HostOptions{Courier::None});
  CreateStoreWithoutSibling(host);
  // The debug output is not affected, and the logger message went nowhere else.
  EXPECT_EQ(host.DebugOutput(), "###CreateTierstampTable in\n###CreateTierstampTable out");
  // Once a logger turns up, the next message finds it.
  PreloadScribe();
  ScribeControl scribe;
  ASSERT_TRUE(scribe.loaded());
  scribe.Reset();
  CreateStoreWithoutSibling(host);
  EXPECT_EQ(scribe.Texts(), std::vector<std::string>{kNoSibling});
  EXPECT_EQ(scribe.InitCount(), 0);
}

TEST(LoggerPreloaded, IsUsedWithoutInitialisingAndGetsTheWholeRecord) {
  Host host(HostOptions{Courier::None});
  CreateStoreWithoutSibling(host);
  CreateStoreWithoutSibling(host);
  ScribeControl& scribe = host.scribe();
  EXPECT_EQ(scribe.InitCount(), 0);
  auto messages = scribe.Messages();
  ASSERT_EQ(messages.size(), 2u);
  for (const LogMessage& message : messages) {
    EXPECT_EQ(message.level, 1);
    EXPECT_EQ(message.module, host.LibraryBase());
    EXPECT_GT(message.line, 0);
    EXPECT_EQ(message.file, "src/vTierstampImpl.cpp");
    EXPECT_EQ(message.function, "vCreateObject");
    EXPECT_EQ(message.format, kNoSibling);
    EXPECT_TRUE(message.hasPrintA);
    EXPECT_TRUE(message.hasPrintW);
  }
  EXPECT_EQ(host.DebugOutput().find("vCourier"), std::string::npos);
}

TEST(LoggerWithoutWide, StillReceivesEveryMessage) {
  Host host(HostOptions{Courier::None});
  CreateStoreWithoutSibling(host);
  auto messages = host.scribe().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].hasPrintA);
  EXPECT_FALSE(messages[0].hasPrintW);
  EXPECT_EQ(messages[0].text, kNoSibling);
}

TEST(LoggerLoadedByLibrary, IsInitialisedOnceWithZerosBeforeTheFirstMessage) {
  ASSERT_FALSE(ScribeControl().loaded());
  Host host(HostOptions{Courier::None});
  CreateStoreWithoutSibling(host);
  CreateStoreWithoutSibling(host);
  ScribeControl scribe;  // now loaded, by the library
  ASSERT_TRUE(scribe.loaded());
  ASSERT_EQ(scribe.InitCount(), 1);
  EXPECT_EQ(scribe.InitArgs(0), std::make_pair(0, 0));
  EXPECT_EQ(scribe.MessagesBeforeInit(0), 0);
  EXPECT_EQ(scribe.Texts(), (std::vector<std::string>{kNoSibling, kNoSibling}));
}

// Run from a directory holding a stand-in sibling, with that directory on LD_LIBRARY_PATH too.
TEST(PlantedSibling, OnlyTheOneBesideTheLibraryIsEverLoaded) {
  ASSERT_TRUE(std::filesystem::exists("libvCourier.so"));
  Host host(HostOptions{Courier::None});
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(host.scribe().Texts(), std::vector<std::string>{kNoSibling});
  EXPECT_EQ(ReadFile("/proc/self/maps").find("libvCourier.so"), std::string::npos);
  host.ReleaseStore(store);
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "preloaded") == 0) PreloadScribe(true);
  if (argc > 1 && strcmp(argv[1], "preloaded-nowide") == 0) PreloadScribe(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
