// The fixture of the daily record's tests: the starter dishes, a client with a body record and targets, the
// mark animations and the dish tree in the text folder, the window made as the program makes it, and the
// scripted answers of the dish selection and the label dialog.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/clients/dish_cache_test_fixture.h"
#include "app/clients/dish_select.h"
#include "app/days/daily_record.h"
#include "app/days/input_dialog.h"
#include "app/meal_record_eval.h"
#include "base/folders.h"
#include "base/heard_sounds.h"
#include "controls/shine_speed_button.h"
#include "platform/jvcl/gif_animator.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/test_harness.h"

inline constexpr const char* kDailyRecordClient = "0112100001";

// The starter dishes, the client with a body record and targets of 2200 kcal (so the set meals' small rice 11003
// becomes 11002), the mark animations in the text folder, and the window made as the program makes it.
class DailyRecordFixture : public StarterDishesTest {
 protected:
  DailyRecordFixture() {
    Sys_SelEiyou = 5;
    SaveTaitStr.clear();
    UseCurTargets = false;
    AddClient();
    WriteMarkAnimations();
    TStringList tree;
    for (const char* line : {"料理区分", "\t主食", "\t副菜", "\t主菜", "\t定食"}) tree.Add(line);
    tree.SaveToFile(BTextFolder + "\\料理分類.tvt");
    tree.Clear();
    tree.Add("<chapter>Ac_1");
    tree.SaveToFile(BTextFolder + "\\Tavelin.Dfn");
    LSelKonTreeLoaded = false;
    InstallCookCacheLoader();
    MakeForm();
  }
  ~DailyRecordFixture() override {
    EXPECT_EQ(0u, DialogService().PendingFormScripts());
    Form.reset();
    delete LSelKonF;
  }

  void MakeForm() {
    Form = std::make_unique<TRy_CkDayF>(nullptr);
    Form->DoCreate();
    Ry_CkDayF = Form.get();
  }

  void AddClient() {
    TROVADATable* k = Module->Knj_Tb;
    k->Append();
    k->FieldByName("Kcode")->SetAsString(kDailyRecordClient);
    k->FieldByName("Name")->SetAsString("山田花子");
    k->FieldByName("Yomi")->SetAsString("ﾔﾏﾀﾞﾊﾅｺ");
    k->FieldByName("Sex")->SetAsInteger(1);
    k->FieldByName("Bday")->SetAsDateTime(EncodeDate(1975, 4, 1));
    k->FieldByName("Tosi")->SetAsInteger(50);
    k->FieldByName("Tday")->SetAsDateTime(EncodeDate(2020, 1, 1));
    k->FieldByName("SanshouF")->SetAsBoolean(true);
    k->Post();
    ASSERT_TRUE(KnjLocateByKcode(kDailyRecordClient));
    TROVADATable* b = Module->K_karadaTb;
    b->Append();
    b->FieldByName("Kcode")->SetAsString(kDailyRecordClient);
    b->FieldByName("Hkday")->SetAsDateTime(EncodeDate(2024, 1, 10));
    b->FieldByName("Kyoudo")->SetAsInteger(1);
    b->FieldByName("Sinchou")->SetAsFloat(158);
    b->FieldByName("Taijyu")->SetAsFloat(52);
    b->Post();
    TROVADATable* t = Module->K_MsavTb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(kDailyRecordClient);
    t->FieldByName("Hsday")->SetAsDateTime(EncodeDate(2024, 1, 10));
    t->FieldByName("Taijyu")->SetAsFloat(50);
    t->FieldByName("Shushoku")->SetAsFloat(5.007);
    t->FieldByName("Fukusai")->SetAsFloat(5.006);
    t->FieldByName("Shusai")->SetAsFloat(3.005);
    t->FieldByName("Milk")->SetAsFloat(2);
    t->FieldByName("Fruit")->SetAsFloat(2);
    t->FieldByName("Kcal")->SetAsFloat(2200);
    t->FieldByName("Salt")->SetAsFloat(8);
    t->FieldByName("K")->SetAsFloat(2000);
    t->Post();
  }

  // One frame per level, each of one colour, so the picture on the chart panel tells which was loaded.
  static void WriteMarkAnimations() {
    ForceDirectories(BTextFolder);
    const struct {
      const char* Name;
      TColor Color;
    } files[] = {{"Tavelin21.gif", clBlue}, {"Tavelin23.gif", clGreen}, {"Tavelin24.gif", clFuchsia},
                 {"Tavelin22.gif", clNavy}};
    for (const auto& f : files) {
      TBitmap frame;
      frame.SetSize(40, 40);
      frame.Canvas()->Brush()->SetColor(f.Color);
      frame.Canvas()->FillRect(TRect{0, 0, 40, 40});
      TGIFImage gif;
      gif.SetFrames({&frame}, {100}, 0);
      gif.SaveToFile(BTextFolder + "\\" + f.Name);
    }
  }

  // The program in a folder that is its data root too, as it is staged, so that meal photos are written and
  // read in one ScrJpg folder; the text folder moves with it.
  static void StageInZimData(const AnsiString& Root) {
    const AnsiString texts = BTextFolder;
    ForceDirectories(Root + "\\ZimData");
    SetProgramFileName(Root + "\\ZimData\\Tavelin.exe");
    SetProgramFolders();
    for (const char* name : {"料理分類.tvt", "Tavelin.Dfn", "Tavelin21.gif", "Tavelin22.gif", "Tavelin23.gif",
                             "Tavelin24.gif"}) {
      EXPECT_TRUE(CopyFile(texts + "\\" + name, BTextFolder + "\\" + name, false)) << name;
    }
    ForceDirectories(ScrJpgFolder);
  }

  // The database closed and opened again, with a fresh dish cache.
  void ReopenDatabase() {
    Module.reset();
    ResetDishCache();
    Module = std::make_unique<TD_M1>(nullptr);
    InstallCookCacheLoader();
  }

  static Integer RowOf(TListView* List, const AnsiString& Name) {
    for (Integer i = 0; i < List->Items()->Count(); ++i) {
      if (List->Items()->Item(i)->Caption() == Name) return i;
    }
    return -1;
  }
  // The dish selection answered with the dish of Code, found by its name.
  static void ChooseDish(const AnsiString& Code, AnsiString* PresetClass = nullptr) {
    const AnsiString name = DishFromCache(Code).Rname;
    DialogService().ActOnNextForm<TLSelKonF>([name, PresetClass](TLSelKonF* f) {
      if (PresetClass != nullptr) *PresetClass = f->CBoxBunrui->Text();
      const Integer row = RowOf(f->Lv3, name);
      if (row < 0) {
        ADD_FAILURE() << "not listed: " << name;
        PressControl(f->BtnNO);
        return;
      }
      f->SelectView(row);
      PressControl(f->BtnOK);
    });
  }
  // The label dialog answered with OK and Label, or with NO.
  static void AnswerLabel(const AnsiString& Label, bool* Asked = nullptr) {
    DialogService().ActOnNextForm<TYesInpF>([Label, Asked](TYesInpF* f) {
      if (Asked != nullptr) *Asked = true;
      if (Label.empty()) {
        PressControl(f->NOBtn);
        return;
      }
      f->InpCbx->SetText(Label);
      PressControl(f->OkBtn);
    });
  }

  THeardSounds sounds;
  std::unique_ptr<TRy_CkDayF> Form;
};
