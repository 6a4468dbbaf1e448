// The one converter between the system's CP932 text and the host's UTF-8 (file names, terminal and log
// output, Qt text). Characters that do not exist in the target set become '?'; no input makes it fail.
// Thread-safe.
#pragma once

#include <string>

#include "platform/rtl/sys_types.h"

std::string Cp932ToUtf8(const AnsiString& text);
AnsiString Utf8ToCp932(const std::string& text);
