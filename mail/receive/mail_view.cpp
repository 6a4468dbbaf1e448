#include "mail/receive/mail_view.h"

#include <memory>

#include "app/week/weekly_sheet.h"
#include "controls/picture_choose.h"
#include "mail/start/mail_accounts.h"
#include "mail/start/mail_yes_no.h"
#include "mail/mail_pictures.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/dialogs.h"

TZmImageMailFm::TZmImageMailFm(TComponent* AOwner) : TZmImageFm(AOwner) {
  FKeepsMousePos = false;
  FRecordsOverwrite = false;
  FAddsJpgExt = false;
}

bool TZmImageMailFm::ChoosePicture() {
  auto dialog = std::make_unique<TOpenPictureDialog>(nullptr);
  dialog->SetTitle("画像選択");
  if (!dialog->Execute()) return false;
  // The picture goes where the frame was opened on; without a path there is nowhere to put it.
  const AnsiString target = CurrentPicturePath;
  try {
    if (target.empty()) throw Exception("no target");
    ShrinkJpegFile(dialog->FileName(), target, kMailPictureLimit);
  } catch (const Exception&) {
    MessageDlg(PictureStoreFailedMessage(target), mtError, mbOK, 0);
    return false;
  }
  return DrawPictureFile(Zm_img, target);
}

Integer LettrioCkWeek_Call(const AnsiString& PackagePath) {
  TWeekSheetOptions options;
  options.Data = LettrioWeekOptions();
  options.ReplyTarget = &SidoMemoLines;
  options.ClearReplyOnOpen = false;
  options.PlacementKey = kLettrioPlacementKey;
  options.MakePictureFrame = [](TComponent* Owner) -> TZmImageFm* { return new TZmImageMailFm(Owner); };
  // The guidance typed for the client is sent only through the reply: a close by the frame asks first.
  options.AskReplyOnClosing = [] {
    return AskInYesOrNo3("返信メ－ル", ",コメントを,  返信しますか？,", 11, true, true, "NO", "返信");
  };
  return CkWeek_Call(PackagePath, options);
}
