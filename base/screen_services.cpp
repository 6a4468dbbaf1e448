/*
 * Gathers desktop services behind plain functions. StartPbasicUnit must run before the shared
 * lists are used, and it registers the exit that frees them. Mail text goes through
 * percent-encoding into one address, which is handed to the shell like a web page. Both forms of
 * RunAndWait start a process in their own way and then share one wait loop that keeps the
 * program's windows alive.
 */
#include "base/screen_services.h"

#include <cstring>

#include "platform/os/handle.h"
#include "platform/os/network.h"
#include "platform/os/process.h"
#include "platform/os/shell.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"

AnsiString SupportMailAddress;
AnsiString SupportHomePage;
AnsiString DefaultWebPage;
AnsiString ProgramDisplayName;
const AnsiString LineBreakText = "\r\n";
bool SmallScreenFlag = false;
// Null before StartPbasicUnit and again after EndPbasicUnit, so a screen may use the lists only
// between the two.
std::unique_ptr<TStringList> ReplyLines;
std::unique_ptr<TStringList> ScratchLines1;
std::unique_ptr<TStringList> ScratchLines2;

namespace {

// How long one wait for the child lasts before the program's messages are handled again.
constexpr DWORD kWaitSliceMs = 100;

// What the program last asked of the task bar.
bool TaskBarHiddenFlag = false;

// Plain ASCII ranges are used, so the answer does not depend on the locale.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The text as UTF-8 with every byte outside the unreserved characters (and those in keep) as %XX.
AnsiString PercentEncoded(const AnsiString& text, const char* keep) {
  static const char kHex[] = "0123456789ABCDEF";
  AnsiString encoded;
  // Encoding works on UTF-8 bytes, not characters: "あ" is E3 81 82 and becomes "%E3%81%82".
  for (const char ch : Cp932ToUtf8(text)) {
    // The byte must be unsigned: a negative char would make c >> 4 a negative index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    // strchr also finds the closing zero of keep, so without the test for 0 a zero byte would pass
    // unencoded.
    if (IsUnreserved(c) || (c != 0 && std::strchr(keep, c) != nullptr)) {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

}  // namespace

void StartPbasicUnit() {
  IsSmallScreen();
  ShortDateFormat = "yyyy/mm/dd";
  DateSeparator = '/';
  ReplyLines = std::make_unique<TStringList>();
  ScratchLines1 = std::make_unique<TStringList>();
  ScratchLines2 = std::make_unique<TStringList>();
  // Registered last, when the lists exist; the exit procedures then call EndPbasicUnit without
  // help from the program.
  AddExitProc(EndPbasicUnit);
}

void EndPbasicUnit() {
  ReplyLines.reset();
  ScratchLines1.reset();
  ScratchLines2.reset();
  ProgramDisplayName.clear();
}

void InfoMessage(const AnsiString& text) { MessageDlg(text, mtInformation, mbYes, 0); }

bool IsOnline() { return InternetGetConnectedState(nullptr, 0); }

void OpenWebPage(const AnsiString& address) {
  if (!IsOnline()) {
    InfoMessage("残念！、ﾌﾟﾛﾊﾞｲﾀﾞ-に接続してから試してみてね。");
    return;
  }
  const AnsiString page = address.empty() ? DefaultWebPage : address;
  ShellExecute(0, "open", page, "", "", SW_SHOWNORMAL);
}

AnsiString MailToAddress(const AnsiString& address, const AnsiString& subject, const AnsiString& body) {
  // Only the address keeps its "@"; in the subject and the body it becomes %40.
  return Format("mailto:%s?subject=%s&body=%s",
                {PercentEncoded(address, "@"), PercentEncoded(subject, ""), PercentEncoded(body, "")});
}

void ShellMailTo(const AnsiString& address, const AnsiString& subject, const AnsiString& body) {
  ShellExecute(0, "open", MailToAddress(address, subject, body), "", "", SW_SHOWNORMAL);
}

void MailToContact(const AnsiString& subject, const AnsiString& body) {
  ShellMailTo(SupportMailAddress, subject, body);
}

namespace {

// Waits for the started process while the program's own windows go on; its exit code, -1 when unknown.
Integer WaitForChild(THandle process) {
  while (WaitForSingleObject(process, kWaitSliceMs) == WAIT_TIMEOUT) Application->ProcessMessages();
  DWORD exitCode = 0;
  const bool known = GetExitCodeProcess(process, exitCode);
  // The wait owns the process handle it is given and closes it here, after the exit code has been
  // read from it.
  CloseHandle(process);
  return known ? static_cast<Integer>(exitCode) : -1;
}

}  // namespace

Integer RunAndWait(const AnsiString& commandLine, Integer /*showMode*/) {
  PROCESS_INFORMATION info;
  if (!CreateProcess("", commandLine, "", info)) return -1;
  // Only the process handle is needed for the wait; the thread handle would otherwise stay open.
  if (info.hThread != 0) CloseHandle(info.hThread);
  return WaitForChild(info.hProcess);
}

Integer RunAndWait(const AnsiString& program, const std::vector<AnsiString>& args, Integer /*showMode*/) {
  const THandle process = StartProcess(program, args);
  if (process == 0) return -1;
  return WaitForChild(process);
}

bool IsSmallScreen() {
  // The comparison is strict: a height of 849 counts as small, 850 does not.
  SmallScreenFlag = Screen->Height() < kSmallScreenHeight;
  return SmallScreenFlag;
}

void HideTaskBar() { TaskBarHiddenFlag = true; }

void ShowTaskBar() { TaskBarHiddenFlag = false; }

bool TaskBarHidden() { return TaskBarHiddenFlag; }

Integer WindowsVersionNoOf(Integer major, Integer minor) {
  if (major == 5 && minor == 0) return 2;
  if (major == 5 && minor == 1) return 3;
  if (major == 5 && minor == 2) return 4;
  if (major == 6 && minor == 0) return 6;
  if (major == 6 && minor == 1) return 7;
  return 0;
}

Integer WindowsVersionNo() { return 0; }

void FatalExitMessage() {
  const AnsiString text = Format("「%s」-＾＾\r\nこのプログラムは何か悪い事をしたので強制終了します", {ProgramDisplayName});
  // An exception from the box must not get past this point, or Halt would not be reached.
  try {
    Application->MessageBox(text, Application->Title(), MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL);
  } catch (...) {
    // Nobody to read the box (no screen): the program ends all the same.
  }
  Halt(1);
}
