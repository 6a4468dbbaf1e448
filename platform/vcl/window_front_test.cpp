// A program started while another program's window is in front (the mail program started by the monthly
// record's "送信"): its first window asks the window manager to activate it as the person's own request, so
// that a window manager that keeps new windows from taking the focus still brings it to the front. On an X
// server and window manager of the test's own; the program is a second process of this binary, watched from
// here through the window system.
#include "platform/vcl/window_front.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmake/test_child.h"
#include "platform/vcl/desktop_session.h"
#include "platform/vcl/forms.h"

namespace {

constexpr const char* kFrontChildVariable = "TAVELIN_FRONT_CHILD";

// The environment the desktop session changes, put back when the test ends.
class TFrontEnvironment {
 public:
  TFrontEnvironment() {
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM"}) {
      const char* value = std::getenv(name);
      FSaved.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  ~TFrontEnvironment() {
    for (const auto& [name, value] : FSaved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// The test's own connection to the X server, watching the root window: the requests sent to the window
// manager there and the properties it keeps there.
class TRootWatch {
 public:
  explicit TRootWatch(const std::string& Display) : FConnection(xcb_connect(Display.c_str(), nullptr)) {
    if (xcb_connection_has_error(FConnection)) return;
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(FConnection);
  }
  ~TRootWatch() { xcb_disconnect(FConnection); }
  TRootWatch(const TRootWatch&) = delete;
  TRootWatch& operator=(const TRootWatch&) = delete;

  bool Connected() const { return !xcb_connection_has_error(FConnection); }
  xcb_connection_t* Connection() const { return FConnection; }
  xcb_window_t Root() const { return FRoot; }

  xcb_atom_t Atom(const char* Name) const {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(FConnection,
                              xcb_intern_atom(FConnection, 0, static_cast<uint16_t>(std::strlen(Name)), Name),
                              nullptr),
        &std::free);
    return reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }
  // The 32-bit values of a property of Window (empty when it has none).
  std::vector<uint32_t> Cardinals(xcb_window_t Window, const char* Name) const {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(FConnection,
                               xcb_get_property(FConnection, 0, Window, Atom(Name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr),
        &std::free);
    std::vector<uint32_t> values;
    if (reply == nullptr || reply->format != 32) return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    return values;
  }
  xcb_window_t ActiveWindow() const {
    const std::vector<uint32_t> active = Cardinals(FRoot, "_NET_ACTIVE_WINDOW");
    return active.empty() ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : active.front();
  }
  xcb_window_t TopWindow() const {
    const std::vector<uint32_t> stacking = Cardinals(FRoot, "_NET_CLIENT_LIST_STACKING");
    return stacking.empty() ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : stacking.back();
  }

  // A request to the window manager about Window (the root window's client message Name with Data).
  void SendToManager(xcb_window_t Window, const char* Name, const std::vector<uint32_t>& Data) {
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = Window;
    message.type = Atom(Name);
    for (size_t i = 0; i < Data.size() && i < 5; ++i) message.data.data32[i] = Data[i];
    xcb_send_event(FConnection, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(FConnection);
  }
  // True once Holds does: at once, or after one of the events that come (the window manager's changes to
  // the root window's properties); false when the time is up first.
  bool Eventually(std::chrono::seconds Limit, const std::function<bool()>& Holds) {
    return Holds() || WaitFor(Limit, [&](const xcb_generic_event_t*) { return Holds(); });
  }
  // Hands each event that comes to Seen until it says it has what it waited for (true) or the time is up
  // (false). The wait is on the connection, woken by each event.
  bool WaitFor(std::chrono::seconds Limit, const std::function<bool(const xcb_generic_event_t*)>& Seen) {
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
        const bool done = Seen(event);
        std::free(event);
        if (done) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || xcb_connection_has_error(FConnection)) return false;
      pollfd p{xcb_get_file_descriptor(FConnection), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    }
  }

 private:
  xcb_connection_t* FConnection;
  xcb_window_t FRoot = XCB_WINDOW_NONE;
};

// Ends the started program on every way out of the test that did not wait for its end.
class TChildEnd {
 public:
  explicit TChildEnd(pid_t Child) : FChild(Child) {}
  ~TChildEnd() {
    if (FChild == 0) return;
    kill(FChild, SIGTERM);
    WaitForChildTest(FChild);
  }
  TChildEnd(const TChildEnd&) = delete;
  TChildEnd& operator=(const TChildEnd&) = delete;
  // Waits for the program to end by itself: its exit code.
  int Wait() {
    const int code = WaitForChildTest(FChild);
    FChild = 0;
    return code;
  }

 private:
  pid_t FChild;
};

bool IsClientMessage(const xcb_generic_event_t* Event) { return (Event->response_type & 0x7F) == XCB_CLIENT_MESSAGE; }

// Another program's window (mapped by the test), to be in front and active when the program starts.
xcb_window_t CreateOtherProgramsWindow(TRootWatch& Watch) {
  xcb_connection_t* c = Watch.Connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t values[] = {screen->white_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, Watch.Root(), 0, 0, 900, 700, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
  return window;
}

TEST(WindowFrontTest, AProgramsFirstWindowIsActivatedAsThePersonsRequestAndComesToTheFront) {
  const TFrontEnvironment environment;
  TDesktopSession desktop;
  std::string why;
  if (!desktop.Start(1280, 800, TAVELIN_TEST_SANDBOX, why)) {
    GTEST_SKIP() << why;
  }
  TRootWatch watch(desktop.Display());
  ASSERT_TRUE(watch.Connected());
  const xcb_atom_t activeAtom = watch.Atom("_NET_ACTIVE_WINDOW");

  // The other program's window, managed, then activated as a task bar does for the person. A map request
  // that comes while the window manager is still starting can go unanswered: the window asks again.
  const xcb_window_t other = CreateOtherProgramsWindow(watch);
  const auto managed = [&]() {
    const std::vector<uint32_t> list = watch.Cardinals(watch.Root(), "_NET_CLIENT_LIST");
    return std::find(list.begin(), list.end(), other) != list.end();
  };
  bool otherManaged = false;
  for (int attempt = 0; attempt < 10 && !otherManaged; ++attempt) {
    xcb_map_window(watch.Connection(), other);
    xcb_flush(watch.Connection());
    otherManaged = watch.Eventually(std::chrono::seconds(2), managed);
  }
  ASSERT_TRUE(otherManaged) << "the other program's window is not managed";
  watch.SendToManager(other, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
  ASSERT_TRUE(watch.Eventually(std::chrono::seconds(20), [&]() { return watch.ActiveWindow() == other; }))
      << "the other program's window never became active";

  const pid_t child = StartChildTest("WindowFrontChild.ShowsItsFirstFormUntilItIsClosed", kFrontChildVariable, "1");
  ASSERT_NE(0, child);
  TChildEnd end(child);
  // The program's own window asks for the activation as a task bar asks it for the person (source 2).
  xcb_window_t program = XCB_WINDOW_NONE;
  std::vector<uint32_t> sources;
  const bool asked = watch.WaitFor(std::chrono::seconds(10), [&](const xcb_generic_event_t* e) {
    if (!IsClientMessage(e)) return false;
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(e);
    if (message->type != activeAtom || message->format != 32) return false;
    const std::vector<uint32_t> pid = watch.Cardinals(message->window, "_NET_WM_PID");
    if (pid.empty() || static_cast<pid_t>(pid.front()) != child) return false;
    program = message->window;
    sources.push_back(message->data.data32[0]);
    return message->data.data32[0] == 2;
  });
  EXPECT_TRUE(asked) << "requests of the program: " << testing::PrintToString(sources);
  // The window manager grants it: the program's window is active and on top of the other one.
  const auto programsWindow = [&]() {
    for (const uint32_t window : watch.Cardinals(watch.Root(), "_NET_CLIENT_LIST")) {
      const std::vector<uint32_t> pid = watch.Cardinals(window, "_NET_WM_PID");
      if (!pid.empty() && static_cast<pid_t>(pid.front()) == child) return static_cast<xcb_window_t>(window);
    }
    return static_cast<xcb_window_t>(XCB_WINDOW_NONE);
  };
  watch.Eventually(std::chrono::seconds(10), [&]() {
    program = programsWindow();
    return program != XCB_WINDOW_NONE && watch.ActiveWindow() == program && watch.TopWindow() == program;
  });
  ASSERT_NE(static_cast<xcb_window_t>(XCB_WINDOW_NONE), program) << "the program's window is not managed";
  EXPECT_EQ(program, watch.ActiveWindow());
  EXPECT_EQ(program, watch.TopWindow());
  // The program ends when its window is closed, as by its close button.
  watch.SendToManager(program, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});
  EXPECT_EQ(0, end.Wait());
}

// The program: its first form shown on the desktop, the application running until the form is closed (or,
// should nobody close it, for half a minute).
TEST(WindowFrontChild, ShowsItsFirstFormUntilItIsClosed) {
  if (std::getenv(kFrontChildVariable) == nullptr) {
    GTEST_SKIP() << "runs only inside its parent test";
  }
  TForm form(nullptr);
  form.SetCaption("前面");
  form.SetClientWidth(400);
  form.SetClientHeight(300);
  form.OnClose = [](TObject*, TCloseAction&) { QCoreApplication::quit(); };
  form.Show();
  QTimer::singleShot(30000, qApp, &QCoreApplication::quit);
  QApplication::exec();
}

}  // namespace
