// tierstamp's entry on POSIX: the arguments are the bytes of the command line, UTF-8.
#include "entry.h"

int main(int argc, char** argv) {
  return RunTierstamp(std::vector<std::string>(argv + 1, argv + argc));
}
