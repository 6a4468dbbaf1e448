// The services the screens share beyond sounds and the pointer: a notice box, the network check, a web page
// and a mail opened with the desktop's programs, starting another program and waiting for it, the screen
// size flag, the system version number, the last-resort exit, and the unit's start-up and exit with its
// program-wide texts and lists. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"

// Deployment settings, empty until the program sets them: the address MailToContact writes to, the page of
// the main menu's home-page button, and the page OpenWebPage opens when given no address.
extern AnsiString SupportMailAddress;
extern AnsiString SupportHomePage;
extern AnsiString DefaultWebPage;

// The program's name as the main menu shows it and FatalExitMessage quotes it; empty unless a program sets it.
extern AnsiString ProgramDisplayName;
// CR LF.
extern const AnsiString LineBreakText;
// Set at start-up when the screen is lower than kSmallScreenHeight pixels (the weekly sheet reads it).
extern bool SmallScreenFlag;
constexpr Integer kSmallScreenHeight = 850;

// Scratch lists the screens share, made by StartPbasicUnit and freed by EndPbasicUnit: ReplyLines keeps
// the weekly sheet's reply, the other two are free for any screen between two of its own calls.
extern std::unique_ptr<TStringList> ReplyLines;
extern std::unique_ptr<TStringList> ScratchLines1;
extern std::unique_ptr<TStringList> ScratchLines2;

// Start-up: SmallScreenFlag (IsSmallScreen), the short date format "yyyy/mm/dd" and the three lists; the
// exit (EndPbasicUnit) is added to the program's exit procedures. The exit frees the lists and clears the
// texts above.
void StartPbasicUnit();
void EndPbasicUnit();

// An information box with the one button Yes.
void InfoMessage(const AnsiString& text);

// True when the system reports a network connection.
bool IsOnline();
// Online: opens the address (DefaultWebPage when empty) with the desktop's browser. Offline: a notice
// instead, and nothing opens.
void OpenWebPage(const AnsiString& address);
// Opens the desktop's mail program on a new mail: "mailto:%s?subject=%s&body=%s" with each part
// percent-encoded as UTF-8, so that "&", "?", "#" and line breaks in it stay text.
void ShellMailTo(const AnsiString& address, const AnsiString& subject, const AnsiString& body);
// ShellMailTo(SupportMailAddress, subject, body).
void MailToContact(const AnsiString& subject, const AnsiString& body);
// The text ShellMailTo opens.
AnsiString MailToAddress(const AnsiString& address, const AnsiString& subject, const AnsiString& body);

// Starts the program named by the command line's first word (in double quotes when it holds blanks) with
// the other words as its arguments, never through a shell, and waits for its end while the program's own
// windows go on handling their messages. The program's exit code, or -1 at once when it cannot start.
// showMode is the window state asked of the program (1: shown normally), which it takes as it will.
Integer RunAndWait(const AnsiString& commandLine, Integer showMode);
// The same with the program (a Windows path) and its arguments handed apart, so that blanks in the program's
// folder or in an argument stay what they are.
Integer RunAndWait(const AnsiString& program, const std::vector<AnsiString>& args, Integer showMode);

// Whether the screen is lower than kSmallScreenHeight pixels; the answer is kept in SmallScreenFlag.
bool IsSmallScreen();
// The desktop's task bar is not the program's to hide: both only note what the program asked, and
// TaskBarHidden tells whether the last word was to hide it.
void HideTaskBar();
void ShowTaskBar();
bool TaskBarHidden();

// The number of a Windows major.minor version: 5.0 gives 2, 5.1 3, 5.2 4, 6.0 6, 6.1 7, any other 0.
Integer WindowsVersionNoOf(Integer major, Integer minor);
// The number of the system the program runs on: 0, as this is no Windows version the numbers know.
Integer WindowsVersionNo();

// Shows "「<ProgramDisplayName>」-＾＾" and that the program ends because it did something wrong, then
// ends the program through its normal end (forms, settings and exit procedures) with exit code 1.
[[noreturn]] void FatalExitMessage();
