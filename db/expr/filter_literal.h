// Turns a text from outside (what a user typed, a code read from a file) into a string literal of a table
// filter, so that a screen can build "Kcode = " + FilterTextLiteral(code) without the text changing what the
// filter does: quotes are doubled, and a text the filter would read as a partial match (one ending in "*") or
// could not hold (a line break, a zero byte) is refused. Pure; any thread.
#pragma once

#include "platform/rtl/sys_types.h"

// The literal in single quotes; with prefix_match the literal matches every value that starts with the text
// (a "*" is added for the filter's partial match). False when the text cannot be given as a filter value.
bool TryFilterTextLiteral(const AnsiString& text, bool prefix_match, AnsiString& literal);

// As TryFilterTextLiteral; a text that cannot be given raises EConvertError.
AnsiString FilterTextLiteral(const AnsiString& text, bool prefix_match = false);
