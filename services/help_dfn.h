// THelpDfnF, the definition viewer: the titles of a definition file as a tree (the frame TTreeEdVFm) beside
// a rich-text pane that shows the selected section, and the entry points through which other screens show
// a section in it or copy a section into their own editors. One viewer lives from start-up to the end of
// the program (HelpDfnF); the entry points use it. Edits made in the pane are kept in the tree's sections
// in memory only: nothing writes a definition file. Main thread only.
#pragma once

#include <array>

#include "services/tree_ed_v.h"
#include "controls/cute_splitter.h"
#include "controls/grad_box.h"
#include "controls/trans_panel.h"
#include "platform/jvcl/jv_rich_edit.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/spin.h"
#include "platform/vcl/status_bar.h"

class TMemo;
class TWinPlace;

// The definition files of the program, in the "btext" folder beside it.
inline constexpr const char* kHelpDfnFile = "TavelinHlp.Dfn";
inline constexpr const char* kMainDfnFile = "Tavelin.Dfn";

// Whether a link in a section may be opened: http, https and mailto addresses only, so that a definition
// file can never start a program or open a local file.
bool IsDfnLinkAllowed(const AnsiString& url);

class THelpDfnF : public TForm {
 public:
  explicit THelpDfnF(TComponent* AOwner);
  ~THelpDfnF() override;
  AnsiString ClassName() const override { return "THelpDfnF"; }

  // ---- Published handlers ----
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  // Placement, zoom step and pane colour of viewer kind 0..5.
  void FmActive(Integer Kind);
  void FmClose(Integer Kind);
  void FmCloseBtnClick(TObject* Sender);
  void BitBtn1Click(TObject* Sender);
  void SpinEdit1Change(TObject* Sender);
  // Zoom step n: the spin shows n, the pane zooms to n x 10 percent.
  void ZoomSet(Integer Step);
  void SpeedButton1Click(TObject* Sender);
  void TvChange(TObject* Sender, TTreeNode* Node);
  void TrdVTvChanging(TObject* Sender, TTreeNode* Node, bool& AllowChange);
  void Redit_Disp(Integer Index);
  void MsgDfn_SearchNodeAndDisp(const AnsiString& Name);
  void FindBtnClick(TObject* Sender);
  void RedFEditorTextNotFound(TObject* Sender, const AnsiString& FindText);
  bool FindNextNode(const AnsiString& Text);
  bool RichNodeDataKensaku(TTreeNode* Node, const AnsiString& Text);
  void EditorTextNotFound(const AnsiString& Text);
  void ReditSelectionChange(TObject* Sender);
  void REditURLClick(TObject* Sender, const AnsiString& URLText, TMouseButton Button);
  void TrdVTvKeyDown(TObject* Sender, Word& Key, TShiftState Shift);

  // ---- Used by the entry points ----
  // The viewer opened modally on the named section of the file of Kind; always true.
  bool ShowDfnHelp(const AnsiString& Name, Integer Kind);
  // The node index of the section in the hidden tree, the file loaded from the "btext" folder unless it was
  // the last one loaded there; -1 when no title holds the name.
  Integer FindDfnSectionInFile(const AnsiString& FileName, const AnsiString& SectionName);

  bool Loading() const { return FLoading; }
  bool Searching() const { return FSearching; }
  // The INI section of the form's settings.
  AnsiString IniSection() const;

  TGradBox* GradBox2;
  TGradBox* GradBox3;
  TGradBox* GradBox4;
  TTreeEdVFm* TrdV;
  TCuteSplitter* CuteSplitter1;
  TJvRichEdit* Redit;
  TLabel* EdMLabel;
  TPanel* TvPnL;
  TBitBtn* BitBtn1;
  TBitBtn* FindBtn;
  TTransPanel* TransPanel1;
  TSpeedButton* SpeedButton1;
  TSpinEdit* SpinEdit1;
  TSpeedButton* FmCloseBtn;
  TSpeedButton* ScCopyBtn;
  TStatusBar* StatusBar2;
  TTrView* Tv2;
  TJvRichEdit* REdit2;
  TOpenDialog* OpenDialog1;
  TColorDialog* ColorDialog1;
  std::array<TWinPlace*, 6> WinP{};

 private:
  void LoadViewerTree(const AnsiString& Path);
  void ApplyBlueTheme();
  void ApplyVioletTheme();

  bool FLoading = false;
  bool FSearching = false;
  AnsiString FLastTreePath;
  AnsiString FLastHiddenFile;
  // The section the pane shows, whose body takes the pane's edits.
  TTreeNode* FShownNode = nullptr;
};

// The viewer of the program, made at start-up (or by the first entry point that needs it).
extern THelpDfnF* HelpDfnF;
THelpDfnF* HelpDfnFInstance();

// Loads the node's body into the rich edit, clears its modified mark, titles it, puts the caret at
// position 1 and returns the title.
AnsiString ShowDfnNode(TTreeNode* Node, TJvRichEdit* Edit);
// The body rendered as rich text in Conversion and its plain text put into Target.
void DfnNodeToEditor(TTreeNode* Node, TRichEdit* Conversion, TMemo* Target);
// When Edit is marked modified, the node's body becomes Edit's content as rich text.
void SaveEditorToDfnNode(TRichEdit* Edit, TTreeNode* Node);

bool ShowDfnHelp(const AnsiString& Name, Integer Kind);
bool DfnSectionToRichEdit(const AnsiString& FileName, const AnsiString& SectionName, TJvRichEdit* Target);
bool DfnSectionsToRichEdit(const AnsiString& FileName, const AnsiString& SectionNames, TJvRichEdit* Target);
bool DfnSectionToEditor(const AnsiString& FileName, const AnsiString& SectionName, TMemo* Target);
