/*
 * Hands a file or an address to the opener program and turns the outcome into a ShellExecute code.
 * The call checks verb, opener and target in that order, so an unknown verb wins over a missing
 * file. IsAddress then picks the path: an address skips the disk check, a file must exist first.
 * Both globals are read without a lock.
 */
#include "platform/os/shell.h"

#include <sys/stat.h>

#include "platform/os/process.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"

namespace {

AnsiString gOpener = "xdg-open";
TShellLauncher gShellLauncher;

bool IsSchemeChar(char c, bool first) {
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool IsAddress(const AnsiString& target) {
  const size_t colon = target.find(':');
  // A colon at index 1 is a drive, as in "C:\a"; index 0 means an empty scheme.
  if (colon == AnsiString::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(target[i], i == 0)) return false;
  }
  return true;
}

THandle ShellExecute(THandle /*hwnd*/, const AnsiString& operation, const AnsiString& file,
                     const AnsiString& /*parameters*/, const AnsiString& /*directory*/, Integer /*showCmd*/) {
  if (!operation.empty() && operation != "open") return SE_ERR_NOASSOC;
  if (gOpener.empty()) return SE_ERR_NOASSOC;
  if (file.empty()) return SE_ERR_FNF;
  AnsiString target = file;
  if (!IsAddress(file)) {
    const std::string host = HostPath(file);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return SE_ERR_FNF;
    // The launcher takes CP932 arguments, so the UTF-8 host path is converted back.
    target = Utf8ToCp932(host);
  }
  const std::vector<AnsiString> args = {target};
  const bool started = gShellLauncher ? gShellLauncher(gOpener, args) : StartDetachedProcess(gOpener, args);
  return started ? kShellExecuteOk : SE_ERR_NOASSOC;
}

void SetShellOpener(const AnsiString& program) { gOpener = program; }
AnsiString ShellOpener() { return gOpener; }
void SetShellLauncher(TShellLauncher launcher) { gShellLauncher = std::move(launcher); }
