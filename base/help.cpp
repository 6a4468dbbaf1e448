/*
 * Holds the help file name and the topic list, finds a topic's context text by name and hands a
 * context number to the HTML Help viewer. FindHelpTopic returns text, which ShowHelpContext
 * converts.
 */
#include "base/help.h"

#include "base/folders.h"
#include "platform/os/html_help.h"
#include "platform/rtl/files.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

TStringList HelpTopics;

namespace {
AnsiString gHelpFile;
}  // namespace

AnsiString ApplicationHelpFile() { return gHelpFile; }
void SetApplicationHelpFile(const AnsiString& fileName) { gHelpFile = fileName; }

void ShowHelpContext(THandle ownerWindow, const AnsiString& contextText) {
  // Converted before the file check, so a text that is no integer raises even when help is off.
  const Integer context = StrToInt(contextText);
  if (gHelpFile.empty()) return;
  const AnsiString file = ExtractFilePath(gHelpFile).empty() ? ProgramPath(gHelpFile) : gHelpFile;
  HtmlHelp(ownerWindow, file, HH_HELP_CONTEXT, static_cast<std::uintptr_t>(context));
}

bool FindHelpTopic(const AnsiString& name, AnsiString& context) {
  for (Integer i = 0; i < HelpTopics.Count(); ++i) {
    const AnsiString line = HelpTopics[i];
    if (line.compare(0, name.size(), name) == 0) {
      // Copy counts from 1: for "1001" and the line "1001=24" it starts at byte 6 and yields "24".
      context = CutToBytes(Copy(line, Length(name) + 2, Length(line)), 50);
      return true;
    }
  }
  context.clear();
  return false;
}

AnsiString HelpNotFoundMessage(const AnsiString& name) { return name + "に、該当するHelpはありません　！"; }
