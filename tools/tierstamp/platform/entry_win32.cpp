// tierstamp's entry on Windows: the arguments come as UTF-16 and go on as UTF-8; standard input
// carries bytes unchanged (JSON in UTF-8). Output goes through output_win32.cpp, which shows it
// on a console as UTF-16 and writes UTF-8 bytes to files and pipes.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "platform/entry.h"
#include "platform/output.h"
#include "report.h"
#include "platform/win32_text.h"

namespace win32_text = tierstamp::win32_text;

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  std::vector<std::string> arguments(static_cast<size_t>(argc > 1 ? argc - 1 : 0));
  for (int i = 1; i < argc; ++i) {
    if (!win32_text::Utf8(argv[i], &arguments[static_cast<size_t>(i - 1)], true)) {
      output::Print(output::kErr, "tierstamp: argument %d is not valid Unicode text\n", i);
      return output::Finish(kExitInput);  // bad input: nothing was sent to the library
    }
  }
  return RunTierstamp(arguments);
}
