/*
 * Puts the mail program's questions and notices on top of the message box and the choice dialog.
 * CheckOnline asks the probe when one is set and the system otherwise, and ChooseFromList opens
 * its dialog only when there is something to choose.
 */
#include "mail/mail_dialogs.h"

#include "mail/pselcbox_form.h"
#include "platform/os/network.h"
#include "platform/vcl/dialogs.h"

namespace {

std::function<bool()>& OnlineProbe() {
  static std::function<bool()> probe;
  return probe;
}

bool IsOnline() { return OnlineProbe() ? OnlineProbe()() : InternetGetConnectedState(nullptr, 0); }

void InfoMessage(const AnsiString& Text) { MessageDlg(Text, mtInformation, mbYes, 0); }

}  // namespace

bool AskYesNo(const AnsiString& Text) { return MessageDlg(Text, mtInformation, mbYes | mbNo, 0) == mrYes; }

void SetOnlineProbe(std::function<bool()> Probe) { OnlineProbe() = std::move(Probe); }

bool CheckOnline() {
  if (IsOnline()) return true;
  InfoMessage("残念！、ﾌﾟﾛﾊﾞｲﾀﾞ-に接続してから試してみてね。");
  return false;
}

void ChooseFromList(const AnsiString& Subject, const AnsiString&, const TStrings* List, AnsiString& Text) {
  Text.clear();
  if (List == nullptr || List->Count() == 0) {
    InfoMessage(Subject + "が、有りません・");
    return;
  }
  // The dialog fills a local, so Text stays empty unless the dialog answers true.
  AnsiString chosen;
  if (ShowChoiceDialog(chosen, Subject + "を選択します", "", false, 300, List)) Text = chosen;
}
