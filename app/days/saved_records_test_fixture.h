// The shared database with two dishes, rice and fish; the tests add the clients and saved days they need and
// drive the day dialogs over them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/app_test_fixture.h"
#include "app/data_module.h"
#include "app/meal_record.h"
#include "app/meal_record_eval.h"
#include "app/meal_record_rows.h"
#include "app/schema.h"
#include "base/folders.h"
#include "services/shared_records.h"
#include "services/table_helpers.h"
#include "base/ini_settings.h"
#include "db/components/component_test_fixture.h"
#include "platform/data/field.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/dialogs.h"

class DayDialogsDbTest : public AppDbTest {
 protected:
  DayDialogsDbTest() {
    DialogService().Reset();
    KnjChanged = true;
    AddDish("0011002", "ご飯", {1.5, 0, 0, 0, 0}, 252);
    AddDish("0031001", "焼き魚", {0, 0, 2, 0, 0}, 355);
  }
  ~DayDialogsDbTest() override {
    DialogService().Reset();
    SavedDayLines.Clear();
    SavedDayCodes.Clear();
    SavedDayIds.Clear();
    KnjChanged = true;
  }

  void AddDish(const AnsiString& Code, const AnsiString& Name, std::vector<double> Groups, double Kcal) {
    AppDbTest::AddDish({Code, Name, std::move(Groups), Kcal, std::nullopt, std::nullopt});
  }
  void AddClient(const AnsiString& Code, const AnsiString& Name, const AnsiString& Yomi) {
    AppDbTest::AddClient({Code, Name, std::nullopt, std::nullopt, Yomi});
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

};
