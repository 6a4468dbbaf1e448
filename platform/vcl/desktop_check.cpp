// One piece for the desktop check: the window manager's side (frames, work area, allowed actions, closing),
// the checks of a window's controls (also called by the screen tests) and the inspector at the end of the
// file, which runs them on each window it sees, share the small helpers of this file's anonymous namespaces.
#include "platform/vcl/desktop_check.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "platform/rtl/format.h"
#include "platform/vcl/application.h"
#include "platform/vcl/com_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/label.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/test_harness.h"
#include "platform/vcl/user_input.h"
#include "platform/vcl/window_fit.h"

namespace {

using TClock = std::chrono::steady_clock;

xcb_connection_t* Connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* C) { return xcb_setup_roots_iterator(xcb_get_setup(C)).data->root; }

xcb_atom_t Atom(xcb_connection_t* C, const char* Name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, std::strlen(Name), Name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

std::vector<uint32_t> Property(xcb_connection_t* C, xcb_window_t Window, const char* Name, xcb_atom_t Type) {
  std::vector<uint32_t> values;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(C, xcb_get_property(C, 0, Window, Atom(C, Name), Type, 0, 64), nullptr);
  if (reply != nullptr && reply->format == 32) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(v, v + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

TRect WorkArea(xcb_connection_t* C) {
  const std::vector<uint32_t> v = Property(C, Root(C), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
  if (v.size() < 4) return TRect{};
  return Bounds(static_cast<Integer>(v[0]), static_cast<Integer>(v[1]), static_cast<Integer>(v[2]),
                static_cast<Integer>(v[3]));
}

// The frame the window manager drew around Window, in root coordinates; false while the window is not
// mapped and framed.
bool FrameOf(xcb_connection_t* C, xcb_window_t Window, TRect& Frame) {
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, Window), nullptr);
  const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  if (!viewable) return false;
  const std::vector<uint32_t> extents = Property(C, Window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
  if (extents.size() < 4) return false;
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(C, xcb_get_geometry(C, Window), nullptr);
  xcb_translate_coordinates_reply_t* at =
      xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Window, Root(C), 0, 0), nullptr);
  const bool ok = geometry != nullptr && at != nullptr;
  if (ok) {
    Frame = Rect(at->dst_x - static_cast<Integer>(extents[0]), at->dst_y - static_cast<Integer>(extents[2]),
                 at->dst_x + geometry->width + static_cast<Integer>(extents[1]),
                 at->dst_y + geometry->height + static_cast<Integer>(extents[3]));
  }
  std::free(geometry);
  std::free(at);
  return ok;
}

bool Allows(xcb_connection_t* C, xcb_window_t Window, const char* Action) {
  const std::vector<uint32_t> actions = Property(C, Window, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM);
  return std::find(actions.begin(), actions.end(), Atom(C, Action)) != actions.end();
}

// What the window asks of window managers that read the Motif hints (most do; openbox reads its
// decorations only): False when it takes Function (4: moving, 32: closing) away from them.
bool MotifAllows(xcb_connection_t* C, xcb_window_t Window, uint32_t Function) {
  const std::vector<uint32_t> hints = Property(C, Window, "_MOTIF_WM_HINTS", Atom(C, "_MOTIF_WM_HINTS"));
  if (hints.size() < 2 || (hints[0] & 1) == 0) return true;  // no functions given: all of them
  const bool allBut = (hints[1] & 1) != 0;
  const bool listed = (hints[1] & Function) != 0;
  return allBut ? !listed : listed;
}

// Asks the window manager to close Window, as a click on its frame's close button does.
void RequestClose(xcb_connection_t* C, xcb_window_t Window) {
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof(event));
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = Window;
  event.type = Atom(C, "_NET_CLOSE_WINDOW");
  event.data.data32[0] = XCB_CURRENT_TIME;
  event.data.data32[1] = 2;  // from a pager, which the window manager obeys as it does the user
  xcb_send_event(C, 0, Root(C), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(C);
}

std::string Describe(const TRect& R) {
  return "(" + std::to_string(R.Left) + ", " + std::to_string(R.Top) + ")-(" + std::to_string(R.Right) + ", " +
         std::to_string(R.Bottom) + ")";
}

bool Inside(const TRect& Inner, const TRect& Outer) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

// Controls whose text is their content (an edit's, a list's), not a caption to be read whole.
bool ShowsCaption(const TControl* Control) {
  static const std::set<std::string> kContent = {
      "TEdit", "TMemo", "TComboBox", "TMaskEdit", "TRichEdit", "TJvRichEdit", "TSpinEdit", "TDBEdit",
      "TLabeledEdit", "TplDateEdit", "TDateTimePicker", "TListBox", "TCheckListBox", "TStringGrid", "TDrawGrid",
      "TDBGrid", "TTabSheet", "TFrame", "TCustomFrame", "TInplaceEdit", "TInplaceEditEx", "TComboInplaceEdit",
      "TTreeView", "TListView", "TStatusBar", "TProgressBar", "TTrackBar", "TMonthCalendar"};
  if (kContent.count(Control->ClassName()) != 0) return false;
  if (dynamic_cast<const TCustomForm*>(Control) != nullptr || dynamic_cast<const TCustomFrame*>(Control) != nullptr) {
    return false;
  }
  return !Control->Caption().empty();
}

// Where children may lie past the edges: the parent scrolls them into view.
bool Scrolls(const TControl* Parent) {
  static const std::set<std::string> kScrolling = {"TScrollBox"};
  return kScrolling.count(Parent->ClassName()) != 0;
}

// The first visible control inside Control, at any depth, that shows a caption to read.
const TControl* FirstCaptioned(const TControl* Control) {
  const auto* w = dynamic_cast<const TWinControl*>(Control);
  if (w == nullptr) return nullptr;
  for (int i = 0; i < w->ControlCount(); ++i) {
    const TControl* c = w->Controls(i);
    if (!c->Visible()) continue;
    if (ShowsCaption(c)) return c;
    if (const TControl* inner = FirstCaptioned(c)) return inner;
  }
  return nullptr;
}

std::string PathOf(const TControl* Control) {
  std::string path;
  for (const TControl* c = Control; c != nullptr && dynamic_cast<const TCustomForm*>(c) == nullptr; c = c->Parent()) {
    const std::string name = c->Name().empty() ? c->ClassName() : c->Name();
    path = path.empty() ? name : name + "." + path;
  }
  return path;
}

// Clip is the part of the form (in its client coordinates) that Parent's ancestors let show; Origin is where
// Parent's client area begins.
void CheckControls(const TWinControl* Parent, const TRect& Clip, const TPoint& Origin, std::vector<std::string>& Faults) {
  const bool form = dynamic_cast<const TCustomForm*>(Parent) != nullptr;
  const TRect room = form ? Rect(0, 0, Parent->Width(), Parent->Height()) : Parent->ClientRect();
  TRect shown = room;
  OffsetRect(shown, Origin.X, Origin.Y);
  TRect clip;
  if (!IntersectRect(clip, Clip, shown)) return;
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    const TControl* c = Parent->Controls(i);
    if (!c->Visible()) continue;
    TRect r = c->BoundsRect();
    const std::string path = PathOf(c);
    if (r.Width() <= 0 || r.Height() <= 0) {
      // A control with nothing to read may have no room, and so may the content of a collapsed roll-out; a
      // panel that holds captions to read may not.
      const TControl* captioned = ShowsCaption(c) ? c : FirstCaptioned(c);
      if (captioned == nullptr || Parent->ClassName() == "TJvRollOut") continue;
      Faults.push_back(path + " has no room: " + std::to_string(r.Width()) + " x " + std::to_string(r.Height()) +
                       (captioned == c ? std::string()
                                       : ", though it holds " + PathOf(captioned) + " \"" +
                                             ToQString(captioned->Caption()).toStdString() + "\""));
      continue;
    }
    const auto* w = dynamic_cast<const TWinControl*>(c);
    const bool container = w != nullptr && w->ControlCount() > 0;
    TRect onForm = r;
    OffsetRect(onForm, Origin.X, Origin.Y);
    TRect seen;
    const bool anything = IntersectRect(seen, onForm, clip);
    // One cut by an edge shows a part of itself. A container may be cut (a strip that shows a frame's first
    // line): what it holds is checked on its own, and what lies past the cut is hidden with it. Within a
    // parent that shows whole, a control with captions to read may not lie wholly past its edge (the content
    // of a collapsed roll-out excepted).
    if (!anything && clip == shown && !Scrolls(Parent) && Parent->ClassName() != "TJvRollOut") {
      if (const TControl* captioned = ShowsCaption(c) ? c : FirstCaptioned(c)) {
        Faults.push_back(path + " at " + Describe(r) + " lies out of view, past the edge of " +
                         (form ? std::string("the window's client area") : PathOf(Parent)) +
                         (captioned == c ? std::string()
                                         : ", and " + PathOf(captioned) + " \"" +
                                               ToQString(captioned->Caption()).toStdString() + "\" with it"));
      }
    }
    if (!container && !Scrolls(Parent) && anything && seen != onForm) {
      Faults.push_back(path + " at " + Describe(r) + " is cut off by the edge of " +
                       (form ? std::string("the window's client area") : PathOf(Parent)) + " (" +
                       std::to_string(seen.Width()) + " x " + std::to_string(seen.Height()) + " of it shows)");
    }
    if (anything && ShowsCaption(c)) {
      QString text = ToQString(c->Caption());
      text.replace(QLatin1String("&&"), QLatin1String("\x01"));
      text.remove(QLatin1Char('&'));
      text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
      text.remove(QLatin1Char('\r'));
      const QFontMetrics metrics(c->Font()->ToQFont());
      const auto* label = dynamic_cast<const TCustomLabel*>(c);
      const bool wraps = label != nullptr && label->WordWrap();
      // The caption stands inside a button's bevel, beside a check box's mark.
      const TRect room = c->CaptionRoom();
      Integer needWidth = 0;
      Integer needHeight = 0;
      if (wraps) {
        needHeight = metrics.boundingRect(QRect(0, 0, room.Width(), 100000), Qt::TextWordWrap, text).height();
      } else {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines) needWidth = std::max<Integer>(needWidth, metrics.horizontalAdvance(line));
        needHeight = static_cast<Integer>(lines.size()) * metrics.height();
      }
      // A pixel of leading may go: the glyphs' ink stays whole.
      if (needWidth > room.Width() || needHeight - 1 > room.Height()) {
        const bool whole = room.Width() == c->Width() && room.Height() == c->Height();
        Faults.push_back(path + " (" + std::to_string(c->Width()) + " x " + std::to_string(c->Height()) +
                         (whole ? std::string() :
                                  ", " + std::to_string(room.Width()) + " x " + std::to_string(room.Height()) +
                                      " inside its frame") +
                         ") is smaller than its caption \"" + text.toStdString() + "\" (" +
                         std::to_string(needWidth) + " x " + std::to_string(needHeight) + ")");
      }
    }
    // A button says what it does by its caption or its glyph.
    if (anything && c->BlankButton()) Faults.push_back(path + " is a button that shows neither a caption nor a glyph");
    if (w != nullptr && anything) {
      const Integer inset = (w->Width() - w->ClientWidth()) / 2;
      CheckControls(w, Scrolls(w) ? onForm : clip, Point(onForm.Left + inset, onForm.Top + inset), Faults);
    }
  }
}

// The controls that paint themselves (on their canvas), shown.
void SelfPainting(const TWinControl* Parent, std::vector<const TControl*>& Controls) {
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    const TControl* c = Parent->Controls(i);
    if (!c->Showing()) continue;
    if (dynamic_cast<const TCustomControl*>(c) != nullptr || dynamic_cast<const TGraphicControl*>(c) != nullptr) {
      Controls.push_back(c);
    }
    if (const auto* w = dynamic_cast<const TWinControl*>(c)) SelfPainting(w, Controls);
  }
}

}  // namespace

std::vector<std::string> ControlFaults(const TCustomForm* Form) {
  std::vector<std::string> faults;
  CheckControls(Form, Rect(0, 0, Form->Width(), Form->Height()), Point(0, 0), faults);
  return faults;
}

std::vector<std::string> PaintedTextFaults(const TCustomForm* Form) {
  std::vector<const TControl*> controls;
  SelfPainting(Form, controls);
  std::vector<std::string> faults;
  for (const TControl* control : controls) {
    int cut = 0;
    std::string first;
    SetTextCutObserver([&](const TControl* Control, const AnsiString& Line, const TRect& LineCell, const TRect& Room) {
      if (Control != control) return;
      if (cut++ == 0) {
        first = "\"" + ToQString(Line).toStdString() + "\" at " + Describe(LineCell) + " in " + Describe(Room);
      }
    });
    // The control paints itself whole, without its children, as it would on the screen.
    QWidget* widget = control->Widget();
    if (widget->width() <= 0 || widget->height() <= 0) continue;
    QPixmap canvas(widget->size());
    widget->render(&canvas, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    SetTextCutObserver(nullptr);
    if (cut == 0) continue;
    faults.push_back(PathOf(control) + ": " + std::to_string(cut) + " line" + (cut == 1 ? "" : "s") +
                     " of its text cut off, " + first);
  }
  return faults;
}

std::vector<std::string> ItemFaults(const TCustomForm* Form) {
  std::vector<std::string> faults;
  for (const QAbstractItemView* view : Form->ClientWidget()->findChildren<QAbstractItemView*>()) {
    if (!view->isVisible() || view->model() == nullptr) continue;
    // A row cut by the bottom edge is whole once scrolled to, where the list scrolls up and down.
    const QScrollBar* bar = view->verticalScrollBar();
    if (bar != nullptr && bar->isVisible() && bar->maximum() > 0) continue;
    const QRect shown = view->viewport()->rect();
    int cut = 0;
    int narrow = 0;
    std::string first;
    std::string firstNarrow;
    const int rows = std::min(view->model()->rowCount(view->rootIndex()), 500);
    for (int row = 0; row < rows; ++row) {
      const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
      const QRect item = view->visualRect(index);
      if (item.isEmpty() || !item.intersects(shown)) continue;
      const std::string text = "\"" + index.data().toString().toStdString() + "\"";
      // An item narrower than its text and box shows its text cut short.
      QStyleOptionViewItem option;
      option.initFrom(view);
      option.widget = view;
      option.font = view->font();
      const int need = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
      if (need > item.width() && narrow++ == 0) {
        firstNarrow = text + " needs " + std::to_string(need) + " of its " + std::to_string(item.width());
      }
      if (item.top() >= shown.top() && item.bottom() <= shown.bottom()) continue;
      if (cut++ == 0) {
        first = text + " " + std::to_string(item.height()) + " high, " + std::to_string(shown.bottom() - item.top() + 1) +
                " of it shows";
      }
    }
    const TControl* control = TControl::FromWidget(view);
    const std::string path = control != nullptr ? PathOf(control) : std::string("a list");
    if (cut > 0) {
      faults.push_back(path + ": " + std::to_string(cut) + " item" + (cut == 1 ? "" : "s") +
                       " cut off by its bottom edge, " + first);
    }
    if (narrow > 0) {
      faults.push_back(path + ": " + std::to_string(narrow) + " item" + (narrow == 1 ? "" : "s") +
                       " narrower than its text, " + firstNarrow);
    }
  }
  return faults;
}

std::vector<std::string> GridFaults(const TCustomForm* Form) {
  std::vector<const TControl*> controls;
  SelfPainting(Form, controls);
  std::vector<std::string> faults;
  for (const TControl* control : controls) {
    // The food-group bars are gauges: their host sizes them to show the goal's columns, the ones past it
    // out of view until the servings reach them.
    const auto* grid = dynamic_cast<const TCustomGrid*>(control);
    if (grid == nullptr || grid->ClassName() == "TCtGrid") continue;
    const TScrollStyle bars = grid->ScrollBars();
    const bool across = bars == ssHorizontal || bars == ssBoth;
    const bool down = bars == ssVertical || bars == ssBoth;
    const std::string path = PathOf(grid);
    // A column is whole where its cell in a row on screen is as wide as the column, a row where its cell in
    // a column on screen is as high as the row. Count: the columns or rows; Size: one's width or height;
    // Shown: that of its cell on screen.
    const auto whole = [&](const char* Kind, Integer Count, const std::function<Integer(Integer)>& Size,
                           const std::function<Integer(Integer)>& Shown) {
      Integer out = 0;
      Integer first = -1;
      for (Integer i = 0; i < Count && i < 1000; ++i) {
        if (Size(i) <= 0 || Shown(i) == Size(i)) continue;
        if (out++ == 0) first = i;
      }
      if (out > 0) {
        faults.push_back(path + ": " + std::to_string(out) + " of its " + std::to_string(Count) + " " + Kind +
                         "s out of its view or cut, " + Kind + " " + std::to_string(first) +
                         " first, with no scroll bar to reach them");
      }
    };
    if (!across) {
      const Integer row = grid->FixedRows() > 0 ? 0 : grid->TopRow();
      whole("column", grid->ColCount(), [&](Integer col) { return grid->ColWidths(col); },
            [&](Integer col) { return grid->CellRect(col, row).Width(); });
    }
    if (!down) {
      const Integer col = grid->FixedCols() > 0 ? 0 : grid->LeftCol();
      whole("row", grid->RowCount(), [&](Integer row) { return grid->RowHeights(row); },
            [&](Integer row) { return grid->CellRect(col, row).Height(); });
    }
  }
  return faults;
}

namespace {

// The control a widget belongs to (the nearest up its parents that is one).
const TControl* OwnerOf(const QWidget* Widget) {
  for (const QWidget* w = Widget; w != nullptr; w = w->parentWidget()) {
    if (const TControl* control = TControl::FromWidget(w)) return control;
  }
  return nullptr;
}

bool Inside(const TControl* Control, const TControl* Of) {
  for (const TControl* c = Control; c != nullptr; c = c->Parent()) {
    if (c == Of) return true;
  }
  return false;
}

// Owner lies on a sheet opened over the window (a control that LiesOver) that does not hold Control.
bool OnSheetOver(const TControl* Owner, const TControl* Control) {
  for (const TControl* c = Owner; c != nullptr; c = c->Parent()) {
    const auto* w = dynamic_cast<const TWinControl*>(c);
    if (w != nullptr && w->LiesOver()) return !Inside(Control, w);
  }
  return false;
}

void CheckReach(const TCustomForm* Form, const TWinControl* Parent, std::vector<std::string>& Faults) {
  const TRect view = Form->VisibleClientRect();
  const bool scrolls = view.Width() < Form->Width() || view.Height() < Form->Height();
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    const TControl* c = Parent->Controls(i);
    const QWidget* widget = c->Widget();
    if (widget == nullptr || !widget->isVisible() || !widget->isEnabled() || c->Width() <= 0 || c->Height() <= 0) {
      continue;
    }
    // A gradient or a bevel is the background the other controls stand on, nothing a person presses.
    if (c->ClassName() == "TJvGradient" || c->ClassName() == "TBevel") continue;
    const QWidget* clipper = nullptr;
    const QRect visible = VisibleRectOf(c, &clipper);
    const QWidget* window = widget->window();
    if (visible.isEmpty()) {
      // Out of a scrolling window's view it is reached through the window's bars.
      if (clipper != window || !scrolls) {
        Faults.push_back(PathOf(c) + " cannot be seen: it lies outside the visible area of " + PathOf(clipper));
      }
      continue;
    }
    // Its centre, else any of eight points about its edges: one of them must be the control's own.
    const QPoint centre = visible.center();
    const QPoint points[] = {centre,
                             QPoint(visible.left() + 2, visible.top() + 2),
                             QPoint(visible.right() - 2, visible.top() + 2),
                             QPoint(visible.left() + 2, visible.bottom() - 2),
                             QPoint(visible.right() - 2, visible.bottom() - 2),
                             QPoint(centre.x(), visible.top() + 2),
                             QPoint(centre.x(), visible.bottom() - 2),
                             QPoint(visible.left() + 2, centre.y()),
                             QPoint(visible.right() - 2, centre.y())};
    bool reached = false;
    bool sheet = true;  // every point not its own lies on a sheet opened over it
    const QWidget* over = nullptr;
    for (const QPoint& p : points) {
      if (!visible.contains(p)) continue;
      const QWidget* hit = window->childAt(p);
      const TControl* owner = OwnerOf(hit != nullptr ? hit : window);
      if (owner != nullptr && Inside(owner, c)) {
        reached = true;
        break;
      }
      if (over == nullptr) over = hit != nullptr ? hit : window;
      if (!OnSheetOver(owner, c)) sheet = false;
    }
    if (!reached && sheet) continue;
    if (!reached) {
      Faults.push_back(PathOf(c) + " lies under " + (OwnerOf(over) != nullptr ? PathOf(OwnerOf(over)) : PathOf(over)) +
                       ": no point of it that shows is its own, a press there goes to the other");
      continue;
    }
    if (const auto* w = dynamic_cast<const TWinControl*>(c)) CheckReach(Form, w, Faults);
  }
}

}  // namespace

std::vector<std::string> ReachFaults(const TCustomForm* Form) {
  std::vector<std::string> faults;
  CheckReach(Form, Form, faults);
  return faults;
}

bool ResizeByWindowManager(QWidget* Window, int Width, int Height) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || Window == nullptr) return false;
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof(event));
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(Window->winId());
  event.type = Atom(c, "_NET_MOVERESIZE_WINDOW");
  // Gravity as the window's own, width and height given, from a pager (as from the person).
  event.data.data32[0] = (1u << 10) | (1u << 11) | (2u << 12);
  event.data.data32[3] = static_cast<uint32_t>(Width);
  event.data.data32[4] = static_cast<uint32_t>(Height);
  xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
  const auto until = TClock::now() + std::chrono::seconds(1);
  while (Window->size() != QSize(Width, Height) && TClock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  QCoreApplication::processEvents();
  return true;
}

// ---- The inspector -------------------------------------------------------------------------------------

class TDesktopInspector::TImpl {
 public:
  // Framing until the frame stood still and the window was looked at; inspected while a window over it is
  // faced first; closing once asked to close.
  enum TState { kFraming, kInspected, kClosing, kClosed };
  struct TWatched {
    QPointer<QWidget> Window;
    QPointer<QWidget> Caller;
    TState State = kFraming;
    TRect LastFrame;
    int Stable = 0;
    TClock::time_point Since;
    size_t Report = 0;
  };

  TImpl(const std::string& Folder, const std::string& Name) : FFolder(Folder), FName(Name), FOpening(this) {
    QObject::connect(&FTimer, &QTimer::timeout, [this]() { Poll(); });
    FTimer.setInterval(15);
  }

  // How a form's window stood when it first reached the screen: before anything a script does to it.
  struct TOpened {
    TPoint Scroll;
    bool Scrolled = false;  // scrolled though its focused control (if any) shows from the layout's corner
  };
  void Exposed(QWindow* Window) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->windowHandle() != Window || FOpened.count(w) != 0) continue;
      const auto* form = dynamic_cast<const TCustomForm*>(TControl::FromWidget(w));
      if (form == nullptr) return;
      TOpened opened;
      const TRect shown = form->VisibleClientRect();
      opened.Scroll = Point(shown.Left, shown.Top);
      if (shown.Left != 0 || shown.Top != 0) {
        bool focusShows = true;
        if (const TWinControl* focus = form->ActiveControl();
            focus != nullptr && focus->Widget() != nullptr && w->isAncestorOf(focus->Widget())) {
          const QPoint at = focus->Widget()->mapTo(w, QPoint(0, 0)) + QPoint(shown.Left, shown.Top);
          const TRect corner = Bounds(0, 0, shown.Width(), shown.Height());
          TRect seen;
          focusShows = IntersectRect(seen, Bounds(at.x(), at.y(), focus->Width(), focus->Height()), corner);
        }
        opened.Scrolled = focusShows;
      }
      FOpened[w] = opened;
      return;
    }
  }
  class TOpeningFilter : public QObject {
   public:
    explicit TOpeningFilter(TImpl* Owner) : FOwner(Owner) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
      if (Event->type() == QEvent::Expose) {
        if (auto* window = qobject_cast<QWindow*>(Watched)) FOwner->Exposed(window);
      }
      return false;
    }

   private:
    TImpl* FOwner;
  };

  // A form placed by its Position at the screen's middle, not over its caller.
  static bool PlacedByItself(const TCustomForm* Form) {
    return Form != nullptr && (Form->Position() == poScreenCenter || Form->Position() == poDesktopCenter);
  }

  void Poll() {
    xcb_connection_t* c = Connection();
    // The clicks on a window's tabs run the event loop: nothing else is looked at meanwhile.
    if (c == nullptr || FInspectingPages) return;
    std::vector<QWidget*> fresh;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // The content a scaled window shows through its view is no window of its own.
      if (!w->isVisible() || !w->isWindow() || w->graphicsProxyWidget() != nullptr) continue;
      const Qt::WindowType type = w->windowType();
      if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen) continue;
      if (std::any_of(FWatched.begin(), FWatched.end(), [w](const TWatched& x) { return x.Window == w; })) continue;
      fresh.push_back(w);
    }
    // Windows that came together: in the order they were shown (the window system numbers windows as they
    // are made, and a form's is made when it first shows), the ones a window of theirs opened (a message box
    // of a form) after it.
    std::sort(fresh.begin(), fresh.end(), [](QWidget* a, QWidget* b) { return a->winId() < b->winId(); });
    std::stable_partition(fresh.begin(), fresh.end(), [](const QWidget* w) { return w->parentWidget() == nullptr; });
    for (QWidget* w : fresh) {
      TWatched watched;
      watched.Window = w;
      const QWidget* owner = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr;
      for (auto it = FWatched.rbegin(); it != FWatched.rend(); ++it) {
        if (it->State != kClosed && it->Window != nullptr && (owner == nullptr || it->Window == owner)) {
          watched.Caller = it->Window;
          break;
        }
      }
      watched.Since = TClock::now();
      FLastChange = TClock::now();
      FWatched.push_back(watched);
    }
    for (TWatched& w : FWatched) {
      if (w.State != kClosed && (w.Window == nullptr || !w.Window->isVisible())) {
        w.State = kClosed;
        FLastChange = TClock::now();
      }
    }
    // The window a person faces: the modal one, else the newest still open; the ones below wait for it.
    const QWidget* modal = QApplication::activeModalWidget();
    TWatched* facing = nullptr;
    for (auto it = FWatched.rbegin(); it != FWatched.rend(); ++it) {
      if (it->State == kClosed) continue;
      if (facing == nullptr || it->Window == modal) facing = &*it;
      if (it->Window == modal) break;
    }
    // Every window is looked at once its frame stands still, also one a dialog opened over at once.
    for (TWatched& w : FWatched) {
      if (w.State == kFraming) Frame(c, w);
    }
    if (facing != nullptr) Step(c, *facing);
  }

  void Frame(xcb_connection_t* C, TWatched& W) {
    const xcb_window_t id = static_cast<xcb_window_t>(W.Window->winId());
    TRect frame;
    const bool framed = FrameOf(C, id, frame);
    if (framed && frame == W.LastFrame) {
      ++W.Stable;
    } else {
      W.Stable = 0;
      W.LastFrame = frame;
    }
    const bool late = TClock::now() - W.Since > std::chrono::seconds(5);
    // A form still fitting its window to the desktop may move it yet.
    const auto* fitting = dynamic_cast<const TCustomForm*>(TControl::FromWidget(W.Window));
    if ((W.Stable < 4 || (fitting != nullptr && fitting->FittingToDesktop())) && !late) return;
    W.Report = FReports.size();
    FReports.push_back(Inspect(C, W, framed && !late ? frame : TRect{}));
    if (!framed) FReports.back().Faults.push_back("the window manager never framed the window");
    W.State = kInspected;
  }

  bool ChangedWindowClosing() const {
    return std::any_of(FWatched.begin(), FWatched.end(), [this](const TWatched& w) {
      return !FChanged.isNull() && w.Window == FChanged && w.State == kClosing;
    });
  }

  void Step(xcb_connection_t* C, TWatched& W) {
    const xcb_window_t id = static_cast<xcb_window_t>(W.Window->winId());
    if (W.State == kInspected) {
      // Not closed under a hand that is clicking or typing in it: the close waits until the hand is off.
      if (HandOn(W.Window)) return;
      if (FChange && FChanged.isNull() && dynamic_cast<const TCustomForm*>(TControl::FromWidget(W.Window)) != nullptr) {
        FChanged = W.Window;
        FInspectingPages = true;
        FChange(W.Window);
        FInspectingPages = false;
        return;
      }
      if (FAnswer && W.Window != FChanged && ChangedWindowClosing()) {
        ++FQuestions;
        W.State = kClosing;
        W.Since = TClock::now();
        FInspectingPages = true;
        FAnswer(W.Window);
        FInspectingPages = false;
        return;
      }
      RequestClose(C, id);
      W.State = kClosing;
      W.Since = TClock::now();
      return;
    }
    if (W.State == kClosing && TClock::now() - W.Since > std::chrono::seconds(3)) {
      FReports[W.Report].Faults.push_back("the window did not close when the window manager asked");
      W.State = kClosed;
      auto* form = dynamic_cast<TCustomForm*>(TControl::FromWidget(W.Window));
      if (form != nullptr && form->Modal()) {
        form->SetModalResult(mrCancel);
      } else if (form != nullptr) {
        form->Hide();
      } else if (auto* box = qobject_cast<QMessageBox*>(W.Window.data())) {
        box->reject();
      } else {
        W.Window->hide();
      }
      FLastChange = TClock::now();
    }
  }

  TWindowReport Inspect(xcb_connection_t* C, const TWatched& W, const TRect& Frame) {
    TWindowReport report;
    const xcb_window_t id = static_cast<xcb_window_t>(W.Window->winId());
    const auto* form = dynamic_cast<const TCustomForm*>(TControl::FromWidget(W.Window));
    report.Title = W.Window->windowTitle().toStdString();
    report.Class = form != nullptr ? std::string(form->ClassName())
                                   : (qobject_cast<QMessageBox*>(W.Window.data()) ? "message box" : "window");
    report.Frame = Frame;
    report.WorkArea = WorkArea(C);
    const std::string what = report.Class + " \"" + report.Title + "\"";
    if (!IsRectEmpty(Frame) && !Inside(Frame, report.WorkArea)) {
      const QRect qt = W.Window->frameGeometry();
      report.Faults.push_back(what + ": its frame " + Describe(Frame) + " lies outside the available area " +
                              Describe(report.WorkArea) + " (the program has it at " +
                              Describe(Rect(qt.left(), qt.top(), qt.left() + qt.width(), qt.top() + qt.height())) + ")");
    }
    if (!Allows(C, id, "_NET_WM_ACTION_MOVE")) report.Faults.push_back(what + ": the window manager cannot move it");
    if (!Allows(C, id, "_NET_WM_ACTION_CLOSE")) {
      report.Faults.push_back(what + ": the window manager cannot close it");
    }
    if (!MotifAllows(C, id, 4)) report.Faults.push_back(what + ": it asks window managers not to let it be moved");
    if (!MotifAllows(C, id, 32)) report.Faults.push_back(what + ": it asks window managers not to let it be closed");
    if (W.Caller != nullptr && !IsRectEmpty(Frame) && !PlacedByItself(form)) {
      TRect over;
      if (FrameOf(C, static_cast<xcb_window_t>(W.Caller->winId()), over)) {
        // Centred over the caller as far as the available area lets it: its middle within the middle third
        // of the caller's (the window system's own dialogs centre themselves by a frame they guess).
        const TPoint at = CentreOver(over, report.WorkArea, Frame.Width(), Frame.Height());
        const Integer slackX = std::max<Integer>(12, over.Width() / 6);
        const Integer slackY = std::max<Integer>(12, over.Height() / 6);
        if (std::abs(at.X - Frame.Left) > slackX || std::abs(at.Y - Frame.Top) > slackY) {
          report.Faults.push_back(what + ": opened at " + Describe(Frame) + ", not over the window that opened it " +
                                  Describe(over) + " (centred over it, it would stand at (" + std::to_string(at.X) +
                                  ", " + std::to_string(at.Y) + "))");
        }
      }
    }
    auto opened = FOpened.find(W.Window.data());
    if (form != nullptr && opened != FOpened.end() && opened->second.Scrolled) {
      report.Faults.push_back(what + ": opened scrolled to (" + std::to_string(opened->second.Scroll.X) + ", " +
                              std::to_string(opened->second.Scroll.Y) +
                              "), the top-left of its layout out of view, though its focused control shows without");
    }
    const int n = static_cast<int>(FReports.size());
    report.Picture = FFolder + "/" + FName + (n == 0 ? "" : "-" + std::to_string(n + 1)) + ".png";
    if (form != nullptr) {
      for (const std::string& fault : ControlFaults(form)) report.Faults.push_back(what + ": " + fault);
      for (const std::string& fault : PaintedTextFaults(form)) report.Faults.push_back(what + ": " + fault);
      for (const std::string& fault : ItemFaults(form)) report.Faults.push_back(what + ": " + fault);
      for (const std::string& fault : GridFaults(form)) report.Faults.push_back(what + ": " + fault);
      for (const std::string& fault : ReachFaults(form)) report.Faults.push_back(what + ": " + fault);
      InspectPages(const_cast<TCustomForm*>(form), what, report);
      // The part of the layout the window does not show must be reachable.
      const TRect shown = form->VisibleClientRect();
      if ((shown.Width() < form->Width() || shown.Height() < form->Height()) && shown.Width() <= 0) {
        report.Faults.push_back(what + ": shows nothing of its client area");
      }
    }
    // The window's painting as it stands now reaches the screen before the picture is taken of it.
    QCoreApplication::processEvents();
    if (W.Window != nullptr) W.Window->repaint();
    QGuiApplication::sync();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(report.Picture), "PNG");
    return report;
  }

  // Every other page of each page control the window shows, chosen by a click on its tab as a person
  // chooses it, is checked as the window is; the page shown at first is chosen again after. Not while a
  // window over it holds the input (the click would not reach the tab).
  void InspectPages(TCustomForm* Form, const std::string& What, TWindowReport& Report) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != Form->Widget()) return;
    std::vector<TPageControl*> controls;
    const std::function<void(TWinControl*)> collect = [&](TWinControl* Parent) {
      for (int i = 0; i < Parent->ControlCount(); ++i) {
        auto* w = dynamic_cast<TWinControl*>(Parent->Controls(i));
        if (w == nullptr || !w->Widget()->isVisible()) continue;
        if (auto* pages = dynamic_cast<TPageControl*>(w)) controls.push_back(pages);
        collect(w);
      }
    };
    collect(Form);
    FInspectingPages = true;
    for (TPageControl* pages : controls) {
      if (!pages->Widget()->isVisible() || !pages->Widget()->isEnabled()) continue;
      TTabSheet* first = pages->ActivePage();
      for (Integer i = 0; i < pages->PageCount(); ++i) {
        TTabSheet* page = pages->Pages(i);
        if (page == first || !page->TabVisible() || page->TabIndex() < 0) continue;
        ClickTab(page);
        if (pages->ActivePage() != page) continue;
        const std::string where = What + ": on the page \"" + ToQString(page->Caption()).toStdString() + "\"";
        for (const std::string& fault : ControlFaults(Form)) Report.Faults.push_back(where + ": " + fault);
        for (const std::string& fault : ReachFaults(Form)) Report.Faults.push_back(where + ": " + fault);
        // A picture of the page beside the window's: <window's picture>.page<n>.png.
        QCoreApplication::processEvents();
        Form->Widget()->repaint();
        QGuiApplication::sync();
        const std::string picture = Report.Picture.substr(0, Report.Picture.size() - 4) + ".page" +
                                    std::to_string(i) + ".png";
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(picture), "PNG");
      }
      if (first != nullptr && pages->ActivePage() != first && first->TabVisible() && first->TabIndex() >= 0) {
        ClickTab(first);
      }
    }
    FInspectingPages = false;
  }

  bool Done() const {
    const bool open = std::any_of(FWatched.begin(), FWatched.end(), [](const TWatched& w) { return w.State != kClosed; });
    return !FWatched.empty() && !open && TClock::now() - FLastChange > std::chrono::milliseconds(300);
  }

  std::string FFolder;
  std::string FName;
  QTimer FTimer;
  std::vector<TWatched> FWatched;
  std::vector<TWindowReport> FReports;
  TClock::time_point FLastChange = TClock::now();
  std::map<const QWidget*, TOpened> FOpened;
  TOpeningFilter FOpening;
  bool FInspectingPages = false;
  std::function<void(QWidget*)> FChange;
  std::function<void(QWidget*)> FAnswer;
  QPointer<QWidget> FChanged;
  int FQuestions = 0;
};

TDesktopInspector::TDesktopInspector(const std::string& Folder, const std::string& Name)
    : FImpl(std::make_unique<TImpl>(Folder, Name)) {
  // The pictures of an earlier look at the screen go: the folder shows only what this one saw.
  const QDir folder(QString::fromStdString(Folder));
  const QString name = QString::fromStdString(Name);
  const QStringList kinds = {name + ".png", name + "-*.png", name + ".page*.png", name + "-*.page*.png"};
  for (const QString& file : folder.entryList(kinds, QDir::Files)) {
    const QString rest = file.mid(name.size() + 1).section('.', 0, 0);
    if (file == name + ".png" || file.startsWith(name + ".page") || rest.toInt() > 0) {
      QFile::remove(folder.filePath(file));
    }
  }
}

TDesktopInspector::~TDesktopInspector() { Stop(); }

void TDesktopInspector::Start() {
  qApp->installEventFilter(&FImpl->FOpening);
  FImpl->FTimer.start();
}

void TDesktopInspector::Stop() {
  FImpl->FTimer.stop();
  qApp->removeEventFilter(&FImpl->FOpening);
}

void TDesktopInspector::WaitUntilDone(int Seconds) {
  const auto deadline = TClock::now() + std::chrono::seconds(Seconds);
  while (!FImpl->Done() && TClock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  if (!FImpl->Done()) {
    TWindowReport report;
    report.Class = "the screen";
    report.Faults.push_back("its windows were still open after " + std::to_string(Seconds) + " s");
    FImpl->FReports.push_back(report);
  }
}

const std::vector<TWindowReport>& TDesktopInspector::Reports() const { return FImpl->FReports; }

void TDesktopInspector::CheckClosing(std::function<void(QWidget*)> Change, std::function<void(QWidget*)> Answer) {
  FImpl->FChange = std::move(Change);
  FImpl->FAnswer = std::move(Answer);
}

int TDesktopInspector::QuestionsOnClosing() const { return FImpl->FQuestions; }
