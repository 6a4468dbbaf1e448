#include "platform/vcl/window_front.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"

namespace {

bool gFirstFormSeen = false;

// _NET_ACTIVE_WINDOW to the root window with the source indication 2, as a pager or a task bar sends it for
// the person: window managers honour it whatever their focus-stealing rules.
void AskX11WindowManagerToActivate(QWidget* Window) {
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  static const char kAtom[] = "_NET_ACTIVE_WINDOW";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(kAtom)), kAtom), nullptr);
  if (atom == nullptr) return;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen)) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(Window->winId());
    event.type = atom->atom;
    event.data.data32[0] = 2;  // from the person
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = XCB_NONE;
    xcb_send_event(connection, 0, screen.data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }
  xcb_flush(connection);
  std::free(atom);
#else
  (void)Window;
#endif
}

}  // namespace

void BringWindowToFront(QWidget* Window) {
  if (Window == nullptr || !Window->isVisible()) return;
  QWidget* top = Window->window();
  // Offscreen there is no stacking to change, and no window manager to ask.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    top->activateWindow();
    return;
  }
  top->raise();
  top->activateWindow();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) AskX11WindowManagerToActivate(top);
}

void NoteFormOnScreen(TCustomForm* Form) {
  if (gFirstFormSeen) return;
  gFirstFormSeen = true;
  QPointer<QWidget> painted(Form->Widget());
  // After the paint: the window is mapped then, and a question the form's activation asks is up.
  QTimer::singleShot(0, qApp, [painted]() {
    TCustomForm* active = Screen->ActiveForm();
    if (QWidget* modal = QApplication::activeModalWidget()) {
      BringWindowToFront(modal);
    } else if (active != nullptr && active->Visible()) {
      BringWindowToFront(active->Widget());
    } else if (!painted.isNull()) {
      BringWindowToFront(painted);
    }
  });
}
