// The one crossing of text between the system's CP932 strings and Qt's QString. Every T... control converts
// its captions, texts and items here, once, when they enter or leave Qt.
#pragma once

#include <QString>

#include "platform/rtl/sys_types.h"
#include "platform/rtl/text_codec.h"

inline QString ToQString(const AnsiString& text) { return QString::fromStdString(Cp932ToUtf8(text)); }
inline AnsiString FromQString(const QString& text) { return Utf8ToCp932(text.toStdString()); }
