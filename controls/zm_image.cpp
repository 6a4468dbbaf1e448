/*
 * Runs a frame that shows one picture file and lets the user zoom into it, overwrite, reload,
 * delete or replace it, and drag or resize the frame. The ZmImg_ entry methods set the mode and
 * path, show the frame and load or choose the picture; after that, button clicks reach Zm_Comand
 * through each button's Tag. Zooming changes only the picture in memory, so the file named by
 * CurrentPicturePath is the source for undoing it and the target for keeping it. The mouse
 * handlers work in down, move, up order, each group guarded by its own flag.
 */
#include "controls/zm_image.h"

#include <algorithm>

#include "base/folders.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/sounds.h"
#include "controls/pbas_jpg.h"
#include "controls/picture_choose.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/picture.h"

namespace {

constexpr Integer kSoundToClose = 12;
constexpr Integer kSoundNoZoom = 13;
constexpr Integer kSoundCommand = 14;

template <class T>
T* Make(TZmImageFm* Frame, TWinControl* Parent, const char* Name) {
  // The frame owns the control and frees it, while Parent only decides where it is shown.
  T* control = new T(Frame);
  control->SetName(Name);
  control->SetParent(Parent);
  return control;
}

// The resize grip's face: diagonal strokes toward the bottom-right corner, as a window's size grip shows.
void SetGripGlyph(TSpeedButton* Button) {
  constexpr Integer kSide = 11;
  TBitmap glyph;
  glyph.SetSize(kSide, kSide);
  TCanvas* c = glyph.Canvas();
  // The bottom-left pixel's colour is the glyph's transparent one.
  c->Brush()->SetColor(clOlive);
  c->FillRect(Rect(0, 0, kSide, kSide));
  // d takes the values 1, 5 and 9, each giving a white stroke from the right edge to the bottom
  // edge with a grey one beside it. Column 0 is never drawn on, so the bottom-left pixel keeps the
  // transparent colour.
  for (Integer d = 1; d < kSide - 1; d += 4) {
    c->Pen()->SetColor(clWhite);
    c->MoveTo(kSide - 1, d);
    c->LineTo(d, kSide - 1);
    c->Pen()->SetColor(static_cast<TColor>(0x808080));
    c->MoveTo(kSide - 1, d + 1);
    c->LineTo(d + 1, kSide - 1);
  }
  Button->SetGlyph(&glyph);
}

void StyleShineButton(TShineSpeedButton* Button) {
  Button->ActiveColors()->SetColor(static_cast<TColor>(16766975));
  Button->ActiveColors()->SetGradColor(static_cast<TColor>(4227327));
  Button->ActiveColors()->SetGradation(true);
  Button->SetActiveColorsEnabled(true);
  Button->Font()->SetName("ＭＳ Ｐゴシック");
  Button->Font()->SetHeight(-13);
  Button->Font()->SetStyle(fsBold);
  // Assign copies the whole font, so the active colour and height must be set after it or they
  // would be overwritten.
  Button->ActiveFont()->Assign(Button->Font());
  Button->ActiveFont()->SetColor(clRed);
  Button->ActiveFont()->SetHeight(-17);
  Button->SetAlMargin(10);
  Button->SetCursor(crHandPoint);
  Button->SetAnchors(akTop | akRight);
}

// Only Yes counts as consent; any other result of the dialog is a refusal.
bool Ask(const AnsiString& Question) { return MessageDlg(Question, mtConfirmation, mbYes | mbNo, 0) == mrYes; }

}  // namespace

TZmImageFm::TZmImageFm(TComponent* AOwner) : TFrame(AOwner) {
  SetName("ZmImageFm");
  // The design size comes first because the right and bottom anchored buttons below are placed by
  // the same 320 and 253, and keep their distance to those edges when the frame is resized.
  SetBounds(0, 0, 320, 253);

  ZmPnl = Make<TPanel>(this, this, "ZmPnl");
  // A VCL control can take its name as its caption when it is named, so the text is blanked
  // afterwards.
  ZmPnl->SetCaption("");
  ZmPnl->SetAlign(alClient);

  ZmTaitBn = Make<TShineSpeedButton>(this, ZmPnl, "ZmTaitBn");
  ZmTaitBn->SetAlign(alTop);
  ZmTaitBn->SetHeight(21);
  ZmTaitBn->SetTag(1);
  ZmTaitBn->SetCursor(crArrow);
  ZmTaitBn->Font()->SetName("ＭＳ ゴシック");
  ZmTaitBn->Font()->SetHeight(-12);
  ZmTaitBn->ActiveFont()->Assign(ZmTaitBn->Font());
  ZmTaitBn->ActiveFont()->SetColor(clMaroon);
  ZmTaitBn->SetMargin(50);
  ZmTaitBn->SetSpacing(20);
  ZmTaitBn->SetCaption("OK");
  ZmTaitBn->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    ZmTaitBnDown(s, b, sh, x, y);
  };
  ZmTaitBn->OnMouseMove = [this](TObject* s, TShiftState sh, Integer x, Integer y) { ZmTaitBnMouseMove(s, sh, x, y); };
  ZmTaitBn->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    ZmTaitBnMouseUp(s, b, sh, x, y);
  };

  Zm_img = Make<TImage>(this, ZmPnl, "Zm_img");
  Zm_img->SetAlign(alClient);
  Zm_img->SetStretch(true);
  Zm_img->SetDragCursor(crSizeAll);
  Zm_img->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    Zm_imgMouseDown(s, b, sh, x, y);
  };
  Zm_img->OnMouseMove = [this](TObject* s, TShiftState sh, Integer x, Integer y) { Zm_imgMouseMove(s, sh, x, y); };
  Zm_img->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    Zm_imgMouseUp(s, b, sh, x, y);
  };

  // One handler serves all five buttons, so a new button needs only a Tag that Zm_Comand knows.
  auto click = [this](TObject* Sender) { Zm_BtnClick(Sender); };
  Zm_ReWriteBtn = Make<TSpeedButton>(this, ZmPnl, "Zm_ReWriteBtn");
  Zm_ReWriteBtn->SetBounds(4, 1, 19, 19);
  Zm_ReWriteBtn->SetTag(kZmRewrite);
  Zm_ReWriteBtn->SetHint("現在の伸縮率で上書きします");
  Zm_ReWriteBtn->SetCaption("上");
  Zm_ReWriteBtn->SetVisible(false);
  Zm_ReLoadBtn = Make<TSpeedButton>(this, ZmPnl, "Zm_ReLoadBtn");
  Zm_ReLoadBtn->SetBounds(24, 1, 19, 18);
  Zm_ReLoadBtn->SetTag(kZmReload);
  Zm_ReLoadBtn->SetHint("元に戻す");
  Zm_ReLoadBtn->SetCaption("元");
  Zm_DeleteBtn = Make<TShineSpeedButton>(this, ZmPnl, "Zm_DeleteBtn");
  // The three right-hand buttons stand side by side: delete at 243, change at 267 and close at
  // 291, each starting where the one before ends.
  Zm_DeleteBtn->SetBounds(320 - 27 - 2 - 2 * 24, 1, 24, 18);
  Zm_DeleteBtn->SetTag(kZmDelete);
  Zm_DeleteBtn->SetHint("削除");
  Zm_DeleteBtn->SetCaption("削");
  StyleShineButton(Zm_DeleteBtn);
  Zm_ChangeBtn = Make<TShineSpeedButton>(this, ZmPnl, "Zm_ChangeBtn");
  Zm_ChangeBtn->SetBounds(320 - 27 - 2 - 24, 1, 24, 18);
  Zm_ChangeBtn->SetTag(kZmChange);
  Zm_ChangeBtn->SetHint("画像選択");
  Zm_ChangeBtn->SetCaption("選");
  StyleShineButton(Zm_ChangeBtn);
  Zm_CloseBtn = Make<TSpeedButton>(this, ZmPnl, "Zm_CloseBtn");
  Zm_CloseBtn->SetBounds(320 - 27 - 2, 2, 27, 17);
  Zm_CloseBtn->SetTag(kZmClose);
  Zm_CloseBtn->SetHint("閉じます");
  Zm_CloseBtn->SetCaption("×");
  Zm_CloseBtn->SetAnchors(akTop | akRight);
  for (TControl* button : std::initializer_list<TControl*>{Zm_ReWriteBtn, Zm_ReLoadBtn, Zm_DeleteBtn, Zm_ChangeBtn,
                                                           Zm_CloseBtn}) {
    button->SetShowHint(true);
    button->OnClick = click;
  }

  RszBtn = Make<TSpeedButton>(this, ZmPnl, "RszBtn");
  RszBtn->SetBounds(320 - 15, 253 - 18, 15, 18);
  RszBtn->SetAnchors(akRight | akBottom);
  RszBtn->SetCursor(crSizeNWSE);
  SetGripGlyph(RszBtn);
  RszBtn->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    RszBtnMouseDown(s, b, sh, x, y);
  };
  RszBtn->OnMouseMove = [this](TObject* s, TShiftState sh, Integer x, Integer y) { RszBtnMouseMove(s, sh, x, y); };
  RszBtn->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    RszBtnMouseUp(s, b, sh, x, y);
  };

  ZmFgEd = Make<TEdit>(this, ZmPnl, "ZmFgEd");
  ZmFgEd->SetText("");
  // The hidden edit serves as a signal: its text becomes "*" after a deletion and "@" after a
  // picture is chosen in the view-or-choose mode, and OnChange passes this on.
  ZmFgEd->SetVisible(false);
  ZmFgEd->OnChange = [this](TObject* Sender) { ZmFgEdChange(Sender); };
  // This has to come last, as it touches both zoom buttons and the edit.
  ZmResetZoom();
}

void TZmImageFm::ZmResetZoom() {
  FZoomDrag = 0;
  FZoomRect = TRect();
  // An enabled reload button also means that the picture is zoomed: a right click on the picture
  // reads this state.
  Zm_ReLoadBtn->SetEnabled(false);
  Zm_ReWriteBtn->SetVisible(false);
  ZmFgEd->SetText("");
}

void TZmImageFm::ZmPrepareShow(const AnsiString& FileName) {
  ZmResetZoom();
  Zm_ChangeBtn->SetVisible(true);
  Zm_DeleteBtn->SetVisible(true);
  // The old picture is dropped first, so a missing file shows an empty frame and not the previous
  // image.
  Zm_img->Picture()->Assign(nullptr);
  SetVisible(true);
  ZmTaitBn->SetCaption(Format("%s", {ExtractFileName(FileName)}));
  CurrentPicturePath = FileName;
}

bool TZmImageFm::ZmImg_Call(Integer Mode, const AnsiString& FileName) {
  // The position is saved before MoveMouseToControl moves the pointer, so that CloseFrame can put
  // it back.
  if (FKeepsMousePos) SaveMousePos(FMousePos);
  FOverwritten = false;
  FMode = Mode;
  ZmPrepareShow(FileName);
  switch (Mode) {
    case kZmView:
      Zm_ChangeBtn->SetVisible(false);
      Zm_DeleteBtn->SetVisible(false);
      if (FileName.empty()) return false;
      // A missing file still counts as shown in this mode: the frame stays open without a picture
      // and the result is true.
      if (FileExists(FileName)) DrawPictureFile(Zm_img, FileName);
      MoveMouseToControl(Zm_CloseBtn, kSoundToClose, 1);
      return true;
    case kZmViewOrChoose:
      if (FileName.empty()) return false;
      if (FileExists(FileName)) {
        DrawPictureFile(Zm_img, FileName);
        MoveMouseToControl(Zm_CloseBtn, kSoundToClose, 1);
        return true;
      }
      // With a name but no file, the user is asked for a picture. Choosing one keeps the frame
      // open; cancelling hides it and returns false.
      if (Zm_SelectSaveCall()) {
        MoveMouseToControl(Zm_CloseBtn, kSoundToClose, 1);
        return true;
      }
      SetVisible(false);
      return false;
    case kZmChoose: {
      // In this mode the frame is only up during the choice and is hidden whatever the answer; the
      // result tells whether a picture was chosen.
      const bool chosen = Zm_SelectSaveCall();
      SetVisible(false);
      return chosen;
    }
    default:
      return false;
  }
}

bool TZmImageFm::ZmImg_Disp(Integer Left, Integer Top, Integer Width, Integer Height, Integer Mode,
                            const AnsiString& FileName) {
  SetBoundsIfPositive(Left, Top, Width, Height, ZmPnl);
  // An empty name is passed on without an extension, because ZmImg_Call recognises a missing name
  // by its being empty.
  return ZmImg_Call(Mode, FileName.empty() || !FAddsJpgExt ? FileName : DefaultJpgExt(FileName));
}

bool TZmImageFm::ZmImg_DirCall(Integer Mode, const AnsiString& Folder, const AnsiString& Name) {
  // The name comes from a record: it must stay a plain file name inside Folder.
  if (LastDelimiter("\\/:", Name) > 0 || AnsiPos("..", Name) > 0) return false;
  // The name is checked before ZmImg_Call, so a refused name leaves the frame, mode and current
  // path as they were. The test for ".." also refuses a name such as "a..b".
  return ZmImg_Call(Mode, Folder + "\\" + DefaultJpgExt(Name));
}

// Swaps the picture in an open frame without going through ZmImg_Call, so the mode and the saved
// pointer position stay as they are.
void TZmImageFm::ZmImg_Chenge(const AnsiString& FileName) {
  Zm_img->Picture()->Assign(nullptr);
  SetVisible(true);
  ZmTaitBn->SetCaption(Format("%s", {ExtractFileName(FileName)}));
  CurrentPicturePath = FileName;
  if (FileExists(FileName)) DrawPictureFile(Zm_img, FileName);
}

void TZmImageFm::CloseFrame() {
  SetVisible(false);
  if (FKeepsMousePos) RestoreMousePos(FMousePos);
}

void TZmImageFm::Zm_Comand(Integer Command) {
  switch (Command) {
    case kZmRewrite:
      // Answering No returns at once, which skips the sound and the closing steps after the
      // switch; commands that go through leave by break and reach them.
      if (!Ask(zm_msg::SAskRewrite)) return;
      {
        const bool written = SaveImageAsJpeg(Zm_img, CurrentPicturePath, kZmRewriteQuality);
        if (FRecordsOverwrite) FOverwritten = written;
      }
      break;
    case kZmReload:
      DrawPictureFile(Zm_img, CurrentPicturePath);
      break;
    case kZmDelete:
      if (!Ask(AnsiString(zm_msg::SAskDelete) + "\r\n" + ExtractFileName(CurrentPicturePath))) return;
      DeleteFileByName(CurrentPicturePath);
      // The text is set after the deletion call, so a change handler that looks at the folder runs
      // after it.
      ZmFgEd->SetText("*");
      break;
    case kZmChange:
      Zm_SelectSaveCall();
      break;
    case kZmClose:
      break;
    default:
      return;
  }
  PlaySoundNo(kSoundCommand);
  // After a rewrite or a reload the shown picture counts as the file's own, so there is no zoom
  // left to undo or keep.
  if (Command == kZmRewrite || Command == kZmReload) ZmResetZoom();
  if (Command == kZmDelete || Command == kZmClose) CloseFrame();
}

void TZmImageFm::Zm_BtnClick(TObject* Sender) {
  // A sender that is not a component has no Tag and is ignored.
  if (const auto* component = dynamic_cast<const TComponent*>(Sender)) Zm_Comand(component->Tag());
}

bool TZmImageFm::Zm_SelectSaveCall() {
  const bool chosen = ChoosePicture();
  // Only the view-or-choose mode sends the signal; in other modes the caller has just the return
  // value.
  if (chosen && FMode == kZmViewOrChoose) ZmFgEd->SetText("@");
  return chosen;
}

bool TZmImageFm::ChoosePicture() { return ChoosePictureFile(Zm_img); }

void TZmImageFm::ZmFgEdChange(TObject* /*Sender*/) {}

void TZmImageFm::ZmIni_Read(const AnsiString& Section, bool AVisible) {
  SetVisible(AVisible);
  const TBoundsRect b = IniReadBounds(Section, Name());
  // Right and Bottom hold the width and height here, matching the order in which ZmIni_Write
  // stores them.
  SetBounds(b.Left, b.Top, b.Right, b.Bottom);
}

void TZmImageFm::ZmIni_Write(const AnsiString& Section) {
  IniWriteBounds(Section, Name(), Left(), Top(), Width(), Height());
}

// ---- Zoom by rectangle -----------------------------------------------------------------------------------

TPoint TZmImageFm::PicturePoint(Integer X, Integer Y) const {
  // Turns a position on the stretched image into one in the picture's own pixels: with a ratio of
  // 2.5, x = 40 becomes 100.
  return Point(static_cast<Integer>(Round(X * ZoomRatioX)), static_cast<Integer>(Round(Y * ZoomRatioY)));
}

// DrawFocusRect inverts pixels, so drawing the same rectangle twice removes it. Callers must
// therefore draw once more with unchanged corners before altering FZoomRect. The comparison uses
// !=, so a drag up or to the left shows a frame too.
void TZmImageFm::DrawZoomFrame() {
  if (FZoomRect.Right != FZoomRect.Left && FZoomRect.Bottom != FZoomRect.Top)
    Zm_img->Canvas()->DrawFocusRect(FZoomRect);
}

void TZmImageFm::Zm_imgMouseDown(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, Integer X,
                                 Integer Y) {
  // Zooming draws on the image's canvas, which a TImage offers only for a bitmap, so other kinds
  // of picture are ignored.
  if (dynamic_cast<TBitmap*>(Zm_img->Picture()->Graphic()) == nullptr) return;
  if (Button == mbRight) {
    // A right click undoes a zoom if there is one; otherwise it takes the pointer to the close
    // button.
    if (Zm_ReLoadBtn->Enabled())
      Zm_Comand(kZmReload);
    else
      MoveMouseToControl(Zm_CloseBtn, kSoundNoZoom, 1);
    return;
  }
  const TPoint p = PicturePoint(X, Y);
  // Both corners start at the same point, so the first move finds no frame to erase.
  FZoomRect = TRect{p.X, p.Y, p.X, p.Y};
  FZoomDrag = 1;
}

void TZmImageFm::Zm_imgMouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, Integer X, Integer Y) {
  if (FZoomDrag != 1) return;
  // The old frame is erased before its corner changes; afterwards its position would be lost and
  // its trace would stay in the picture.
  DrawZoomFrame();
  const TPoint p = PicturePoint(X, Y);
  FZoomRect.Right = p.X;
  FZoomRect.Bottom = p.Y;
  DrawZoomFrame();
}

void TZmImageFm::Zm_imgMouseUp(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/, Integer /*X*/,
                               Integer /*Y*/) {
  if (FZoomDrag != 1) return;
  // The frame is erased before the copy, or its dotted lines would be enlarged into the zoomed
  // picture.
  DrawZoomFrame();
  TCanvas* canvas = Zm_img->Canvas();
  canvas->CopyRect(Zm_img->ClientRect(), canvas, FZoomRect);
  // The copy changes how the picture fills the control, so the ratios are refreshed before the
  // next PicturePoint call.
  UpdateZoomRatios(Zm_img);
  Zm_ReLoadBtn->SetEnabled(true);
  Zm_ReWriteBtn->SetVisible(true);
  FZoomRect = TRect();
  FZoomDrag = 0;
}

// ---- Moving and resizing ---------------------------------------------------------------------------------

void TZmImageFm::ZmTaitBnDown(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/, Integer X,
                              Integer Y) {
  FTitleDrag = true;
  FTitleGrab = Point(X, Y);
}

void TZmImageFm::ZmTaitBnMouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, Integer X, Integer Y) {
  if (!FTitleDrag || Parent() == nullptr) return;
  // The button moves with the frame, so the pointer is taken in the parent's coordinates, which
  // stand still. Grabbed at (10, 5) with the pointer at (110, 45) in the parent, the frame goes to
  // (100, 40).
  const TPoint p = Parent()->ScreenToClient(ClientToScreen(Point(X, Y)));
  const Integer top = p.Y - FTitleGrab.Y;
  // A top above the parent's edge becomes 1, which keeps the title bar within reach.
  SetBounds(p.X - FTitleGrab.X, top < 0 ? 1 : top, Width(), Height());
}

void TZmImageFm::ZmTaitBnMouseUp(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/,
                                 Integer /*X*/, Integer /*Y*/) {
  FTitleDrag = false;
}

void TZmImageFm::RszBtnMouseDown(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/, Integer X,
                                 Integer Y) {
  FResizing = true;
  // The grip moves with the corner it drags, so the grab point is kept in the frame's coordinates,
  // whose origin does not move while resizing.
  FResizeGrab = ScreenToClient(RszBtn->ClientToScreen(Point(X, Y)));
  FResizeWidth = Width();
  FResizeHeight = Height();
}

void TZmImageFm::RszBtnMouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, Integer X, Integer Y) {
  if (!FResizing) return;
  const TPoint p = ScreenToClient(RszBtn->ClientToScreen(Point(X, Y)));
  // The size is worked out from the size at the grab, not the last one, so errors do not add up: a
  // width of 320 grabbed at 310 with the pointer at 350 becomes 360. Dragging past the top-left
  // corner stops at 0.
  SetBounds(Left(), Top(), std::max(0, FResizeWidth + p.X - FResizeGrab.X),
            std::max(0, FResizeHeight + p.Y - FResizeGrab.Y));
  // Repaint draws at once, so the picture follows the grip during the drag.
  Repaint();
}

void TZmImageFm::RszBtnMouseUp(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/, Integer /*X*/,
                               Integer /*Y*/) {
  FResizing = false;
}
