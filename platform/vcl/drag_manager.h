// The one drag of the program: the control being dragged, the control under the pointer and whether it
// accepts, from the press that may start a drag to the release that ends it. While a drag is pending or
// under way the manager watches the whole application's mouse and keys (an application-wide event filter),
// so the drag follows the pointer whichever widget Qt hands the events to. The visual layer's own header:
// programs use TControl's drag members. Main thread only.
#pragma once

#include <memory>

#include <QObject>
#include <QPoint>

#include "platform/vcl/controls.h"

class TDragManager : public QObject {
 public:
  static TDragManager& Instance();

  // Every mouse event a control dispatches passes its screen position here, so that a drag begun from a
  // handler starts where the pointer is.
  void NoteMouse(const QPoint& Global) { FLastGlobal = Global; }
  // The screen position of the last mouse event a control had.
  QPoint LastMouse() const { return FLastGlobal; }
  bool Active() const { return FDragging; }
  bool IsSource(const TControl* Control) const;

  // TControl::BeginDrag and EndDrag.
  void Begin(TControl* Source, bool Immediate, Integer Threshold);
  void End(bool Drop);

  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TDragManager() = default;
  void Watch(bool On);
  void Start();
  // Routes the pointer at Global: dsDragLeave and dsDragEnter when the control under it changed, else
  // dsDragMove.
  void Move(const QPoint& Global);
  // The enabled control under a screen point, in the active form first, then the others top-most first.
  TControl* ControlAt(const QPoint& Global) const;
  TPoint ClientPoint(const TControl* Control, const QPoint& Global) const;
  TObject* SourceObject() const;
  bool Alive(const std::shared_ptr<bool>& Flag) const { return Flag && *Flag; }
  void ShowCursor();
  void Reset();

  QPoint FLastGlobal;
  bool FWatching = false;
  // Pending: waiting for the pointer to move FThreshold pixels from FPressGlobal.
  TControl* FPending = nullptr;
  std::shared_ptr<bool> FPendingAlive;
  QPoint FPressGlobal;
  Integer FThreshold = 5;
  // Under way.
  bool FDragging = false;
  TControl* FSource = nullptr;
  std::shared_ptr<bool> FSourceAlive;
  TDragObject* FObject = nullptr;
  TControl* FTarget = nullptr;
  std::shared_ptr<bool> FTargetAlive;
  bool FAccepted = false;
  bool FCursorShown = false;
};
