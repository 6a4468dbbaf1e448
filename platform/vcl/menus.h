// Menus: TMenuItem (one command or submenu, with its caption, check mark, radio group, shortcut and
// OnClick), TMainMenu (the bar of a form) and TPopupMenu (the menu a control opens on a right click, or
// Popup at a point). An item frees the items below it; a menu frees its tree. Each item owns one QAction, a
// submenu one QMenu. Making the first popup menu installs TControl::PopupHook, so a control's PopupMenu opens
// on its context-menu event. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/controls.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TBasicAction;
class TImageList;
class TMenu;
class TMenuActionLink;

class EMenuError : public Exception { using Exception::Exception; };

namespace vcl_msg {
inline constexpr const char* SMenuIndexError = "Menu index out of range";
inline constexpr const char* SMenuReinserted = "Menu inserted twice";
inline constexpr const char* SMenuNotFound = "Sub-menu is not in menu";
}  // namespace vcl_msg

// A key with its shift state in one word: the virtual key in the low byte, scShift, scCtrl and scAlt above.
using TShortCut = Word;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scNone = 0;

TShortCut ShortCut(Word Key, TShiftState Shift);
void ShortCutToKey(TShortCut ShortCut, Word& Key, TShiftState& Shift);
// "Ctrl+S", "Shift+Ctrl+F1", "Del"; empty for scNone or a key without a name.
AnsiString ShortCutToText(TShortCut ShortCut);
// The reverse (case ignored); scNone for a text it does not know.
TShortCut TextToShortCut(const AnsiString& Text);
// The caption without its accelerator marks: "開く(&O)..." -> "開く(O)...", "&&" -> "&".
AnsiString StripHotkey(const AnsiString& Caption);

inline constexpr const char* cLineCaption = "-";

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  // Leaves its parent and frees the items below it, whoever owns them.
  ~TMenuItem() override;
  AnsiString ClassName() const override { return "TMenuItem"; }

  // "&" marks the accelerator letter ("&&" is a plain '&'); "-" makes the item a separator line.
  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& Value);
  bool IsLine() const { return FCaption == cLineCaption; }
  // Checking a radio item unchecks the other radio items of its group (same parent, same GroupIndex);
  // unchecking touches nobody. No OnClick fires.
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  Byte GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(Byte Value);
  // A click flips Checked first.
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Shown beside the caption; in a main menu the key runs the item.
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  const AnsiString& Hint() const { return FHint; }
  void SetHint(const AnsiString& Value) { FHint = Value; }
  // The picture of the menu's Images drawn beside the caption (-1: none).
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  // The item a double click on the menu's owner would choose; drawn bold.
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);

  // The action the item follows (caption, enabled, checked, visible, hint, shortcut) and runs when clicked.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* Value);

  // ---- The items below --------------------------------------------------------------------------------
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  // REQUIRES: 0 <= Index < Count(), else EMenuError.
  TMenuItem* Items(Integer Index) const;
  TMenuItem* operator[](Integer Index) const { return Items(Index); }
  // An item that already has a parent raises EMenuError; Insert outside 0..Count() too.
  void Add(TMenuItem* Item);
  void Insert(Integer Index, TMenuItem* Item);
  // Takes the item out and frees it.
  void Delete(Integer Index);
  // Takes the item out without freeing it; EMenuError when it is not below this one.
  void Remove(TMenuItem* Item);
  // Frees every item below.
  void Clear();
  Integer IndexOf(const TMenuItem* Item) const;
  // The item below whose caption, accelerator marks ignored, equals Caption (case ignored); nullptr when none.
  TMenuItem* Find(const AnsiString& Caption) const;
  TMenuItem* Parent() const { return FParent; }
  // The position under the parent (-1 without one); setting it moves the item.
  Integer MenuIndex() const;
  void SetMenuIndex(Integer Value);
  // The menu whose tree holds the item (nullptr when it is in none).
  TMenu* GetParentMenu() const;

  // What a choice of the item does: nothing when disabled; AutoCheck flips Checked; then OnClick, or the
  // action's Execute when there is no OnClick.
  virtual void Click();
  TNotifyEvent OnClick;

  // The platform's own access.
  QAction* Handle() const { return FAction; }

 private:
  friend class TMenu;
  friend class TMenuActionLink;
  void TurnSiblingsOff();
  void SyncAction();
  void ChildrenChanged();
  QWidget* ChildHost();
  void AttachChild(TMenuItem* Item);
  void DetachChild(TMenuItem* Item);
  void Changed();

  QAction* FAction = nullptr;
  QMenu* FSubMenu = nullptr;
  TMenu* FMenu = nullptr;  // set on a menu's root item only
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
  std::unique_ptr<TMenuActionLink> FActionLink;
  AnsiString FCaption;
  bool FChecked = false;
  bool FRadioItem = false;
  Byte FGroupIndex = 0;
  bool FAutoCheck = false;
  bool FEnabled = true;
  bool FVisible = true;
  TShortCut FShortCut = 0;
  AnsiString FHint;
  Integer FImageIndex = -1;
  bool FDefault = false;
  bool FSyncing = false;
};

class TMenu : public TComponent {
 public:
  ~TMenu() override;
  AnsiString ClassName() const override { return "TMenu"; }

  // The root of the tree; its items are the menu's top row.
  TMenuItem* Items() const { return FItems; }
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* Value);

  // Runs the enabled, visible item (under enabled, visible parents) whose ShortCut is Key with Shift, as a
  // choice of it does; true when there was one.
  bool IsShortCut(Word Key, TShiftState Shift);
  // The item with that shortcut, or nullptr.
  TMenuItem* FindItemByShortCut(TShortCut Value) const;

  // The widget the top row lives in.
  virtual QWidget* HostWidget() const = 0;

 protected:
  explicit TMenu(TComponent* AOwner);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Frees the tree while the widget it lives in is still there (the destructors of the kinds of menu).
  void FreeItems();

 private:
  friend class TMenuItem;
  void ImagesChanged(TMenuItem* Item);

  TMenuItem* FItems = nullptr;
  TImageList* FImages = nullptr;
};

// The menu bar of a form (see TCustomForm::SetMenu): its top row are the bar's titles.
class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* AOwner);
  // Leaves the form that shows it.
  ~TMainMenu() override;
  AnsiString ClassName() const override { return "TMainMenu"; }

  QWidget* HostWidget() const override;
  // The form whose bar it is (nullptr while on none); kept by TCustomForm::SetMenu.
  TCustomForm* Form() const { return FForm; }
  // The bar's height in pixels, 0 while no item is visible.
  Integer BarHeight() const;

 private:
  friend class TCustomForm;
  // The form's side: the bar moves onto Form's window (nullptr: off any), and takes the top Width pixels.
  void ShowOn(TCustomForm* Form);
  Integer PlaceBar(Integer Width);

  QMenuBar* FBar = nullptr;
  TCustomForm* FForm = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
 public:
  // AutoPopup on. Installs TControl::PopupHook when no hook is there.
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  AnsiString ClassName() const override { return "TPopupMenu"; }

  // A right click on a control whose PopupMenu this is opens it; off, only Popup does.
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  TPopupAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
  // The control that opened it last (nullptr for Popup called by the program).
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
  // The screen point it was last opened at.
  TPoint PopupPoint() const { return FPopupPoint; }

  // Fires OnPopup, then shows the menu at the screen point (X, Y) and waits until it closes; the choice runs
  // its item's Click. Unattended (nobody to choose: tests) the menu is not shown and nothing is chosen.
  virtual void Popup(Integer X, Integer Y);
  TNotifyEvent OnPopup;

  QWidget* HostWidget() const override;

 private:
  QMenu* FMenuWidget = nullptr;
  bool FAutoPopup = true;
  TPopupAlignment FAlignment = paLeft;
  TComponent* FPopupComponent = nullptr;
  TPoint FPopupPoint;
};
