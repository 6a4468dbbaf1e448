// A desktop for the desktop check: an X server without a display (Xvfb) at a chosen size, with a small
// window manager (openbox) that frames windows with title bars and close buttons and reserves a task bar's
// strip at the bottom of the screen, so that the screen's available area is smaller than the screen. Start it
// before the Qt application, which then runs on it; the processes end with the session. Main thread only.
#pragma once

#include <sys/types.h>

#include <string>

class TDesktopSession {
 public:
  // The strip the window manager keeps free at the bottom of the screen, as a task bar would.
  static constexpr int kTaskBarHeight = 32;

  TDesktopSession() = default;
  ~TDesktopSession();
  TDesktopSession(const TDesktopSession&) = delete;
  TDesktopSession& operator=(const TDesktopSession&) = delete;

  // Starts the X server on a free display (it picks the number itself and tells it) at Width x Height and the
  // window manager on it, and points DISPLAY and QT_QPA_PLATFORM there. False, with Why set, when either
  // program is missing or does not come up; nothing is left running then.
  bool Start(int Width, int Height, const std::string& Folder, std::string& Why);
  // Ends the window manager and the X server (by their process ids) and waits for them.
  void Stop();

  bool Running() const { return FServer > 0; }
  const std::string& Display() const { return FDisplay; }

 private:
  pid_t FServer = -1;
  pid_t FManager = -1;
  std::string FDisplay;
};

// Why this process has no desktop (empty while it has one), and the desktop's size as "1280x800"; the
// desktop check's main sets them.
std::string& DesktopUnavailable();
std::string& DesktopSize();
