// The fixture of the component tests: a folder of its own on drive C for each test, which is also the current
// folder while the test runs (a database without a folder is the current one, and its lock file goes there),
// and the program's engine given back at the end of each test, so that every test starts from a fresh engine
// and default session (and the core tests of this binary, which make their own TDataEngine, find none alive).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "db/components/engine_component.h"
#include "db/components/session_component.h"
#include "db/components/table_component.h"
#include "db/storage/engine_error.h"
#include "platform/data/db_errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

class ComponentTest : public ::testing::Test {
 protected:
  ComponentTest() {
    static int counter = 0;
    folder = "C:\\components_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    ForceDirectories(folder);
    SetCurrentDir(folder);
  }
  ~ComponentTest() override {
    FreeEngine();
    SetCurrentDir(savedCurrentDir);
    std::error_code ignored;
    std::filesystem::remove_all(HostPath(folder), ignored);
  }

  // The message of the EDatabaseError that Action raises; "nothing raised" when it raises none.
  static AnsiString ErrorOf(const std::function<void()>& Action) {
    try {
      Action();
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    return "nothing raised";
  }

  struct TFieldSpec {
    const char* Name;
    TFieldType DataType;
    Integer Size;
  };

  // A table of Fields with its primary index on the first of them, made and opened through the table
  // component on the in-memory database or on this test's folder; the session is made active first.
  std::unique_ptr<TROVADATable> CreateOpenTable(bool InMemory, const AnsiString& Name,
                                                std::initializer_list<TFieldSpec> Fields) {
    Session()->SetActive(true);
    auto table = std::make_unique<TROVADATable>(nullptr);
    table->SetDatabaseName(InMemory ? AnsiString("Memory") : folder);
    table->SetTableName(Name);
    for (const TFieldSpec& f : Fields) {
      TFieldDef* def = table->FieldDefs()->AddFieldDef();
      def->SetName(f.Name);
      def->SetDataType(f.DataType);
      def->SetSize(f.Size);
    }
    table->IndexDefs()->Add("", Fields.begin()->Name, {ixPrimary});
    table->CreateTable();
    table->Open();
    return table;
  }

  const AnsiString savedCurrentDir = GetCurrentDir();
  // Without a trailing backslash.
  AnsiString folder;
};

// The engine error code Action raises; 0 when it raises none.
inline Integer EngineCode(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EEngineError& e) {
    return e.Info().Code;
  }
  return 0;
}
