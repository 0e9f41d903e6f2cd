// The library's messages on Windows. Its debug output (OutputDebugStringA) is read while it runs
// as debug-output viewers read it (debug_output_win32.h); one reader thread keeps the texts of
// this process. The stand-in logger appends each of its lines
// with one write to a file of tierstamp's, which the same thread reads on: before every debug
// message and whenever the debug output is quiet.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "debug_output_win32.h"
#include "platform/output.h"
#include "platform/trace_lines.h"
#include "platform/win32_text.h"

namespace win32_text = tierstamp::win32_text;

namespace {

constexpr size_t kMostAnswers = 64;
// Written by tierstamp itself: once the reader saw it, every message before it has been read.
constexpr char kMarker[] = "\x01tierstamp trace marker\x01";

// The library's own texts are in code page 936 (GBK) on Windows: shown in UTF-8 like everything
// tierstamp prints, when the message is valid there; as they stand otherwise.
void Show(const char* text, size_t length) {
  std::string utf8;
  std::wstring wide;
  if (length && win32_text::ToWide(936, MB_ERR_INVALID_CHARS, text, length, &wide)) {
    utf8 = win32_text::Utf8(wide);
    text = utf8.data();
    length = utf8.size();
  }
  std::string line(text, length);
  if (line.empty() || line.back() != '\n') line += '\n';
  output::Write(output::kErr, line);
}

}  // namespace

struct TraceLines::Reader {
  bool show = false;
  std::mutex mutex;
  // The logger's file, read up to offset.
  std::wstring loggerPath;
  HANDLE logger = INVALID_HANDLE_VALUE;
  std::string pending;  // read, but not yet a whole line
  int answers[kMostAnswers];
  size_t answerCount = 0;
  DebugOutputReader debugOutput;
  HANDLE markerSeen = nullptr;
  std::atomic<bool> stop{false};
  std::thread thread;

  void Take(const char* text, size_t length) {
    NoteCourierAnswers(text, length, answers, &answerCount, kMostAnswers);
    if (show) Show(text, length);
  }

  // The logger's whole lines written since the last call. Called with the mutex held.
  void DrainLogger() {
    if (logger == INVALID_HANDLE_VALUE) return;
    char buffer[8192];
    DWORD got = 0;
    while (ReadFile(logger, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      pending.append(buffer, got);
      size_t end = pending.rfind('\n');
      if (end == std::string::npos) continue;
      Take(pending.data(), end + 1);
      pending.erase(0, end + 1);
    }
  }

  void Run() {
    std::string message;
    while (!stop) {
      DebugOutputReader::Received received = debugOutput.Next(20, &message);
      std::lock_guard<std::mutex> lock(mutex);
      DrainLogger();
      if (received != DebugOutputReader::kMessage) continue;
      if (message == kMarker) SetEvent(markerSeen);
      else Take(message.data(), message.size());
    }
  }

  bool StartDebugOutput() {
    bool shared = false;
    bool opened = debugOutput.Open(&shared);
    if (opened && shared) {
      output::Write(output::kErr,
                    "tierstamp: --trace: another program reads the debug output; the library's "
                    "debug messages are not shown\n");
      return false;
    }
    markerSeen = opened ? CreateEventW(nullptr, FALSE, FALSE, nullptr) : nullptr;
    if (!markerSeen) {
      output::Print(output::kErr, "tierstamp: --trace: cannot read the debug output (error %lu)\n",
                    GetLastError());
      return false;
    }
    thread = std::thread([this] { Run(); });
    return true;
  }

  // Everything written before this call has been taken when it returns.
  void Flush() {
    if (thread.joinable()) {
      OutputDebugStringA(kMarker);
      WaitForSingleObject(markerSeen, 10000);
    }
    std::lock_guard<std::mutex> lock(mutex);
    DrainLogger();
  }

  ~Reader() {
    if (thread.joinable()) {
      stop = true;
      thread.join();
    }
    if (!pending.empty()) Take(pending.data(), pending.size());
    if (logger != INVALID_HANDLE_VALUE) CloseHandle(logger);
    if (!loggerPath.empty()) DeleteFileW(loggerPath.c_str());
    if (markerSeen) CloseHandle(markerSeen);
  }
};

TraceLines::TraceLines(bool show) : reader_(new Reader) {
  reader_->show = show;
  wchar_t directory[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  static unsigned sequence = 0;
  for (int attempt = 0; length > 0 && length <= MAX_PATH && attempt < 100; ++attempt) {
    std::wstring path = std::wstring(directory) + L"tierstamp-trace-" +
                        std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(++sequence) + L".txt";
    // Made here, read here; the logger opens it again for every line it appends.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    if (file == INVALID_HANDLE_VALUE) break;
    reader_->logger = file;
    reader_->loggerPath = path;
    loggerFile_ = win32_text::Utf8(path);
    break;
  }
  if (loggerFile_.empty())
    output::Write(output::kErr, "tierstamp: cannot make a file for the logger's messages\n");
  if (show) reader_->StartDebugOutput();
}

TraceLines::~TraceLines() {
  reader_->Flush();
  delete reader_;
}

std::vector<int> TraceLines::TakeCourierAnswers() {
  reader_->Flush();
  std::lock_guard<std::mutex> lock(reader_->mutex);
  std::vector<int> answers(reader_->answers, reader_->answers + reader_->answerCount);
  reader_->answerCount = 0;
  return answers;
}
