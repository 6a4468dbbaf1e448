/*
 * Turns a help call into the start of an external viewer. HtmlHelp filters the command, cuts the
 * topic off the path, checks that the host file exists and hands it to the launcher; a step that
 * fails gives 0.
 */
#include "platform/os/html_help.h"

#include <sys/stat.h>

#include "platform/os/process.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"

namespace {

AnsiString gViewer = "xdg-open";
THtmlHelpLauncher gHtmlHelpLauncher;

// The file part of "file::topic".
AnsiString HelpFilePart(const AnsiString& file) {
  const size_t sep = file.find("::");
  // The drive's single colon does not match: "C:\a.chm::/b.htm" gives "C:\a.chm", while "::/b.htm"
  // gives "" and HtmlHelp returns 0.
  return sep == AnsiString::npos ? file : file.substr(0, sep);
}

}  // namespace

THandle HtmlHelp(THandle /*hwndCaller*/, const AnsiString& file, Cardinal command, std::uintptr_t /*data*/) {
  if (command != HH_DISPLAY_TOPIC && command != HH_HELP_CONTEXT) return 0;
  if (gViewer.empty()) return 0;
  const AnsiString helpFile = HelpFilePart(file);
  if (helpFile.empty()) return 0;
  const std::string host = HostPath(helpFile);
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // The launcher takes CP932 arguments, so the UTF-8 host path is converted back.
  const std::vector<AnsiString> args = {Utf8ToCp932(host)};
  const bool started = gHtmlHelpLauncher ? gHtmlHelpLauncher(gViewer, args) : StartDetachedProcess(gViewer, args);
  return started ? kHtmlHelpViewerShown : 0;
}

void SetHtmlHelpViewer(const AnsiString& program) { gViewer = program; }
AnsiString HtmlHelpViewer() { return gViewer; }
void SetHtmlHelpLauncher(THtmlHelpLauncher launcher) { gHtmlHelpLauncher = std::move(launcher); }
