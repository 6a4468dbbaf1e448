#include "mail/mail_dialogs.h"

#include <fstream>
#include <sstream>
#include <string>

#include "mail/pselcbox_form.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/dialogs.h"

namespace {

std::function<bool()>& OnlineProbe() {
  static std::function<bool()> probe;
  return probe;
}

// A routing table with a default route (IPv4 destination 0.0.0.0/0, or the IPv6 ::/0) counts as a
// connection, as the system's connection-state query counts a configured network.
bool HasDefaultRoute() {
  {
    std::ifstream routes(HostPath("Z:\\proc\\net\\route"));
    std::string line;
    std::getline(routes, line);  // the heading
    while (std::getline(routes, line)) {
      std::istringstream fields(line);
      std::string iface, destination;
      if (fields >> iface >> destination && destination == "00000000" && iface != "lo") return true;
    }
  }
  std::ifstream routes6(HostPath("Z:\\proc\\net\\ipv6_route"));
  std::string line;
  while (std::getline(routes6, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metric, refs, use, flags, iface;
    if (fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refs >> use >> flags >>
        iface) {
      if (destination == std::string(32, '0') && prefix == "00" && iface != "lo") return true;
    }
  }
  return false;
}

bool IsOnline() { return OnlineProbe() ? OnlineProbe()() : HasDefaultRoute(); }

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
  AnsiString chosen;
  if (ShowChoiceDialog(chosen, Subject + "を選択します", "", false, 300, List)) Text = chosen;
}
