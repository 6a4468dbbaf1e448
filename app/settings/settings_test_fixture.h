// The fixture of the settings tests: a program folder of the test's own on drive C with its "btext" folder,
// files written into it and read back byte for byte, the dialog service and the shared settings reset around
// each test, and on demand the data module over fresh tables.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/clients/dish_select.h"
#include "app/data_module.h"
#include "app/meal_record_rows.h"
#include "app/schema.h"
#include "app/settings/system_settings.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "controls/tr_view.h"
#include "db/components/component_test_fixture.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/test_harness.h"

// Every node as its level in dots before its text, in tree order, joined by "|".
inline AnsiString TreeShape(const TTreeNodes* Nodes) {
  AnsiString shape;
  for (TTreeNode* n = Nodes->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    if (!shape.empty()) shape += "|";
    shape += AnsiString(static_cast<size_t>(n->Level()), '.') + n->Text();
  }
  return shape;
}

// The first node of that text in tree order (a failure when there is none).
inline TTreeNode* NodeOf(TTrView* Tree, const AnsiString& Text) {
  for (TTreeNode* n = Tree->Items()->GetFirstNode(); n != nullptr; n = n->GetNext()) {
    if (n->Text() == Text) return n;
  }
  ADD_FAILURE() << "no node " << Text;
  return nullptr;
}

// A point on the node's text, at half its height.
inline TPoint MiddleOf(TTreeNode* Node) {
  const TRect r = Node->DisplayRect(true);
  return TPoint{r.Left + 4, (r.Top + r.Bottom) / 2};
}

// A click on the node's text, as the person selects it.
inline void ClickNode(TTrView* Tree, const AnsiString& Text) {
  const TPoint p = MiddleOf(NodeOf(Tree, Text));
  PressControl(Tree, mbLeft, 0, p.X, p.Y);
}

// A drag of the node of From onto the upper edge of the row of To: it lands just before that node.
inline void DragBefore(TTrView* Tree, const AnsiString& From, const AnsiString& To) {
  const TRect target = NodeOf(Tree, To)->DisplayRect(true);
  DragMouse(Tree, MiddleOf(NodeOf(Tree, From)), TPoint{target.Left + 4, target.Top + 2});
}

class SettingsTest : public ComponentTest {
 protected:
  SettingsTest() {
    ForceDirectories(folder + "\\prog");
    SetProgramFileName(folder + "\\prog\\Tavelin.exe");
    SetProgramFolders();
    DialogService().Reset();
    Sys_SelEiyou = 5;
    JpgYokoSizIdx = 3;
    LSelKonTreeLoaded = true;
  }
  ~SettingsTest() override {
    Module.reset();
    EXPECT_EQ(0u, DialogService().PendingMessageAnswers());
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    DialogService().Reset();
    Sys_SelEiyou = 5;
    JpgYokoSizIdx = 3;
    SetProgramFileName("");
    SetProgramFolders();
  }

  static AnsiString BText(const AnsiString& Name) { return BTextFolder + "\\" + Name; }
  static void WriteFile(const AnsiString& Path, const std::string& Bytes) {
    std::ofstream(HostPath(Path), std::ios::binary) << Bytes;
  }
  // The file's bytes; "(missing)" when there is no such file.
  static std::string ReadFile(const AnsiString& Path) {
    std::ifstream in(HostPath(Path), std::ios::binary);
    if (!in) return "(missing)";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The three files the settings form reads, with small contents.
  void WriteSettingsFiles() {
    WriteFile(BText(kGuidanceBaseFile), "指導の基本\r\n*主食\r\nご飯を毎食\r\n");
    WriteFile(BText(kDishTreeFile), kDishTree);
    WriteFile(BText(kClientTreeFile), kClientTree);
  }
  // The data module over fresh tables of a folder of the test's own.
  void OpenDatabase() {
    const AnsiString db = folder + "\\DBSJ";
    ForceDirectories(db);
    Session()->SetActive(true);
    CreateSchemaTables(db, kDefaultTablePassword);
    IniWriteStr("D_M1", "AppDBASEDunit", db);
    Module = std::make_unique<TD_M1>(nullptr);
  }

  static constexpr const char* kDishTree = "主食\r\n\tご飯\r\n\t\t白飯\r\n\tパン\r\n主菜\r\n\t肉\r\n\t魚\r\n";
  static constexpr const char* kClientTree = "地区\r\n\t北地区\r\n\t南地区\r\n担当\r\n";
  std::unique_ptr<TD_M1> Module;
};
