/*
 * Prints a warning to the error output the first time each name is reported, keeping the reported
 * names in a set under a mutex.
 */
#include "platform/rtl/seams.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace {

std::mutex NotedLock;
std::set<std::string> Noted;

}  // namespace

void NoteSeamNotInstalled(const char* Seam) {
  // Read once, on the first call; later changes to the environment have no effect.
  static const bool checked = [] {
    const char* value = std::getenv("TAVELIN_SEAM_CHECK");
    return value != nullptr && *value != '\0';
  }();
  if (!checked) return;
  std::lock_guard<std::mutex> guard(NotedLock);
  if (!Noted.insert(Seam).second) return;
  std::fprintf(stderr, "warning: the seam %s was used before it was installed\n", Seam);
}

void ForgetNotedSeams() {
  std::lock_guard<std::mutex> guard(NotedLock);
  Noted.clear();
}
