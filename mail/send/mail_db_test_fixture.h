// A Lettrio test over a program database of its own: the tables made in the program's database folder, the
// INI naming them, and the data module open on them; records are put in field by field.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/data_module.h"
#include "app/meal_record.h"
#include "db/components/table_component.h"
#include "mail/start/lettrio_test_fixture.h"
#include "platform/data/field.h"
#include "platform/rtl/date_time.h"

class LettrioDbTest : public LettrioTest {
 protected:
  using Fields = std::vector<std::pair<const char*, AnsiString>>;

  // The tables and the module; a derived fixture that changes the program's folders first calls it itself.
  void OpenProgramDatabase() {
    MakeTables(kProgramDb, "5555");
    Store("[D_M1]\nTablePassword=5555\nAppDBASEDunit=C:\\LettrioRun\\Prog\\DBSJ\n");
    ResetCache();
    Module = std::make_unique<TD_M1>(nullptr);
  }
  ~LettrioDbTest() override {
    Module.reset();
    ResetCache();
  }
  // The dish cache the day readers fill.
  static void ResetCache() {
    SelRyouriCache.clear();
    SelRyouriCodes.Clear();
    CookCacheLoaded = false;
  }
  // Appends a record with the field texts and answers its Id (or other first field).
  static Integer Put(TROVADATable* Table, const Fields& Values) {
    Table->Append();
    for (const auto& v : Values) Table->FieldByName(v.first)->SetAsString(v.second);
    Table->Post();
    return Table->Fields()->Fields(0)->AsInteger();
  }
  static AnsiString Day(Integer D) { return DateToStr(D); }

  std::unique_ptr<TD_M1> Module;
};
