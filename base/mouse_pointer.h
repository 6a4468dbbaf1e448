// Pointer guidance: after each step a screen carries the mouse pointer onto the control the user should
// use next (with a short sound, sounds.h), keeps the pointer where it was around a dialog, confines it to a
// control, and places a small form beside it. Positions are screen pixels. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"

class TControl;
class TCustomForm;
class TListView;
class TStringGrid;

// The pointer position SaveMousePos read last.
extern TPoint LastMousePos;

// The pointer onto the control: at half its width and, by kind, 15 px below its top (0), at half its height
// (1), 15 px above its bottom (2) or at its top (any other kind); kind 3 stands 10 px right of the control
// at half height. A place outside the control's window or on another control (anything but the control, what
// lies inside it and what it stands on) is passed over for the next free one: the other places on the control
// (its middle, 15 px below its top, 15 px above its bottom), or for kind 3 first those 10 px below, left of
// and above it; where no place is free the pointer stays. Then the control takes the focus when it can (a
// refusal is ignored).
void PutPointerOnControl(TControl* control, Integer kind);
// PutPointerOnControl, then sound plays.
void MoveMouseToControl(TControl* control, Integer sound, Integer kind);
// MoveMouseToControl(control, 3, 1): the centre, with sound 3.
void MoveMouseToCentre(TControl* control);
// Sound 3 and the pointer onto the middle of item index of a panel of count items stacked from its top
// (a negative index is item 0); with a count of 0 or less, MoveMouseToControl(panel, 3, 1).
void MoveMouseToPanelItem(TControl* panel, Integer count, Integer index);
// The pointer 20 px right of and 8 px below the selected item's top-left corner; a list with items but no
// selection: its centre, an empty list: the fallback's centre (both with sound 3).
void MoveMouseToListSelection(TListView* list, TControl* fallback);

// The pointer onto the centre of a cell.
void MoveMouseToCellCentre(TStringGrid* grid, Integer col, Integer row);
// Makes the cell current, brings the pointer onto its centre and focuses the grid.
void GridGotoCell(TStringGrid* grid, Integer col, Integer row);
// For n of 0 or more: makes the n-th cell counted row by row current and brings the pointer onto its
// centre. An n past the last cell, or one that falls on a fixed cell, changes nothing.
void GridSelectLinear(TStringGrid* grid, Integer n);

// Reads the pointer into point and into LastMousePos.
void SaveMousePos(TPoint& point);
// SaveMousePos, then point in the control's client coordinates.
void MousePosInControl(const TControl* control, TPoint& point);
void RestoreMousePos(const TPoint& point);
// Saves the pointer (SaveMousePos) when made and puts it back when gone, on every way out of a dialog's call.
class TMousePosKeeper {
 public:
  TMousePosKeeper() { SaveMousePos(FSaved); }
  ~TMousePosKeeper() { RestoreMousePos(FSaved); }
  TMousePosKeeper(const TMousePosKeeper&) = delete;
  TMousePosKeeper& operator=(const TMousePosKeeper&) = delete;

 private:
  TPoint FSaved;
};
void SetMousePos(Integer x, Integer y);
// The pointer 20 px right of and 8 px below a screen point.
void MoveMouseNearPoint(const TPoint& point);

// Keeps the pointer inside the control's screen rectangle until ReleaseMouseClip.
void ClipMouseToControl(const TControl* control);
void ReleaseMouseClip();

// Puts the form 10 px right of and below the pointer, moved back so that it stays on the screen.
void PlaceFormNearMouse(TCustomForm* form);
