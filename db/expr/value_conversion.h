// The moves of values between the engine's field data types: the general converter with the engine's text
// forms (CAST, the value-choosing functions, INSERT and UPDATE values), the saturating converter that brings
// folded constants to the type they meet, the node-to-node assignment, and the readers of numbers. A value
// that does not fit its target is a failure, never its low bits. Pure routines on caller-owned buffers; the
// text forms read the runtime's format settings, so they run on the thread that owns those.
#pragma once

#include "db/expr/exp_token.h"

// Bytes that a conversion buffer for a value of source_size bytes and a target of target_size bytes must
// hold: either value and the longest text form of any fixed-size value, and a terminating zero.
Integer ConversionBufferSize(Integer SourceSize, Integer TargetSize);

// Converts the value in the buffer in place from the source type, size and scale to the target's and returns
// true on success. On failure the target bytes hold the failure value of the pair (a day number of 1899-12-30
// for a date, 0 for a number, the empty text, a zeroed BCD) and the result is false; nothing is raised. A
// text result is zero-terminated and never longer than the buffer allows (never half a double-byte
// character); the caller cuts it to the target size. Integer targets that cannot hold the value, and floats
// that are not finite or do not fit, fail. Texts of floats and BCD values use "." whatever the locale.
// A capacity below ConversionBufferSize fails without converting.
bool ConvertFieldValue(Byte SourceType, Integer SourceSize, Byte SourceScale, Byte TargetType, Integer TargetSize,
                       Byte TargetScale, Byte* Buffer, Integer Capacity);

// Writes the value of the source type converted to the target type (scale for a BCD target) and sets
// Clamped when it had to be saturated to the target's range. Pairs it does not handle leave the target
// unwritten. The target must hold 34 bytes.
void CoerceNumericValue(Byte SourceType, const Byte* SourceValue, Byte TargetType, Byte TargetScale, Byte* Target,
                        bool& Clamped);

// Sets the target's value from the source's, converted to the target's DataType, DataSize and Scale; a NULL
// source or a failed conversion makes the target NULL with a zeroed value. A boolean target ends as 0 or 1.
void AssignConvertedValue(TExpToken& Target, const TExpToken& Source);

// The value of a smallint, integer, float, BCD (Currency / 10,000), word or largeint; 0 for other types.
Extended GetFloatValue(Byte Type, const Byte* Value);
// The value of a smallint, word, integer or largeint as a signed 32-bit count; a largeint beyond that range
// gives the nearest end of it. 0 for other types.
Integer GetIntegerValue(Byte Type, const Byte* Value);

// 0 and 1 stay, anything else is 1.
Word NormalizeBoolean(Word Value);
// -1, 0 or 1.
Integer SignOf(Integer Value);

// True when the value of the number type (smallint, integer, word, largeint, float, BCD) reads as an exact
// whole number in the range of the exact number type Target (smallint, integer, word, largeint).
bool FitsExactType(Byte SourceType, const Byte* SourceValue, Byte Target);
