// tierstamp's entry on POSIX: the arguments are the bytes of the command line, UTF-8.
#include <csignal>

#include "platform/entry.h"

int main(int argc, char** argv) {
  // A closed pipe makes the write fail (EPIPE), which ends the run with exit 5 and its cause,
  // as a full disk does, instead of ending the process by the signal.
  signal(SIGPIPE, SIG_IGN);
  return RunTierstamp(std::vector<std::string>(argv + 1, argv + argc));
}
