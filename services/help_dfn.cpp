/*
 * Shows the sections of a definition file in a modal viewer and copies single sections into
 * editors of other screens. The viewer holds two trees: the visible one, whose selection decides
 * what the pane shows, and the hidden Tv2, which keeps the file last read for lookups. FShownNode
 * names the section in the pane, and edits go back into that node, in memory, before the selection
 * moves. FLoading keeps the pane still while a tree is filled, and FSearching lets a text search
 * run on into other sections. The functions at the end share one viewer, made on first use.
 */
#include "services/help_dfn.h"

#include <vector>

#include "base/folders.h"
#include "services/dfn_file.h"
#include "base/ini_settings.h"
#include "base/mouse_pointer.h"
#include "base/rich_text.h"
#include "base/screen_services.h"
#include "base/sounds.h"
#include "base/text_split.h"
#include "controls/win_place.h"
#include "platform/rtl/format.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/find_dialog.h"
#include "platform/vcl/std_edit.h"

THelpDfnF* HelpDfnF = nullptr;

namespace {

// Placement, zoom and background colour are kept separately for kinds 0 to 5.
constexpr Integer kKinds = 6;
// A step is ten percent, so 10 means 100 %.
constexpr Integer kDefaultZoomStep = 10;

AnsiString BTextPath(const AnsiString& FileName) { return BTextFolder + "\\" + FileName; }

// The body passes through a stream so that the control itself interprets rich text; setting it as
// plain text would show the RTF codes.
void LoadBody(TTreeNode* Node, TRichEdit* Edit) {
  TStringStream stream(DfnBodyText(Node));
  Edit->Lines()->LoadFromStream(&stream);
}

// Only s is lowered, so prefix has to be given in lower case. A text shorter than the prefix does
// not match.
bool StartsWithNoCase(const AnsiString& s, const AnsiString& prefix) {
  return s.size() >= prefix.size() && LowerCase(s.substr(0, prefix.size())) == prefix;
}

}  // namespace

// Accepts web and mail addresses by their scheme, ignoring case and surrounding blanks. Anything
// else, such as a file path or an empty text, is refused.
bool IsDfnLinkAllowed(const AnsiString& url) {
  const AnsiString u = Trim(url);
  return StartsWithNoCase(u, "http://") || StartsWithNoCase(u, "https://") || StartsWithNoCase(u, "mailto:");
}

AnsiString ShowDfnNode(TTreeNode* Node, TJvRichEdit* Edit) {
  LoadBody(Node, Edit);
  // Cleared after the load, so that Modified afterwards means an edit by the user;
  // SaveEditorToDfnNode relies on that to leave unedited sections as they were.
  Edit->SetModified(false);
  Edit->SetTitle(Node->Text());
  Edit->SetSelStart(1);
  return Node->Text();
}

// The rich edit serves as a converter: it takes in the body with its RTF codes and gives back the
// bare text for the memo. Its former content is lost.
void DfnNodeToEditor(TTreeNode* Node, TRichEdit* Conversion, TMemo* Target) {
  LoadBody(Node, Conversion);
  Target->SetText(Conversion->Text());
}

void SaveEditorToDfnNode(TRichEdit* Edit, TTreeNode* Node) {
  // Node is null while no section is shown, for instance straight after a load.
  if (Node == nullptr || !Edit->Modified()) return;
  TStringStream stream;
  Edit->Lines()->SaveToStream(&stream);
  // Just the node's list in memory changes. The Modified flag stays set until ShowDfnNode shows
  // the next section.
  SetDfnBodyText(Node, stream.DataString());
}

// ---- The form --------------------------------------------------------------------------------------------

THelpDfnF::THelpDfnF(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("HelpDfnF");
  // Titled by the section it is opened on (ShowDfnHelp), never by its name.
  SetCaption("");
  SetBounds(0, 0, 803, 645);
  SetBorderIcons(0);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-15);

  GradBox3 = new TGradBox(this);
  GradBox3->SetName("GradBox3");
  GradBox3->SetParent(this);
  GradBox3->SetAlign(alTop);
  GradBox3->SetHeight(32);

  TvPnL = new TPanel(this);
  TvPnL->SetName("TvPnL");
  TvPnL->SetParent(this);
  TvPnL->SetBounds(4, 2, 200, 28);
  TvPnL->SetCaption("");
  BitBtn1 = new TBitBtn(this);
  BitBtn1->SetName("BitBtn1");
  BitBtn1->SetParent(TvPnL);
  BitBtn1->SetBounds(2, 2, 96, 24);
  BitBtn1->SetCaption("開く");
  BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
  FindBtn = new TBitBtn(this);
  FindBtn->SetName("FindBtn");
  FindBtn->SetParent(TvPnL);
  FindBtn->SetBounds(100, 2, 96, 24);
  FindBtn->SetCaption("検索");
  FindBtn->OnClick = [this](TObject* s) { FindBtnClick(s); };

  EdMLabel = new TLabel(this);
  EdMLabel->SetName("EdMLabel");
  EdMLabel->SetParent(this);
  EdMLabel->SetBounds(210, 4, 350, 24);
  EdMLabel->SetAlignment(taRightJustify);
  EdMLabel->Font()->SetStyle(fsBold);
  EdMLabel->Font()->SetHeight(-20);
  EdMLabel->SetCaption("");

  TransPanel1 = new TTransPanel(this);
  TransPanel1->SetName("TransPanel1");
  TransPanel1->SetParent(this);
  TransPanel1->SetBounds(570, 2, 225, 28);
  TransPanel1->SetCaption("");
  SpeedButton1 = new TSpeedButton(this);
  SpeedButton1->SetName("SpeedButton1");
  SpeedButton1->SetParent(TransPanel1);
  SpeedButton1->SetBounds(2, 2, 24, 24);
  SpeedButton1->SetCaption("色");
  SpeedButton1->OnClick = [this](TObject* s) { SpeedButton1Click(s); };
  SpinEdit1 = new TSpinEdit(this);
  SpinEdit1->SetName("SpinEdit1");
  SpinEdit1->SetParent(TransPanel1);
  SpinEdit1->SetBounds(30, 3, 50, 22);
  // The limits 5 and 15 stand for a zoom of 50 to 150 %.
  SpinEdit1->SetMinValue(5);
  SpinEdit1->SetMaxValue(15);
  SpinEdit1->SetValue(kDefaultZoomStep);
  ScCopyBtn = new TSpeedButton(this);
  ScCopyBtn->SetName("ScCopyBtn");
  ScCopyBtn->SetParent(TransPanel1);
  ScCopyBtn->SetBounds(84, 2, 24, 24);
  ScCopyBtn->SetCaption("印");
  ScCopyBtn->SetEnabled(false);
  FmCloseBtn = new TSpeedButton(this);
  FmCloseBtn->SetName("FmCloseBtn");
  FmCloseBtn->SetParent(TransPanel1);
  FmCloseBtn->SetBounds(150, 2, 70, 24);
  FmCloseBtn->SetHint("戻る");
  FmCloseBtn->SetCaption("戻る");
  FmCloseBtn->OnClick = [this](TObject* s) { FmCloseBtnClick(s); };

  StatusBar2 = new TStatusBar(this);
  StatusBar2->SetName("StatusBar2");
  StatusBar2->SetParent(this);
  TStatusPanel* panel = StatusBar2->Panels()->Add();
  panel->SetWidth(500);
  panel->SetAlignment(taCenter);

  GradBox2 = new TGradBox(this);
  GradBox2->SetName("GradBox2");
  GradBox2->SetParent(this);
  GradBox2->SetAlign(alLeft);
  GradBox2->SetWidth(14);
  GradBox4 = new TGradBox(this);
  GradBox4->SetName("GradBox4");
  GradBox4->SetParent(this);
  GradBox4->SetAlign(alRight);
  GradBox4->SetWidth(14);

  TrdV = new TTreeEdVFm(this);
  TrdV->SetParent(this);
  TrdV->SetAlign(alLeft);
  TrdV->SetWidth(198);
  TTrView* tv = TrdV->Tv;
  // TrdVTvKeyDown asks for this setting: with an editable tree Enter moves on to the next section,
  // and the branches for a read-only tree stay idle.
  tv->SetReadOnly(false);
  tv->OnChange = [this](TObject* s, TTreeNode* n) { TvChange(s, n); };
  tv->OnChanging = [this](TObject* s, TTreeNode* n, bool& allow) { TrdVTvChanging(s, n, allow); };
  tv->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { TrdVTvKeyDown(s, k, sh); };
  tv->OnMouseDown = [tv](TObject*, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    tv->TreeMouseDownWait(b, sh, x, y);
  };
  tv->OnMouseMove = [tv](TObject*, TShiftState sh, Integer x, Integer y) { tv->TreeMouseMove(sh, x, y); };
  tv->OnMouseUp = [tv](TObject*, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    tv->TreeMouseUp(b, sh, x, y);
  };
  // Without this FShownNode would point to a freed node, and the next save would write into it.
  tv->OnDeletion = [this](TObject*, TTreeNode* n) {
    if (n == FShownNode) FShownNode = nullptr;
  };

  CuteSplitter1 = new TCuteSplitter(this);
  CuteSplitter1->SetName("CuteSplitter1");
  CuteSplitter1->SetParent(this);
  CuteSplitter1->SetAlign(alLeft);

  Redit = new TJvRichEdit(this);
  Redit->SetName("Redit");
  Redit->SetParent(this);
  Redit->SetAlign(alClient);
  Redit->SetColor(clWhite);
  Redit->Font()->SetName("ＭＳ ゴシック");
  Redit->Font()->SetHeight(-23);
  Redit->Font()->SetStyle(fsBold);
  Redit->OnTextNotFound = [this](TObject* s, const AnsiString& t) { RedFEditorTextNotFound(s, t); };
  Redit->OnSelectionChange = [this](TObject* s) { ReditSelectionChange(s); };
  Redit->OnURLClick = [this](TObject* s, const AnsiString& u, TMouseButton b) { REditURLClick(s, u, b); };

  // The tree for lookups has no event handlers, so filling or searching it does not disturb the
  // pane. LoadDfnTree needs its list flag.
  Tv2 = new TTrView(this);
  Tv2->SetName("Tv2");
  Tv2->SetParent(this);
  Tv2->SetfListHaveFlg(true);
  Tv2->SetVisible(false);
  // A scratch editor: DfnSectionsToRichEdit and DfnSectionToEditor convert bodies in it before
  // they reach their target.
  REdit2 = new TJvRichEdit(this);
  REdit2->SetName("REdit2");
  REdit2->SetParent(this);
  REdit2->SetVisible(false);

  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->SetName("OpenDialog1");
  OpenDialog1->SetDefaultExt("*.dfn");
  OpenDialog1->SetFilter("DFn files (*.dfn)|*.dfn|nnaファイル(*.nna)|*.nna");
  ColorDialog1 = new TColorDialog(this);
  ColorDialog1->SetName("ColorDialog1");

  // The handlers must be in place before DoCreate, which runs FormCreate.
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnCanResize = [this](TObject*, Integer&, Integer&, bool&) { Invalidate(); };
  // Attached this late because the handler reaches Redit, which did not exist yet when the spin
  // box got its first value.
  SpinEdit1->OnChange = [this](TObject* s) { SpinEdit1Change(s); };
  EndLoading();
  DoCreate();
}

THelpDfnF::~THelpDfnF() {
  // Runs FormDestroy while the trees and controls still exist.
  DoDestroy();
  // With the pointer cleared, HelpDfnFInstance makes a new viewer at the next call instead of
  // handing out a deleted one.
  if (HelpDfnF == this) HelpDfnF = nullptr;
}

void THelpDfnF::FormCreate(TObject*) {
  // The placements are made during construction, so FmActive and FmClose can use the kind as an
  // index from the first show on. The form owns them.
  for (Integer k = 0; k < kKinds; ++k) {
    WinP[k] = new TWinPlace(this);
    WinP[k]->SetName(Format("WinP%d", {k}));
    WinP[k]->SetTag(k);
  }
  FLoading = false;
  Redit->SetZoom(100);
}

void THelpDfnF::FormActivate(TObject*) {
  FLoading = false;
  // Activating the form ends a search across sections: until Find is pressed again, a text that is
  // not found just gives the message.
  FSearching = false;
}

void THelpDfnF::FormDestroy(TObject*) {
  // Forgotten before the nodes are freed, so that nothing can be saved into them while the trees
  // are taken down.
  FShownNode = nullptr;
  Tv2->ClearNodes();
  TrdV->TveFrameDestroy();
}

// The settings are filed under the owner's name, which gives each owning screen its own. The
// shared viewer has no owner and uses "HelpDfnF".
AnsiString THelpDfnF::IniSection() const {
  const TComponent* owner = Owner();
  return owner != nullptr && !owner->Name().empty() ? owner->Name() : AnsiString("HelpDfnF");
}

void THelpDfnF::FmActive(Integer Kind) {
  if (Kind < 0 || Kind >= kKinds) return;
  WinP[Kind]->RestorePlacement();
  // Kind 2, for example, reads "Zm_2" and "Color_2". A zoom not yet stored comes out as 10, that
  // is 100 %.
  ZoomSet(IniReadInt(IniSection(), Format("Zm_%d", {Kind}), kDefaultZoomStep));
  Redit->SetColor(static_cast<TColor>(IniReadColor(IniSection(), Format("Color_%d", {Kind}))));
}

void THelpDfnF::FmClose(Integer Kind) {
  if (Kind < 0 || Kind >= kKinds) return;
  WinP[Kind]->SavePlacement();
  IniWriteInt(IniSection(), Format("Zm_%d", {Kind}), SpinEdit1->Value());
  // A system colour is turned into its actual RGB value first, so the stored number does not
  // depend on the colour scheme.
  IniWriteColor(IniSection(), Format("Color_%d", {Kind}), static_cast<Integer>(ColorToRGB(Redit->Color())));
}

void THelpDfnF::FmCloseBtnClick(TObject*) { Close(); }

void THelpDfnF::LoadViewerTree(const AnsiString& Path) {
  // The old nodes are about to be freed. With no section shown, the selection changes during the
  // load save nothing into them.
  FShownNode = nullptr;
  // The load selects the first node, which would otherwise display it at once. The flag must fall
  // again on failure too, or Redit_Disp would go on ignoring selections.
  FLoading = true;
  try {
    LoadDfnTree(Path, TrdV->Tv);
  } catch (...) {
    FLoading = false;
    throw;
  }
  FLoading = false;
  FLastTreePath = Path;
}

void THelpDfnF::BitBtn1Click(TObject*) {
  if (OpenDialog1->Execute()) LoadViewerTree(OpenDialog1->FileName());
}

void THelpDfnF::SpinEdit1Change(TObject*) { ZoomSet(SpinEdit1->Value()); }

void THelpDfnF::ZoomSet(Integer Step) {
  SpinEdit1->SetValue(Step);
  // The value is read back from the spin box, so the zoom keeps to its limits: a step of 20 ends
  // as 15, or 150 %.
  Redit->SetZoom(SpinEdit1->Value() * 10);
}

void THelpDfnF::SpeedButton1Click(TObject*) {
  ColorDialog1->SetColor(Redit->Color());
  if (ColorDialog1->Execute()) Redit->SetColor(ColorDialog1->Color());
}

void THelpDfnF::TvChange(TObject*, TTreeNode* Node) {
  // The node is null when the tree has lost its selection; the pane then keeps its text.
  if (Node != nullptr) Redit_Disp(Node->AbsoluteIndex());
}

void THelpDfnF::TrdVTvChanging(TObject*, TTreeNode*, bool&) {
  // The pane's edits belong to the section it shows, which a lookup may have shown without selecting it.
  SaveEditorToDfnNode(Redit, FShownNode);
}

void THelpDfnF::Redit_Disp(Integer Index) {
  // Selections made by a load in progress are ignored, and an index outside the tree shows
  // nothing.
  if (FLoading) return;
  TTreeNodes* nodes = TrdV->Tv->Items();
  if (Index < 0 || Index >= nodes->Count()) return;
  PlaySoundNo(5);
  // Set together with the pane's text, since the next save writes the pane into this node.
  FShownNode = nodes->Item(Index);
  EdMLabel->SetCaption(ShowDfnNode(FShownNode, Redit));
  ZoomSet(SpinEdit1->Value());
}

void THelpDfnF::MsgDfn_SearchNodeAndDisp(const AnsiString& Name) {
  const Integer index = FindDfnSection(Name, TrdV->Tv->Items());
  // An unknown or empty name leaves pane and selection as they are.
  if (index < 0) return;
  // The tree's selection follows the section shown, so that the tree highlights what the pane shows and a
  // click on another title, or a key, moves on from it. Selecting shows it; a node already selected (the
  // first one, which the load selected) is shown here.
  TTreeNode* node = TrdV->Tv->Items()->Item(index);
  TrdV->Tv->SetSelected(node);
  if (FShownNode != node) Redit_Disp(index);
}

void THelpDfnF::FindBtnClick(TObject*) {
  // Set before the dialog opens, so that a miss in the current section carries the search into the
  // others.
  FSearching = true;
  Redit->FindDialog(Redit->SelText());
}

// The pane calls this when the text does not occur in the shown section. The message appears only
// outside a search, or when FindNextNode finds no further section either.
void THelpDfnF::RedFEditorTextNotFound(TObject*, const AnsiString& FindText) {
  if (FSearching && FindNextNode(FindText)) return;
  EditorTextNotFound(FindText);
}

// Walks the tree from the node next to the selected one, in the direction set in the find dialog
// (down without a dialog), and stops at the first or last node without wrapping round. Selecting
// the hit displays it through TvChange.
bool THelpDfnF::FindNextNode(const AnsiString& Text) {
  TTrView* tv = TrdV->Tv;
  TTreeNode* from = tv->Selected();
  if (from == nullptr) return false;
  const TFindDialog* dialog = Redit->SearchDialog();
  const bool down = dialog == nullptr || (dialog->Options() & frDown) != 0;
  for (TTreeNode* n = down ? from->GetNext() : from->GetPrev(); n != nullptr; n = down ? n->GetNext() : n->GetPrev()) {
    if (RichNodeDataKensaku(n, Text)) {
      tv->SetSelected(n);
      return true;
    }
  }
  return false;
}

// Loads the body into an editor of its own, so the search sees the text without RTF codes and the
// pane keeps its content. AnsiPos counts from 1 and gives 0 for no match, and it respects
// double-byte characters.
bool THelpDfnF::RichNodeDataKensaku(TTreeNode* Node, const AnsiString& Text) {
  TJvRichEdit probe(nullptr);
  probe.SetVisible(false);
  LoadBody(Node, &probe);
  return !Text.empty() && AnsiPos(Text, probe.Text()) > 0;
}

void THelpDfnF::EditorTextNotFound(const AnsiString& Text) {
  MessageDlg(Format("Text \"%s\" not found.", {Text}), mtWarning, mbOK, 0);
}

void THelpDfnF::ReditSelectionChange(TObject*) {
  // CanFocus is asked first because focusing a hidden or disabled control raises an error.
  if (FSearching && Redit->CanFocus()) Redit->SetFocus();
}

void THelpDfnF::REditURLClick(TObject*, const AnsiString& URLText, TMouseButton) {
  // Trimmed just as in the check, so the address opened is the one that was checked.
  if (IsDfnLinkAllowed(URLText)) OpenWebPage(Trim(URLText));
}

void THelpDfnF::TrdVTvKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  TTrView* tv = TrdV->Tv;
  TTreeNode* node = tv->Selected();
  // The key is left as it is here, so the frame's own handler below receives it as well. The other
  // branches set it to 0, which keeps it from being passed on.
  if (Key == VK_RETURN && !tv->ReadOnly()) {
    if (node != nullptr && node->GetNext() != nullptr) tv->SetSelected(node->GetNext());
  } else if (Key == VK_RETURN) {
    tv->EditSelectedText();
    Key = 0;
  } else if (Key == VK_SPACE && tv->ReadOnly()) {
    TrdV->Tr_Chenji_NodeName_Call(Sender);
    Key = 0;
  } else if (Key == VK_RIGHT && tv->ReadOnly()) {
    if (node != nullptr) {
      // The first press opens a closed branch; a press on an open branch or a leaf moves the focus
      // to the text.
      if (node->HasChildren() && !node->Expanded()) {
        node->Expand(false);
      } else if (Redit->CanFocus()) {
        Redit->SetFocus();
      }
    }
    Key = 0;
  }
  if (Key != 0) TrdV->TvKeyDown(Sender, Key, Shift);
}

void THelpDfnF::ApplyBlueTheme() {
  const TColor blue = RGB(128, 128, 255);
  GradBox2->SetEndColor(blue);
  GradBox3->SetEndColor(blue);
  GradBox4->SetEndColor(blue);
  StatusBar2->SetColor(blue);
  GradBox3->SetStartColor(clWhite);
  // The viewer is reused, and an earlier show as kind 2 may have hidden these three.
  TvPnL->SetVisible(true);
  CuteSplitter1->SetVisible(true);
  TrdV->SetVisible(true);
}

// Changes colours only and relies on ApplyBlueTheme having run before it, which ShowDfnHelp sees
// to for every kind.
void THelpDfnF::ApplyVioletTheme() {
  const TColor violet = RGB(224, 193, 255);
  GradBox2->SetEndColor(violet);
  GradBox4->SetEndColor(violet);
  StatusBar2->SetColor(violet);
  GradBox3->SetEndColor(clWhite);
  GradBox3->SetStartColor(RGB(243, 232, 255));
}

bool THelpDfnF::ShowDfnHelp(const AnsiString& Name, Integer Kind) {
  TPoint saved;
  SaveMousePos(saved);
  FSearching = false;
  EnsureProgramFolders();
  ApplyBlueTheme();
  FmActive(Kind);
  AnsiString fileName;
  // Kind 2 shows the text alone, without tree and buttons. A kind other than 1 to 3 names no file,
  // so the lookup runs in the tree loaded last and the status bar stays blank.
  switch (Kind) {
    case 1:
      fileName = kHelpDfnFile;
      break;
    case 2:
      fileName = kMainDfnFile;
      TrdV->SetVisible(false);
      TvPnL->SetVisible(false);
      CuteSplitter1->SetVisible(false);
      break;
    case 3:
      fileName = kMainDfnFile;
      ApplyVioletTheme();
      break;
    default:
      break;
  }
  StatusBar2->Panels()->Items(0)->SetText(fileName);
  // The file is read again at every such show, so edits made in an earlier one are gone.
  if (!fileName.empty()) LoadViewerTree(BTextPath(fileName));
  MsgDfn_SearchNodeAndDisp(Name);
  MoveMouseToControl(FmCloseBtn, 0, 3);
  SetCaption(Name);
  ShowModal();
  // ShowModal returns once the form is closed, so this stores the placement, zoom and colour the
  // user left.
  FmClose(Kind);
  RestoreMousePos(saved);
  return true;
}

// Reads the file only when its name differs from the last one, so a run of lookups in one file
// loads it once; a change on disk goes unnoticed until another file has been read. The index
// belongs to Tv2 and holds until the next file is loaded.
Integer THelpDfnF::FindDfnSectionInFile(const AnsiString& FileName, const AnsiString& SectionName) {
  FSearching = false;
  EnsureProgramFolders();
  if (FileName != FLastHiddenFile) {
    // Forget the cached name first: a load that fails leaves the hidden tree empty, and the next lookup
    // must then read the file again.
    FLastHiddenFile.clear();
    FLoading = true;
    try {
      LoadDfnTree(BTextPath(FileName), Tv2);
    } catch (...) {
      FLoading = false;
      throw;
    }
    FLoading = false;
  }
  const Integer index = FindDfnSection(SectionName, Tv2->Items());
  FLastHiddenFile = FileName;
  return index;
}

// ---- Entry points ----------------------------------------------------------------------------------------

THelpDfnF* HelpDfnFInstance() {
  if (HelpDfnF == nullptr) HelpDfnF = new THelpDfnF(nullptr);
  return HelpDfnF;
}

bool ShowDfnHelp(const AnsiString& Name, Integer Kind) { return HelpDfnFInstance()->ShowDfnHelp(Name, Kind); }

bool DfnSectionToRichEdit(const AnsiString& FileName, const AnsiString& SectionName, TJvRichEdit* Target) {
  THelpDfnF* viewer = HelpDfnFInstance();
  const Integer index = viewer->FindDfnSectionInFile(FileName, SectionName);
  // When the section is missing the target keeps its content, unlike in the two functions below.
  if (index < 0) return false;
  ShowDfnNode(viewer->Tv2->Items()->Item(index), Target);
  return true;
}

bool DfnSectionsToRichEdit(const AnsiString& FileName, const AnsiString& SectionNames, TJvRichEdit* Target) {
  THelpDfnF* viewer = HelpDfnFInstance();
  Target->Clear();
  const Integer count = SplitFieldCount(',', SectionNames);
  // Tokens is a shared array that the next split overwrites, so the names are copied before the
  // loop calls other code.
  const std::vector<AnsiString> names(Tokens, Tokens + count);
  bool found = false;
  for (const AnsiString& name : names) {
    const Integer index = viewer->FindDfnSectionInFile(FileName, name);
    // Missing sections are left out: for "A,X,B" without an X the target gets A and then B, and
    // the result is still true.
    if (index < 0) continue;
    // Loading replaces an editor's whole content, so each section is first loaded into REdit2 and
    // then appended. The insertion point is moved past the existing text so that the sections
    // follow in the order of the names.
    ShowDfnNode(viewer->Tv2->Items()->Item(index), viewer->REdit2);
    Target->SetSelStart(static_cast<Integer>(Target->Text().size()) + 1);
    AppendRtf(viewer->REdit2, Target);
    found = true;
  }
  return found;
}

bool DfnSectionToEditor(const AnsiString& FileName, const AnsiString& SectionName, TMemo* Target) {
  THelpDfnF* viewer = HelpDfnFInstance();
  // Cleared before the lookup, so a missing section or a file that fails to load leaves the memo
  // empty rather than with old text.
  Target->Lines()->Clear();
  const Integer index = viewer->FindDfnSectionInFile(FileName, SectionName);
  if (index < 0) return false;
  DfnNodeToEditor(viewer->Tv2->Items()->Item(index), viewer->REdit2, Target);
  return true;
}
