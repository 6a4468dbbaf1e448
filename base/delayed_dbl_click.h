// The delayed double click: a control's OnClick starts the delay, and when no second click comes within
// the system's double-click time the control's OnDblClick runs with nothing pending; a double click that
// comes in time finds its control pending (CancelDelayedDblClick) and acts as a double click. So one
// OnDblClick handler tells the two apart:
//
//   OnClick:    StartDelayedDblClick(Sender)
//   OnDblClick: if (CancelDelayedDblClick(Sender)) <double click> else <single click, delayed>
//
// The delay is a TTimer named kDelayedDblClickTimerName that the control's owner (a form or a frame)
// owns. Main thread only.
#pragma once

class TControl;

inline constexpr const char* kDelayedDblClickTimerName = "DelayedDblClickTimer";

// The control whose delayed double click is waiting, or nullptr. It is cleared when that control is freed.
extern TControl* PendingDblClickControl;

// Only for a control whose owner is a form or a frame: starts the delay afresh and makes the control the
// pending one. When the delay ends the pending control is cleared first, then its OnDblClick runs.
void StartDelayedDblClick(TControl* control);
// True when control is the pending one; the pending control is cleared either way.
bool CancelDelayedDblClick(const TControl* control);
