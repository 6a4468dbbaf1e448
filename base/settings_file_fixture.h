// Test fixture of the settings tests: a program on drive C in a folder of the test's own, with no settings
// file until the test stores one, written as a user's file would be. The folder is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "base/folders.h"
#include "platform/rtl/host_path.h"

class SettingsFileTest : public testing::Test {
 protected:
  // Folder: the program's folder on drive C, e.g. "C:\\IniTest".
  explicit SettingsFileTest(std::string Folder) : FFolder(std::move(Folder)) {}
  void SetUp() override {
    std::filesystem::create_directories(HostPath(FFolder));
    SetProgramFileName(FFolder + "\\Tavelin.exe");
    std::filesystem::remove(HostPath(ProgramIniFileName()));
  }
  void TearDown() override {
    SetProgramFileName("");
    std::filesystem::remove_all(HostPath(FFolder));
  }
  void Store(const std::string& lines) { std::ofstream(HostPath(ProgramIniFileName())) << lines; }

 private:
  std::string FFolder;
};
