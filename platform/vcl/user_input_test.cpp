// Input as a person gives it, through the window system to the widget under the pointer or with the focus:
// what the helper finds and delivers.
#include "platform/vcl/user_input.h"

#include <gtest/gtest.h>


#include <memory>
#include <vector>

#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_edit.h"

namespace {

// What a control's mouse events said, in order.
struct TMouseLog {
  std::vector<AnsiString> Events;
  void Watch(TControl* Control) {
    Control->OnMouseDown = [this](TObject*, TMouseButton, TShiftState Shift, Integer, Integer) {
      Events.push_back((Shift & ssDouble) ? "down2" : "down");
    };
    Control->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, Integer, Integer) { Events.push_back("up"); };
    Control->OnClick = [this](TObject*) { Events.push_back("click"); };
    Control->OnDblClick = [this](TObject*) { Events.push_back("dbl"); };
  }
  int Count(const AnsiString& Event) const {
    int n = 0;
    for (const AnsiString& e : Events) n += e == Event ? 1 : 0;
    return n;
  }
  AnsiString Text() const {
    AnsiString text;
    for (const AnsiString& e : Events) text += (text.empty() ? "" : ",") + e;
    return text;
  }
};

class UserInputTest : public testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetName("InputForm");
    Form->SetClientWidth(480);
    Form->SetClientHeight(360);
    Panel = new TPanel(Form.get());
    Panel->SetName("Panel1");
    Panel->SetParent(Form.get());
    Panel->SetBounds(10, 10, 300, 200);
    Button = new TButton(Form.get());
    Button->SetName("Button1");
    Button->SetParent(Panel);
    Button->SetBounds(20, 20, 100, 30);
    Edit = new TEdit(Form.get());
    Edit->SetName("Edit1");
    Edit->SetParent(Panel);
    Edit->SetBounds(20, 80, 150, 24);
    Other = new TEdit(Form.get());
    Other->SetName("Edit2");
    Other->SetParent(Panel);
    Other->SetBounds(20, 120, 150, 24);
  }
  void TearDown() override {
    Form.reset();
    DialogService().Reset();
  }

  std::unique_ptr<TForm> Form;
  TPanel* Panel = nullptr;
  TButton* Button = nullptr;
  TEdit* Edit = nullptr;
  TEdit* Other = nullptr;
};

TEST_F(UserInputTest, TheWidgetUnderAPointIsTheDeepestChildThereAndOnlyItHearsTheClick) {
  Form->Show();
  EXPECT_EQ(Button->Widget(), WidgetUnder(Button));
  EXPECT_EQ(Button, ControlUnder(Panel, 70, 35));
  EXPECT_EQ(Panel, ControlUnder(Panel, 250, 150));
  TMouseLog button, panel;
  button.Watch(Button);
  panel.Watch(Panel);
  // The panel's point over the button is the button's.
  ClickAt(Panel, 70, 35);
  EXPECT_EQ("down,click,up", button.Text());
  EXPECT_EQ("", panel.Text());
  ClickAt(Panel, 250, 150);
  EXPECT_EQ("down,click,up", panel.Text());
  EXPECT_EQ(3u, button.Events.size());
}

TEST_F(UserInputTest, AControlNotOnAShownFormTakesNoInput) {
  EXPECT_THROW(ClickAt(Button), std::logic_error);
  EXPECT_THROW(WidgetUnder(Edit), std::logic_error);
}

TEST_F(UserInputTest, AClickFocusesTheEditAndKeysAndCommitsGoWhereTheFocusIs) {
  Form->Show();
  ClickAt(Edit);
  EXPECT_EQ(Edit, FocusedControl());
  EXPECT_EQ(Edit, Form->ActiveControl());
  TypeText("Ab1.5");
  EXPECT_EQ("Ab1.5", Edit->Text());
  PressKey(VK_BACK);
  EXPECT_EQ("Ab1.", Edit->Text());
  EXPECT_TRUE(CommitText("食事"));
  EXPECT_EQ("Ab1.食事", Edit->Text());
  PressKey(VK_TAB);
  EXPECT_EQ(Other, Form->ActiveControl());
  TypeText("x");
  EXPECT_EQ("x", Other->Text());
  PressKey(VK_TAB, ssShift);
  EXPECT_EQ(Edit, Form->ActiveControl());
  // A button takes no input-method text: nothing is delivered.
  ClickAt(Button);
  EXPECT_EQ(Button, FocusedControl());
  EXPECT_FALSE(CommitText("食事"));
}

TEST_F(UserInputTest, TwoClicksInQuickSuccessionAreADoubleClickAndTwoSingleClicksAreNot) {
  Panel->SetControlStyle(Panel->ControlStyle() | csDoubleClicks);
  Form->Show();
  TMouseLog panel;
  panel.Watch(Panel);
  ClickAt(Panel, 250, 150);
  ClickAt(Panel, 250, 150);
  EXPECT_EQ(0, panel.Count("dbl"));
  panel.Events.clear();
  DoubleClickAt(Panel, 250, 150);
  EXPECT_EQ("down,click,up,dbl,down2,up", panel.Text());
}

}  // namespace
