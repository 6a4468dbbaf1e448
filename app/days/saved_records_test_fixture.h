// A program folder with its settings and a database folder of its own holding the ten tables, empty, with
// a few dishes; the tests add the clients and saved days they need and drive the day dialogs over them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/data_module.h"
#include "app/meal_record.h"
#include "app/meal_record_eval.h"
#include "app/meal_record_rows.h"
#include "app/schema.h"
#include "base/folders.h"
#include "base/forms/shared_records.h"
#include "base/forms/table_helpers.h"
#include "base/ini_settings.h"
#include "db/components/component_test_fixture.h"
#include "platform/data/field.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/dialogs.h"

class DayDialogsDbTest : public ComponentTest {
 protected:
  DayDialogsDbTest() {
    DialogService().Reset();
    ForceDirectories(folder + "\\prog");
    SetProgramFileName(folder + "\\prog\\Tavelin.exe");
    const AnsiString db = folder + "\\DBSJ";
    ForceDirectories(db);
    Session()->SetActive(true);
    CreateSchemaTables(db, kDefaultTablePassword);
    IniWriteStr("D_M1", "AppDBASEDunit", db);
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    CookCacheLoaded = false;
    Sys_SelEiyou = 0;
    UseCurTargets = false;
    KnjChanged = true;
    Module = std::make_unique<TD_M1>(nullptr);
    AddDish("0011002", "ご飯", {1.5, 0, 0, 0, 0}, 252);
    AddDish("0031001", "焼き魚", {0, 0, 2, 0, 0}, 355);
  }
  ~DayDialogsDbTest() override {
    DialogService().Reset();
    Module.reset();
    SetProgramFileName("");
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    SavedDayLines.Clear();
    SavedDayCodes.Clear();
    SavedDayIds.Clear();
    InitKojinKoz(CurKojin);
    KnjChanged = true;
  }

  void AddDish(const AnsiString& Code, const AnsiString& Name, std::vector<double> Groups, double Kcal) {
    TROVADATable* t = Module->Cook_Tb;
    t->Append();
    t->FieldByName("Rcode")->SetAsString(Code);
    t->FieldByName("Rname")->SetAsString(Name);
    static const char* const kGroups[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
    for (Integer i = 0; i < 5; ++i) t->FieldByName(kGroups[i])->SetAsFloat(Groups[i]);
    t->FieldByName("Kcal")->SetAsFloat(Kcal);
    t->Post();
  }
  void AddClient(const AnsiString& Code, const AnsiString& Name, const AnsiString& Yomi) {
    TROVADATable* t = Module->Knj_Tb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Code);
    t->FieldByName("Name")->SetAsString(Name);
    t->FieldByName("Yomi")->SetAsString(Yomi);
    t->FieldByName("Sex")->SetAsInteger(1);
    t->Post();
    KnjChanged = true;
  }
  // A day of the client with rice and fish, saved under the label with the evaluation Value; its Id.
  Integer SaveClientDay(const AnsiString& Code, TDateTime Day, const AnsiString& Label, Integer Value = 10) {
    EXPECT_TRUE(KnjLocateByKcode(Code));
    CurKojin.Kcode = Code;
    InitMatrix(ShokujiRows);
    TShokujiRow& totals = ShokujiRows[kShokujiTotalRow];
    const std::pair<Integer, const char*> rows[] = {{1, "0011002"}, {7, "0031001"}};
    for (const auto& r : rows) {
      TShokujiRow row = MakeRow(r.second, 0);
      row.RowNo = r.first;
      ShokujiRows[r.first] = row;
      for (Integer v = 1; v <= 9; ++v) totals.Val[v] += row.Val[v];
    }
    SaveDay(SetSsavKey(0, Label, Day), Value);
    SavedDayList(Code, Label, Day, Day);
    return SavedDayIds.Count() > 0 ? StrToIntDef(SavedDayIds[SavedDayIds.Count() - 1], 0) : 0;
  }
  // The client's day record of that Id and the number of its dish lines; -1 when there is no such record.
  Integer StoredDishLines(const AnsiString& Code, Integer SsavId) {
    if (!KnjLocateByKcode(Code)) return -1;
    TROVADATable* ssav = Module->K_SsavTb;
    TROVADATable* sub = Module->K_SsavSubTb;
    for (ssav->First(); !ssav->Eof(); ssav->Next()) {
      if (ssav->FieldByName("Id")->AsInteger() != SsavId) continue;
      Integer n = 0;
      for (sub->First(); !sub->Eof(); sub->Next()) ++n;
      return n;
    }
    return -1;
  }

  std::unique_ptr<TD_M1> Module;
};
