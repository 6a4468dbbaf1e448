// TRy_guidanceF, the food balance guide "食事バランスガイド": the guide's spinning top as one of two
// alternating animations, one explanation text per food group shown as the pointer rests on the group's
// button, the dishes of a group through the dish selection, three explanation pages of the definition file,
// and the way on to the goal wizard. Guidance_Call creates, shows and frees it. Main thread only.
#pragma once

#include <array>
#include <functional>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TJvGIFAnimator;
class TJvItemsPanel;
class TJvRichEdit;
class TLabel;
class TMemo;
class TPanel;
class TShineSpeedButton;
class TSpeedButton;
class TSpinEdit;
class TStatusBar;
class TWinPlace;
class TplButton;

constexpr Integer kGuideGroups = 5;

// The guide's state for the whole run: which of the two animations is on (true: "Tavelin0.gif", false:
// "Koma0.gif"; each creation of the guide flips it first) and the group whose text was shown last (-1
// before any; reset at each creation).
extern bool GuidePictureOn;
extern Integer GuideShownGroup;

// The class text the dish selection opens on for a group button's tag: "主食", "副菜", "主菜", "乳", "果物",
// and "-" for any other tag.
AnsiString GuideGroupClass(Integer Tag);

// The way to the dish selection (LSelKon_Call unless replaced; an empty function puts it back).
using TGuideDishSelect = std::function<Integer(const AnsiString& ClassText, const AnsiString& Code, bool Hint)>;
void SetGuideDishSelect(TGuideDishSelect Opener);

class TRy_guidanceF : public TForm {
 public:
  explicit TRy_guidanceF(TComponent* AOwner);
  ~TRy_guidanceF() override;
  AnsiString ClassName() const override { return "TRy_guidanceF"; }

  TplButton* plButton1;
  TplButton* plButton3;
  TSpeedButton* GifChgBtn;
  TSpeedButton* HelpBtn;
  TSpeedButton* ScCopyBtn;
  TSpeedButton* FmCloseBtn;
  TSpinEdit* SpinEdit1;
  TPanel* Panel1;
  TJvGIFAnimator* GifAnim;
  TLabel* Label1;
  TMemo* Memo1;
  TJvRichEdit* Redit;
  // Sb[0] to Sb[4] are Sb1 to Sb5, tags 0 to 4.
  std::array<TShineSpeedButton*, kGuideGroups> Sb{};
  TPanel* RightPnL;
  TJvRichEdit* RichEdit1;
  TJvItemsPanel* JvItemsPanel1;
  TSpeedButton* NextBtn;
  TSpeedButton* RetBtn;
  TStatusBar* StatusBar1;
  TWinPlace* WinPlace1;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void GifChgBtnClick(TObject* Sender);
  // The text of group Index in Redit, unless it is the one shown last.
  void MsegDisp(Integer Index);
  void SbClick(TObject* Sender);
  void JvItemsPanel1ItemClick(TObject* Sender, Integer ItemIndex);
  void NextBtnClick(TObject* Sender);
  void SpinEdit1Change(TObject* Sender);
  void ReditURLClick(TObject* Sender, const AnsiString& URLText);

 private:
  void StatusText(const AnsiString& Text);
};

// Shows the guide modally and returns its modal result.
TModalResult Guidance_Call();
