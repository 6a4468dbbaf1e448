// A program folder with its settings and a database folder of its own holding the ten tables made from the
// schema, empty, with the data module open over them; the tests add the dishes and clients they need. The tests
// of app/ and of the screens above it (days, week) start from here.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/body_metrics.h"
#include "app/data_module.h"
#include "app/meal_record_eval.h"
#include "app/meal_record_rows.h"
#include "app/schema.h"
#include "base/folders.h"
#include "services/program_state_test_util.h"
#include "services/shared_records.h"
#include "base/ini_settings.h"
#include "db/components/component_test_fixture.h"
#include "platform/data/field.h"

// A dish of the test: the five groups in guide order (主食 副菜 主菜 乳製 果物) and the energy; salt and
// picture are written only when given, so a dish without them keeps the fields empty.
struct TTestDish {
  AnsiString Code;
  AnsiString Name;
  std::vector<double> Groups;
  double Kcal = 0;
  std::optional<double> Salt;
  std::optional<AnsiString> Picture;
};

// A client of the test, a woman; birthday, age and reading are written only when given.
struct TTestClient {
  AnsiString Code;
  AnsiString Name;
  std::optional<AnsiString> Bday;
  std::optional<AnsiString> Age;
  std::optional<AnsiString> Yomi;
};

class AppDbTest : public ComponentTest {
 protected:
  // Whether the program's folders (btext, bdata, ScrJpg ...) are set from the program file.
  enum class TProgramFolders { Unset, Set };

  explicit AppDbTest(TProgramFolders Folders = TProgramFolders::Unset) {
    // The one seam of this folder the tests reach, as the main program installs it (app/main/tavelin_seams.h).
    InstallBodyMetrics();
    ForceDirectories(folder + "\\prog");
    SetProgramFileName(folder + "\\prog\\Tavelin.exe");
    if (Folders == TProgramFolders::Set) SetProgramFolders();
    DbFolder = folder + "\\DBSJ";
    ForceDirectories(DbFolder);
    Session()->SetActive(true);
    CreateSchemaTables(DbFolder, kDefaultTablePassword);
    IniWriteStr("D_M1", "AppDBASEDunit", DbFolder);
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    CookCacheLoaded = false;
    Sys_SelEiyou = 0;
    UseCurTargets = false;
    Module = std::make_unique<TD_M1>(nullptr);
  }
  ~AppDbTest() override {
    Module.reset();
    SetProgramFileName("");
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    InitKojinKoz(CurKojin);
  }

  // The dish posted to the dish table; its Id.
  Integer AddDish(const TTestDish& Dish) {
    TROVADATable* t = Module->Cook_Tb;
    t->Append();
    t->FieldByName("Rcode")->SetAsString(Dish.Code);
    t->FieldByName("Rname")->SetAsString(Dish.Name);
    static const char* const kGroups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
    for (size_t i = 0; i < 5 && i < Dish.Groups.size(); ++i) t->FieldByName(kGroups[i])->SetAsFloat(Dish.Groups[i]);
    t->FieldByName("Kcal")->SetAsFloat(Dish.Kcal);
    if (Dish.Salt) t->FieldByName("Salt")->SetAsFloat(*Dish.Salt);
    if (Dish.Picture) t->FieldByName("Gazou")->SetAsString(*Dish.Picture);
    t->Post();
    return t->FieldByName("Id")->AsInteger();
  }
  // The client posted to the client table; its Id.
  Integer AddClient(const TTestClient& Client) {
    TROVADATable* t = Module->Knj_Tb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Client.Code);
    t->FieldByName("Name")->SetAsString(Client.Name);
    if (Client.Yomi) t->FieldByName("Yomi")->SetAsString(*Client.Yomi);
    t->FieldByName("Sex")->SetAsInteger(1);
    if (Client.Bday) t->FieldByName("Bday")->SetAsString(*Client.Bday);
    if (Client.Age) t->FieldByName("Tosi")->SetAsString(*Client.Age);
    t->Post();
    return t->FieldByName("Id")->AsInteger();
  }

  // The first member: it gives the program state back last, after the fixture's own clean-up.
  TKeptProgramState KeptState;
  AnsiString DbFolder;
  std::unique_ptr<TD_M1> Module;
};
