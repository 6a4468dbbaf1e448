// Help: the application's help file, the topic list that names help topics, and the call that shows the
// topic of a context number in the platform's help viewer. Main thread (the file name and the list are
// program-wide state).
#pragma once

#include "platform/os/handle.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

// The help file the screens' help buttons open ("TavHlp.chm"); a name without a folder is taken from the
// program's folder. Start-up sets it; "" turns help off.
AnsiString ApplicationHelpFile();
void SetApplicationHelpFile(const AnsiString& fileName);

// Lines "<name><one separator><context number>"; created empty, nothing in the program adds to it.
extern TStringList HelpTopics;

// Shows the topic of the context number in contextText (EConvertError when it is no integer). Does
// nothing when there is no help file or no viewer.
void ShowHelpContext(THandle ownerWindow, const AnsiString& contextText);

// Whether a line of HelpTopics begins with name; context is then the first such line from the second byte
// after the name, at most 50 bytes.
bool FindHelpTopic(const AnsiString& name, AnsiString& context);
// The message shown when HelpTopics has no line for name.
AnsiString HelpNotFoundMessage(const AnsiString& name);
