// A screen holding one of each of the page, bar, menu, date, list and rich text controls, grabbed to a PNG
// that a person can look at (grabs/standard_controls.png beside the tests' sandbox).
#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/date_time.h"
#include "platform/vcl/action_list.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/date_pickers.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/list_view.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/rich_edit.h"
#include "platform/vcl/splitter.h"
#include "platform/vcl/test_harness.h"

namespace {

// A form built wholly in code. Menus, images and actions are made before the controls that refer
// to them; the toolbar and status bar come next, then the left pane with its splitter, and last
// the pages that fill what is left. The members are public so that the test can read their bounds.
class TStandardForm : public TForm {
 public:
  explicit TStandardForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("StandardF");
    SetCaption("標準コントロール");
    // The expected rectangles in the test rest on this 760 x 520 area, which includes the menu
    // bar's height.
    SetClientWidth(760);
    SetClientHeight(520);

    Menu1 = new TMainMenu(this);
    for (const char* title : {"ファイル(&F)", "編集(&E)"}) {
      auto* item = new TMenuItem(this);
      item->SetCaption(title);
      Menu1->Items()->Add(item);
    }
    SetMenu(Menu1);
    Popup1 = new TPopupMenu(this);
    auto* cut = new TMenuItem(this);
    cut->SetCaption("切り取り");
    Popup1->Items()->Add(cut);

    Images = new TImageList(this);
    TBitmap strip;
    strip.SetSize(48, 16);
    const TColor colours[] = {clRed, clGreen, clBlue};
    // Three cells of 16 x 16, each with a 12 x 12 square inside a margin of 2; the second square
    // runs from X 18 to 30. The mask colour passed below is white, which none of the squares uses.
    for (int i = 0; i < 3; ++i) {
      strip.Canvas()->Brush()->SetColor(colours[i]);
      strip.Canvas()->FillRect(Rect(i * 16 + 2, 2, i * 16 + 14, 14));
    }
    Images->AddMasked(&strip, clWhite);

    Actions = new TActionList(this);
    SaveAction = new TAction(this);
    SaveAction->SetActionList(Actions);
    SaveAction->SetCaption("保存");

    Bar = new TToolBar(this);
    Bar->SetParent(this);
    Bar->SetImages(Images);
    Bar->SetFlat(true);
    // The images run 0, 1, 2, 0. The third button becomes a divider and the fourth a check button
    // shown pressed.
    for (int i = 0; i < 4; ++i) {
      auto* button = new TToolButton(this);
      button->SetParent(Bar);
      button->SetImageIndex(i % 3);
      if (i == 2) button->SetStyle(tbsDivider);
      if (i == 3) {
        button->SetStyle(tbsCheck);
        button->SetDown(true);
      }
    }

    Status = new TStatusBar(this);
    Status->SetParent(this);
    Status->Panels()->Add()->SetWidth(500);
    Status->Panels()->Items(0)->SetText("主食..果物（写真）の上でクリックすると料理検索にはいります。");
    Status->Panels()->Items(0)->SetAlignment(taCenter);
    Status->Panels()->Add()->SetText("2件");
    // The third panel holds no text; its place is taken by the control created next.
    Status->Panels()->Add();
    InPanel = new TPanel(this);
    InPanel->SetParent(Status);
    InPanel->SetCaption("");
    InPanel->SetColor(clLime);
    // The rectangle is read once, so the panels must have been added and the first one's width set
    // before this. They put the left edge at 500 + 50 = 550.
    InPanel->SetBoundsRect(Status->PanelRect(2));

    Tree = new TPanel(this);
    Tree->SetParent(this);
    Tree->SetWidth(200);
    Tree->SetAlign(alLeft);
    Tree->SetCaption("");
    Split = new TSplitter(this);
    Split->SetParent(this);
    // Equal to the pane's width, so the bar lands on the pane's right edge. It is 3 wide, which is
    // why the pages start at 203.
    Split->SetLeft(200);
    Split->SetBeveled(true);

    Tabs = new TTabControl(this);
    Tabs->SetParent(Tree);
    Tabs->SetAlign(alTop);
    // The tabs take the top 70 of the pane; the picker below runs from 80 to 104 and the calendar
    // from 112 to 292, so none of them overlap.
    Tabs->SetHeight(70);
    Tabs->Tabs()->SetCommaText("全,ｱ,ｶ,ｻ,ﾀ");
    Tabs->SetTabIndex(1);
    Picker = new TDateTimePicker(this);
    Picker->SetParent(Tree);
    Picker->SetBounds(8, 80, 180, 24);
    Picker->SetFormat(" yy/MM/dd");
    Picker->SetDate(EncodeDate(2024, 4, 10));
    Calendar = new TMonthCalendar(this);
    Calendar->SetParent(Tree);
    Calendar->SetBounds(4, 112, 192, 180);
    Calendar->SetMultiSelect(true);
    Calendar->SetDate(EncodeDate(2024, 4, 10));
    Calendar->SetEndDate(EncodeDate(2024, 4, 13));
    Calendar->SetPopupMenu(Popup1);

    Pages = new TPageControl(this);
    Pages->SetParent(this);
    // Takes the room that the menu, the two bars, the pane and the splitter leave.
    Pages->SetAlign(alClient);
    Table = new TTabSheet(this);
    Table->SetCaption("料理表");
    Table->SetPageControl(Pages);
    Names = new TTabSheet(this);
    Names->SetCaption("名前");
    Names->SetPageControl(Pages);

    Dishes = new TListView(this);
    Dishes->SetParent(Table);
    Dishes->SetAlign(alTop);
    Dishes->SetHeight(200);
    Dishes->SetViewStyle(vsReport);
    Dishes->SetRowSelect(true);
    Dishes->SetSmallImages(Images);
    for (const char* title : {"料理名", "主食", "副菜", "主菜"}) Dishes->Columns()->Add()->SetCaption(title);
    Dishes->Columns()->Items(0)->SetWidth(220);
    // The first text of a row is the item's caption and goes under the first column; the other
    // three become sub items, one for each remaining column. A new column needs another text here
    // and a higher limit in the inner loop.
    const char* rows[][4] = {{"ご飯", "1.5", "0", "0"}, {"味噌汁", "0", "1", "0"}, {"焼き魚", "0", "0", "2"}};
    for (int i = 0; i < 3; ++i) {
      TListItem* item = Dishes->Items()->Add();
      item->SetCaption(rows[i][0]);
      for (int c = 1; c < 4; ++c) item->SubItems()->Add(rows[i][c]);
      item->SetImageIndex(i);
    }
    Dishes->SetItemIndex(1);

    Note = new TRichEdit(this);
    Note->SetParent(Table);
    Note->SetAlign(alClient);
    Note->Lines()->Add("ここでは『主食・副菜・主菜・乳製品・果物』の役割と");
    Note->Lines()->Add("バランスの必要性を解説しています。");
    // SelAttributes works on the current selection, so the selection is made first. Setting its
    // length to 0 afterwards leaves the red, bold text without a selection highlight.
    Note->SetSelStart(5);
    Note->SetSelLength(2);
    Note->SelAttributes()->SetColor(clRed);
    Note->SelAttributes()->SetStyle(fsBold);
    Note->SetSelLength(0);
    Note->SetZoom(120);
    // Called last, when all the controls exist.
    DoCreate();
  }

  // None of these has an initial value; the constructor creates each one with the form as its
  // owner. A member added here must be assigned there before anything reads it.
  TMainMenu* Menu1;
  TPopupMenu* Popup1;
  TImageList* Images;
  TActionList* Actions;
  TAction* SaveAction;
  TToolBar* Bar;
  TStatusBar* Status;
  TPanel* InPanel;
  TPanel* Tree;
  TSplitter* Split;
  TTabControl* Tabs;
  TDateTimePicker* Picker;
  TMonthCalendar* Calendar;
  TPageControl* Pages;
  TTabSheet* Table;
  TTabSheet* Names;
  TListView* Dishes;
  TRichEdit* Note;
};

// Checks the layout in numbers first and then the picture. The form is not shown by the test, so
// both have to work on a form that was only constructed.
TEST(StandardControls, AFormWithOneOfEachLaysOutAndIsGrabbedToAPng) {
  TStandardForm form(nullptr);
  // The bars take the edges, the splitter stands beside the left pane, the pages take the rest.
  const Integer menu = form.Menu1->BarHeight();
  // The menu bar's height is asked for rather than written down, and the tops below it are counted
  // from it. The toolbar adds 29; the status bar takes the last 19 rows, 501 to 520.
  EXPECT_EQ(form.Bar->BoundsRect(), Rect(0, menu, 760, menu + 29));
  EXPECT_EQ(form.Status->BoundsRect(), Rect(0, 501, 760, 520));
  EXPECT_EQ(form.Tree->BoundsRect(), Rect(0, menu + 29, 200, 501));
  EXPECT_EQ(form.Split->Left(), 200);
  EXPECT_EQ(form.Pages->BoundsRect(), Rect(203, menu + 29, 760, 501));
  EXPECT_EQ(form.InPanel->Left(), 550);  // after panels of 500 and 50
  EXPECT_EQ(form.Pages->ActivePage(), form.Table);
  ASSERT_TRUE(SavePng(&form, "grabs/standard_controls.png"));
  // A second grab, separate from the saved file; the caller owns the bitmap.
  const std::unique_ptr<TBitmap> grab(GrabControl(&form));
  EXPECT_EQ(grab->Width(), 760);
  // The lime control in the last status panel shows through the grab.
  EXPECT_EQ(QColorToColor(grab->Image().pixelColor(650, 510)), clLime);
}

}  // namespace
