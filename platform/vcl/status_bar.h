// TStatusBar: the bar at the bottom of a form, split into panels (TStatusPanel: text, width, alignment,
// bevel) or showing one simple text across its width. It paints itself; controls placed on it (a progress
// bar in a panel, say) stand where PanelRect puts them. The bar owns its panels. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/collection.h"
#include "platform/vcl/controls.h"

class TStatusBar;

enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusPanel : public TCollectionItem {
 public:
  // 50 wide, left-aligned, lowered.
  explicit TStatusPanel(TCollection* Collection) : TCollectionItem(Collection) {}
  AnsiString ClassName() const override { return "TStatusPanel"; }
  void Assign(const TPersistent* Source) override;

  const AnsiString& Text() const { return FText; }
  void SetText(const AnsiString& Value);
  // The last panel reaches the right edge whatever its width.
  Integer Width() const { return FWidth; }
  void SetWidth(Integer Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TStatusPanelBevel Bevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel Value);
  // psOwnerDraw leaves the panel's face to the bar's OnDrawPanel.
  TStatusPanelStyle Style() const { return FStyle; }
  void SetStyle(TStatusPanelStyle Value);

 protected:
  AnsiString GetDisplayName() const override { return FText.empty() ? TCollectionItem::GetDisplayName() : FText; }

 private:
  AnsiString FText;
  Integer FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  TStatusPanelBevel FBevel = pbLowered;
  TStatusPanelStyle FStyle = psText;
};

class TStatusPanels : public TCollection {
 public:
  explicit TStatusPanels(TStatusBar* StatusBar);
  AnsiString ClassName() const override { return "TStatusPanels"; }
  TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
  TStatusPanel* Insert(Integer Index) { return static_cast<TStatusPanel*>(TCollection::Insert(Index)); }
  // REQUIRES: 0 <= Index < Count(), else EListError.
  TStatusPanel* Items(Integer Index) const { return static_cast<TStatusPanel*>(TCollection::Items(Index)); }
  TStatusPanel* operator[](Integer Index) const { return Items(Index); }

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TStatusBar* FStatusBar;
};

using TDrawPanelEvent = std::function<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

class TStatusBar : public TCustomControl {
 public:
  // Aligned to the bottom, 19 high, colour clBtnFace, with a size grip.
  explicit TStatusBar(TComponent* AOwner);
  ~TStatusBar() override;
  AnsiString ClassName() const override { return "TStatusBar"; }

  TStatusPanels* Panels() const { return FPanels.get(); }
  // With SimplePanel the bar shows SimpleText across its width instead of the panels.
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool Value);
  const AnsiString& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const AnsiString& Value);
  bool SizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool Value);

  // Panel Index's face in client coordinates (the bevel included); the whole bar for a simple one. Empty
  // for an index outside the panels.
  TRect PanelRect(Integer Index) const;
  // The text panel Index shows (SimpleText on a simple bar).
  AnsiString PanelText(Integer Index) const;

  TDrawPanelEvent OnDrawPanel;

 protected:
  void Paint() override;

 private:
  void PaintPanel(const TRect& Rect, const AnsiString& Text, TAlignment Alignment, TStatusPanelBevel Bevel);

  std::unique_ptr<TStatusPanels> FPanels;
  bool FSimplePanel = false;
  AnsiString FSimpleText;
  bool FSizeGrip = true;
};
