// TCheckListBox: a list box whose items carry a check box each (checked, unchecked or, with AllowGrayed,
// grayed). The states go with their items when items are put in or taken out before them. Main thread only.
#pragma once

#include "platform/vcl/std_ctrls.h"

class TCheckListBox : public TCustomListBox {
 public:
  explicit TCheckListBox(TComponent* AOwner);
  ~TCheckListBox() override;
  AnsiString ClassName() const override { return "TCheckListBox"; }

  // REQUIRES for the indexed properties: 0 <= Index < Items()->Count() (else EListError). Setting them
  // fires nothing.
  bool Checked(Integer Index) const { return State(Index) == cbChecked; }
  void SetChecked(Integer Index, bool Value) { SetState(Index, Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State(Integer Index) const;
  void SetState(Integer Index, TCheckBoxState Value);
  // A disabled item's box cannot be clicked.
  bool ItemEnabled(Integer Index) const;
  void SetItemEnabled(Integer Index, bool Value);
  // A click of a box goes unchecked, grayed, checked with AllowGrayed; unchecked, checked without.
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
  // Every box unchecked or checked at once.
  void CheckAll(TCheckBoxState AState, bool AllowGrayed = true, bool AllowDisabled = true);

  // The user clicked a box (or pressed Space on an item): after its state turned.
  TNotifyEvent OnClickCheck;

 protected:
  void RowMade(Integer Index) override;
  virtual void ClickCheck();

 private:
  void CheckIndex(Integer Index) const;
  void UserToggled(Integer Row);

  std::unique_ptr<QObject> FCheckSignals;
  bool FAllowGrayed = false;
  bool FSetting = false;
};
