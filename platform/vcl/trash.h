// The desktop's trash, where the shell's undoable delete puts files: a file or folder moved there can be put
// back by the user. Over the freedesktop.org trash of the user's data folder ($XDG_DATA_HOME/Trash) or of the
// disk the path lies on. Any thread.
#pragma once

#include "platform/rtl/sys_types.h"

// Moves the file or folder (a Windows path) with everything in it into the trash. False, and the path left as
// it is, where the desktop has no trash for it or it cannot be moved there; false for a missing path.
bool MoveToTrash(const AnsiString& Path);
