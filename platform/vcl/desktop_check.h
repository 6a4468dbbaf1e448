// The desktop check's inspector: while a screen's opener runs on a real desktop (TDesktopSession), it waits
// for each window the program shows to be framed by the window manager, checks it as a person would see it,
// writes a picture of the screen, and closes it through the window manager as a click on the frame's close
// button does. What it checks of each window:
//   - the frame, title bar included, lies inside the screen's available area;
//   - the window manager lets the window be moved and closed, and the window asks every window manager
//     for both;
//   - a window opened over another (a dialog) stands centred over the one that opened it, as far as the
//     available area lets it;
//   - every visible control lies inside its parent's client area (the form's: its whole scrollable layout)
//     and its caption's text fits the room the control gives it (TControl::CaptionRoom: inside a button's
//     bevel, beside a check box's mark);
//   - every visible button shows a caption or a glyph (TControl::BlankButton);
//   - no control that paints itself shows its text cut off, by the edge of its caption room or by a child
//     of its over a part of a line, nor a grid in a cell (PaintedTextFaults);
//   - no list shows an item cut off that it cannot scroll into view (ItemFaults), no grid a column or a row
//     (GridFaults);
//   - every visible and enabled control is the widget under a point of it that shows (ReachFaults), and so
//     on each page of every page control, each chosen by a click on its tab;
//   - a window opens at the top-left corner of its layout unless its focused control lies beyond the view;
//   - the window closes when the window manager asks.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/vcl/graphics.h"

class QWidget;
class TCustomForm;
class TControl;

// What was seen of one window.
struct TWindowReport {
  std::string Title;
  std::string Class;                // the form's class, "message box" for the program's message boxes
  TRect Frame;
  TRect WorkArea;
  std::string Picture;              // the PNG written of it
  std::vector<std::string> Faults;  // empty when it passed
};

class TDesktopInspector {
 public:
  // Pictures go to Folder as Name.png (and Name-2.png ... for the windows opened over it).
  TDesktopInspector(const std::string& Folder, const std::string& Name);
  ~TDesktopInspector();
  TDesktopInspector(const TDesktopInspector&) = delete;
  TDesktopInspector& operator=(const TDesktopInspector&) = delete;

  // Starts watching: the inspector works from the event loop, so the opener must run one (ShowModal does).
  void Start();
  // Runs the event loop until every window it saw has closed and no new one came for a short while, or the
  // time is up (a fault then). For screens shown without a modal loop of their own.
  void WaitUntilDone(int Seconds);
  void Stop();

  const std::vector<TWindowReport>& Reports() const;

  // A check of closing: Change runs on the first form's window once it was looked at (a person types a change
  // into it), before the inspector asks the window manager to close it; each window that opens while that
  // window is closing is a question its closing asks, handed to Answer in place of the inspector's close
  // (which answers as the person would who leaves). Set before Start.
  void CheckClosing(std::function<void(QWidget*)> Change, std::function<void(QWidget*)> Answer);
  // The questions the first window asked while it was closing.
  int QuestionsOnClosing() const;

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Asks the window manager to give Window a client of Width x Height, as a person dragging the corner of its
// frame does; the event loop runs until the window has that size or a second has passed. False when there
// is no window manager to ask.
bool ResizeByWindowManager(QWidget* Window, int Width, int Height);

// The faults of a form's controls as the inspector reports them: each visible control outside its parent's
// client area or whose caption does not fit its caption room, and each visible button with neither caption
// nor glyph, named by its path of control names.
std::vector<std::string> ControlFaults(const TCustomForm* Form);
// The self-painting controls of a form that show text cut off: a line of text painted past their caption
// room (a grid's: past its cell) or past the rectangle it was clipped to, or under a child of theirs that
// covers a part of it, as each paints itself whole.
std::vector<std::string> PaintedTextFaults(const TCustomForm* Form);
// The grids of a form without a scroll bar in a direction that show a column (a row) of theirs cut or not
// at all in that direction: nothing reaches it.
std::vector<std::string> GridFaults(const TCustomForm* Form);
// The lists of a form that show an item cut off by their bottom edge with no way to scroll it into view.
std::vector<std::string> ItemFaults(const TCustomForm* Form);
// The visible, enabled controls of a form that a person cannot press: no point of it that shows is its own
// widget (a sibling or a later control lies over all of it), or it lies outside a parent's visible area (a
// scrolling window's view excepted: its bars reach the rest). What a sheet opened over the window covers
// (TWinControl::LiesOver) waits under it and is not counted.
std::vector<std::string> ReachFaults(const TCustomForm* Form);
