// TGzDispFm, the meal photo frame: one meal's tray of dish pictures with its photo and calendar buttons, on
// the daily record, the evaluation screen and the monthly record, which fill the pictures and handle their
// clicks; with the two routines of the screens' meal photo buttons. Main thread only.
#pragma once

#include <array>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"

class TImage;
class TLabel;
class TPanel;
class TShineSpeedButton;
class TSpeedButton;
class TZmImageFm;
class TplButton;

// The photo buttons' colours with and without a photo of the meal.
inline constexpr TColor kPhotoButtonWithPhoto = 0xE6ECFF;
inline constexpr TColor kPhotoButtonWithoutPhoto = 0xE9E9E9;
// The frame's panel while its meal button is highlighted.
inline constexpr TColor kGzDispHighlight = 0x4080FF;

class TGzDispFm : public TFrame {
 public:
  explicit TGzDispFm(TComponent* AOwner);
  AnsiString ClassName() const override { return "TGzDispFm"; }

  TPanel* Panel1 = nullptr;
  TplButton* plBtn1 = nullptr;
  TShineSpeedButton* SBtn1 = nullptr;
  TSpeedButton* AycalBtn = nullptr;
  // The upper dish places (Img1 to Img3) and the lower ones (Img4 to Img6).
  TPanel* Panel2 = nullptr;
  TPanel* Panel3 = nullptr;
  // Img[i] and Lab[i] are Img1... and Lab1..., i from 0; 6 and 7 stand on the spare panel.
  std::array<TImage*, 8> Img{};
  std::array<TLabel*, 8> Lab{};
  TPanel* YobiPnL = nullptr;

  // The meal (1 to 4) as the tag of the frame, plBtn1, AycalBtn and SBtn1; the photo and calendar buttons
  // shown or hidden; the highlight switch. The snack (4) shows only the upper places with SnackLayout, else
  // only the lower ones, the places relabelled "K1" and "K2".
  void DispInit(Integer Meal, bool PhotoVisible, bool SnackLayout, bool CalendarVisible, bool Highlight);
  void SBtn1SetColor(bool HasPhoto);
  bool Highlight() const { return FHighlight; }

  void plBtn1Enter(TObject* Sender);
  void plBtn1Exit(TObject* Sender);

 protected:
  // The dish places share the frame's room below its buttons, whatever its size: one row of three places
  // for each place panel shown, each picture under its label.
  void Resize() override;

 private:
  void ArrangePlaces();
  bool FHighlight = false;
};

// For each meal photo button in order (breakfast, lunch, dinner, snack) and its name in MealPhotos: shown,
// in the colour with or without a photo, when ShowAll is set or the meal has a photo; hidden otherwise.
void GzDispSetPhotoGlyphs(TShineSpeedButton* Button1, TShineSpeedButton* Button2, TShineSpeedButton* Button3,
                          bool ShowAll, TShineSpeedButton* Button4);
// The photo of the clicked button's meal (tag 1 to 4, its name in MealPhotos) from the ScrJpg folder in the
// zoom frame, which gets a width and height of 100 when it has none; Point receives the pointer's position.
// Nothing for another tag.
void GzDispShowPhoto(TControl* Button, TZmImageFm* Zoom, TPoint& Point);
