// The builder of the controls a form makes in its constructor: a control of class T owned by Owner, named
// Name (left unnamed when Name is empty), on Parent, with its caption (a button's or label's caption, an edit's
// text) and its place. Always in that order: the name first, so that a caption given afterwards (an empty one
// too) replaces the caption a name gives; the caption before a size, so that a label sized to its text keeps the
// size it is given; and, placed at a point only, the caption last, so that such a label takes the size of its
// caption. What a form adds (tags, events, fonts, kinds) it sets on the control returned. Main thread, as the
// controls.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/graphics.h"

class TComponent;
class TWinControl;

// A control at Bounds, its caption untouched (a control whose caption is drawn by parts of its own).
template <class T>
T* NewControl(TComponent* Owner, TWinControl* Parent, const AnsiString& Name, const TRect& Bounds) {
  T* control = new T(Owner);
  if (!Name.empty()) control->SetName(Name);
  control->SetParent(Parent);
  control->SetBoundsRect(Bounds);
  return control;
}

// A control at Bounds with Caption.
template <class T>
T* NewControl(TComponent* Owner, TWinControl* Parent, const AnsiString& Name, const AnsiString& Caption,
              const TRect& Bounds) {
  T* control = new T(Owner);
  if (!Name.empty()) control->SetName(Name);
  control->SetParent(Parent);
  control->SetText(Caption);
  control->SetBoundsRect(Bounds);
  return control;
}

// A control at At with Caption, at the size it has or takes from its caption.
template <class T>
T* NewControl(TComponent* Owner, TWinControl* Parent, const AnsiString& Name, const AnsiString& Caption,
              const TPoint& At) {
  T* control = new T(Owner);
  if (!Name.empty()) control->SetName(Name);
  control->SetParent(Parent);
  control->SetBounds(At.X, At.Y, control->Width(), control->Height());
  control->SetText(Caption);
  return control;
}
