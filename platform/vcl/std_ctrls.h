// The standard controls, each a thin T... class over one Qt widget: TButton (Default, Cancel and a
// ModalResult handed to its form), TCheckBox (two or three states), TRadioButton (one checked among the radio
// buttons of a parent) and TGroupBox; the edits (std_edit.h) and the lists (std_lists.h) come with them.
// A control owns its widget; the events fire from the widget's signals in one place. Main thread only.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"

class QObject;

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
// The side of the box or radio mark the caption stands on (taLeftJustify: the caption on the left).
using TLeftRight = TAlignment;

// ---- TButton ---------------------------------------------------------------------------------------------
class TButton : public TWinControl {
 public:
  // 75 x 25, TabStop on. Naming the button sets its caption while the caption still equals the old name.
  explicit TButton(TComponent* AOwner);
  ~TButton() override;
  AnsiString ClassName() const override { return "TButton"; }

  // Enter clicks the default button unless the focused control is another button (which Enter clicks).
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  // Escape clicks the cancel button.
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  // Handed to the button's form on every click (mrNone too), before OnClick; a modal form closes on it.
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }

  void Click() override;
  bool CMDialogKey(Word Key, TShiftState Shift) override;
  void CMTextChanged() override;
  bool WidgetEvent(QWidget* Watched, QEvent* Event) override;
  bool BlankButton() const override;
  // Inside the frame the style draws around the caption.
  TRect CaptionRoom() const override;

 protected:
  // For the kinds of button that build on this one: the Qt button is made by the caller.
  TButton(TComponent* AOwner, QWidget* AButton);

 private:
  void Init();

  std::unique_ptr<QObject> FSignals;
  bool FDefault = false;
  bool FCancel = false;
  TModalResult FModalResult = mrNone;
  bool FInMouse = false;
};

// ---- TCheckBox -------------------------------------------------------------------------------------------
class TCustomCheckBox : public TWinControl {
 public:
  // 97 x 17, TabStop on, unchecked, the caption right of the box.
  explicit TCustomCheckBox(TComponent* AOwner);
  ~TCustomCheckBox() override;
  AnsiString ClassName() const override { return "TCustomCheckBox"; }

  bool Checked() const { return FState == cbChecked; }
  // cbChecked or cbUnchecked.
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  // A change fires OnClick, whether the user or the program made it.
  void SetState(TCheckBoxState Value);
  // A click goes unchecked, grayed, checked with AllowGrayed; unchecked, checked without.
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value);
  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight Value);

  // What a click of the box does: the next state in the order above.
  virtual void Toggle();
  void CMTextChanged() override;
  // Beside the check mark.
  TRect CaptionRoom() const override;

 private:
  std::unique_ptr<QObject> FSignals;
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TLeftRight FAlignment = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
 public:
  explicit TCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner) {}
  AnsiString ClassName() const override { return "TCheckBox"; }
};

// ---- TRadioButton ----------------------------------------------------------------------------------------
class TRadioButton : public TWinControl {
 public:
  // 113 x 17, unchecked. TabStop follows Checked (only the checked button of a group is a tab stop).
  explicit TRadioButton(TComponent* AOwner);
  ~TRadioButton() override;
  AnsiString ClassName() const override { return "TRadioButton"; }

  bool Checked() const { return FChecked; }
  // Checking unchecks every other radio button of the same parent and fires OnClick; unchecking fires
  // nothing. A click of an unchecked button checks it; of a checked one does nothing.
  void SetChecked(bool Value);
  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight Value);

  void CMTextChanged() override;
  // Beside the radio mark.
  TRect CaptionRoom() const override;

 private:
  std::unique_ptr<QObject> FSignals;
  bool FChecked = false;
  TLeftRight FAlignment = taRightJustify;
};

// ---- TGroupBox -------------------------------------------------------------------------------------------
class TCustomGroupBox : public TWinControl {
 public:
  // 185 x 105, a framed box with its caption in the top edge; naming it sets its caption while the caption
  // equals the old name. Aligned children keep inside the frame and below the caption.
  explicit TCustomGroupBox(TComponent* AOwner);
  AnsiString ClassName() const override { return "TCustomGroupBox"; }
  void CMTextChanged() override;

 protected:
  void AdjustClientRect(TRect& Rect) const override;
};

class TGroupBox : public TCustomGroupBox {
 public:
  explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
  AnsiString ClassName() const override { return "TGroupBox"; }
};
