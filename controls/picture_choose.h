// Choosing a picture for a record: the picture-preview open dialog, the photo stored in the picture folder
// (pbas_jpg.h), and drawn stretched over an image control, with the ratios that turn points on the
// stretched image into picture points. CurrentPicturePath and the ratios are one for the whole program:
// only one zoom frame is in use at a time. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"

class TControl;
class TImage;
class TOpenDialog;

// The picture file the zoom frame shows and edits; the host screens read and set it too.
extern AnsiString CurrentPicturePath;
// Picture width / image-control width and picture height / image-control height (UpdateZoomRatios).
extern double ZoomRatioX;
extern double ZoomRatioY;

// Sets each bound of the control whose value is above 0.
void SetBoundsIfPositive(Integer Left, Integer Top, Integer Width, Integer Height, TControl* Control);
// The ratios for the image's picture; a control without width or height keeps the ratio 1 on that side.
void UpdateZoomRatios(TImage* Image);
// Where a chosen picture is stored when CurrentPicturePath names no file: "" for a path without a folder,
// the folder with the chosen file's name for a path that names only a folder, else CurrentPicturePath.
AnsiString PictureTargetPath(const TOpenDialog* Dialog);
// The dialog "画像選択"; the chosen photo stored at CurrentPicturePath (or PictureTargetPath) and drawn
// over the image. False for Cancel, and for a store that failed (reported to the user in a message box;
// CurrentPicturePath is then left as it was). A chosen file that is no JPEG raises the invalid-JPEG
// exception with nothing stored.
bool ChoosePictureFile(TImage* Image);
// The file stretched over the image's whole client area (the image's picture becomes a bitmap of its size
// when it was empty), then UpdateZoomRatios. True when the file was loaded and drawn.
bool DrawPictureFile(TImage* Image, const AnsiString& FileName);

// The message of a chosen picture that could not be stored at Target.
AnsiString PictureStoreFailedMessage(const AnsiString& Target);
