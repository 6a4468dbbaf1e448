// Everyday work in an order a dietitian takes it, through the windows: targets changed in the goal wizard
// after days were recorded are the ones every new day and the wizard itself read, while each recorded day
// keeps the targets it was recorded with; a day recorded again never rewrites a body record of another
// date, whatever the windows opened from the daily record did to the client record.
#include <gtest/gtest.h>

#include <vector>

#include "app/clients/survey_sheet.h"
#include "app/data_module.h"
#include "app/days/everyday_work_test_fixture.h"
#include "app/meal_record.h"
#include "db/components/table_component.h"
#include "services/table_helpers.h"
#include "platform/data/field.h"
#include "platform/rtl/float_conv.h"
#include "platform/rtl/variant.h"

namespace {

class EverydayWorkTest : public EverydayWorkFixture {
 protected:
  // The energy of the target record the client's day record of Day names; "" without a day record.
  AnsiString DayTargetsEnergy(TDateTime Day) {
    if (!LocateDay(kDailyRecordClient, Day)) return "";
    const Integer id = Module->K_SsavTb->FieldByName("Msav_Id")->AsInteger();
    if (!LocateVar(Module->K_MsavTb, "Id", Variant(id))) return "no target record";
    return Module->K_MsavTb->FieldByName("Kcal")->AsString();
  }
};

const char* const kClient = kDailyRecordClient;
const char* const kName = "山田花子";

// Targets of 1400 kcal set today, today and yesterday recorded, then targets of 2000 kcal and a target weight
// of 52 set the same day: a new day opens with 2000 kcal and the wizard reads 2000 kcal and 52 back, while
// the two days recorded before keep 1400 kcal, recorded again too.
TEST_F(EverydayWorkTest, TargetsSavedInTheWizardAreTheTargetsInForceAndRecordedDaysKeepTheirOwn) {
  const TDateTime yesterday = MonthDay(9), today = MonthDay(10);
  SetTodayDate(today);
  TShownTargets saved;
  InWizard(kClient, kName, "60", "55", 0, &saved);
  ASSERT_EQ("1400", saved.Energy);
  EXPECT_EQ("1400", RecordDay(kClient, today, {{1, "0011002"}}).Energy);
  EXPECT_EQ("1400", RecordDay(kClient, yesterday, {{1, "0011002"}}).Energy);

  InWizard(kClient, kName, "", "52", 3, &saved);
  ASSERT_EQ("2000", saved.Energy);
  const TShownTargets readBack = InWizard(kClient, kName, "", "", -1);
  EXPECT_EQ("2000", readBack.Energy);
  EXPECT_EQ(saved.Groups, readBack.Groups);
  EXPECT_EQ(52, StrToFloat(readBack.TargetWeight));

  EXPECT_EQ("2000", RecordDay(kClient, MonthDay(12), {}).Energy);
  // A recorded day keeps its targets, and recording it again does not bring them back in force.
  EXPECT_EQ("1400", RecordDay(kClient, yesterday, {{7, "0012001"}}).Energy);
  EXPECT_EQ("1400", RecordDay(kClient, today, {}).Energy);
  EXPECT_EQ("2000", RecordDay(kClient, MonthDay(13), {{1, "0011002"}}).Energy);
  EXPECT_EQ("1400", DayTargetsEnergy(yesterday));
  EXPECT_EQ("1400", DayTargetsEnergy(today));
  EXPECT_EQ("2000", DayTargetsEnergy(MonthDay(13)));
  EXPECT_EQ(52, StrToFloat(InWizard(kClient, kName, "", "", -1).TargetWeight));
}

// The body recorded in the wizard on two dates, a day recorded between them and recorded again after the
// second: the body records keep what the wizard saved on their dates. The survey sheet printed from the
// daily record on the way changes nothing of them either.
TEST_F(EverydayWorkTest, ADaysSaveNeverRewritesABodyRecordOfAnotherDate) {
  const TDateTime first = MonthDay(9), day = MonthDay(11), second = MonthDay(19);
  SetTodayDate(first);
  InWizard(kClient, kName, "60", "55", 0);
  RecordDay(kClient, day, {{1, "0011002"}});
  SetTodayDate(second);
  InWizard(kClient, kName, "58", "52", 0, nullptr, true);
  const std::vector<AnsiString> saved = BodyRecords(kClient);
  ASSERT_EQ(3u, saved.size());
  EXPECT_EQ(FormatDateByCode(1, second) + " 58 52", saved[2]);
  // A forgotten snack; then one more dish, with a look at the survey sheet first.
  RecordDay(kClient, day, {{20, "0021001"}});
  EXPECT_EQ(saved, BodyRecords(kClient));
  RecordDay(kClient, day, {{7, "0012001"}}, [](TRy_CkDayF* f) {
    DialogService().ActOnNextForm<TRy_List0F>([](TRy_List0F*) {}, mrCancel);
    ClickAt(f->SeetPrnBtn);
  });
  EXPECT_EQ(saved, BodyRecords(kClient));
  ASSERT_TRUE(LocateDay(kClient, day));
  const Integer body = Module->K_SsavTb->FieldByName("Karada_Id")->AsInteger();
  ASSERT_TRUE(LocateVar(Module->K_karadaTb, "Id", Variant(body)));
  EXPECT_EQ(second, Module->K_karadaTb->FieldByName("Hkday")->AsDateTime());
}

}  // namespace
