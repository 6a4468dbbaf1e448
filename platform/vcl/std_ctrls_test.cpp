/*
 * Tests buttons, check boxes, radio buttons and group boxes through their Qt widgets, by setting
 * properties in code and by simulated mouse presses and keys. Tests with a table run each case or
 * step under SCOPED_TRACE, so a failure names it. The modal test hands DialogService an action
 * before it shows TAskForm, then compares the modal result and the click log. The fixture checks
 * after each test that no such action is left over.
 */
#include "platform/vcl/std_ctrls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>

#include <string>
#include <vector>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/test_harness.h"

namespace {

// A confirmation dialog: an edit, a default OK button and a cancel button.
class TAskForm : public TForm {
 public:
  // The OnClick handlers only write to the log; the form's result has to come from each button's
  // ModalResult, so a test can check the two separately.
  explicit TAskForm(TComponent* AOwner) : TForm(AOwner) {
    Edit = new TEdit(this);
    Edit->SetParent(this);
    Edit->SetBounds(8, 8, 120, 21);
    OkBtn = new TButton(this);
    OkBtn->SetParent(this);
    OkBtn->SetBounds(8, 40, 75, 25);
    OkBtn->SetCaption("OK");
    OkBtn->SetDefault(true);
    OkBtn->SetModalResult(mrOk);
    OkBtn->OnClick = [this](TObject*) { Clicks.push_back("ok"); };
    NoBtn = new TButton(this);
    NoBtn->SetParent(this);
    NoBtn->SetBounds(90, 40, 75, 25);
    NoBtn->SetCaption("NO");
    NoBtn->SetCancel(true);
    NoBtn->SetModalResult(mrCancel);
    NoBtn->OnClick = [this](TObject*) { Clicks.push_back("no"); };
    DoCreate();
  }
  TEdit* Edit;
  TButton* OkBtn;
  TButton* NoBtn;
  std::vector<std::string> Clicks;
};

class StdCtrlsTest : public testing::Test {
 protected:
  // A form action still pending means that a form the test expected was not shown. Reset comes
  // after the count is read, so that leftovers do not reach the next test.
  void TearDown() override {
    EXPECT_EQ(DialogService().PendingFormScripts(), 0u);
    DialogService().Reset();
  }
};

TEST_F(StdCtrlsTest, ButtonsCloseAModalFormWithTheirResultByMouseEnterAndEscape) {
  // Each case has to give both the modal result and the matching OnClick entry: a key that closed
  // the form without going through the button would leave clicks empty and fail.
  const struct {
    const char* name;
    std::function<void(TAskForm*)> act;
    TModalResult expected;
    const char* clicked;
  } cases[] = {
      {"mouse on OK", [](TAskForm* f) { PressControl(f->OkBtn); }, mrOk, "ok"},
      {"mouse on NO", [](TAskForm* f) { PressControl(f->NoBtn); }, mrCancel, "no"},
      {"Enter in the edit clicks the default button",
       [](TAskForm* f) {
         f->SetActiveControl(f->Edit);
         SendKey(f->Edit, VK_RETURN);
       },
       mrOk, "ok"},
      {"Enter on the focused NO button clicks it, not the default one",
       [](TAskForm* f) {
         f->SetActiveControl(f->NoBtn);
         SendKey(f->NoBtn, VK_RETURN);
       },
       mrCancel, "no"},
      {"Escape clicks the cancel button",
       [](TAskForm* f) {
         f->SetActiveControl(f->Edit);
         SendKey(f->Edit, VK_ESCAPE);
       },
       mrCancel, "no"},
      {"Space on the focused OK button",
       [](TAskForm* f) {
         f->SetActiveControl(f->OkBtn);
         SendKey(f->OkBtn, VK_SPACE);
       },
       mrOk, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAskForm form(nullptr);
    std::vector<std::string> clicks;
    // The action has to be registered before ShowModal, which returns only once the form has
    // closed. The log is copied right after the act, so it holds just the clicks that act caused.
    DialogService().ActOnNextForm<TAskForm>([&](TAskForm* f) {
      c.act(f);
      clicks = f->Clicks;
    });
    EXPECT_EQ(form.ShowModal(), c.expected);
    EXPECT_EQ(clicks, std::vector<std::string>{c.clicked});
  }
}

TEST_F(StdCtrlsTest, AClickHandsTheButtonsModalResultToTheFormBeforeOnClick) {
  TForm form(nullptr);
  auto* button = new TButton(&form);
  button->SetParent(&form);
  // mrAbort is put in first so that the change to mrNone can be seen; seen starts at -1, which a
  // handler that never ran would leave behind.
  form.SetModalResult(mrAbort);
  TModalResult seen = -1;
  button->OnClick = [&](TObject*) { seen = form.ModalResult(); };
  // A button without a result still sets the form's to mrNone.
  button->Click();
  EXPECT_EQ(seen, mrNone);
  button->SetModalResult(mrYes);
  button->Click();
  EXPECT_EQ(seen, mrYes);
}

TEST_F(StdCtrlsTest, AButtonNamedInCodeShowsItsNameUntilGivenACaption) {
  TButton button(nullptr);
  button.SetName("SaveBtn");
  EXPECT_EQ(button.Caption(), "SaveBtn");
  button.SetCaption("保存");
  button.SetName("Other");
  EXPECT_EQ(button.Caption(), "保存");
  EXPECT_EQ(button.Width(), 75);
  EXPECT_EQ(button.Height(), 25);
}

TEST_F(StdCtrlsTest, ClickingACheckBoxTurnsItsStateInThePlatformsOrder) {
  const struct {
    const char* name;
    bool allowGrayed;
    // The box starts unchecked. With three states the fourth click has to give cbGrayed again,
    // which shows that the cycle closes.
    std::vector<TCheckBoxState> afterEachClick;
  } cases[] = {
      {"two states", false, {cbChecked, cbUnchecked, cbChecked}},
      {"three states: grayed comes before checked", true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TForm form(nullptr);
    auto* box = new TCheckBox(&form);
    box->SetParent(&form);
    box->SetCaption("毎日");
    box->SetAllowGrayed(c.allowGrayed);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    form.Show();
    for (size_t i = 0; i < c.afterEachClick.size(); ++i) {
      // On the box itself, at its left.
      PressControl(box, mbLeft, 0, 6, box->Height() / 2);
      EXPECT_EQ(box->State(), c.afterEachClick[i]) << "click " << i + 1;
      EXPECT_EQ(box->Checked(), c.afterEachClick[i] == cbChecked);
    }
    EXPECT_EQ(clicks, static_cast<int>(c.afterEachClick.size()));
  }
}

// The count is 1 after the first SetChecked, still 1 after the repeated one, 2 after cbGrayed and
// 3 when disallowing grayed unchecks the box. Allowing grayed changes no state and adds nothing.
TEST_F(StdCtrlsTest, SettingACheckBoxInCodeFiresOnClickOnlyWhenTheStateChanges) {
  TCheckBox box(nullptr);
  int clicks = 0;
  box.OnClick = [&](TObject*) { ++clicks; };
  box.SetChecked(true);
  box.SetChecked(true);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(static_cast<QCheckBox*>(box.Widget())->checkState(), Qt::Checked);
  box.SetAllowGrayed(true);
  box.SetState(cbGrayed);
  EXPECT_EQ(static_cast<QCheckBox*>(box.Widget())->checkState(), Qt::PartiallyChecked);
  // Grayed is no longer allowed: the box goes unchecked.
  box.SetAllowGrayed(false);
  EXPECT_EQ(box.State(), cbUnchecked);
  EXPECT_EQ(clicks, 3);
}

TEST_F(StdCtrlsTest, OneRadioButtonOfAParentIsCheckedAndOnlyCheckingFiresOnClick) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 200, 70);
  auto* other = new TRadioButton(&form);  // on the form: another group
  other->SetParent(&form);
  other->SetTop(100);
  std::vector<TRadioButton*> radios;
  std::vector<int> clicks(3, 0);
  for (int i = 0; i < 3; ++i) {
    auto* radio = new TRadioButton(&form);
    radio->SetParent(panel);
    radio->SetBounds(4, 4 + i * 18, 100, 17);
    radio->SetCaption("選択");
    radio->OnClick = [&clicks, i](TObject*) { ++clicks[static_cast<size_t>(i)]; };
    radios.push_back(radio);
  }
  other->SetChecked(true);
  form.Show();
  // The steps build on one another and the counts are running totals. Clicking the third button
  // unchecks the first, whose count stays at 1, so being unchecked by a neighbour fires nothing.
  const struct {
    const char* name;
    std::function<void()> act;
    std::vector<bool> checked;
    std::vector<int> clicks;
  } steps[] = {
      {"check the first in code", [&]() { radios[0]->SetChecked(true); }, {true, false, false}, {1, 0, 0}},
      {"click the third", [&]() { PressControl(radios[2], mbLeft, 0, 6, 8); }, {false, false, true}, {1, 0, 1}},
      {"click the checked third again", [&]() { PressControl(radios[2], mbLeft, 0, 6, 8); }, {false, false, true},
       {1, 0, 1}},
      {"uncheck it in code", [&]() { radios[2]->SetChecked(false); }, {false, false, false}, {1, 0, 1}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(radios[i]->Checked(), s.checked[i]) << i;
    EXPECT_EQ(clicks, s.clicks);
    // Only the checked button of a group is a tab stop.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(radios[i]->TabStop(), s.checked[i]) << i;
  }
  // Checked before the steps began and still checked now: the buttons on the panel did not reach
  // the one on the form.
  EXPECT_TRUE(other->Checked());
}

TEST_F(StdCtrlsTest, AlignedControlsInAGroupBoxStayBelowItsCaptionAndInsideItsFrame) {
  TGroupBox box(nullptr);
  box.SetBounds(0, 0, 200, 120);
  box.SetCaption("性別");
  auto* child = new TPanel(&box);
  child->SetParent(&box);
  child->SetAlign(alClient);
  const Integer lineHeight = QFontMetrics(box.Font()->ToQFont()).height();
  EXPECT_GE(lineHeight, 12);
  // The frame takes 2 pixels, so a box of 200 x 120 leaves 198 and 118 as right and bottom. The
  // top lies under the caption line: a line height of 15 gives 17.
  EXPECT_EQ(child->BoundsRect(), Rect(2, lineHeight + 2, 198, 118));
}

}  // namespace
