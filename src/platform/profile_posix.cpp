// The profile reader on POSIX, by the rules of the Windows profile functions, and the directory
// of the settings file.
#include "platform/profile.h"

#include <stdlib.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

namespace tierstamp {

namespace {

char* Trim(char* begin, char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
  *end = '\0';
  return begin;
}

}  // namespace

namespace platform {

void ReadProfileString(const char* file, const char* section, const char* key,
                       const char* defaultValue, char* value, size_t capacity) {
  if (capacity == 0) return;
  snprintf(value, capacity, "%s", defaultValue);
  FILE* in = fopen(file, "re");
  if (!in) return;
  char line[4096];
  bool inSection = false;
  while (fgets(line, sizeof line, in)) {
    char* end = line + strcspn(line, "\n");
    char* text = Trim(line, end);
    if (*text == ';' || *text == '\0') continue;
    if (*text == '[') {
      char* close = strchr(text, ']');
      if (!close) continue;
      inSection = strcasecmp(Trim(text + 1, close), section) == 0;
      continue;
    }
    char* equals = strchr(text, '=');
    if (!inSection || !equals) continue;
    char* valueText = Trim(equals + 1, text + strlen(text));
    if (strcasecmp(Trim(text, equals), key) == 0) {
      snprintf(value, capacity, "%s", valueText);
      break;
    }
  }
  fclose(in);
}

const char* PosixSystemDirectory() {
  const char* value = secure_getenv("TIERSTAMP_SYSTEM_DIR");
  return value && *value ? value : "/etc";
}

}  // namespace platform

}  // namespace tierstamp
