// tierstamp's entry on Windows: the arguments come as UTF-16 and go on as UTF-8; standard input
// and output carry bytes unchanged (JSON in UTF-8, no line ends added), and a console shows them
// as UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "entry.h"
#include "win32_text.h"

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments(static_cast<size_t>(argc > 1 ? argc - 1 : 0));
  for (int i = 1; i < argc; ++i) {
    if (!win32_text::Utf8(argv[i], &arguments[static_cast<size_t>(i - 1)], true)) {
      fprintf(stderr, "tierstamp: argument %d is not valid Unicode text\n", i);
      return 1;  // bad input: nothing was sent to the library
    }
  }
  return RunTierstamp(arguments);
}
