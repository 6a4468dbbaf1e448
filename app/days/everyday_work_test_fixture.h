// The fixture of everyday work over the goal wizard and the daily record, every step through the windows as
// a person takes it: targets and body data saved in the wizard, days recorded from the menu on a day chosen
// in the calendar, a client deleted in the client master. The days all lie in the month the daily record's
// calendar opens on (the month of yesterday), and the wizard's today is fixed on one of them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/clients/client_master.h"
#include "app/clients/client_select.h"
#include "app/clients/daily_record_opener.h"
#include "app/clients/goal_wizard.h"
#include "app/clients/goal_wizard_test_util.h"
#include "app/clients/personal_frame.h"
#include "app/clients/target_servings_frame.h"
#include "app/clients/target_weight_form.h"
#include "app/clients/yes_select.h"
#include "app/days/daily_record_test_fixture.h"
#include "app/days/month_calendar.h"
#include "app/days/survey_day.h"
#include "base/date_texts.h"
#include "base/month_calendar.h"
#include "controls/pl_button.h"
#include "controls/s_grid2.h"
#include "controls/smart_grid.h"
#include "platform/jvcl/items_panel.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/user_input.h"

// A dish placed on a row of the day.
struct TPlacedDish {
  Integer Row;
  AnsiString Code;
};

// What a window showed of a client's targets: the energy and the five groups as the target row holds them,
// and the target weight.
struct TShownTargets {
  AnsiString Energy;
  std::vector<AnsiString> Groups;
  AnsiString TargetWeight;
};

class EverydayWorkFixture : public DailyRecordFixture {
 protected:
  EverydayWorkFixture() {
    KnjCodeKind = 1;
    ForgetWizardRun();
    Wizard = std::make_unique<TRy_MokuhyouF>(nullptr);
    Wizard->DoCreate();
    Ry_MokuhyouF = Wizard.get();
    InstallDailyRecordOpener();
    Word y = 0, m = 0, d = 0;
    DecodeDate(Date() - 1, y, m, d);
    MonthStart = EncodeDate(y, m, 1);
    MonthDays = DaysInAMonth(y, m);
    // The wizard takes only a complete body: the client's record gets a waist.
    EXPECT_TRUE(KnjLocateByKcode(kDailyRecordClient));
    Module->K_karadaTb->First();
    Module->K_karadaTb->Edit();
    Module->K_karadaTb->FieldByName("Fukui")->SetAsFloat(70);
    Module->K_karadaTb->Post();
  }
  ~EverydayWorkFixture() override {
    Wizard.reset();
    Ry_MokuhyouF = nullptr;
    ForgetWizardRun();
    SetDailyRecordOpener(nullptr);
    SetTodayDate(0);
  }

  // Day n (from 0) of the calendar's month.
  TDateTime MonthDay(Integer N) const { return MonthStart + N; }

  static TPoint Centre(const TRect& R) { return Point((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

  // The survey-day calendar answered with Day, clicked in its month and taken with OK.
  static void PickInCalendar(TDateTime Day) {
    DialogService().ActOnNextForm<TRy_DaySelF>([Day](TRy_DaySelF* f) {
      Integer col = 0, row = 0;
      WeekIndexOfDate(col, row, Day);
      const TPoint at = Centre(f->CalFm->Sg1->CellRect(col, row));
      ClickAt(f->CalFm->Sg1, at.X, at.Y);
      ClickAt(f->RetOkBtn);
    });
  }
  // The client selection answered with the client of Name.
  static void SelectClient(const AnsiString& Name) {
    DialogService().ActOnNextForm<TPSeleKokyakuF>([Name](TPSeleKokyakuF* f) {
      for (Integer r = 0; r < f->Sg2->RowCount(); ++r) {
        for (Integer c = 0; c < f->Sg2->ColCount(); ++c) {
          if (f->Sg2->Cells(c, r) != Name) continue;
          const TPoint at = Centre(f->Sg2->CellRect(c, r));
          ClickAt(f->Sg2, at.X, at.Y);
          ClickAt(f->RetOkBtn);
          return;
        }
      }
      ADD_FAILURE() << "the client is not shown";
      ClickAt(f->RetAboutBtn);
    });
  }
  // A click into Edit until it has the focus (leaving the name sends the focus to its reading first), its
  // text replaced by Text and Enter pressed.
  static void TypeInto(TEdit* Edit, const AnsiString& Text) {
    for (Integer i = 0; i < 3 && FocusedControl() != Edit; ++i) ClickAt(Edit);
    ASSERT_EQ(Edit, FocusedControl()) << Edit->Name();
    PressKey('A', ssCtrl);
    TypeText(Text);
    PressKey(VK_RETURN);
  }

  // The targets a target row grid shows in its row.
  static TShownTargets RowTargets(TStringGrid* Grid, Integer Row) {
    TShownTargets t;
    t.Energy = Trim(Grid->Cells(0, Row));
    for (Integer c = 1; c <= 5; ++c) t.Groups.push_back(Trim(Grid->Cells(c, Row)));
    return t;
  }

  // The goal wizard opened from the menu on Code's data (the client chosen when the wizard does not go on
  // with it, or, Fresh, through "登録済み利用者" as on a new day), Weight and TargetWeight typed, the target
  // table's row TargetRow taken with Enter and "登録" pressed (or, with Next, "食事調査へ", after Next has
  // answered the daily record it opens); then "戻る". With TargetRow -1 the wizard is only looked at. Returns
  // the targets the wizard read back on opening; Saved receives the row it saved.
  TShownTargets InWizard(const AnsiString& Code, const AnsiString& Name, const AnsiString& Weight,
                         const AnsiString& TargetWeight, Integer TargetRow, TShownTargets* Saved = nullptr,
                         bool Fresh = false, std::function<void()> Next = {}) {
    TShownTargets shown;
    const bool asks = MokSavedCode.empty() || MokSavedCode != CurKojin.Kcode;
    DialogService().ActOnNextForm<TRy_MokuhyouF>([&](TRy_MokuhyouF* w) {
      if (Trim(w->kjf->E_Code->Text()) != Code || (Fresh && !asks)) {
        SelectClient(Name);
        ClickAt(w->Btn_MCom_Kensaku);
      }
      EXPECT_EQ(Code, Trim(w->kjf->E_Code->Text()));
      shown = RowTargets(w->T_setFm->Ms_Grd2, 2);
      shown.TargetWeight = Trim(w->kjf->E_MTaijyu->Text());
      if (TargetRow < 0) {
        ClickAt(w->PL_RetBtn);
        return;
      }
      if (!Weight.empty()) TypeInto(w->kjf->E_GTaijyu, Weight);
      // Leaving the waist brings the target-weight window, where the target weight is typed and taken.
      DialogService().ActOnNextForm<TRy_MWaitF>([TargetWeight](TRy_MWaitF* f) {
        TypeInto(f->M_Taijyu, TargetWeight);
        ClickAt(f->OKBtn);
      });
      TypeInto(w->kjf->E_Fukui, Trim(w->kjf->E_Fukui->Text()));
      // Enter in the target weight ends the personal data and starts the choice in the target table.
      for (Integer i = 0; i < 3 && FocusedControl() != w->kjf->E_MTaijyu; ++i) ClickAt(w->kjf->E_MTaijyu);
      PressKey(VK_RETURN);
      TTekiryouSet2Fm* table = w->T_setFm;
      const TPoint at = Centre(table->Ms_Grd1->CellRect(1, TargetRow));
      ClickAt(table->Ms_Grd1, at.X, at.Y);
      PressKey(VK_RETURN);
      // A client with targets is asked whether the new row replaces them.
      if (table->MChangeCkBtn->Visible()) ClickAt(table->OKBtn);
      if (Saved != nullptr) *Saved = RowTargets(table->Ms_Grd2, 2);
      if (Next) {
        Next();
        ClickAt(w->PL_NextBtn);
      } else {
        ClickAt(w->PL_SaveBtn);
      }
      EXPECT_TRUE(w->LastSaveDone());
      ClickAt(w->PL_RetBtn);
    });
    if (asks) {
      DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
        const TPoint at = Centre(f->SeLMenue->ItemRect(1));
        ClickAt(f->SeLMenue, at.X, at.Y);
      });
      SelectClient(Name);
    }
    Mokuhyou_Call();
    return shown;
  }

  // The daily record's next opening for Code on Day answered: the day chosen in the calendar the opening asks
  // with (else through "調査日変更"), Dishes placed by clicks on their rows' pictures, and "戻る", which saves
  // the day under a label. Shown receives the targets the screen showed for the day before anything was placed.
  void AnswerDay(const AnsiString& Code, TDateTime Day, const std::vector<TPlacedDish>& Dishes,
                 TShownTargets* Shown, std::function<void(TRy_CkDayF*)> Before = {}) {
    const bool asks = Code != Form->PrevKcode || Form->PrevDay == 0;
    DialogService().ActOnNextForm<TRy_CkDayF>(
        [=](TRy_CkDayF* f) {
          if (f->DayKey.Date != Day) {
            PickInCalendar(Day);
            ClickAt(f->SjInp_DayHBtn);
          }
          EXPECT_EQ(Day, f->DayKey.Date);
          if (Shown != nullptr) {
            *Shown = RowTargets(f->SGrid2, 7);
            Shown->Energy = Trim(f->SGrid2->Cells(7, 7));
          }
          if (Before) Before(f);
          for (const TPlacedDish& d : Dishes) {
            ChooseDish(d.Code);
            ClickAt(f->RowImg[d.Row]);
          }
          // "戻る" offers the changed day for saving under a label.
          if (!Dishes.empty()) AnswerLabel("記録");
          ClickAt(f->RetBtn1);
        },
        mrCancel);
    if (asks) {
      DialogService().ActOnNextForm<TYesSelF>([](TYesSelF* f) {
        const TPoint at = Centre(f->SeLMenue->ItemRect(1));
        ClickAt(f->SeLMenue, at.X, at.Y);
      });
      PickInCalendar(Day);
    }
  }

  // The daily record opened from the menu for Code on Day and answered as AnswerDay does. Returns the targets
  // the screen showed for the day before anything was placed.
  TShownTargets RecordDay(const AnsiString& Code, TDateTime Day, const std::vector<TPlacedDish>& Dishes,
                          std::function<void(TRy_CkDayF*)> Before = {}) {
    TShownTargets shown;
    AnswerDay(Code, Day, Dishes, &shown, std::move(Before));
    CkDay_Call(Code, 1, 0);
    return shown;
  }

  // The client of Name deleted in the client master, found there through "検索".
  void DeleteInClientMaster(const AnsiString& Name) {
    DialogService().ActOnNextForm<TRy_MasKnjF>(
        [&](TRy_MasKnjF* f) {
          SelectClient(Name);
          ClickAt(f->SearchBtn);
          DialogService().AnswerNextMessage(mrOk);
          ClickAt(f->DBNavigator3->Buttons(nbDelete));
        },
        mrCancel);
    MasKnj_Call();
  }

  // A client with a body record of Day and targets of the first row of the target table, as registered
  // before the run.
  void AddRegisteredClient(const AnsiString& Code, const AnsiString& Name, TDateTime Day) {
    TROVADATable* k = Module->Knj_Tb;
    k->Append();
    k->FieldByName("Kcode")->SetAsString(Code);
    k->FieldByName("Name")->SetAsString(Name);
    k->FieldByName("Yomi")->SetAsString("ｻﾄｳ");
    k->FieldByName("Sex")->SetAsInteger(1);
    k->FieldByName("Bday")->SetAsDateTime(EncodeDate(1980, 6, 1));
    k->FieldByName("Tday")->SetAsDateTime(EncodeDate(2020, 1, 1));
    k->FieldByName("SanshouF")->SetAsBoolean(true);
    k->Post();
    ASSERT_TRUE(KnjLocateByKcode(Code));
    TROVADATable* b = Module->K_karadaTb;
    b->Append();
    b->FieldByName("Kcode")->SetAsString(Code);
    b->FieldByName("Hkday")->SetAsDateTime(Day);
    b->FieldByName("Kyoudo")->SetAsInteger(1);
    b->FieldByName("Sinchou")->SetAsFloat(160);
    b->FieldByName("Taijyu")->SetAsFloat(56);
    b->FieldByName("Fukui")->SetAsFloat(75);
    b->FieldByName("K1")->SetAsFloat(54);
    b->Post();
    TROVADATable* t = Module->K_MsavTb;
    t->Append();
    t->FieldByName("Kcode")->SetAsString(Code);
    t->FieldByName("Hsday")->SetAsDateTime(Day);
    t->FieldByName("Taijyu")->SetAsFloat(54);
    t->FieldByName("Shushoku")->SetAsFloat(4.005);
    t->FieldByName("Fukusai")->SetAsFloat(5.006);
    t->FieldByName("Shusai")->SetAsFloat(3.004);
    t->FieldByName("Milk")->SetAsFloat(2);
    t->FieldByName("Fruit")->SetAsFloat(2);
    t->FieldByName("Kcal")->SetAsFloat(1400);
    t->FieldByName("Salt")->SetAsFloat(7);
    t->FieldByName("K")->SetAsFloat(2600);
    t->Post();
  }

  // The body records of Code as "yyyy/mm/dd weight target" texts, in the table's order.
  std::vector<AnsiString> BodyRecords(const AnsiString& Code) {
    std::vector<AnsiString> records;
    if (!KnjLocateByKcode(Code)) return records;
    TROVADATable* b = Module->K_karadaTb;
    for (b->First(); !b->Eof(); b->Next()) {
      records.push_back(FormatDateByCode(1, b->FieldByName("Hkday")->AsDateTime()) + " " +
                        b->FieldByName("Taijyu")->AsString() + " " + b->FieldByName("K1")->AsString());
    }
    return records;
  }

  std::unique_ptr<TRy_MokuhyouF> Wizard;
  TDateTime MonthStart = 0;
  Integer MonthDays = 28;
};
