/*
 * Brings up an X server and then a window manager as child processes, each step waiting on
 * evidence from the one before: the server writes its display number into a pipe, and the manager
 * is polled through properties on the root window and then tried with a probe window. Start leaves
 * DISPLAY and QT_QPA_PLATFORM set in this process's own environment, so it has to run before the
 * Qt application is made. Once the server has been spawned, each failing path goes through Stop,
 * which can be called again because EndProcess forgets the ids it has dealt with.
 */
#include "platform/vcl/desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Runs Program with Args; Keep is a descriptor the child keeps open under the same number. -1 when it
// cannot be started.
pid_t Spawn(const std::string& Program, const std::vector<std::string>& Args, int Keep = -1) {
  // The pointers borrow from Program and Args, which outlive the execvp below. The list is built
  // before the fork, so the child allocates nothing, and it ends in the null that execvp looks
  // for.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  // Both the parent, with the child's id, and a failed fork, with -1, leave here; only the child
  // sees 0.
  if (pid != 0) return pid;
  // The child: its output goes nowhere, it keeps only the descriptor it is told of.
  const int devnull = open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
  }
  // Starts at 3 to spare the three descriptors just redirected. With Keep at -1 no number matches
  // and the whole range is closed.
  for (int fd = 3; fd < 256; ++fd) {
    if (fd != Keep) close(fd);
  }
  execvp(Program.c_str(), argv.data());
  // _exit skips the exit handlers and the buffered output copied from the parent. The parent
  // learns of a failed execvp only by the child's end.
  _exit(127);
}

// Looks through PATH entry by entry: "/usr/bin:/bin" gives "/usr/bin" (start 0, end 8) and then
// "/bin" (start 9, no further colon). Empty entries are skipped.
bool OnPath(const std::string& Program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + Program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Asks with SIGTERM, looks every 5 ms, and after 5 seconds kills and waits without a limit.
// waitpid gives 0 only while the child still runs, so a child already waited for ends the loop
// too. Pid becomes -1, which makes a second call do nothing and, for the server, turns Running
// false.
void EndProcess(pid_t& Pid) {
  if (Pid <= 0) return;
  kill(Pid, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waitpid(Pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(Pid, SIGKILL);
      waitpid(Pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Pid = -1;
}

// Makes one round trip to the server per call and creates the name if the server does not know it
// yet. Replies from xcb belong to the caller, hence the free here and after each property read
// below; freeing null is allowed.
xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, std::strlen(Name), Name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// True once a window manager has claimed the screen and published the available area that leaves the task
// bar's strip free.
bool ManagerReady(xcb_connection_t* Connection, int Height) {
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
  xcb_get_property_reply_t* check = xcb_get_property_reply(
      Connection, xcb_get_property(Connection, 0, root, Atom(Connection, "_NET_SUPPORTING_WM_CHECK"),
                                   XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  // One window id takes 4 bytes; a property that is not set comes back with length 0.
  const bool claimed = check != nullptr && xcb_get_property_value_length(check) >= 4;
  std::free(check);
  if (!claimed) return false;
  xcb_get_property_reply_t* area = xcb_get_property_reply(
      Connection, xcb_get_property(Connection, 0, root, Atom(Connection, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  bool ready = false;
  if (area != nullptr && xcb_get_property_value_length(area) >= 16) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(area));
    // The four values are x, y, width and height. On a screen 800 high the last must be exactly
    // 800 - 32 = 768, so an area published without the strip does not count as ready.
    ready = static_cast<int>(v[3]) == Height - TDesktopSession::kTaskBarHeight;
  }
  std::free(area);
  return ready;
}

// True when Window is on the window manager's list of the windows it manages.
bool Managed(xcb_connection_t* Connection, xcb_window_t Window) {
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
  xcb_get_property_reply_t* list = xcb_get_property_reply(
      Connection,
      xcb_get_property(Connection, 0, root, Atom(Connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
      nullptr);
  bool found = false;
  if (list != nullptr) {
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
    // The length is in bytes and each id takes 4 of them.
    const int count = xcb_get_property_value_length(list) / 4;
    for (int i = 0; i < count && !found; ++i) found = windows[i] == Window;
  }
  std::free(list);
  return found;
}

// True once the window manager answers a map request: it has published its area before its event loop
// runs, and a window mapped in between can stay unmapped. A small window is mapped (asked again each half
// second) until the manager takes it on, then destroyed, and the manager has let it go when this returns.
bool ManagerAnswersMaps(xcb_connection_t* Connection, std::chrono::steady_clock::time_point Until) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
  const xcb_window_t probe = xcb_generate_id(Connection);
  xcb_create_window(Connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  bool managed = false;
  // Due at once, so the first pass sends the map request; later passes repeat it every 500 ms
  // while looking at the list every 5 ms.
  auto ask = std::chrono::steady_clock::now();
  while (!managed && std::chrono::steady_clock::now() < Until) {
    if (std::chrono::steady_clock::now() >= ask) {
      xcb_map_window(Connection, probe);
      xcb_flush(Connection);
      ask = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    }
    managed = Managed(Connection, probe);
    if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  xcb_destroy_window(Connection, probe);
  xcb_flush(Connection);
  while (managed && Managed(Connection, probe) && std::chrono::steady_clock::now() < Until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // False when the time ran out in either wait: before the manager took the probe on, or before it
  // let it go.
  return managed && !Managed(Connection, probe);
}

}  // namespace

std::string& DesktopUnavailable() {
  static std::string why;
  return why;
}

std::string& DesktopSize() {
  static std::string size;
  return size;
}

TDesktopSession::~TDesktopSession() { Stop(); }

bool TDesktopSession::Start(int Width, int Height, const std::string& Folder, std::string& Why) {
  if (!OnPath("Xvfb")) {
    Why = "no X server: Xvfb is not installed (make deps installs it)";
    return false;
  }
  if (!OnPath("openbox")) {
    Why = "no window manager: openbox is not installed (make deps installs it)";
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    Why = "no pipe for the X server's display number";
    return false;
  }
  const std::string screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
  // The write end is passed both as the argument and as Keep, so that the number the server is
  // told is a descriptor it still has open.
  FServer = Spawn("Xvfb", {"-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                           "-noreset"},
                  fds[1]);
  // With the parent's copy closed, a server that dies without writing ends the pipe, and the read
  // below returns 0 at once instead of the loop lasting its 20 seconds.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (FServer > 0 && std::chrono::steady_clock::now() < deadline) {
    // Waits at most 100 ms at a time so that the deadline keeps being looked at.
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // Covers a failed fork, a server that ended early and a timeout alike. A server that writes "1"
  // and a newline gives the display ":1".
  if (number.empty()) {
    Why = "the X server did not start";
    Stop();
    return false;
  }
  FDisplay = ":" + number;
  // Must come before the window manager is spawned: it gets no display argument and finds the
  // server through the environment it inherits.
  setenv("DISPLAY", FDisplay.c_str(), 1);

  // The window manager's settings: a task bar's strip kept free at the bottom, new windows focused.
  const std::string config = Folder + "/openbox-rc.xml";
  {
    // The braces close the stream, so the settings are on file before openbox starts to read them.
    std::ofstream rc(config);
    rc << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
          "  <margins><top>0</top><bottom>"
       << kTaskBarHeight
       << "</bottom><left>0</left><right>0</right></margins>\n"
          "  <focus><focusNew>yes</focusNew></focus>\n"
          "  <desktops><number>1</number></desktops>\n"
          "</openbox_config>\n";
  }
  FManager = Spawn("openbox", {"--config-file", config});
  xcb_connection_t* connection = xcb_connect(FDisplay.c_str(), nullptr);
  bool ready = false;
  if (connection != nullptr && !xcb_connection_has_error(connection)) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(ready = ManagerReady(connection, Height)) && std::chrono::steady_clock::now() < until) {
      int status = 0;
      // Any answer but 0 means the manager has ended, so there is nothing left to wait for.
      if (waitpid(FManager, &status, WNOHANG) != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Uses what is left of the same 20 seconds, not a fresh allowance.
    ready = ready && ManagerAnswersMaps(connection, until);
  }
  if (connection != nullptr) xcb_disconnect(connection);
  if (!ready) {
    Why = "the window manager did not come up on " + FDisplay;
    Stop();
    return false;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
}

void TDesktopSession::Stop() {
  // The manager goes first, while the server it is connected to still runs.
  EndProcess(FManager);
  EndProcess(FServer);
}
