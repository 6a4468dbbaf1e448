/*
 * Moves lines between text files and memos or string lists, and works out where a memo's caret
 * stands. The loaders look for the file before they touch their target. FirstLineOfFile and
 * LoadGroupedListFile both build on LoadTrimmedList, and MemoInsertAtCaret on MemoCaretPos;
 * nothing is kept between calls.
 */
#include "base/text_files.h"

#include <algorithm>

#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/std_edit.h"

namespace {

// The longest group name a grouped list keeps, in bytes.
constexpr size_t kGroupNameBytes = 100;

bool IsBlank(const AnsiString& line) { return Trim(line).empty(); }

}  // namespace

Integer LoadMemoFromFile(TMemo* memo, const AnsiString& fileName) {
  if (memo == nullptr || fileName.empty() || !FileExists(fileName)) return 0;
  TStringList lines;
  lines.LoadFromFile(fileName);
  // Cleared only after the file has been read into a list of its own, so a load that throws leaves
  // the memo's text as it was.
  memo->Lines()->Clear();
  memo->Lines()->AddStrings(&lines);
  return memo->Lines()->Count();
}

void SaveMemoToFile(const TMemo* memo, const AnsiString& fileName) {
  if (memo == nullptr || fileName.empty()) return;
  memo->Lines()->SaveToFile(fileName);
}

Integer LoadTextFile(TStrings* strings, const AnsiString& fileName, bool addEndMarker) {
  if (strings == nullptr || !FileExists(fileName)) return 0;
  strings->LoadFromFile(fileName);
  // Counted before "END" goes in, so the marker stays out of the result.
  const Integer count = strings->Count();
  if (addEndMarker) strings->Add("END");
  return count;
}

bool SaveTextFile(const TStrings* strings, const AnsiString& fileName, bool numbered) {
  TStringList lines;
  if (strings != nullptr) {
    for (Integer i = 0; i < strings->Count(); ++i) {
      lines.Add(numbered ? Format("%5d,%s", {i, strings->Strings(i)}) : strings->Strings(i));
    }
  }
  try {
    lines.SaveToFile(fileName);
  } catch (const EFCreateError&) {
    MessageDlg(Format("File access error (%s)", {fileName}), mtWarning, mbOK, 0);
    return false;
  }
  return true;
}

bool LoadTrimmedList(TStrings* list, const AnsiString& fileName) {
  if (list == nullptr || !FileExists(fileName)) return false;
  // Blank lines are dropped from the end until one with text is met, so blank lines in the middle
  // stay.
  list->LoadFromFile(fileName);
  while (list->Count() > 1 && IsBlank(list->Strings(list->Count() - 1))) list->Delete(list->Count() - 1);
  return true;
}

void FirstLineOfFile(TStrings* list, const AnsiString& fileName, AnsiString& text) {
  text.clear();
  if (LoadTrimmedList(list, fileName) && list->Count() > 0) text = list->Strings(0);
}

void LoadGroupedListFile(TStrings* list, const AnsiString& fileName) {
  if (list == nullptr) return;
  list->Clear();
  TStringList lines;
  // Only a heading without any byte ends the load here; one made of blanks passes.
  if (!LoadTrimmedList(&lines, fileName) || lines.Count() == 0 || lines[0].empty()) return;
  AnsiString names;
  TStringList runs;
  AnsiString run;
  auto endRun = [&] {
    if (!run.empty()) runs.Add(run);
    run.clear();
  };
  for (Integer i = 1; i < lines.Count(); ++i) {
    const AnsiString line = lines[i];
    if (!line.empty() && line[0] == '*') {
      const size_t comma = line.find(',');
      // For "*A,x" the comma is at 2, so one byte from index 1 is taken: "A". Without a comma the
      // whole rest is the name.
      const AnsiString field = line.substr(1, comma == AnsiString::npos ? AnsiString::npos : comma - 1);
      if (!names.empty()) names += ",";
      names += CutToBytes(field, kGroupNameBytes);
      endRun();
    } else if (!IsBlank(line)) {
      if (!run.empty()) run += ",";
      run += line;
    }
  }
  // The last run has no group line after it to close it.
  endRun();
  list->Add(names);
  list->AddStrings(&runs);
}

void MemoInsertAtCaret(TMemo* memo, const AnsiString& line) {
  if (memo == nullptr) return;
  Integer column = 0;
  Integer caretLine = 0;
  MemoCaretPos(memo, column, caretLine);
  TStrings* lines = memo->Lines();
  if (caretLine >= lines->Count()) {
    lines->Add(line);
  } else {
    lines->Insert(caretLine, line);
  }
}

void MemoCaretPos(const TMemo* memo, Integer& column, Integer& line) {
  column = 0;
  line = 0;
  if (memo == nullptr) return;
  const AnsiString text = memo->Text();
  // SelStart is brought into 0 to the text's size before it bounds the loop below.
  const size_t start = std::min(static_cast<size_t>(std::max<Integer>(memo->SelStart(), 0)), text.size());
  size_t lineStart = 0;
  for (size_t i = 0; i < start; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  column = static_cast<Integer>(start - lineStart);
}

void SetMemoMargins(TMemo* memo, Integer left, Integer right) {
  if (memo != nullptr) memo->SetMargins(left, right);
}
