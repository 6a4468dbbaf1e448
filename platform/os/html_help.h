// The HTML Help call of the help menus: HtmlHelp with the commands the screens use (show a topic, show the
// topic of a context number, close every help window). The help file is handed to the system's viewer
// ("xdg-open" by default) as one argument, never through a shell; with no viewer, or no such help file, the
// call does nothing and returns 0. Main thread (the viewer and launcher settings are plain globals).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

constexpr Cardinal HH_DISPLAY_TOPIC = 0x0000;
constexpr Cardinal HH_HELP_CONTEXT = 0x000F;
constexpr Cardinal HH_CLOSE_ALL = 0x0012;

// What a successful call returns in place of the help window's handle.
constexpr THandle kHtmlHelpViewerShown = 1;

// file: the help file as a Windows path, optionally followed by "::" and a topic inside it ("a.chm::/b.htm").
// HH_DISPLAY_TOPIC (data: the topic text, or 0) and HH_HELP_CONTEXT (data: the context number) open the help
// file in the viewer; the viewer shows the file from its start, as it cannot be told a topic or number.
// HH_CLOSE_ALL and every other command do nothing. Returns kHtmlHelpViewerShown when the viewer was
// started, else 0.
THandle HtmlHelp(THandle hwndCaller, const AnsiString& file, Cardinal command, std::uintptr_t data);

// Starts program with args (CP932); true when it started. The default is StartDetachedProcess.
using THtmlHelpLauncher = std::function<bool(const AnsiString& program, const std::vector<AnsiString>& args)>;

// The viewer program; "" turns help off.
void SetHtmlHelpViewer(const AnsiString& program);
AnsiString HtmlHelpViewer();
// Replaces the launcher (tests record the calls); an empty function restores the default.
void SetHtmlHelpLauncher(THtmlHelpLauncher launcher);
