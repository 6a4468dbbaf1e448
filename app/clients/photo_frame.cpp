/*
 * Shows the dishes of one meal as eight labelled pictures, with a mark button, a photo button and
 * a calendar button above them. The constructor builds all controls once, DispInit then fits them
 * to a meal, and ArrangePlaces recomputes the positions after each resize or change of rows. Meals
 * are numbered 1 to 4 in the tags, while the shared list MealPhotos is indexed from 0. The two
 * free functions at the end read that list to colour the photo buttons of a day and to open a
 * photo in the zoom window.
 */
#include "app/clients/photo_frame.h"

#include <algorithm>
#include <vector>

#include "app/meal_record_rows.h"
#include "base/folders.h"
#include "base/mouse_pointer.h"
#include "controls/pl_button.h"
#include "controls/shine_speed_button.h"
#include "controls/zm_image.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"

namespace {

const char* const kPlaceCaptions[8] = {"主食", "副菜・1", "副菜・2", "主菜", "乳製品", "果物", "予・1", "予・2"};

}  // namespace

TGzDispFm::TGzDispFm(TComponent* AOwner) : TFrame(AOwner) {
  SetWidth(330);
  SetHeight(260);
  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alClient);
  Panel1->SetCaption("");
  Panel1->SetColor(clBtnFace);
  plBtn1 = new TplButton(this);
  plBtn1->SetName("plBtn1");
  plBtn1->SetParent(Panel1);
  plBtn1->SetBounds(2, 2, 60, 26);
  plBtn1->CaptionA()->SetCaption("朝");
  // Focus and mouse share the same two handlers, so the mouse leaving the button takes the
  // highlight away even while the button keeps the focus.
  plBtn1->OnEnter = [this](TObject* s) { plBtn1Enter(s); };
  plBtn1->OnExit = [this](TObject* s) { plBtn1Exit(s); };
  plBtn1->OnMouseEnter = [this](TObject* s, TShiftState, Integer, Integer) { plBtn1Enter(s); };
  plBtn1->OnMouseLeave = [this](TObject* s, TShiftState, Integer, Integer) { plBtn1Exit(s); };
  SBtn1 = new TShineSpeedButton(this);
  SBtn1->SetName("SBtn1");
  SBtn1->SetParent(Panel1);
  SBtn1->SetBounds(66, 2, 26, 26);
  SBtn1->SetCaption("写");
  SBtn1->SetHint("食事写真");
  SBtn1->SetShowHint(true);
  AycalBtn = new TSpeedButton(this);
  AycalBtn->SetName("AycalBtn");
  AycalBtn->SetParent(Panel1);
  AycalBtn->SetBounds(96, 2, 26, 26);
  AycalBtn->SetCaption("◎");

  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetParent(Panel1);
  Panel2->SetBounds(2, 30, 326, 110);
  Panel2->SetCaption("");
  Panel3 = new TPanel(this);
  Panel3->SetName("Panel3");
  Panel3->SetParent(Panel1);
  Panel3->SetBounds(2, 142, 326, 110);
  Panel3->SetCaption("");
  YobiPnL = new TPanel(this);
  YobiPnL->SetName("YobiPnL");
  YobiPnL->SetParent(Panel1);
  YobiPnL->SetBounds(2, 142, 218, 110);
  YobiPnL->SetCaption("");
  YobiPnL->SetVisible(false);
  // Places 0-2 go to the upper row, 3-5 to the lower and 6-7 to the spare panel. The column is i %
  // 3, or i - 6 for the spares: place 4 and place 7 both stand in column 1, at 2 + 108 = 110.
  for (Integer i = 0; i < 8; ++i) {
    TPanel* parent = i < 3 ? Panel2 : i < 6 ? Panel3 : YobiPnL;
    const Integer left = 2 + (i < 6 ? i % 3 : i - 6) * 108;
    Lab[i] = new TLabel(this);
    Lab[i]->SetName("Lab" + IntToStr(i + 1));
    Lab[i]->SetParent(parent);
    Lab[i]->SetBounds(left, 2, 104, 16);
    Lab[i]->SetCaption(kPlaceCaptions[i]);
    Img[i] = new TImage(this);
    Img[i]->SetName("Img" + IntToStr(i + 1));
    Img[i]->SetParent(parent);
    Img[i]->SetBounds(left, 20, 104, 86);
    Img[i]->SetStretch(true);
    Img[i]->SetHint("ｸﾘｯｸで料理検索！");
    Img[i]->SetShowHint(true);
  }
  ArrangePlaces();
}

void TGzDispFm::Resize() {
  ArrangePlaces();
  TFrame::Resize();
}

void TGzDispFm::ArrangePlaces() {
  // There is nothing to lay out until all four panels exist; the constructor calls this itself
  // once everything is made.
  if (Panel1 == nullptr || Panel2 == nullptr || Panel3 == nullptr || YobiPnL == nullptr) return;
  constexpr Integer kButtonsHeight = 30;
  constexpr Integer kLabelHeight = 16;
  std::vector<TPanel*> rows;
  for (TPanel* p : {Panel2, Panel3}) {
    if (p->Visible()) rows.push_back(p);
  }
  // At least 1, so that the division below holds when both rows are hidden.
  const Integer count = std::max<Integer>(static_cast<Integer>(rows.size()), 1);
  const Integer width = std::max<Integer>(Panel1->ClientWidth() - 4, 0);
  // With a client area of 330 by 260 and two rows, a row is (260 - 30 - 4) / 2 = 113 high and a
  // place (326 - 4 - 8) / 3 = 104 wide. A single visible row gets the whole 228. The spare panel
  // takes the lower row's top, and its last height when that row is hidden.
  const Integer rowHeight = std::max<Integer>((Panel1->ClientHeight() - kButtonsHeight - 2 * count) / count, 0);
  const Integer placeWidth = std::max<Integer>((width - 4 - 2 * 4) / 3, 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    rows[r]->SetBounds(2, kButtonsHeight + static_cast<Integer>(r) * (rowHeight + 2), width, rowHeight);
  }
  // The spare places stand where the lower row is.
  YobiPnL->SetBounds(2, Panel3->Top(), 2 * placeWidth + 8, Panel3->Visible() ? rowHeight : Panel3->Height());
  // The height comes from the label's present parent and not from the index, because DispInit can
  // move place 3 to the upper row. Its column stays 3 % 3 = 0, so there it lands exactly on the
  // hidden place 0.
  for (Integer i = 0; i < 8; ++i) {
    const Integer left = 2 + (i < 6 ? i % 3 : i - 6) * (placeWidth + 4);
    const Integer height = Lab[i]->Parent()->ClientHeight();
    Lab[i]->SetBounds(left, 2, placeWidth, kLabelHeight);
    Img[i]->SetBounds(left, kLabelHeight + 4, placeWidth, std::max<Integer>(height - kLabelHeight - 6, 0));
  }
}

void TGzDispFm::DispInit(Integer Meal, bool PhotoVisible, bool SnackLayout, bool CalendarVisible,
                         bool Highlight) {
  SetTag(Meal);
  plBtn1->SetTag(Meal);
  AycalBtn->SetTag(Meal);
  SBtn1->SetTag(Meal);
  SBtn1->SetVisible(PhotoVisible);
  AycalBtn->SetVisible(CalendarVisible);
  FHighlight = Highlight;
  // The mark button names its meal.
  static const char* const kMeals[4] = {"朝", "昼", "夕", "間"};
  if (Meal >= 1 && Meal <= 4) plBtn1->CaptionA()->SetCaption(kMeals[Meal - 1]);
  // Only the snacks, meal 4, change the rows, so the other meals need no new layout. Nothing here
  // undoes the snack changes: a frame once set up for the snacks keeps them if it is given another
  // meal.
  if (Meal != 4) return;
  if (SnackLayout) {
    Panel2->SetVisible(false);
  } else {
    Panel3->SetVisible(false);
    Lab[3]->SetCaption("K1");
    Lab[1]->SetCaption("K2");
    // K1's place would go with the lower row: it takes the first place of the upper row, whose own place
    // holds no dish of the snacks, so that both snack places show beside each other.
    Lab[0]->SetVisible(false);
    Img[0]->SetVisible(false);
    Lab[3]->SetParent(Panel2);
    Img[3]->SetParent(Panel2);
  }
  ArrangePlaces();
}

void TGzDispFm::SBtn1SetColor(bool HasPhoto) {
  SBtn1->Colors()->SetColor(HasPhoto ? kPhotoButtonWithPhoto : kPhotoButtonWithoutPhoto);
}

void TGzDispFm::plBtn1Enter(TObject*) {
  if (!FHighlight) return;
  plBtn1->SetGradation(false);
  Panel1->SetColor(kGzDispHighlight);
}

// Reverses both settings of plBtn1Enter, so a change to one handler needs its counterpart in the
// other.
void TGzDispFm::plBtn1Exit(TObject*) {
  if (!FHighlight) return;
  plBtn1->SetGradation(true);
  Panel1->SetColor(clBtnFace);
}

// The buttons stand for meals 1 to 4 in the order of the parameters, and a null one is skipped
// without shifting the rest. Without ShowAll a meal with no photo has its button hidden, and its
// colour is then left as it was.
void GzDispSetPhotoGlyphs(TShineSpeedButton* Button1, TShineSpeedButton* Button2, TShineSpeedButton* Button3,
                          bool ShowAll, TShineSpeedButton* Button4) {
  TShineSpeedButton* const buttons[4] = {Button1, Button2, Button3, Button4};
  for (Integer m = 0; m < 4; ++m) {
    if (buttons[m] == nullptr) continue;
    const bool hasPhoto = !MealPhotos[m].empty();
    buttons[m]->SetVisible(ShowAll || hasPhoto);
    if (ShowAll || hasPhoto)
      buttons[m]->Colors()->SetColor(hasPhoto ? kPhotoButtonWithPhoto : kPhotoButtonWithoutPhoto);
  }
}

void GzDispShowPhoto(TControl* Button, TZmImageFm* Zoom, TPoint& Point) {
  // Done before the tag is checked, so Point is filled in even when no photo is opened.
  SaveMousePos(Point);
  const Integer meal = Button->Tag();
  if (meal < 1 || meal > 4) return;
  // A zoom window without a size gets 100 by 100 before the photo is loaded into it; a size
  // already set is kept.
  if (Zoom->Width() <= 0) Zoom->SetWidth(100);
  if (Zoom->Height() <= 0) Zoom->SetHeight(100);
  // The name comes from the stored day: only a plain file name inside the photo folder is opened.
  Zoom->ZmImg_DirCall(kZmView, ScrJpgFolder, MealPhotos[meal - 1]);
}
