// Dragging one control onto another (TControl's drag members and the drag manager behind them), and files
// dropped from the desktop on a windowed control that takes them.
#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdlib>

#include "platform/rtl/host_path.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/application.h"
#include "platform/vcl/drag_manager.h"
#include "platform/vcl/forms.h"

namespace {

// How far the pointer moves with the button held before a pending drag starts.
constexpr Integer kDragThreshold = 5;

}  // namespace

// ---- TDragManager ----------------------------------------------------------------------------------------

TDragManager& TDragManager::Instance() {
  static TDragManager* manager = new TDragManager;  // lives as long as the program: Qt may still filter
  return *manager;
}

// True only for a drag that has started, not for one still waiting for the pointer to move. The
// liveness flag is checked too, since a new control could stand at the address of a destroyed
// source.
bool TDragManager::IsSource(const TControl* Control) const {
  return FDragging && FSource == Control && Alive(FSourceAlive);
}

// Being on the application object, the filter sees the events before the widgets do. Repeated
// calls with the same value do nothing, so Begin and Reset need not be paired.
void TDragManager::Watch(bool On) {
  if (On == FWatching) return;
  FWatching = On;
  if (On) {
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
  }
}

// Prepares a drag of Source and, if Immediate, starts it at once; otherwise eventFilter starts it
// when the pointer has moved far enough. A call during a running drag is ignored, while one that
// is only pending is replaced. A negative Threshold means the default of 5 pixels.
void TDragManager::Begin(TControl* Source, bool Immediate, Integer Threshold) {
  if (FDragging) return;
  FPending = Source;
  FPendingAlive = Source->FAlive;
  FPressGlobal = FLastGlobal;
  FThreshold = Threshold < 0 ? kDragThreshold : Threshold;
  Watch(true);
  if (!Immediate) return;
  try {
    Start();
  } catch (...) {
    Reset();  // a handler that failed leaves no drag behind
    throw;
  }
}

// What the handlers get as the source: the object OnStartDrag supplied, else the dragged control
// itself. The manager does not own that object; Reset only forgets the pointer.
TObject* TDragManager::SourceObject() const {
  if (FObject != nullptr) return FObject;
  return FSource;
}

// Turns the pending drag into the running one. The state is switched before OnStartDrag runs, so
// that Dragging and EndDrag already work inside the handler.
void TDragManager::Start() {
  TControl* source = FPending;
  const std::shared_ptr<bool> alive = FPendingAlive;
  FPending = nullptr;
  FPendingAlive.reset();
  if (!Alive(alive)) {
    Reset();
    return;
  }
  FDragging = true;
  FSource = source;
  FSourceAlive = alive;
  FObject = nullptr;
  FTarget = nullptr;
  FTargetAlive.reset();
  FAccepted = false;
  // The press that began the drag is no click any more.
  source->FClicked = false;
  source->DoStartDrag(FObject);
  if (!FDragging) return;  // ended from its own handler
  if (!Alive(FSourceAlive)) {
    Reset();
    return;
  }
  // The control under the pointer hears dsDragEnter now, without waiting for another mouse event.
  Move(FLastGlobal);
}

// Client coordinates start inside the frame: with an inset of 2, the widget point (0, 7) becomes
// (-2, 5). Points on the frame or outside the control can therefore be negative.
TPoint TDragManager::ClientPoint(const TControl* Control, const QPoint& Global) const {
  const QPoint at = Control->Widget()->mapFromGlobal(Global);
  return Point(at.x() - Control->BorderInset(), at.y() - Control->BorderInset());
}

// Finds the control a drop at Global would reach, trying the active form first and then the others
// from the end of the screen's list. The first visible form containing the point decides, even if
// the answer is null, so a drop never reaches a form behind it.
TControl* TDragManager::ControlAt(const QPoint& Global) const {
  std::vector<TCustomForm*> forms;
  if (Screen->ActiveForm() != nullptr) forms.push_back(Screen->ActiveForm());
  for (int i = Screen->FormCount() - 1; i >= 0; --i) {
    if (Screen->Forms(i) != Screen->ActiveForm()) forms.push_back(Screen->Forms(i));
  }
  for (TCustomForm* form : forms) {
    QWidget* window = form->Widget();
    if (!form->Showing() || !window->isVisible()) continue;
    const QPoint local = window->mapFromGlobal(Global);
    if (!window->rect().contains(local)) continue;
    QWidget* hit = window->childAt(local);
    // A disabled window takes no drop (nor does the window system find it): its parent does.
    for (QWidget* w = hit != nullptr ? hit : window; w != nullptr; w = w->parentWidget()) {
      TControl* control = TControl::FromWidget(w);
      // A widget inside a control's own widget does not count; the climb goes on to the control's
      // main widget.
      if (control != nullptr && w == control->Widget() && w->isEnabled()) return control;
      if (w == window) break;
    }
    return form->Enabled() ? form : nullptr;
  }
  return nullptr;
}

// Sends the target its enter, move and leave events and keeps its latest answer in FAccepted. Any
// handler may end the drag or destroy the source, so both are checked again after the leave event.
void TDragManager::Move(const QPoint& Global) {
  FLastGlobal = Global;
  TControl* target = ControlAt(Global);
  TObject* source = SourceObject();
  if (target != FTarget || !Alive(FTargetAlive)) {
    if (FTarget != nullptr && Alive(FTargetAlive)) {
      TControl* left = FTarget;
      // Cleared before the handler runs: if that handler ends the drag, End finds no target and
      // sends no second leave.
      FTarget = nullptr;
      bool ignored = false;
      const TPoint p = ClientPoint(left, Global);
      left->DragOver(source, p.X, p.Y, dsDragLeave, ignored);
      if (!FDragging || !Alive(FSourceAlive)) return;
    }
    FTarget = target;
    FTargetAlive = target != nullptr ? target->FAlive : nullptr;
    // The old target's answer must not carry over. It also means that EndDrag(true) called from
    // the enter handler drops nothing.
    FAccepted = false;
    if (target != nullptr) {
      const TPoint p = ClientPoint(target, Global);
      bool accept = false;
      target->DragOver(source, p.X, p.Y, dsDragEnter, accept);
      FAccepted = accept;
    }
  } else if (FTarget != nullptr) {
    const TPoint p = ClientPoint(FTarget, Global);
    bool accept = false;
    FTarget->DragOver(source, p.X, p.Y, dsDragMove, accept);
    FAccepted = accept;
  }
  if (FDragging) ShowCursor();
}

// Qt keeps override cursors on a stack. One is pushed per drag and then changed in place, so the
// single restore in Reset brings the earlier cursor back.
void TDragManager::ShowCursor() {
  const TCursor shape = FAccepted && Alive(FSourceAlive) ? FSource->DragCursor() : crNoDrop;
  if (FCursorShown) {
    QGuiApplication::changeOverrideCursor(Screen->Cursors(shape));
  } else {
    QGuiApplication::setOverrideCursor(Screen->Cursors(shape));
    FCursorShown = true;
  }
}

// Forgets both pending and running drags without calling a handler. FLastGlobal is kept, so a drag
// begun later from the program starts where the pointer was last seen.
void TDragManager::Reset() {
  FPending = nullptr;
  FPendingAlive.reset();
  FDragging = false;
  FSource = nullptr;
  FSourceAlive.reset();
  FObject = nullptr;
  FTarget = nullptr;
  FTargetAlive.reset();
  FAccepted = false;
  if (FCursorShown) {
    QGuiApplication::restoreOverrideCursor();
    FCursorShown = false;
  }
  Watch(false);
}

// Finishes the running drag, or just discards a pending one. The target hears either the drop or a
// leave, then the source hears the end. A drop needs Drop, a live target and that target's last
// acceptance.
void TDragManager::End(bool Drop) {
  if (!FDragging) {
    Reset();
    return;
  }
  TControl* source = FSource;
  const std::shared_ptr<bool> sourceAlive = FSourceAlive;
  TObject* object = SourceObject();
  TControl* target = Alive(FTargetAlive) ? FTarget : nullptr;
  const std::shared_ptr<bool> targetAlive = FTargetAlive;
  const bool dropped = Drop && FAccepted && target != nullptr;
  const QPoint global = FLastGlobal;
  // The drag is over before its last events, so that their handlers may start another.
  Reset();
  TPoint at = target != nullptr ? ClientPoint(target, global) : Point(0, 0);
  if (dropped) {
    target->DragDrop(object, at.X, at.Y);
  } else if (target != nullptr) {
    bool ignored = false;
    target->DragOver(object, at.X, at.Y, dsDragLeave, ignored);
  }
  if (!Alive(sourceAlive)) return;
  // With no drop, OnEndDrag counts from the source. For a source at left 10 and a target at left
  // 150 with equal tops, the target's point (5, 6) becomes (145, 6).
  if (!dropped) at = ClientPoint(source, global);
  // A target destroyed by its own drop handler is reported as nullptr.
  source->DoEndDrag(dropped && Alive(targetAlive) ? target : nullptr, at.X, at.Y);
}

// Drives the drag from the application's mouse and key events. Returning true keeps the event from
// the widgets; while a drag is only pending, events pass through until the move that starts it.
bool TDragManager::eventFilter(QObject*, QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick && type != QEvent::KeyPress) {
    return false;
  }
  // Taken now because a handler may reset the manager before the catch block needs to know whom to
  // report.
  TControl* blame = FDragging ? FSource : FPending;
  const std::shared_ptr<bool> blameAlive = FDragging ? FSourceAlive : FPendingAlive;
  try {
    if (type == QEvent::KeyPress) {
      if (!FDragging || static_cast<QKeyEvent*>(Event)->key() != Qt::Key_Escape) return false;
      End(false);
      return true;
    }
    auto* mouse = static_cast<QMouseEvent*>(Event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (!FDragging) {
      if (!Alive(FPendingAlive)) {
        Reset();
        return false;
      }
      if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        Reset();  // released before it moved far enough: a plain click
        return false;
      }
      if (type != QEvent::MouseMove || !(mouse->buttons() & Qt::LeftButton)) return false;
      // Passing the threshold on one axis is enough: with 5, a move by (5, 5) keeps waiting and
      // one by (6, 0) starts the drag.
      if (std::abs(global.x() - FPressGlobal.x()) <= FThreshold &&
          std::abs(global.y() - FPressGlobal.y()) <= FThreshold) {
        return false;
      }
      FLastGlobal = global;
      Start();
      return true;
    }
    if (!Alive(FSourceAlive)) {
      End(false);
      return false;
    }
    switch (type) {
      case QEvent::MouseMove:
        Move(global);
        break;
      case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton) {
          // The release may come at a point no move reported, so the target and its answer are
          // brought up to date before the drop. Handlers called here may end the drag, hence the
          // next check.
          if (global != FLastGlobal) Move(global);
          if (FDragging) End(true);
        }
        break;
      case QEvent::MouseButtonPress:
        // Pressing the right button cancels the drag, as Escape does.
        if (mouse->button() == Qt::RightButton) End(false);
        break;
      default:
        break;
    }
    // The source gets no mouse-up or click from the release that ended its drag.
    return true;
  } catch (...) {
    // An exception must not travel through Qt's event loop. The filter is removed first, so that
    // it does not take input while the error is being handled.
    Reset();
    Application->HandleException(Alive(blameAlive) ? blame : nullptr);
    return true;
  }
}

// ---- TControl's dragging ---------------------------------------------------------------------------------

void TControl::BeginDrag(bool Immediate, Integer Threshold) {
  TDragManager::Instance().Begin(this, Immediate, Threshold);
}

// Does nothing unless this control is the source of a running drag; a pending one stays pending.
void TControl::EndDrag(bool Drop) {
  TDragManager& manager = TDragManager::Instance();
  if (manager.IsSource(this)) manager.End(Drop);
}

bool TControl::Dragging() const { return TDragManager::Instance().IsSource(this); }

// Without a handler the control refuses. With one, Accept starts as true, so a handler that leaves
// it alone accepts.
void TControl::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
  Accept = false;
  if (OnDragOver) {
    Accept = true;
    OnDragOver(this, Source, X, Y, State, Accept);
  }
}

void TControl::DragDrop(TObject* Source, Integer X, Integer Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (OnStartDrag) OnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(TObject* Target, Integer X, Integer Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

// ---- Files from the desktop ------------------------------------------------------------------------------

void TWinControl::SetAcceptFiles(bool Value) {
  // Qt offers drags only to widgets that accept drops; the flag is tested again in FileDropEvent.
  FAcceptFiles = Value;
  Widget()->setAcceptDrops(Value);
}

void TWinControl::FilesDropped(TStrings* Files, const TPoint& Point, bool InClient) {
  if (OnFilesDropped) OnFilesDropped(this, Files, Point, InClient);
}

// A drag of local files is taken as a copy (never a move: the files stay where they are); anything else
// is refused. The drop hands the whole Windows path of each file to FilesDropped.
bool TWinControl::FileDropEvent(QWidget* Watched, QEvent* Event) {
  if (!FAcceptFiles) return false;
  // Enter, move and drop events derive from QDropEvent, but a leave event does not and must not be
  // passed here.
  auto* drop = static_cast<QDropEvent*>(Event);
  QStringList files;
  if (drop->mimeData() != nullptr) {
    for (const QUrl& url : drop->mimeData()->urls()) {
      // Other URLs are skipped, so a mixed drag delivers just its local files.
      if (url.isLocalFile()) files << url.toLocalFile();
    }
  }
  if (files.isEmpty()) {
    drop->ignore();
    return true;
  }
  if (drop->possibleActions() & Qt::CopyAction) {
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
  } else {
    drop->acceptProposedAction();
  }
  // Enter and move events only need the answer given above.
  if (Event->type() != QEvent::Drop) return true;
  // The list lives until this call returns, so a handler must copy the names it wants to keep.
  TStringList list;
  for (const QString& file : files) list.Add(WinPath(file.toStdString()));
  // Watched may be a widget inside this control, so the point is first mapped to the control's own
  // widget.
  const QPoint at = Watched->mapTo(Widget(), drop->position().toPoint());
  const TPoint point = Point(at.x() - BorderInset(), at.y() - BorderInset());
  FilesDropped(&list, point, PtInRect(ClientRect(), point));
  return true;
}
