// The desktop check's measures of captions, without a desktop: a caption must fit the room its control gives
// it (inside a button's bevel, beside a check box's mark, inside a panel's bevels), and a self-painting
// control's text must not run over its bevel nor lie partly under a child of its.
#include "platform/vcl/desktop_check.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/buttons.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/std_ctrls.h"

namespace {

constexpr const char* kCaption = "登録します";

// Faults that name the control Name.
std::vector<std::string> FaultsOf(const std::vector<std::string>& Faults, const std::string& Name) {
  std::vector<std::string> of;
  for (const std::string& f : Faults) {
    if (f.find(Name) != std::string::npos) of.push_back(f);
  }
  return of;
}

Integer CaptionWidth(const TControl* Control) {
  return QFontMetrics(Control->Font()->ToQFont()).horizontalAdvance(ToQString(kCaption));
}

// Each kind of button, as wide as its caption plus its frame, one pixel less, and as wide as the caption
// alone (which the whole width holds and the room inside the frame does not).
TEST(DesktopCheckCaptions, ACaptionMustFitTheRoomInsideItsButtonsFrame) {
  struct Case {
    const char* Name;
    std::function<TControl*(TForm*)> Make;
  };
  const Case cases[] = {
      {"TButton", [](TForm* f) -> TControl* { return new TButton(f); }},
      {"TSpeedButton", [](TForm* f) -> TControl* { return new TSpeedButton(f); }},
      {"flat TSpeedButton",
       [](TForm* f) -> TControl* {
         auto* b = new TSpeedButton(f);
         b->SetFlat(true);
         return b;
       }},
      {"TCheckBox", [](TForm* f) -> TControl* { return new TCheckBox(f); }},
      {"TRadioButton", [](TForm* f) -> TControl* { return new TRadioButton(f); }},
      {"TPanel with two bevels",
       [](TForm* f) -> TControl* {
         auto* p = new TPanel(f);
         p->SetBevelInner(bvLowered);
         return p;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 200);
    TControl* control = c.Make(&form);
    control->SetName("Probe");
    control->SetParent(&form);
    control->SetCaption(kCaption);
    control->SetBounds(10, 10, 200, 40);
    const Integer frame = control->Width() - control->CaptionRoom().Width();
    ASSERT_GT(frame, 0) << "no frame";
    const Integer need = CaptionWidth(control);
    control->SetWidth(need + frame);
    EXPECT_TRUE(FaultsOf(ControlFaults(&form), "Probe").empty());
    for (const Integer width : {need + frame - 1, need}) {
      SCOPED_TRACE(width);
      control->SetWidth(width);
      const std::vector<std::string> faults = FaultsOf(ControlFaults(&form), "Probe");
      ASSERT_EQ(1u, faults.size());
      EXPECT_NE(std::string::npos, faults[0].find("inside its frame")) << faults[0];
    }
  }
  // A label has no frame: its whole width is its caption's.
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  label->SetName("Probe");
  label->SetParent(&form);
  label->SetAutoSize(false);
  label->SetCaption(kCaption);
  label->SetBounds(10, 10, CaptionWidth(label), 20);
  EXPECT_TRUE(FaultsOf(ControlFaults(&form), "Probe").empty());
}

// A panel paints its caption centred inside its bevels: past them it runs over the bevel; a child over a part
// of it hides the rest; a child over all of it shows in its place.
TEST(DesktopCheckCaptions, PaintedTextMayNotRunOverTheBevelNorLiePartlyUnderAChild) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 200);
  auto* panel = new TPanel(&form);
  panel->SetName("Probe");
  panel->SetParent(&form);
  panel->SetBevelInner(bvLowered);
  panel->SetCaption(kCaption);
  const Integer need = CaptionWidth(panel);
  panel->SetBounds(10, 10, need + 40, 40);
  form.Show();
  EXPECT_TRUE(FaultsOf(PaintedTextFaults(&form), "Probe").empty());

  // Wider than the room inside the bevels, not than the panel.
  panel->SetWidth(need + 2);
  EXPECT_EQ(1u, FaultsOf(PaintedTextFaults(&form), "Probe").size());
  panel->SetWidth(need + 40);

  auto* child = new TPanel(&form);
  child->SetName("Cover");
  child->SetParent(panel);
  child->SetCaption("");
  const struct {
    const char* Name;
    TRect Bounds;
    bool Fault;
  } covers[] = {
      {"over the left half", Rect(0, 0, (need + 40) / 2, 40), true},
      {"beside the text", Rect(0, 0, 12, 40), false},
      {"over all of it", Rect(0, 0, need + 40, 40), false},
  };
  for (const auto& c : covers) {
    SCOPED_TRACE(c.Name);
    child->SetBoundsRect(c.Bounds);
    const std::vector<std::string> faults = FaultsOf(PaintedTextFaults(&form), "Probe");
    EXPECT_EQ(c.Fault ? 1u : 0u, faults.size()) << (faults.empty() ? std::string() : faults[0]);
  }
}

// A disabled label paints its text embossed, a highlight a pixel below and right of it: sized to its text,
// the control's edge cuts that pixel and none of the text.
TEST(DesktopCheckCaptions, ADisabledLabelSizedToItsTextShowsItWhole) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 200);
  auto* label = new TLabel(&form);
  label->SetName("Probe");
  label->SetParent(&form);
  label->SetAutoSize(true);
  label->SetCaption(kCaption);
  label->SetEnabled(false);
  form.Show();
  EXPECT_TRUE(FaultsOf(PaintedTextFaults(&form), "Probe").empty());
  // One pixel narrower cuts the text itself.
  label->SetAutoSize(false);
  label->SetWidth(label->Width() - 2);
  EXPECT_EQ(1u, FaultsOf(PaintedTextFaults(&form), "Probe").size());
}

// A button a later sibling covers whole, one its panel clips away whole, and one beside both; then the
// cover as a sheet opened over the window, and a button on the sheet that its edge clips.
TEST(DesktopCheckReach, AControlUnderAnotherOrOutsideItsPanelCannotBePressed) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* panel = new TPanel(&form);
  panel->SetName("Holder");
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 200, 100);
  auto* under = new TButton(&form);
  under->SetName("Under");
  under->SetParent(panel);
  under->SetBounds(10, 10, 60, 24);
  auto* outside = new TButton(&form);
  outside->SetName("Outside");
  outside->SetParent(panel);
  outside->SetBounds(210, 10, 60, 24);
  auto* beside = new TButton(&form);
  beside->SetName("Beside");
  beside->SetParent(panel);
  beside->SetBounds(100, 60, 60, 24);
  auto* cover = new TPanel(&form);
  cover->SetName("Cover");
  cover->SetParent(panel);
  cover->SetCaption("");
  cover->SetBounds(0, 0, 90, 50);
  form.Show();

  std::vector<std::string> faults = ReachFaults(&form);
  ASSERT_EQ(1u, FaultsOf(faults, "Under").size());
  EXPECT_NE(std::string::npos, FaultsOf(faults, "Under")[0].find("lies under Holder.Cover"))
      << FaultsOf(faults, "Under")[0];
  ASSERT_EQ(1u, FaultsOf(faults, "Outside").size());
  EXPECT_NE(std::string::npos, FaultsOf(faults, "Outside")[0].find("outside the visible area"))
      << FaultsOf(faults, "Outside")[0];
  EXPECT_TRUE(FaultsOf(faults, "Beside").empty());

  // Partly covered, it is still pressed where it shows.
  cover->SetBounds(0, 0, 40, 50);
  EXPECT_TRUE(FaultsOf(ReachFaults(&form), "Under").empty());

  // Under a sheet opened over the window it waits; the sheet's own buttons must be reachable.
  cover->SetBounds(0, 0, 90, 50);
  cover->SetLiesOver(true);
  auto* onSheet = new TButton(&form);
  onSheet->SetName("OnSheet");
  onSheet->SetParent(cover);
  onSheet->SetBounds(100, 10, 60, 24);
  faults = ReachFaults(&form);
  EXPECT_TRUE(FaultsOf(faults, "Under").empty());
  EXPECT_EQ(1u, FaultsOf(faults, "OnSheet").size());
}

}  // namespace
