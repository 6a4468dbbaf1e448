// Plain text files of CP932 lines loaded into and saved from memos and string lists, the grouped list
// file, and the caret and margins of a memo. A missing file is reported by the result (0, false or an empty
// text) and changes nothing; only SaveTextFile tells the user of a failure. Main thread, as the controls.
//
// Grouped list file: a heading line, then lines; a line beginning with "*" opens a group named by the rest
// of its first comma field, and the lines up to the next such line are the group's members.
#pragma once

#include "platform/rtl/sys_types.h"

class TMemo;
class TStrings;

// Clears the memo and adds the file's lines; the memo's line count. 0 and no change for an empty name or a
// missing file.
Integer LoadMemoFromFile(TMemo* memo, const AnsiString& fileName);
// Writes every line of the memo; nothing for an empty name.
void SaveMemoToFile(const TMemo* memo, const AnsiString& fileName);

// The file's lines in place of the strings' and, with addEndMarker, a last line "END" that is not counted;
// the number of the file's lines. 0 when the file is missing.
Integer LoadTextFile(TStrings* strings, const AnsiString& fileName, bool addEndMarker);
// Writes every line, numbered as "%5d,%s" from index 0 when asked. False, after a warning box
// "File access error (<file>)", when the file cannot be written.
bool SaveTextFile(const TStrings* strings, const AnsiString& fileName, bool numbered);
// False when the file is missing; else loads it and drops the trailing lines that are blank (the first
// line always stays).
bool LoadTrimmedList(TStrings* list, const AnsiString& fileName);
// LoadTrimmedList, then text := its first line ("" for a missing or empty file).
void FirstLineOfFile(TStrings* list, const AnsiString& fileName, AnsiString& text);
// Line 0 of the list: the group names joined by ","; then one line per run of lines between group lines
// (the run before the first group and the one after the last included): its non-empty lines joined by ",",
// a run without any adding no line. Empty for a missing file or an empty heading.
void LoadGroupedListFile(TStrings* list, const AnsiString& fileName);

// Inserts the line before the caret's line, or appends it when the caret is past the last line.
void MemoInsertAtCaret(TMemo* memo, const AnsiString& line);
// The line of the selection's start and its byte column in that line, both from 0.
void MemoCaretPos(const TMemo* memo, Integer& column, Integer& line);
// The blank pixels left and right of the memo's text.
void SetMemoMargins(TMemo* memo, Integer left, Integer right);
