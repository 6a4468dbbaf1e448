// The mail program's edition of the weekly sheet: a received week package shown in the sheet with the
// mail program's reading options, its settings, help topics and picture frame, the reply memo going to the
// guidance reply's lines (SidoMemoLines). Main thread only.
#pragma once

#include "controls/zm_image.h"
#include "platform/rtl/sys_types.h"

// Opens the viewer on a week package (a ".csv" file): returns the form's modal result, kWeekReplyResult (10)
// when the reply button closed it, SidoMemoLines then holding the memo's lines. An empty path shows the
// days of the current transfer record from the database. Only the reply button replaces SidoMemoLines.
Integer LettrioCkWeek_Call(const AnsiString& PackagePath);

// The mail program's picture frame: a file name is shown as it stands (no picture folder put before a bare
// name), no mouse position is kept and closing does not move the mouse back, an overwrite records nothing,
// and a chosen picture is copied to the current picture path through the mail program's JPEG shrink (at most
// 40000 bytes), then shown stretched.
class TZmImageMailFm : public TZmImageFm {
 public:
  explicit TZmImageMailFm(TComponent* AOwner);
  AnsiString ClassName() const override { return "TZmImageMailFm"; }

 protected:
  bool ChoosePicture() override;
};

// Where the mail program's screens keep their window placements.
inline constexpr const char* kLettrioPlacementKey = "Software\\Lettrio\\Dialogs";

// The byte limit of a picture the mail frame stores.
constexpr Integer kMailPictureLimit = 40000;
