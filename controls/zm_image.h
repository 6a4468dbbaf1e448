// TZmImageFm, the picture viewer frame the record and dish screens embed: it shows CurrentPicturePath
// stretched over its image, zooms into a rectangle the user drags, undoes the zoom, overwrites the file at
// the current zoom, deletes the file, stores a newly chosen photo, moves by its title bar and resizes by its
// corner grip; its bounds are kept in the INI file under the host's section. The frame owns its controls and
// lives as long as its host form. Main thread only.
//
// ZmFgEd tells the host what happened: "@" after a new picture was stored in mode 1, "*" after the file was
// deleted, empty otherwise.
#pragma once

#include "controls/shine_speed_button.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_edit.h"

// The modes of ZmImg_Call.
inline constexpr Integer kZmView = 0;
inline constexpr Integer kZmViewOrChoose = 1;
inline constexpr Integer kZmChoose = 2;

// The commands of Zm_Comand, the Tags of their buttons.
inline constexpr Integer kZmRewrite = 1;
inline constexpr Integer kZmReload = 2;
inline constexpr Integer kZmDelete = 3;
inline constexpr Integer kZmChange = 4;
inline constexpr Integer kZmClose = 5;

// The quality of an overwrite at the current zoom.
inline constexpr Integer kZmRewriteQuality = 40;

class TZmImageFm : public TFrame {
 public:
  explicit TZmImageFm(TComponent* AOwner);
  AnsiString ClassName() const override { return "TZmImageFm"; }

  TPanel* ZmPnl;
  TImage* Zm_img;
  TShineSpeedButton* ZmTaitBn;
  TSpeedButton* Zm_ReWriteBtn;
  TSpeedButton* Zm_ReLoadBtn;
  TShineSpeedButton* Zm_DeleteBtn;
  TShineSpeedButton* Zm_ChangeBtn;
  TSpeedButton* Zm_CloseBtn;
  TSpeedButton* RszBtn;
  TEdit* ZmFgEd;

  // Shows the frame for FileName in a mode: 0 view (true unless the path is empty), 1 view or, for a missing
  // file, choose (true when a picture is shown), 2 choose (true when a picture was chosen and stored; the
  // frame is hidden again).
  bool ZmImg_Call(Integer Mode, const AnsiString& FileName);
  // The panel's bounds that are above 0, then ZmImg_Call with ".jpg" added to a name without extension.
  bool ZmImg_Disp(Integer Left, Integer Top, Integer Width, Integer Height, Integer Mode, const AnsiString& FileName);
  // ZmImg_Call for Folder + "\" + Name (".jpg" added when Name has none). A name with a folder separator, a
  // drive or ".." is refused: false, and nothing is shown.
  bool ZmImg_DirCall(Integer Mode, const AnsiString& Folder, const AnsiString& Name);
  // Shows FileName in the frame as it stands (zoom state and buttons untouched).
  void ZmImg_Chenge(const AnsiString& FileName);
  void Zm_Comand(Integer Command);
  void Zm_BtnClick(TObject* Sender);
  bool Zm_SelectSaveCall();
  void ZmFgEdChange(TObject* Sender);
  void ZmIni_Read(const AnsiString& Section, bool AVisible);
  void ZmIni_Write(const AnsiString& Section);

  void Zm_imgMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void Zm_imgMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
  void Zm_imgMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void ZmTaitBnDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void ZmTaitBnMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
  void ZmTaitBnMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void RszBtnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void RszBtnMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
  void RszBtnMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);

  Integer Mode() const { return FMode; }
  // Set after an overwrite wrote the file; cleared whenever a picture is shown.
  bool Overwritten() const { return FOverwritten; }
  // The zoom rectangle being dragged, in picture coordinates.
  const TRect& ZoomRect() const { return FZoomRect; }
  bool ZoomDragging() const { return FZoomDrag != 0; }

 protected:
  // Where an edition of the frame differs: ZmImg_Call remembers the mouse position and closing moves it
  // back; an overwrite sets Overwritten; ZmImg_Disp adds ".jpg" to a name without extension.
  bool FKeepsMousePos = true;
  bool FRecordsOverwrite = true;
  bool FAddsJpgExt = true;
  // The picture choice: the dialog, the chosen file stored at CurrentPicturePath and drawn over Zm_img.
  virtual bool ChoosePicture();

 private:
  void ZmResetZoom();
  void ZmPrepareShow(const AnsiString& FileName);
  void DrawZoomFrame();
  TPoint PicturePoint(Integer X, Integer Y) const;
  void CloseFrame();

  TPoint FMousePos;
  Integer FZoomDrag = 0;
  TRect FZoomRect;
  bool FTitleDrag = false;
  TPoint FTitleGrab;
  bool FResizing = false;
  TPoint FResizeGrab;
  Integer FResizeWidth = 0;
  Integer FResizeHeight = 0;
  Integer FMode = kZmView;
  bool FOverwritten = false;
};

namespace zm_msg {
inline constexpr const char* SAskRewrite = "現在の伸縮率で上書きしますか？";
inline constexpr const char* SAskDelete = "この画像ファイルを削除しますか？";
}  // namespace zm_msg
