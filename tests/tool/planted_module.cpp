// A module that another user put where the store or tierstamp would load it: loading it leaves
// the file named by TIERSTAMP_PLANTED_MARKER, so that a case sees whether anything loaded it.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMarker() {
  const char* marker = getenv("TIERSTAMP_PLANTED_MARKER");
  if (!marker) return;
  if (FILE* file = fopen(marker, "w")) fclose(file);
}

}  // namespace
