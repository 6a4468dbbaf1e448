// Test helpers of the definition files: a program on drive C with its "btext" folder, definition files
// written there as CP932 lines ending CR LF, and a tree read back as an outline. The folder goes afterwards,
// with the definition viewer that read from it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/folders.h"
#include "controls/tr_view.h"
#include "platform/rtl/host_path.h"
#include "services/program_state_test_util.h"

class DfnFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // A folder per test: the tests of one binary run side by side in processes of their own.
    FProgramFolder = std::string("C:\\DfnTest_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(HostPath(FProgramFolder));
    std::filesystem::create_directories(HostPath(FProgramFolder));
    SetProgramFileName(FProgramFolder + "\\Tavelin.exe");
    SetProgramFolders();
  }
  void TearDown() override {
    SetProgramFileName("");
    std::filesystem::remove_all(HostPath(FProgramFolder));
  }

  // Writes the lines, each followed by CR LF, as BTextFolder\Name; returns the file's Windows path.
  static AnsiString WriteDfn(const AnsiString& Name, const std::vector<AnsiString>& Lines) {
    const AnsiString path = BTextFolder + "\\" + Name;
    std::ofstream out(HostPath(path), std::ios::binary | std::ios::trunc);
    for (const AnsiString& line : Lines) out << line << "\r\n";
    return path;
  }

  // One entry per node in tree order: a TAB per level, the title, ":" and the body lines joined by "|".
  static std::vector<AnsiString> Outline(const TTrView& Tree) {
    std::vector<AnsiString> out;
    for (TTreeNode* n = Tree.Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
      AnsiString entry(static_cast<size_t>(n->Level()), '\t');
      entry += n->Text() + ":";
      const auto* body = static_cast<const TNodeStrings*>(n->Data());
      for (Integer i = 0; body != nullptr && i < body->Count(); ++i) entry += (i > 0 ? "|" : "") + (*body)[i];
      out.push_back(entry);
    }
    return out;
  }

  // The first member: it gives the program state back last, after the fixture's own clean-up.
  TKeptProgramState FKeptState;
  AnsiString FProgramFolder;
};
