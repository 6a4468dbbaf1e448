// The part of the program's panel button that the field entry and exit looks change. The base library
// stands below the program's own controls, so CtrlEnterStyle and CtrlExitStyle reach the button through
// this interface, which the panel button implements; any control that does not is left alone.
// Main thread, as the controls.
#pragma once

class TEntryLookButton {
 public:
  virtual ~TEntryLookButton() = default;

  // False while the field has the focus (the entry look), true again when it leaves.
  virtual void SetEntryGradation(bool On) = 0;
  // Puts the mouse pointer on the centre of the button.
  virtual void MovePointerToCentre() = 0;
};
