/*
 * Looks the name up, then either passes the context text on or reports the missing topic.
 */
#include "base/help_by_name.h"

#include "base/help.h"
#include "platform/vcl/dialogs.h"

void ShowHelpByName(THandle ownerWindow, const AnsiString& name) {
  AnsiString context;
  if (FindHelpTopic(name, context)) {
    ShowHelpContext(ownerWindow, context);
  } else {
    ShowMessage(HelpNotFoundMessage(name));
  }
}
