// Every window of Tavelin speaks to the person in its own words: no window is titled by its component or class
// name, and no control in it reads its own name, as a caption or a text does until the program gives one
// ("YesSelF" as a title, "MsjBtn2" on a panel, "RadioGroup1" over a group of choices).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/clients/balance_guide.h"
#include "app/clients/balance_settings.h"
#include "app/clients/client_master.h"
#include "app/clients/client_select.h"
#include "app/clients/dish_classes.h"
#include "app/clients/dish_master.h"
#include "app/clients/dish_select.h"
#include "app/clients/goal_help.h"
#include "app/clients/goal_wizard.h"
#include "app/clients/survey_sheet.h"
#include "app/clients/target_weight_form.h"
#include "app/clients/text_editor.h"
#include "app/clients/yes_select.h"
#include "app/data_module.h"
#include "app/days/daily_record.h"
#include "app/days/evaluation.h"
#include "app/days/input_dialog.h"
#include "app/days/month_calendar.h"
#include "app/days/monthly_record.h"
#include "app/days/saved_records.h"
#include "app/days/survey_day.h"
#include "app/main/main_menu.h"
#include "app/main/main_menu_test_fixture.h"
#include "app/settings/system_settings.h"
#include "app/settings/tree_editor.h"
#include "app/week/weekly_sheet.h"
#include "services/help_dfn.h"
#include "services/mes_check.h"
#include "services/yes_or_no3.h"
#include "controls/pl_button.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

namespace {

// The texts of Form and of every control it holds, at any depth, that are its own component name, or for
// the form its class's name: "Title=YesSelF", "MsjBtn2".
std::vector<std::string> OwnNamesShown(const TCustomForm* Form) {
  std::vector<std::string> found;
  const AnsiString title = Form->Caption();
  const AnsiString cls = Form->ClassName();
  if (!title.empty() && (title == Form->Name() || title == cls || title == cls.substr(1))) {
    found.push_back("Title=" + Cp932ToUtf8(title));
  }
  std::function<void(const TComponent*)> walk = [&](const TComponent* Owner) {
    for (Integer i = 0; i < Owner->ComponentCount(); ++i) {
      const TComponent* c = Owner->Components(i);
      // A TplButton draws its caption lines, never the caption it has as a control; the main menu's
      // Button1, captioned so, is hidden for good.
      const auto* control = dynamic_cast<const TControl*>(c);
      const bool hiddenForGood =
          control != nullptr && Form->Name() == "Ry_Menue1F" && c->Name() == "Button1" && !control->Visible();
      if (control != nullptr && dynamic_cast<const TplButton*>(c) == nullptr && !c->Name().empty() &&
          !hiddenForGood && control->Caption() == c->Name()) {
        found.push_back(Cp932ToUtf8(c->Name()));
      }
      walk(c);
    }
  };
  walk(Form);
  return found;
}

class ScreenCaptionsTest : public TavelinProgramTest {
 protected:
  ScreenCaptionsTest() {
    UseProgramDatabase();
    Module.reset(new TD_M1(nullptr));
  }
  ~ScreenCaptionsTest() override { Module.reset(); }

  std::unique_ptr<TD_M1> Module;
};

template <class T>
std::function<TCustomForm*()> Make() {
  return [] { return new T(nullptr); };
}

TEST_F(ScreenCaptionsTest, NoWindowOrControlShowsItsOwnName) {
  const struct {
    const char* Class;
    std::function<TCustomForm*()> Make;
  } forms[] = {
      {"TRy_Menue1F", Make<TRy_Menue1F>()},       {"TRy_guidanceF", Make<TRy_guidanceF>()},
      {"TRy_MokuhyouF", Make<TRy_MokuhyouF>()},   {"TRy_MokuhyouSubF", Make<TRy_MokuhyouSubF>()},
      {"TRy_KjinJpF", Make<TRy_KjinJpF>()},       {"TRy_MWaitF", Make<TRy_MWaitF>()},
      {"TRy_SbaransuSetF", Make<TRy_SbaransuSetF>()}, {"TYesSelF", Make<TYesSelF>()},
      {"TPSeleKokyakuF", Make<TPSeleKokyakuF>()}, {"TRy_MasKnjF", Make<TRy_MasKnjF>()},
      {"TRy_RMasF", Make<TRy_RMasF>()},           {"TLSelKonF", Make<TLSelKonF>()},
      {"TLBunrui4F", Make<TLBunrui4F>()},         {"TPFEditF", Make<TPFEditF>()},
      {"TRy_List0F", Make<TRy_List0F>()},         {"TRy_CkDayF", Make<TRy_CkDayF>()},
      {"TRy_Kiroku2F", Make<TRy_Kiroku2F>()},     {"TRy_CkMonthF", Make<TRy_CkMonthF>()},
      {"TRy_DaySelF", Make<TRy_DaySelF>()},       {"TRy_SanshouF", Make<TRy_SanshouF>()},
      {"TYesInpF", Make<TYesInpF>()},             {"TRy_MonthCalendarF", Make<TRy_MonthCalendarF>()},
      {"TRy_CkWeekF", Make<TRy_CkWeekF>()},       {"TRy_SysMasF", Make<TRy_SysMasF>()},
      {"TPtreevItemSetF", Make<TPtreevItemSetF>()}, {"TPMesCheckF", Make<TPMesCheckF>()},
      {"THelpDfnF", Make<THelpDfnF>()},           {"TYesOrNo3F", Make<TYesOrNo3F>()},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.Class);
    std::unique_ptr<TCustomForm> form(f.Make());
    // What the window shows when it opens: its captions as its creation leaves them.
    form->DoCreate();
    EXPECT_EQ(f.Class, form->ClassName());
    EXPECT_EQ(std::vector<std::string>(), OwnNamesShown(form.get()));
  }
}

}  // namespace
