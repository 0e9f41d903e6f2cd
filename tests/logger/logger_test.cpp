// How the library binds the external logger. The first argument fixes, for the whole process,
// whether the logger is absent, was loaded by the host first, or is left for the library to load
// (on POSIX ctest runs that case with the stand-in logger's directory on LD_LIBRARY_PATH; on
// Windows the LoggerModes cases run each way in a child copy of this program, with the stand-in
// logger beside it where the library is to load it).
#include <gtest/gtest.h>

#include <cstdlib>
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

// A directory that the library's load of its logger by name searches: the program's own on
// Windows, on POSIX the first one of the library path that the program started with (ctest sets
// it to an empty directory of its own).
std::string SearchedDirectory() {
#ifdef _WIN32
  return std::filesystem::path(FsPath(ThisProgram())).parent_path().u8string();
#else
  const char* path = getenv("LD_LIBRARY_PATH");
  const std::string list = path ? path : "";
  return list.substr(0, list.find(':'));
#endif
}

// The logger is installed while a store runs: the message after it reaches it, and the library,
// having loaded it, initialises it once.
TEST(LoggerAppears, TheNextMessageReachesIt) {
  ASSERT_FALSE(ScribeControl().loaded());
  const std::string directory = SearchedDirectory();
  ASSERT_FALSE(directory.empty());
  const std::string installed = directory + "/" + kScribeFile;
  std::filesystem::remove(FsPath(installed));  // left by an earlier run
  Host host(HostOptions{Courier::None});
  ITierstampLocalData* store = host.CreateStore();  // its message finds no logger
  ASSERT_NE(store, nullptr);
  CreateStoreWithoutSibling(host);
  ASSERT_FALSE(ScribeControl().loaded());

  CopyFile(ScribePath(), installed);
  CreateStoreWithoutSibling(host);
  ScribeControl scribe;
  ASSERT_TRUE(scribe.loaded());
  EXPECT_EQ(scribe.Texts(), std::vector<std::string>{kNoSibling});
  CreateStoreWithoutSibling(host);
  EXPECT_EQ(scribe.InitCount(), 1);
  EXPECT_EQ(scribe.Texts(), (std::vector<std::string>{kNoSibling, kNoSibling}));
  host.ReleaseStore(store);
}

// Run from a directory holding a stand-in sibling, with that directory on the loader's search
// path too.
TEST(PlantedSibling, OnlyTheOneBesideTheLibraryIsEverLoaded) {
  ASSERT_TRUE(std::filesystem::exists(kCourierFile));
  Host host(HostOptions{Courier::None});
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(host.scribe().Texts(), std::vector<std::string>{kNoSibling});
  EXPECT_FALSE(ModuleNamedLoaded(kCourierFile));
  host.ReleaseStore(store);
}

// Run from a directory holding a stand-in logger (on Windows on PATH too): the library does not
// look for its logger in the current directory.
TEST(PlantedLogger, IsNeverLoadedFromTheCurrentDirectory) {
  ASSERT_TRUE(std::filesystem::exists(kScribeFile));
  Host host(HostOptions{Courier::None});
  CreateStoreWithoutSibling(host);
  EXPECT_FALSE(ScribeControl().loaded());
}

#ifdef _WIN32
struct Mode {
  const char* argument;
  const char* filter;
  bool scribeBeside;       // the stand-in logger in the program's own directory
  const char* planted;     // a stand-in in the current directory, also on PATH
};

// Names the case by the cases it runs, not by the structure's bytes.
void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.filter; }

class LoggerModes : public testing::TestWithParam<Mode> {};

TEST_P(LoggerModes, RunInAChildProcess) {
  const Mode& mode = GetParam();
  TempDir dir;
  const std::string program = dir.File("logger_tests.exe");
  CopyFile(ThisProgram(), program);
  if (mode.scribeBeside) CopyFile(ScribePath(), dir.File(kScribeFile));
  std::string current = dir.path();
  if (mode.planted) {
    current = dir.File("planted");
    std::filesystem::create_directory(FsPath(current));
    const bool courier = std::string(mode.planted) == kCourierFile;
    CopyFile(courier ? CourierPath(Courier::Normal) : ScribePath(), current + "/" + mode.planted);
  }
  const char* path = getenv("PATH");
  // The copy finds the build's files from this program's folder.
  _putenv_s(kBuildPathOrigin, FsPath(ThisProgram()).parent_path().u8string().c_str());
  std::string output;
  int code = RunProcess({program, mode.argument, std::string("--gtest_filter=") + mode.filter},
                        current, current + ";" + (path ? path : ""), &output);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, LoggerModes,
    testing::Values(Mode{"absent", "LoggerAbsent.*", false, nullptr},
                    Mode{"preloaded", "LoggerPreloaded.*", false, nullptr},
                    Mode{"preloaded-nowide", "LoggerWithoutWide.*", false, nullptr},
                    Mode{"absent", "LoggerLoadedByLibrary.*", true, nullptr},
                    Mode{"absent", "LoggerAppears.*", false, nullptr},
                    Mode{"preloaded", "PlantedSibling.*", false, kCourierFile},
                    Mode{"absent", "PlantedLogger.*", false, kScribeFile}),
    [](const testing::TestParamInfo<Mode>& info) {
      std::string name = std::string(info.param.filter);
      return name.substr(0, name.find('.'));
    });
#endif

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "preloaded") == 0) PreloadScribe(true);
  if (argc > 1 && strcmp(argv[1], "preloaded-nowide") == 0) PreloadScribe(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
