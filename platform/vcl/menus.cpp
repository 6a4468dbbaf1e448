/*
 * Keeps a tree of menu items in step with Qt actions and widgets, and converts shortcuts between
 * key codes, packed words and text. An item's fields hold the truth: setters change them and
 * SyncAction copies them to the item's QAction, while a Qt trigger or a matching shortcut comes
 * back through Click. Insert and Remove keep the tree and the Qt side together, placing top-row
 * actions in the menu's host widget and deeper ones in a QMenu made on demand. Each kind of menu
 * must free its items before its host widget.
 */
#include "platform/vcl/menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/action_list.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/image_list.h"
#include "platform/vcl/qt_text.h"

// ---- Shortcuts -------------------------------------------------------------------------------------------

namespace {

struct TKeyName {
  Word Key;
  const char* Name;
};
constexpr TKeyName kKeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},  {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},      {VK_HOME, "Home"},   {VK_LEFT, "Left"},
    {VK_UP, "Up"},     {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},   {VK_INSERT, "Ins"},  {VK_DELETE, "Del"},
};

// Codes of digits and capital letters equal their characters, function keys are counted from VK_F1
// (VK_F1 + 4 gives "F5"), and the rest comes from the table. An empty result means the key has no
// name; ShortCutToText and TextToShortCut both rely on that.
AnsiString KeyName(Word Key) {
  if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return AnsiString(1, static_cast<char>(Key));
  if (Key >= VK_F1 && Key <= VK_F12) return "F" + std::to_string(Key - VK_F1 + 1);
  for (const TKeyName& k : kKeyNames) {
    if (k.Key == Key) return k.Name;
  }
  return "";
}

QKeySequence KeySequenceOf(TShortCut Value) {
  Word key = 0;
  TShiftState shift = 0;
  ShortCutToKey(Value, key, shift);
  const int qtKey = QtKeyOf(key);
  // An empty sequence also clears a shortcut the action had before, so setting scNone removes it.
  if (Value == scNone || qtKey == 0) return QKeySequence();
  Qt::KeyboardModifiers modifiers;
  if (shift & ssShift) modifiers |= Qt::ShiftModifier;
  if (shift & ssCtrl) modifiers |= Qt::ControlModifier;
  if (shift & ssAlt) modifiers |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(qtKey)));
}

}  // namespace

TShortCut ShortCut(Word Key, TShiftState Shift) {
  // A code above 0xFF would run into the modifier bits and read back as another key, so it gives
  // no shortcut. 'S' (0x53) with ssCtrl packs to 0x4053.
  if ((Key & 0xFF00) != 0) return scNone;
  TShortCut result = Key;
  if (Shift & ssShift) result |= scShift;
  if (Shift & ssCtrl) result |= scCtrl;
  if (Shift & ssAlt) result |= scAlt;
  return result;
}

void ShortCutToKey(TShortCut Value, Word& Key, TShiftState& Shift) {
  Key = Value & 0xFF;
  Shift = 0;
  if (Value & scShift) Shift |= ssShift;
  if (Value & scCtrl) Shift |= ssCtrl;
  if (Value & scAlt) Shift |= ssAlt;
}

AnsiString ShortCutToText(TShortCut Value) {
  const AnsiString name = KeyName(Value & 0xFF);
  if (name.empty()) return "";
  AnsiString result;
  if (Value & scShift) result += "Shift+";
  if (Value & scCtrl) result += "Ctrl+";
  if (Value & scAlt) result += "Alt+";
  return result + name;
}

// Strips modifier prefixes in whatever order they come, then looks for a key with the remaining
// name. "Ctrl+Shift+F1" collects 0x6000, finds VK_F1 (0x70) and returns 0x6070. A prefix counts
// only if something follows it, so "Ctrl+" alone ends as scNone.
TShortCut TextToShortCut(const AnsiString& Text) {
  AnsiString rest = Text;
  TShortCut shift = 0;
  for (;;) {
    if (rest.size() > 6 && SameText(rest.substr(0, 6), "Shift+")) {
      shift |= scShift;
      rest.erase(0, 6);
    } else if (rest.size() > 5 && SameText(rest.substr(0, 5), "Ctrl+")) {
      shift |= scCtrl;
      rest.erase(0, 5);
    } else if (rest.size() > 4 && SameText(rest.substr(0, 4), "Alt+")) {
      shift |= scAlt;
      rest.erase(0, 4);
    } else {
      break;
    }
  }
  for (Word key = 1; key < 0x100; ++key) {
    const AnsiString name = KeyName(key);
    // Without the check for an empty name, an empty text would match the first key that has none.
    if (!name.empty() && SameText(name, rest)) return static_cast<TShortCut>(key | shift);
  }
  return scNone;
}

// Moves by whole characters, so only a one-byte '&' is taken for a mark. "Save && E&xit" becomes
// "Save & Exit", and a lone '&' at the end is dropped.
AnsiString StripHotkey(const AnsiString& Caption) {
  AnsiString result;
  for (size_t i = 0; i < Caption.size();) {
    const size_t len = CharLengthAt(Caption, i);
    if (len == 1 && Caption[i] == '&') {
      // "&&" stands for one '&'; a single '&' only marks the next character.
      if (i + 1 < Caption.size() && Caption[i + 1] == '&') result += '&';
      i += (i + 1 < Caption.size() && Caption[i + 1] == '&') ? 2 : 1;
      continue;
    }
    result.append(Caption, i, len);
    i += len;
  }
  return result;
}

// ---- The link from an item to its action -----------------------------------------------------------------

class TMenuActionLink : public TActionLink {
 public:
  explicit TMenuActionLink(TMenuItem* Item) : FItem(Item) {}
  // Copies the action's state straight into the fields, so the QAction is updated once at the end
  // instead of once per setter. An action that is not a TCustomAction has nothing to copy, but
  // Click can still execute it.
  void Changed() override {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    if (action == nullptr) return;
    FItem->FCaption = action->Caption();
    FItem->FEnabled = action->Enabled();
    FItem->FVisible = action->Visible();
    FItem->FHint = action->Hint();
    FItem->FShortCut = action->ShortCut();
    FItem->FImageIndex = action->ImageIndex();
    FItem->FAutoCheck = action->AutoCheck();
    FItem->FChecked = action->Checked();
    FItem->SyncAction();
  }

 private:
  TMenuItem* FItem;
};

// ---- TMenuItem -------------------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FAction(new QAction) {
  QObject::connect(FAction, &QAction::triggered, [this](bool) {
    // Qt flipped a checkable action by itself; the item's own state decides.
    FAction->setChecked(FChecked);
    // An exception must not travel through Qt's signal delivery, so a failing handler ends here
    // and is passed to the application.
    try {
      Click();
    } catch (...) {
      Application->HandleException(this);
    }
  });
}

TMenuItem::~TMenuItem() {
  // Leaving the parent takes this item out of the parent's FItems. The loops that delete
  // FItems.back() until the list is empty, here and in Clear, end only because of this.
  if (FParent != nullptr) FParent->Remove(this);
  while (!FItems.empty()) delete FItems.back();
  FActionLink.reset();
  delete FSubMenu;
  // Freed from its own choice, the action is still inside its signal: it goes afterwards.
  FAction->disconnect();
  FAction->deleteLater();
}

void TMenuItem::Changed() { SyncAction(); }

// Pushes the whole state each time, so a setter needs no update code of its own. FSyncing makes a
// nested call return at once.
void TMenuItem::SyncAction() {
  if (FSyncing) return;
  FSyncing = true;
  FAction->setSeparator(IsLine());
  FAction->setText(ToQString(FCaption));
  // Qt shows a check mark only on a checkable action, so a plain item becomes checkable while it
  // is checked.
  FAction->setCheckable(FChecked || FRadioItem || FAutoCheck);
  FAction->setChecked(FChecked);
  FAction->setEnabled(FEnabled);
  FAction->setVisible(FVisible);
  FAction->setShortcut(KeySequenceOf(FShortCut));
  FAction->setStatusTip(ToQString(GetLongHint(FHint)));
  QFont font = FAction->font();
  font.setBold(FDefault);
  FAction->setFont(font);
  QIcon icon;
  // Pictures belong to the menu at the top of the tree. An item outside a menu, with index -1 or
  // without a bitmap gets the empty icon, which also clears an earlier picture.
  TMenu* menu = GetParentMenu();
  if (menu != nullptr && menu->Images() != nullptr && FImageIndex >= 0) {
    TBitmap bitmap;
    if (menu->Images()->GetBitmap(FImageIndex, &bitmap)) icon = QIcon(QPixmap::fromImage(bitmap.Image()));
  }
  FAction->setIcon(icon);
  FSyncing = false;
}

void TMenuItem::SetCaption(const AnsiString& Value) {
  FCaption = Value;
  Changed();
}

void TMenuItem::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  if (Value && FRadioItem) TurnSiblingsOff();
  Changed();
}

void TMenuItem::SetRadioItem(bool Value) {
  if (Value == FRadioItem) return;
  // An item that is already checked when it becomes a radio item takes over its group at once,
  // which keeps at most one checked; SetGroupIndex does the same on a change of group.
  FRadioItem = Value;
  if (FChecked && FRadioItem) TurnSiblingsOff();
  Changed();
}

void TMenuItem::SetGroupIndex(Byte Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  if (FChecked && FRadioItem) TurnSiblingsOff();
}

// Writes the siblings' FChecked directly and syncs each one that changes. The caller has already
// set its own state, and items under other parents are not touched.
void TMenuItem::TurnSiblingsOff() {
  if (FParent == nullptr) return;
  for (TMenuItem* sibling : FParent->FItems) {
    if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex && sibling->FChecked) {
      sibling->FChecked = false;
      sibling->Changed();
    }
  }
}

void TMenuItem::SetEnabled(bool Value) {
  FEnabled = Value;
  Changed();
}

void TMenuItem::SetVisible(bool Value) {
  FVisible = Value;
  Changed();
  if (FParent != nullptr) FParent->ChildrenChanged();
}

void TMenuItem::SetShortCut(TShortCut Value) {
  FShortCut = Value;
  Changed();
}

void TMenuItem::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  Changed();
}

void TMenuItem::SetDefault(bool Value) {
  FDefault = Value;
  Changed();
}

TBasicAction* TMenuItem::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TMenuItem::SetAction(TBasicAction* Value) {
  // Dropping the link leaves the values last copied from the action in the item.
  if (Value == nullptr) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<TMenuActionLink>(this);
  FActionLink->SetAction(Value);
}

TMenuItem* TMenuItem::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EMenuError(vcl_msg::SMenuIndexError);
  return FItems[static_cast<size_t>(Index)];
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(Integer Index, TMenuItem* Item) {
  // The FMenu test refuses the root item of a menu, which has no parent but already belongs to
  // that menu.
  if (Item->FParent != nullptr || Item->FMenu != nullptr) throw EMenuError(vcl_msg::SMenuReinserted);
  if (Index < 0 || Index > Count()) throw EMenuError(vcl_msg::SMenuIndexError);
  FItems.insert(FItems.begin() + Index, Item);
  // List position and parent must both be set before AttachChild: it finds the item with IndexOf,
  // and the sync climbs FParent to reach the menu's images.
  Item->FParent = this;
  AttachChild(Item);
}

void TMenuItem::Delete(Integer Index) {
  TMenuItem* item = Items(Index);
  // Remove clears the item's FParent, so its destructor does not try to leave the parent a second
  // time.
  Remove(item);
  delete item;
}

void TMenuItem::Remove(TMenuItem* Item) {
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) throw EMenuError(vcl_msg::SMenuNotFound);
  DetachChild(Item);
  FItems.erase(it);
  Item->FParent = nullptr;
  // Without children the item has to be a plain command again, so the empty submenu goes.
  // ChildHost makes a new one if a child is added later.
  if (FItems.empty() && FSubMenu != nullptr) {
    FAction->setMenu(static_cast<QMenu*>(nullptr));
    delete FSubMenu;
    FSubMenu = nullptr;
  }
}

void TMenuItem::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

Integer TMenuItem::IndexOf(const TMenuItem* Item) const {
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<Integer>(it - FItems.begin());
}

// Searches this level only, not the submenus, and returns the first match.
TMenuItem* TMenuItem::Find(const AnsiString& Caption) const {
  const AnsiString wanted = StripHotkey(Caption);
  for (TMenuItem* item : FItems) {
    if (AnsiSameText(StripHotkey(item->FCaption), wanted)) return item;
  }
  return nullptr;
}

Integer TMenuItem::MenuIndex() const { return FParent == nullptr ? -1 : FParent->IndexOf(this); }

void TMenuItem::SetMenuIndex(Integer Value) {
  if (FParent == nullptr) return;
  TMenuItem* parent = FParent;
  parent->Remove(this);
  // Count is read after the removal, so Value is the final position. Moving A to 2 in A, B, C
  // leaves B, C and inserts at 2, giving B, C, A; a Value of 5 is clamped to 2 as well.
  parent->Insert(std::clamp(Value, 0, parent->Count()), this);
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->FParent != nullptr) item = item->FParent;
  return item->FMenu;
}

// Only a root item has FMenu, so its children go into the menu's own widget. For other items the
// QMenu is made when the first child arrives.
QWidget* TMenuItem::ChildHost() {
  if (FMenu != nullptr) return FMenu->HostWidget();
  if (FSubMenu == nullptr) {
    FSubMenu = new QMenu;
    FAction->setMenu(FSubMenu);
  }
  return FSubMenu;
}

void TMenuItem::AttachChild(TMenuItem* Item) {
  const Integer index = IndexOf(Item);
  // The item is already in the list, so the action to insert before is that of its successor. For
  // the last item it is null, which makes Qt append.
  QAction* before = index + 1 < Count() ? FItems[static_cast<size_t>(index) + 1]->FAction : nullptr;
  ChildHost()->insertAction(before, Item->FAction);
  // Pictures come from the menu the item now belongs to.
  std::function<void(TMenuItem*)> sync = [&](TMenuItem* i) {
    i->SyncAction();
    for (TMenuItem* child : i->FItems) sync(child);
  };
  sync(Item);
  ChildrenChanged();
}

void TMenuItem::DetachChild(TMenuItem* Item) {
  if (FMenu != nullptr) {
    if (QWidget* host = FMenu->HostWidget()) host->removeAction(Item->FAction);
  } else if (FSubMenu != nullptr) {
    FSubMenu->removeAction(Item->FAction);
  }
  ChildrenChanged();
}

void TMenuItem::ChildrenChanged() {
  // A bar that gains or loses its last visible title changes the room its form leaves for it.
  if (FMenu == nullptr) return;
  // Popup menus fail the cast, and a bar on no form has nothing to realign.
  if (auto* main = dynamic_cast<TMainMenu*>(FMenu); main != nullptr && main->Form() != nullptr) {
    main->Form()->Realign();
  }
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  // The flip comes before the handler, so OnClick already sees the new Checked. On a checked radio
  // item with AutoCheck, a click unchecks it.
  if (FAutoCheck) SetChecked(!FChecked);
  if (OnClick) {
    OnClick(this);
  } else if (FActionLink) {
    FActionLink->Execute();
  }
}

// ---- TMenu -----------------------------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
  // The root has no owner, so FreeItems alone is responsible for it. Its FMenu is what
  // GetParentMenu finds at the top of the tree.
  FItems = new TMenuItem(nullptr);
  FItems->FMenu = this;
}

TMenu::~TMenu() { FreeItems(); }

// Removing top-row items calls HostWidget, which is pure virtual in TMenu, so the derived
// destructors must call this while their override still exists. The later call from ~TMenu finds
// null and does nothing.
void TMenu::FreeItems() {
  delete FItems;
  FItems = nullptr;
}

void TMenu::SetImages(TImageList* Value) {
  // The menu registers with the image list to hear of its destruction, and leaves the old list
  // first so that it no longer gets notices from it.
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages != nullptr) FImages->FreeNotification(this);
  ImagesChanged(FItems);
}

void TMenu::ImagesChanged(TMenuItem* Item) {
  Item->SyncAction();
  for (TMenuItem* child : Item->FItems) ImagesChanged(child);
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) {
    FImages = nullptr;
    // With FImages null the sync finds no pictures and clears the icons. FItems is null if the
    // notice arrives after FreeItems.
    if (FItems != nullptr) ImagesChanged(FItems);
  }
}

TMenuItem* TMenu::FindItemByShortCut(TShortCut Value) const {
  // Items without a shortcut hold scNone too, so searching for it would return one of them.
  if (Value == scNone) return nullptr;
  std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* parent) -> TMenuItem* {
    for (TMenuItem* item : parent->FItems) {
      // Skipping the item here skips its whole subtree. The search goes depth first, testing an
      // item before its children, and the first match wins.
      if (!item->Visible() || !item->Enabled()) continue;
      if (item->ShortCut() == Value) return item;
      if (TMenuItem* found = find(item)) return found;
    }
    return nullptr;
  };
  return find(FItems);
}

bool TMenu::IsShortCut(Word Key, TShiftState Shift) {
  TMenuItem* item = FindItemByShortCut(ShortCut(Key, Shift));
  if (item == nullptr) return false;
  item->Click();
  return true;
}

// ---- TMainMenu -------------------------------------------------------------------------------------------

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner), FBar(new QMenuBar) {}

TMainMenu::~TMainMenu() {
  // The form lets go of the menu first, so that it is not asked to realign around a bar whose
  // items are being freed. The bar goes last, because the items still remove their actions from
  // it.
  if (FForm != nullptr) FForm->SetMenu(nullptr);
  FreeItems();
  delete FBar;
}

QWidget* TMainMenu::HostWidget() const { return FBar; }

void TMainMenu::ShowOn(TCustomForm* Form) {
  FForm = Form;
  FBar->hide();
  FBar->setParent(Form != nullptr ? Form->Widget() : nullptr);
  // Changing the parent leaves a Qt widget hidden, so the bar has to be shown again.
  if (Form != nullptr) FBar->show();
}

Integer TMainMenu::PlaceBar(Integer Width) {
  const Integer height = BarHeight();
  FBar->setGeometry(0, 0, Width, height);
  FBar->raise();
  return height;
}

// One visible title is enough for the full height. PlaceBar uses the result for the geometry and
// returns it to its caller.
Integer TMainMenu::BarHeight() const {
  if (Items() == nullptr) return 0;
  for (Integer i = 0; i < Items()->Count(); ++i) {
    if (Items()->Items(i)->Visible()) return FBar->sizeHint().height();
  }
  return 0;
}

// ---- TPopupMenu ------------------------------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner), FMenuWidget(new QMenu) {
  if (!TControl::PopupHook) {
    // The hook captures nothing and works on the menu passed to it, so one hook serves the popup
    // menus in general and does not depend on the one that installed it.
    TControl::PopupHook = [](TPopupMenu* Menu, const TPoint& ScreenPos, TControl* Owner) {
      if (!Menu->AutoPopup()) return;
      // Set before Popup, so that an OnPopup handler can already ask which control opened the
      // menu.
      Menu->SetPopupComponent(Owner);
      Menu->Popup(ScreenPos.X, ScreenPos.Y);
    };
  }
}

TPopupMenu::~TPopupMenu() {
  FreeItems();
  delete FMenuWidget;
}

QWidget* TPopupMenu::HostWidget() const { return FMenuWidget; }

void TPopupMenu::Popup(Integer X, Integer Y) {
  FPopupPoint = Point(X, Y);
  // The handler runs before the width is measured, so items it adds or hides count for the
  // alignment. It also runs when unattended, where only the display is skipped.
  if (OnPopup) OnPopup(this);
  if (DialogService().Unattended()) return;
  QPoint at(X, Y);
  const int width = FMenuWidget->sizeHint().width();
  // The point is the left edge of the menu in Qt. With X = 300 and a width of 120, paRight starts
  // the menu at 180 and paCenter at 240.
  if (FAlignment == paRight) at.rx() -= width;
  if (FAlignment == paCenter) at.rx() -= width / 2;
  FMenuWidget->exec(at);
}
