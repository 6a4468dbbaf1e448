// The fixture of the dish tests: a program folder of its own with the data module over fresh tables whose
// dish table holds the starter master, and the dish cache, its hits and the chosen dish emptied before and
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/body_metrics.h"
#include "app/clients/dish_cache.h"
#include "app/data_module.h"
#include "app/meal_record_rows.h"
#include "app/schema.h"
#include "app/starter_fill.h"
#include "base/folders.h"
#include "base/ini_settings.h"
#include "db/components/component_test_fixture.h"
#include "db/components/table_component.h"
#include "platform/data/field.h"
#include "platform/vcl/dialogs.h"
#include "services/program_state_test_util.h"

inline void ResetDishCache() {
  CookCacheLoaded = false;
  CookCache.clear();
  CookCodeList.Clear();
  CookPrintList.clear();
  CookCount = 0;
  CookPrintCount = 0;
  CookHitList.Clear();
  ClearRyouriVal(ChosenRyouri);
  SetCookCacheLoader(nullptr);
}

class StarterDishesTest : public ComponentTest {
 protected:
  StarterDishesTest() {
    // The one seam of the app folder the tests reach, as the main program installs it
    // (app/main/tavelin_seams.h).
    InstallBodyMetrics();
    ForceDirectories(folder + "\\prog");
    SetProgramFileName(folder + "\\prog\\Tavelin.exe");
    SetProgramFolders();
    Db = folder + "\\DBSJ";
    ForceDirectories(Db);
    Session()->SetActive(true);
    CreateSchemaTables(Db, kDefaultTablePassword);
    IniWriteStr("D_M1", "AppDBASEDunit", Db);
    Module = std::make_unique<TD_M1>(nullptr);
    FillStarterTable(Module->Cook_Tb, *FindTableSchema("Rdata"));
    Module->Cook_Tb->First();
    DialogService().Reset();
    ResetDishCache();
  }
  ~StarterDishesTest() override {
    ResetDishCache();
    DialogService().Reset();
    Module.reset();
    SetProgramFileName("");
  }

  TROVADATable* Dishes() const { return Module->Cook_Tb; }
  // The cache index of the dish of the code, -1 when the cache lacks it.
  static Integer CacheIndexOf(const AnsiString& Code) { return CookCodeList.IndexOf(Code); }

  // The first member: it gives the program state back last, after the fixture's own clean-up.
  TKeptProgramState KeptState;
  AnsiString Db;
  std::unique_ptr<TD_M1> Module;
};
