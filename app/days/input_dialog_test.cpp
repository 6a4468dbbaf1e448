#include "app/days/input_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "controls/pl_button.h"
#include "platform/jvcl/jv_panel.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/test_harness.h"

namespace {

class InputDialogTest : public ::testing::Test {
 protected:
  InputDialogTest() {
    DialogService().Reset();
    YesInpTitle = "題";
    YesInpMessage = "一行目,二行目";
  }
  ~InputDialogTest() override { DialogService().Reset(); }
};

// The history as the combo box holds it, one item per entry.
std::vector<AnsiString> ItemsOf(const TComboBox* Combo) {
  std::vector<AnsiString> items;
  for (Integer i = 0; i < Combo->Items()->Count(); ++i) items.push_back(Combo->Items()->Strings(i));
  return items;
}

void TypeAndEnter(TComboBox* Combo, const AnsiString& Text) {
  // A text matching an item sends the pointer and the focus on to OK, so each entry starts in the box.
  Combo->SetFocus();
  Combo->SetText(Text);
  SendKey(Combo, VK_RETURN);
}

TEST_F(InputDialogTest, EnterPutsTheTextFirstOnceAndShiftDeleteDropsTheHighlightedItem) {
  DialogService().ActOnNextForm<TYesInpF>([](TYesInpF* f) {
    using Items = std::vector<AnsiString>;
    EXPECT_EQ((Items{"A", "B", "C"}), ItemsOf(f->InpCbx));
    TypeAndEnter(f->InpCbx, "B");
    EXPECT_EQ((Items{"B", "A", "C"}), ItemsOf(f->InpCbx));
    TypeAndEnter(f->InpCbx, " D ");
    EXPECT_EQ((Items{"D", "B", "A", "C"}), ItemsOf(f->InpCbx));
    EXPECT_EQ("D", f->InpCbx->Text());
    TypeAndEnter(f->InpCbx, "   ");
    EXPECT_EQ(4, f->InpCbx->Items()->Count());
    // Shift+Delete removes an item only while the list is open.
    f->InpCbx->SetItemIndex(2);
    SendKey(f->InpCbx, VK_DELETE, ssShift);
    EXPECT_EQ(4, f->InpCbx->Items()->Count());
    f->InpCbx->SetDroppedDown(true);
    f->InpCbx->SetItemIndex(2);
    SendKey(f->InpCbx, VK_DELETE, ssShift);
    f->InpCbx->SetDroppedDown(false);
    EXPECT_EQ((Items{"D", "B", "C"}), ItemsOf(f->InpCbx));
    f->InpCbx->SetText("D");
    PressControl(f->OkBtn);
  });
  AnsiString history = "A,B,C";
  AnsiString text = "x";
  EXPECT_TRUE(YesInp_Call(history, text, 11, false, true, 1, "NO", "OK"));
  EXPECT_EQ("D,B,C", history);
  EXPECT_EQ("D", text);
}

TEST_F(InputDialogTest, ItemsWithCommasOrBlanksStayWholeThroughTheHistoryText) {
  AnsiString history = "一般食,\"減塩 食\",\"腎,食\"";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    DialogService().ActOnNextForm<TYesInpF>([](TYesInpF* f) {
      EXPECT_EQ((std::vector<AnsiString>{"一般食", "減塩 食", "腎,食"}), ItemsOf(f->InpCbx));
      PressControl(f->OkBtn);
    });
    AnsiString text = "一般食";
    ASSERT_TRUE(YesInp_Call(history, text, 11, false, true, 1, "NO", "OK"));
  }
  // A new entry holding both goes in whole too.
  DialogService().ActOnNextForm<TYesInpF>([](TYesInpF* f) {
    TypeAndEnter(f->InpCbx, "糖尿 食,朝");
    PressControl(f->OkBtn);
  });
  AnsiString text;
  ASSERT_TRUE(YesInp_Call(history, text, 11, false, true, 1, "NO", "OK"));
  EXPECT_EQ("糖尿 食,朝", text);
  TStringList back;
  back.SetCommaText(history);
  ASSERT_EQ(4, back.Count());
  EXPECT_EQ("糖尿 食,朝", back.Strings(0));
  EXPECT_EQ("腎,食", back.Strings(3));
}

TEST_F(InputDialogTest, OnlyOkWithATextWritesBack) {
  struct Case {
    const char* Name;
    std::function<void(TYesInpF*)> Act;
    bool Result;
  };
  const std::vector<Case> cases = {
      {"OK", [](TYesInpF* f) { TypeAndEnter(f->InpCbx, "新"); PressControl(f->OkBtn); }, true},
      {"NO", [](TYesInpF* f) { TypeAndEnter(f->InpCbx, "新"); PressControl(f->NOBtn); }, false},
      {"OK after clear", [](TYesInpF* f) { PressControl(f->ClearBtn); PressControl(f->OkBtn); }, false},
      {"closed", [](TYesInpF* f) { f->Close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DialogService().ActOnNextForm<TYesInpF>(c.Act);
    AnsiString history = "A";
    AnsiString text = "前";
    EXPECT_EQ(c.Result, YesInp_Call(history, text, 11, false, true, 1, "NO", "OK"));
    EXPECT_EQ(c.Result ? "新,A" : "A", history);
    EXPECT_EQ(c.Result ? "新" : "前", text);
  }
}

TEST_F(InputDialogTest, ButtonsTitleAndMessageFollowTheArguments) {
  struct Case {
    const char* Name;
    bool TwoButtons;
    Integer FocusOk;
    const char* Title;
    bool PointerOnOk;
  };
  const std::vector<Case> cases = {
      {"two, OK", true, 1, "題", true},
      {"two, NO", true, 0, "題", false},
      {"one", false, 0, "", true},
  };
  Integer twoButtonOkLeft = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    YesInpTitle = c.Title;
    DialogService().ActOnNextForm<TYesInpF>([&](TYesInpF* f) {
      EXPECT_TRUE(f->HasWindowRegion());
      EXPECT_EQ(c.TwoButtons, f->NOBtn->Visible());
      EXPECT_EQ(*c.Title != 0, f->TaitolTx->Visible());
      // The window is titled as its title line (the dialog's default one without a title), never by its name.
      EXPECT_EQ(*c.Title != 0 ? AnsiString(c.Title) : AnsiString("確　認"), f->Caption());
      EXPECT_EQ("いいえ", f->NOBtn->Caption());
      EXPECT_EQ("はい", f->OkBtn->Caption());
      EXPECT_EQ("一行目\r\n二行目", f->JvPanel1->Caption());
      EXPECT_EQ(-20, f->JvPanel1->Font()->Height());
      if (c.TwoButtons) {
        twoButtonOkLeft = f->OkBtn->Left();
        const Integer w = f->Width() / 3;
        EXPECT_EQ(w - f->NOBtn->Width() / 2, f->NOBtn->Left());
        EXPECT_EQ(2 * w - f->OkBtn->Width() / 2, f->OkBtn->Left());
      } else {
        EXPECT_EQ(twoButtonOkLeft - 80, f->OkBtn->Left());
      }
      TControl* pointed = c.PointerOnOk ? static_cast<TControl*>(f->OkBtn) : f->NOBtn;
      const TPoint p = pointed->ScreenToClient(Mouse->CursorPos());
      EXPECT_TRUE(p.X >= 0 && p.X < pointed->Width() && p.Y >= 0 && p.Y < pointed->Height());
      PressControl(f->NOBtn->Visible() ? static_cast<TControl*>(f->NOBtn) : f->OkBtn);
    });
    AnsiString history;
    AnsiString text = "t";
    YesInp_Call(history, text, 30, false, c.TwoButtons, c.FocusOk, "いいえ", "はい");
  }
}

TEST_F(InputDialogTest, AResizedDialogCentresItsButtonsAndAChosenItemSendsThePointerToOk) {
  DialogService().ActOnNextForm<TYesInpF>([](TYesInpF* f) {
    f->SetWidth(600);
    EXPECT_EQ(600 / 3 - f->NOBtn->Width() / 2, f->NOBtn->Left());
    EXPECT_EQ(2 * (600 / 3) - f->OkBtn->Width() / 2, f->OkBtn->Left());
    Mouse->SetCursorPos(Point(0, 0));
    f->InpCbx->SetItemIndex(1);
    f->InpCbx->OnSelect(f->InpCbx);
    const TPoint p = f->OkBtn->ScreenToClient(Mouse->CursorPos());
    EXPECT_EQ(f->OkBtn->Width() / 2, p.X);
    EXPECT_EQ("B", f->InpCbx->Text());
    PressControl(f->OkBtn);
  });
  AnsiString history = "A,B";
  AnsiString text;
  EXPECT_TRUE(YesInp_Call(history, text, 11, false, true, 1, "NO", "OK"));
  EXPECT_EQ("B", text);
}

TEST_F(InputDialogTest, TheWrappersSetTitleMessageAndButtons) {
  std::vector<AnsiString> seen;
  auto look = [&](TYesInpF* f) {
    seen.push_back(f->TaitolTx->CaptionA()->Caption() + "|" + f->JvPanel1->Caption() + "|" + f->NOBtn->Caption() +
                   "|" + f->OkBtn->Caption() + "|" + (f->NOBtn->Visible() ? "2" : "1"));
    PressControl(f->OkBtn);
  };
  AnsiString history = "A";
  AnsiString text = "A";
  DialogService().ActOnNextForm<TYesInpF>(look);
  EXPECT_TRUE(YesInpSaveLabel_Call(history, text, 11));
  DialogService().ActOnNextForm<TYesInpF>(look);
  EXPECT_TRUE(YesInpNewName_Call(history, text, "定食の登録"));
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("登録チェック|\r\n設 定 内 容を  \r\n   登録しますか　？  \r\n|NO|OK|2", seen[0]);
  EXPECT_EQ("定食の登録|新しい\r\n登 録 名 を  \r\n   入力します\r\n|NO|OK|2", seen[1]);
}

}  // namespace
