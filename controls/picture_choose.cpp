/*
 * Lets the user pick a photo, stores it at the path of the current record and draws it stretched
 * over an image control. ChoosePictureFile leads the way: dialog, target path, store, then
 * DrawPictureFile, which also refreshes the zoom ratios. CurrentPicturePath decides the target and
 * changes only after a successful store.
 */
#include "controls/picture_choose.h"

#include <memory>

#include "base/folders.h"
#include "controls/pbas_jpg.h"
#include "platform/rtl/files.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/ext_ctrls_misc.h"
#include "platform/vcl/picture.h"

AnsiString CurrentPicturePath;
double ZoomRatioX = 1.0;
double ZoomRatioY = 1.0;

AnsiString PictureStoreFailedMessage(const AnsiString& Target) {
  return AnsiString("画像を保存できませんでした。") + "\r\n" + Target;
}

void SetBoundsIfPositive(Integer Left, Integer Top, Integer Width, Integer Height, TControl* Control) {
  if (Left > 0) Control->SetLeft(Left);
  if (Top > 0) Control->SetTop(Top);
  if (Width > 0) Control->SetWidth(Width);
  if (Height > 0) Control->SetHeight(Height);
}

void UpdateZoomRatios(TImage* Image) {
  const TPicture* picture = Image->Picture();
  ZoomRatioX = Image->Width() > 0 ? static_cast<double>(picture->Width()) / Image->Width() : 1.0;
  ZoomRatioY = Image->Height() > 0 ? static_cast<double>(picture->Height()) / Image->Height() : 1.0;
}

AnsiString PictureTargetPath(const TOpenDialog* Dialog) {
  // The split leaves its result in the shared PathParts, which the next lines read.
  SplitPathParts(CurrentPicturePath);
  if (PathParts.Folder.empty()) return "";
  if (PathParts.FileName.empty()) return PathParts.Folder + ExtractFileName(Dialog->FileName());
  return CurrentPicturePath;
}

bool ChoosePictureFile(TImage* Image) {
  auto dialog = std::make_unique<TOpenPictureDialog>(nullptr);
  dialog->SetTitle("画像選択");
  if (!dialog->Execute()) return false;
  // An existing file is replaced under its own name; the chosen file's name counts only for a path
  // that is just a folder.
  const AnsiString target = FileExistsSafe(CurrentPicturePath) ? CurrentPicturePath : PictureTargetPath(dialog.get());
  if (target.empty() || !StorePictureFile(dialog->FileName(), target)) {
    MessageDlg(PictureStoreFailedMessage(target), mtError, mbOK, 0);
    return false;
  }
  CurrentPicturePath = target;
  return DrawPictureFile(Image, CurrentPicturePath);
}

bool DrawPictureFile(TImage* Image, const AnsiString& FileName) {
  // Loading into a temporary image keeps the visible one untouched when the load fails.
  auto temp = std::make_unique<TImage>(Image);
  if (!LoadPictureFile(temp.get(), FileName, true)) return false;
  Image->Canvas()->StretchDraw(Image->ClientRect(), temp->Picture()->Graphic());
  // Must follow the drawing, which can give an empty image its bitmap and so change the picture
  // size.
  UpdateZoomRatios(Image);
  return true;
}
