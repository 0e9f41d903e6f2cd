#include "process.h"

#include <cstdlib>

namespace reliability {

std::string WorkerPath() { return RELIABILITY_WORKER_PATH; }

int EnvInt(const char* name, int fallback) {
  const char* value = getenv(name);
  if (!value || !*value) return fallback;
  char* end = nullptr;
  long number = strtol(value, &end, 10);
  return *end == '\0' && number > 0 && number <= 1000000000 ? static_cast<int>(number) : fallback;
}

}  // namespace reliability
