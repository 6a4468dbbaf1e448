// The end of a program whose data components live for the whole run: a second process of this test binary
// keeps a database and a table component (open, with a record just posted) in globals, or on an owner as a
// data module holds them, and simply returns. It must end cleanly, whatever the order its globals go in, and
// the record must be in the table afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "db/components/component_test_fixture.h"
#include "db/components/database_component.h"
#include "db/components/engine_component.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "platform/data/field_defs.h"
#include "platform/rtl/host_path.h"

namespace {

constexpr const char* kChildVariable = "ROVADA_PROGRAM_EXIT";

// How the second process keeps its components.
enum TKeeping { kDatabaseFirst, kTableFirst, kOnADataModule, kEngineFreedFirst };

// Globals, destroyed in the reverse order of these lines after the process's main has returned.
std::unique_ptr<TComponent> g_first;
std::unique_ptr<TComponent> g_second;

class ProgramExitTest : public ComponentTest {
 protected:
  void MakeTable() {
    auto table = CreateOpenTable(false, "Kept", {{"Code", ftInteger, 0}, {"Name", ftString, 10}});
    table->Close();
  }

  // Runs the second process keeping its components so; its exit status.
  int RunChild(TKeeping Keeping) {
    return WaitForChildTest(StartChildTest("ProgramExitChild.KeepsItsComponentsOpenUntilTheEnd", kChildVariable,
                                           std::to_string(Keeping) + ":" + HostPath(folder)));
  }
};

TEST_F(ProgramExitTest, ComponentsKeptOpenInGlobalsCloseCleanlyAtTheEndInAnyOrder) {
  MakeTable();
  const std::vector<std::pair<TKeeping, const char*>> cases = {{kDatabaseFirst, "database made first"},
                                                               {kTableFirst, "table made first"},
                                                               {kOnADataModule, "on a data module"},
                                                               {kEngineFreedFirst, "engine freed first"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    EXPECT_EQ(0, RunChild(c.first));
  }
  Session()->SetActive(true);
  TROVADATable table(nullptr);
  table.SetDatabaseName(folder);
  table.SetTableName("Kept");
  table.Open();
  std::vector<Integer> codes;
  for (table.First(); !table.Eof(); table.Next()) codes.push_back(table.FieldByName("Code")->AsInteger());
  EXPECT_EQ((std::vector<Integer>{kDatabaseFirst, kTableFirst, kOnADataModule, kEngineFreedFirst}), codes);
}

// The second process: runs only inside the processes the test above starts.
class ProgramExitChild : public ::testing::Test {};

TEST_F(ProgramExitChild, KeepsItsComponentsOpenUntilTheEnd) {
  const char* given = std::getenv(kChildVariable);
  if (given == nullptr) GTEST_SKIP() << "only run by the program exit test";
  const std::string text = given;
  const auto keeping = static_cast<TKeeping>(std::stoi(text.substr(0, text.find(':'))));
  const AnsiString folder = WinPath(text.substr(text.find(':') + 1));

  Session()->SetActive(true);
  TComponent* module = nullptr;
  if (keeping == kOnADataModule) {
    g_first = std::make_unique<TComponent>(nullptr);
    module = g_first.get();
  }
  auto* database = new TROVADADatabase(module);
  database->SetDatabaseName("Kept");
  database->SetDirectory(folder);
  auto* table = new TROVADATable(module);
  table->SetDatabaseName("Kept");
  table->SetTableName("Kept");
  if (keeping == kTableFirst) {
    g_first.reset(table);
    g_second.reset(database);
  } else if (keeping != kOnADataModule) {
    g_first.reset(database);
    g_second.reset(table);
  }
  table->Open();
  table->Append();
  table->FieldByName("Code")->SetAsInteger(keeping);
  table->Post();
  if (keeping == kEngineFreedFirst) FreeEngine();
}

}  // namespace
