// For the tests of the program: what one run of the program sets once and keeps to its end, given back when a
// test ends, so that the next test of the same process starts as a test alone does. That is the program's
// folders (a test sets them from a program file of its own, in a folder that goes with it), the runtime's
// format settings (the dish selection and the date editor set the short date format when they are made) and
// the definition viewer, which lives from its first use to the end of the run and keeps the definition file
// its lookups read last by name only. A fixture holds one as its first member: it is taken before the fixture
// changes anything and gives back after the fixture's own clean-up. Main thread only.
#pragma once

#include <array>

#include "base/folders.h"
#include "platform/rtl/format_settings.h"
#include "services/help_dfn.h"

class TKeptProgramState {
 public:
  TKeptProgramState() {
    for (size_t i = 0; i < kFolders.size(); ++i) FSavedFolders[i] = *kFolders[i];
  }
  ~TKeptProgramState() {
    delete HelpDfnF;
    ResetFormatSettings();
    for (size_t i = 0; i < kFolders.size(); ++i) *kFolders[i] = FSavedFolders[i];
  }
  TKeptProgramState(const TKeptProgramState&) = delete;
  TKeptProgramState& operator=(const TKeptProgramState&) = delete;

 private:
  static inline const std::array<AnsiString*, 15> kFolders = {
      &ProgramFolder, &ParentFolder,  &MailBoxFolder, &BDataFolder,      &BTextFolder,
      &ScrJpgFolder,  &BZipFolder,    &BDatFolder,    &DataRoot,         &SoundFolder,
      &SystmFolder,   &FoodBmpFolder, &DataRootName,  &DataScrJpgFolder, &DataFolder};
  std::array<AnsiString, 15> FSavedFolders;
};
