// Help by a topic's name: the topic a line of HelpTopics names is shown in the help viewer, and a name no
// line names gets a message box saying so. Main thread (it may show a box through the dialog service).
#pragma once

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

// Shows the topic of the first line of HelpTopics that begins with name (ShowHelpContext of its context
// text); without such a line the message HelpNotFoundMessage(name) in a plain message box.
void ShowHelpByName(THandle ownerWindow, const AnsiString& name);
