// Group panels: a panel with a titled, etched group frame that lays out one radio button or check box per
// line of its Items in columns. TPanelRadioGroup offers one choice (ItemIndex), TPanelCheckGroup several
// (Checked). The group owns its Items, its button list and the buttons, which exist exactly as long as
// their Items lines; a group built between BeginLoading and EndLoading only stores its items and choice and
// restores the choice, without a click, once loading ends. Main thread only.
#pragma once

#include <memory>

#include "platform/rtl/list.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_ctrls.h"

// Where the group caption stands; the three cpLeft... positions before cpLeftCenter run it upwards.
enum TCaptionPos { cpTopLeft, cpTopCenter, cpTopRight, cpLeftTop, cpLeftMiddle, cpLeftBottom, cpLeftCenter };

class TCustomPanelGroup;

// The Items of a group. Exchanging two lines takes the buttons' states along.
class TPanelGroupStrings : public TStringList {
 public:
  explicit TPanelGroupStrings(TCustomPanelGroup* Group) : FGroup(Group) {}
  void Exchange(Integer index1, Integer index2) override;

 private:
  TCustomPanelGroup* FGroup;
};

// The buttons of a group in item order, all of one kind (0 radio buttons, 1 check boxes).
class TGroupButtonList : public TList {
 public:
  TGroupButtonList(TCustomPanelGroup* Group, int Kind) : FGroup(Group), FKind(Kind) {}
  int Kind() const { return FKind; }
  TWinControl* Button(Integer Index) const { return static_cast<TWinControl*>(Items(Index)); }
  bool IsValidIndex(Integer Index) const { return Index >= 0 && Index < Count(); }
  // New buttons of the list's kind come at the end; surplus ones are freed from the end.
  void SetButtonCount(Integer Value);
  // Both do nothing (read False) for a bad index.
  void SetButtonCaption(Integer Index, const AnsiString& Text);
  bool GetButtonChecked(Integer Index) const;
  // A bad index raises the list's EListError.
  void SetButtonChecked(Integer Index, bool Value);

 private:
  TCustomPanelGroup* FGroup;
  int FKind;
};

class TCustomPanelGroup : public TCustomPanel {
 public:
  ~TCustomPanelGroup() override;
  AnsiString ClassName() const override { return "TCustomPanelGroup"; }

  TCaptionPos CaptionPos() const { return FCaptionPos; }
  void SetCaptionPos(TCaptionPos Value);
  // The number of buttons.
  Integer Count() const { return FButtons->Count(); }
  // Kept within 1..16.
  Integer Columns() const { return FColumns; }
  void SetColumns(Integer Value);
  bool DrawGroupFrame() const { return FDrawGroupFrame; }
  void SetDrawGroupFrame(bool Value);
  // One button per line, captioned with the line.
  TStrings* Items() const { return FItems.get(); }
  void SetItems(const TStrings* Value);
  // The chosen item (-1: none); in a check group the last item checked.
  Integer ItemIndex() const { return FItemIndex; }
  TGroupButtonList* ButtonList() const { return FButtons.get(); }

  // The selection or a check changed through the group.
  TNotifyEvent OnChange;

  // Marks the group as loading: item and index changes are only stored until Loaded.
  void BeginLoading() override;

  // May the user change a button? True here.
  virtual bool UserMayChange() const { return true; }
  // The Items list's change notification.
  virtual void ItemsEdited();
  virtual bool IsCheckGroup() const = 0;
  virtual void SwapButtonStates(Integer Index1, Integer Index2) = 0;
  // Checks (Value) or unchecks button Index through the group, as its subclass says.
  virtual void SetButtonChecked(Integer Index, bool Value) = 0;

  // A button's click: the item index becomes its position, then OnChange and the group's OnClick. Nothing
  // while the group itself sets its buttons or loads.
  void GroupButtonClicked(TWinControl* Button);
  // True while clicks of the buttons are the group's own doing.
  bool ClicksHeld() const { return FLoading || FChecking > 0; }
  // The user's change of a button was refused: the buttons show the group's state again.
  virtual void UserChangeRefused() {}

  void CMEnabledChanged() override;
  void CMFontChanged() override;
  void CMTextChanged() override;

 protected:
  // 180 x 100, one column, caption top-left, group frame on, no item chosen; CheckGroup gives the kind of
  // buttons. Made while its owner loads, the group loads with it.
  TCustomPanelGroup(TComponent* AOwner, bool CheckGroup);

  void Loaded() override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void Paint() override;
  void RebuildButtons();
  void LayoutButtons();
  void Change();
  bool Reading() const { return FReading; }

  // While set, the buttons' own clicks are the group's doing.
  class THoldClicks {
   public:
    explicit THoldClicks(TCustomPanelGroup* Group) : FGroup(Group) { ++FGroup->FChecking; }
    ~THoldClicks() { --FGroup->FChecking; }
    THoldClicks(const THoldClicks&) = delete;
    THoldClicks& operator=(const THoldClicks&) = delete;

   private:
    TCustomPanelGroup* FGroup;
  };

  Integer FItemIndex = -1;

 private:
  friend class TGroupButtonList;
  // A new button of the group's kind, on the group.
  TWinControl* NewButton();

  TCaptionPos FCaptionPos = cpTopLeft;
  Integer FColumns = 1;
  bool FDrawGroupFrame = true;
  std::unique_ptr<TPanelGroupStrings> FItems;
  std::unique_ptr<TGroupButtonList> FButtons;
  bool FReading = false;
  bool FLoading = false;
  int FChecking = 0;
};

class TPanelRadioGroup : public TCustomPanelGroup {
 public:
  explicit TPanelRadioGroup(TComponent* AOwner) : TCustomPanelGroup(AOwner, false) {}
  AnsiString ClassName() const override { return "TPanelRadioGroup"; }

  // Kept within -1..Count - 1 (stored as given while loading).
  void SetItemIndex(Integer Value);

  bool IsCheckGroup() const override { return false; }
  void SwapButtonStates(Integer Index1, Integer Index2) override;
  void ItemsEdited() override;
  void UserChangeRefused() override;
  // Value on: Index becomes the choice (the old one's button unchecked, OnChange) unless it already is;
  // off: a checked button Index is unchecked and nothing is chosen (OnChange).
  void SetButtonChecked(Integer Index, bool Value) override;

 protected:
  void Loaded() override;

 private:
  // Exactly the button at the item index is checked.
  void ShowItemIndex();
};

class TPanelCheckGroup : public TCustomPanelGroup {
 public:
  explicit TPanelCheckGroup(TComponent* AOwner) : TCustomPanelGroup(AOwner, true) {}
  AnsiString ClassName() const override { return "TPanelCheckGroup"; }

  // A bad index reads False.
  bool Checked(Integer Index) const { return ButtonList()->GetButtonChecked(Index); }
  // A bad index raises EListError. OnChange fires every time.
  void SetChecked(Integer Index, bool Value) { SetButtonChecked(Index, Value); }

  bool IsCheckGroup() const override { return true; }
  void SwapButtonStates(Integer Index1, Integer Index2) override;
  // Button Index takes Value (a bad index raises EListError); checking makes it the item index.
  void SetButtonChecked(Integer Index, bool Value) override;
};

// A button of a group: owned and parented by the group, in its button list while it lives, hidden until
// the group arranges it. Its click goes to the group's GroupButtonClicked (never re-entered; a failure goes
// to the application's handler); its keys go on to the group's own key handling.
template <class TBase>
class TGroupButton : public TBase {
 public:
  explicit TGroupButton(TCustomPanelGroup* Group);
  ~TGroupButton() override;
  TCustomPanelGroup* Group() const { return FGroup; }

  void Click() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;

 private:
  TCustomPanelGroup* FGroup;
  bool FInClick = false;
};

class TGBCheckBox : public TGroupButton<TCheckBox> {
 public:
  explicit TGBCheckBox(TCustomPanelGroup* Group) : TGroupButton<TCheckBox>(Group) {}
  AnsiString ClassName() const override { return "TGBCheckBox"; }
  // Only what the group lets the user change turns.
  void Toggle() override;
};

class TGBRadioButton : public TGroupButton<TRadioButton> {
 public:
  explicit TGBRadioButton(TCustomPanelGroup* Group) : TGroupButton<TRadioButton>(Group) {}
  AnsiString ClassName() const override { return "TGBRadioButton"; }
};
