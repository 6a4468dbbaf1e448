/*
 * Lets the user pick the class words of a dish and hands them back as a comma list. The text in
 * Edit1 is the state that counts: LBunrui4_Call fills it before showing the form and returns it
 * when the form closes with OK. The first activation builds one frame per line of the word-group
 * file, and every activation sets the check marks from Edit1. In the other direction a click in a
 * group first refreshes that frame's SelText, then CB_TextSet writes Edit1 anew from all groups.
 * The parsing and joining rules are free functions that need no form.
 */
#include "app/clients/dish_classes.h"

#include <algorithm>
#include <memory>

#include "base/folders.h"
#include "services/form_print.h"
#include "base/help.h"
#include "base/input_fields.h"
#include "base/text_files.h"
#include "base/text_split.h"
#include "controls/win_place.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/application.h"

namespace {

const char* const kWordGroupFile = "献立分類.txt";
const char* const kReferenceFile = "分類参照.txt";
const char* const kReferenceLines[] = {"肉類,主菜,大皿", "肉類,副菜,中皿", "魚類,主菜,大皿", "魚類,副菜,中皿",
                                       "野菜,主菜,大皿", "野菜,副菜,中皿", "野菜,副菜,小皿"};
constexpr Integer kGroupHeight = 26;

AnsiString DataFileName(const char* name) { return ProgramFolder + "\\SData\\" + name; }

// Whole words are compared, so "肉" in a class text does not check the box "肉類".
bool Contains(const std::vector<AnsiString>& words, const AnsiString& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

// ---- Rules -----------------------------------------------------------------------------------------------

TWordGroup ParseWordGroupLine(const AnsiString& Line) {
  TWordGroup group;
  // Only the first "=" divides the line: "式=a=b" gives the name "式" and the single word "a=b".
  const size_t eq = Line.find('=');
  group.Name = Trim(eq == AnsiString::npos ? Line : Line.substr(0, eq));
  AnsiString words = eq == AnsiString::npos ? Line : Line.substr(eq + 1);
  // The "%" signs go before the split and the trim, so a field of nothing but "%" and blanks comes
  // out empty and is skipped below.
  words.erase(std::remove(words.begin(), words.end(), '%'), words.end());
  for (const AnsiString& field : SplitFields(',', words)) {
    const AnsiString word = Trim(field);
    if (!word.empty()) group.Words.push_back(word);
  }
  return group;
}

std::vector<AnsiString> LoadWordGroupLines(const AnsiString& FileName) {
  TStringList lines;
  LoadTextFile(&lines, FileName, false);
  std::vector<AnsiString> groups;
  // Lines are counted as they stand in the file: a blank one also takes one of the kMaxWordGroups
  // places and becomes a group without words.
  for (Integer i = 0; i < lines.Count() && i < kMaxWordGroups; ++i) groups.push_back(lines[i]);
  return groups;
}

AnsiString GroupButtonCaption(const AnsiString& Name) {
  return Name.size() >= 8 ? Name : AnsiString(8 - Name.size(), ' ') + Name;
}

// Every branch returns at least WordCount, so the words of a group fit side by side in a frame
// that is only kGroupHeight high.
Integer GroupColumns(Integer WordCount) {
  if (WordCount <= 5) return 5;
  if (WordCount < 10) return 10;
  return WordCount;
}

AnsiString GroupSelectionText(const TStrings* Words, const std::function<bool(Integer)>& Checked) {
  AnsiString text;
  for (Integer i = 0; i < Words->Count(); ++i) {
    // Each word brings its own leading comma, so a group with nothing checked adds nothing and the
    // texts of several groups can be strung together as they are.
    if (Checked(i)) text += "," + Words->Strings(i);
  }
  return text;
}

AnsiString JoinGroupSelections(const std::vector<AnsiString>& Selections) {
  AnsiString text;
  for (const AnsiString& s : Selections) text += s;
  // Only the comma before the very first word is surplus: ",a,c", "" and ",x" run together as
  // ",a,c,x" and become "a,c,x". The guard covers the case that no group has a selection.
  if (!text.empty()) text.erase(0, 1);
  return text;
}

// A comma at the end leaves an empty last word. It checks no box, since ParseWordGroupLine keeps
// empty words out of the groups.
std::vector<AnsiString> ClassTextWords(const AnsiString& ClassText) { return SplitFields(',', ClassText); }

// ---- The word-group frame ----------------------------------------------------------------------------------

TPckListBoxFm::TPckListBoxFm(TComponent* AOwner) : TFrame(AOwner) {
  SetHeight(kGroupHeight);
  SetWidth(640);
  SpBtn1 = new TSpeedButton(this);
  SpBtn1->SetName("SpBtn1");
  SpBtn1->SetParent(this);
  SpBtn1->SetAlign(alLeft);
  SpBtn1->SetWidth(80);
  SpBtn1->SetHint("クリア");
  // This handler and the one for the check list update the frame alone. TLBunrui4F replaces both
  // in its own groups, so that Edit1 follows as well.
  SpBtn1->OnClick = [this](TObject* s) { SpBtn1Click(s); };
  CkLBox = new TCheckListBox(this);
  CkLBox->SetName("CkLBox");
  CkLBox->SetParent(this);
  CkLBox->SetAlign(alClient);
  CkLBox->SetColumns(5);
  CkLBox->OnClickCheck = [this](TObject* s) { CkLBox_ClickCheck(s); };
}

void TPckListBoxFm::FmInit(const AnsiString& GroupLine) {
  const TWordGroup group = ParseWordGroupLine(GroupLine);
  SpBtn1->SetCaption(GroupButtonCaption(group.Name));
  CkLBox->Items()->Clear();
  // The caption is already set and the old words are gone by now; only the column count stays as
  // it was for a group without words.
  if (group.Words.empty()) return;
  for (const AnsiString& w : group.Words) CkLBox->Items()->Add(w);
  CkLBox->SetColumns(GroupColumns(static_cast<Integer>(group.Words.size())));
}

void TPckListBoxFm::SpBtn1Click(TObject*) {
  SelText.clear();
  CkLBox->CheckAll(cbUnchecked);
}

// The selection is built from scratch out of all marks, so it follows the order of the list and
// not the order of the clicks.
void TPckListBoxFm::CkLBox_ClickCheck(TObject*) {
  SelText = GroupSelectionText(CkLBox->Items(), [this](Integer i) { return CkLBox->Checked(i); });
}

void TPckListBoxFm::CkLBox_Change(TObject* Sender) { CkLBox_ClickCheck(Sender); }

void TPckListBoxFm::CheckWords(const std::vector<AnsiString>& Words) {
  TStrings* items = CkLBox->Items();
  // Both states are written, so marks from an earlier text do not survive. A word that stands in
  // several groups is checked in each of them, because every group compares against the full list.
  for (Integer i = 0; i < items->Count(); ++i) CkLBox->SetChecked(i, Contains(Words, items->Strings(i)));
  CkLBox_ClickCheck(this);
}

// ---- The class chooser -------------------------------------------------------------------------------------

namespace {

// The form owns the button and frees it, while the row panel only shows it. The caller still has
// to set OnClick.
TSpeedButton* HeaderButton(TForm* form, TPanel* row, const char* name, const char* caption, const char* hint,
                           Integer left, Integer width) {
  TSpeedButton* b = new TSpeedButton(form);
  b->SetName(name);
  b->SetParent(row);
  b->SetBounds(left, 2, width, 26);
  b->SetCaption(caption);
  b->SetHint(hint);
  b->SetShowHint(true);
  return b;
}

}  // namespace

TLBunrui4F::TLBunrui4F(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  SetName("LBunrui4F");
  SetCaption("料理分類設定");
  SetClientWidth(660);
  SetClientHeight(300);
  Font()->SetName("ＭＳ Ｐゴシック");

  plButton1 = new TPanel(this);
  plButton1->SetName("plButton1");
  plButton1->SetParent(this);
  plButton1->SetAlign(alTop);
  plButton1->SetHeight(30);
  plButton1->SetCaption("");
  ClearBtn = HeaderButton(this, plButton1, "ClearBtn", "clear", "作業中止", 4, 50);
  ClearBtn->OnClick = [this](TObject* s) { ClearBtnClick(s); };
  TextClearBtn = HeaderButton(this, plButton1, "TextClearBtn", "AC", "All Clear", 56, 26);
  TextClearBtn->OnClick = [this](TObject* s) { TextClearBtnClick(s); };
  Edit1 = new TEdit(this);
  Edit1->SetName("Edit1");
  Edit1->SetParent(plButton1);
  Edit1->SetBounds(86, 4, 380, 22);
  Edit1->SetColor(clBlue);
  Edit1->Font()->SetColor(clWhite);
  RetOkBtn = HeaderButton(this, plButton1, "RetOkBtn", "OK", "ﾃｷｽﾄ採用", 470, 50);
  RetOkBtn->OnClick = [this](TObject*) { SetModalResult(mrOk); };
  RetAboutBtn = HeaderButton(this, plButton1, "RetAboutBtn", "中止", "作業中止", 522, 50);
  RetAboutBtn->OnClick = [this](TObject*) { SetModalResult(mrAbort); };
  SpeedButton1 = HeaderButton(this, plButton1, "SpeedButton1", "高", "", 574, 26);
  // Fits the height to the rows and groups again, for instance after the window was resized by
  // hand.
  SpeedButton1->OnClick = [this](TObject*) { HeightSet(); };
  HelpBtn = HeaderButton(this, plButton1, "HelpBtn", "？", "Ｈｅｌｐ", 602, 26);
  HelpBtn->OnClick = [](TObject*) { ShowHelpContext(0, "2"); };
  ScCopyBtn = HeaderButton(this, plButton1, "ScCopyBtn", "印", "画面ｺﾋﾟ-", 630, 26);
  ScCopyBtn->OnClick = [this](TObject*) { PrintFormImage(this, poLandscape); };

  plButton2 = new TPanel(this);
  plButton2->SetName("plButton2");
  plButton2->SetParent(this);
  plButton2->SetAlign(alTop);
  // Both header rows are aligned to the top; the value 30, the height of the first row, places
  // this one beneath it.
  plButton2->SetTop(30);
  plButton2->SetHeight(30);
  plButton2->SetCaption("");
  plButton2->SetVisible(false);
  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(plButton2);
  Label1->SetBounds(4, 8, 30, 14);
  Label1->SetCaption("参照");
  KonCmpbox = new TComboBox(this);
  KonCmpbox->SetName("KonCmpbox");
  KonCmpbox->SetParent(plButton2);
  KonCmpbox->SetBounds(36, 4, 380, 22);
  KonCmpbox->SetHint("参照文字列");
  // These lines serve until the first activation finds a reference file, whose content then takes
  // their place. Without one they are what FormDestroy writes out.
  for (const char* line : kReferenceLines) KonCmpbox->Items()->Add(line);
  KonCmpbox->OnSelect = [this](TObject* s) { KonCmpboxSelect(s); };
  KonCmpboxPlsBtn = HeaderButton(this, plButton2, "KonCmpboxPlsBtn", "+", "現在の選択内容を、参照に追加", 420, 26);
  KonCmpboxPlsBtn->OnClick = [this](TObject* s) { KonCmpboxPlsBtnClick(s); };
  KonCmpboxEdBtn = HeaderButton(this, plButton2, "KonCmpboxEdBtn", "", "参照データの編集", 448, 26);
  KonCmpboxEdBtn->OnClick = [this](TObject* s) { KonCmpboxEdBtnClick(s); };
  IndexEdBtn = HeaderButton(this, plButton2, "IndexEdBtn", "", "インデックスの編集", 476, 26);
  IndexEdBtn->SetEnabled(false);

  MPanel = new TPanel(this);
  MPanel->SetName("MPanel");
  MPanel->SetParent(this);
  MPanel->SetAlign(alClient);
  MPanel->SetCaption("");
  // A pattern frame that never joins FGroups: PCkGpAllSet hides it, and HeightSet takes its height
  // as the height of one group.
  TPckListBoxFm1 = new TPckListBoxFm(this);
  TPckListBoxFm1->SetName("TPckListBoxFm1");
  TPckListBoxFm1->SetParent(MPanel);
  TPckListBoxFm1->SetAlign(alTop);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->SetName("WinPlace1");

  OnCreate = [this](TObject*) { WinPlace1->RestorePlacement(); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  EndLoading();
}

// OnDestroy has to run here, while FGroups, FRefFileName and the controls still exist; the base
// destructor would come too late for FormDestroy.
TLBunrui4F::~TLBunrui4F() { DoDestroy(); }

void TLBunrui4F::FormActivate(TObject*) {
  // The form is activated again whenever a dialog it opened closes. Loading a second time would
  // build the groups twice and overwrite a reference list just changed in the editor.
  if (!FActivated) {
    FActivated = true;
    EnsureProgramFolders();
    PCkGpAllSet(ProgramFolder + "\\SData");
    // Both sizes are taken from the frames in FGroups, so the groups must have been made before.
    WidthSet();
    HeightSet();
    FRefFileName = DataFileName(kReferenceFile);
    if (FileExistsSafe(FRefFileName)) LoadTextFile(KonCmpbox->Items(), FRefFileName, false);
  }
  Str2Checkd(Edit1->Text());
}

// The reference list is saved however the form was closed, also after a cancel. FRefFileName stays
// empty when the form was never activated, and then no file is written.
void TLBunrui4F::FormDestroy(TObject*) {
  for (TPckListBoxFm* g : FGroups) delete g;
  FGroups.clear();
  WinPlace1->SavePlacement();
  // Without the data folder there is nothing to keep the list beside.
  if (!FRefFileName.empty() && FolderExists(ExtractFileDir(FRefFileName))) {
    SaveTextFile(KonCmpbox->Items(), FRefFileName, false);
  }
}

void TLBunrui4F::PCkGpAllSet(const AnsiString& Folder) {
  const std::vector<AnsiString> groups = LoadWordGroupLines(Folder + "\\" + kWordGroupFile);
  TPckListBoxFm1->SetVisible(false);
  MPanel->SetVisible(false);
  // The vector gets its full size first because the loop fills it from the back by index.
  FGroups.assign(groups.size(), nullptr);
  // Each new frame enters at Top 0 and pushes the earlier ones down, so working from the last line
  // to the first leaves the file's first group on top.
  for (Integer i = static_cast<Integer>(groups.size()) - 1; i >= 0; --i) {
    TPckListBoxFm* g = new TPckListBoxFm(this);
    g->SetName("PCkGpH" + IntToStr(i + 1));
    g->SetParent(MPanel);
    g->SetTop(0);
    g->SetAlign(alTop);
    g->FmInit(groups[i]);
    // The tag is the index into FGroups by which GroupOf finds the frame again. It counts from 0,
    // whereas the frame names count from 1.
    g->CkLBox->SetTag(i);
    g->SpBtn1->SetTag(i);
    g->CkLBox->OnClickCheck = [this](TObject* s) { CB_Check(s); };
    g->SpBtn1->OnClick = [this](TObject* s) { CB_Clear(s); };
    FGroups[i] = g;
  }
  MPanel->SetVisible(true);
}

void TLBunrui4F::HeightSet() {
  Integer height = 0;
  for (const TPanel* row : {plButton1, plButton2}) {
    if (row->Visible()) height += row->Height();
  }
  // One spare group height and 10 pixels are added: with one header row of 30 and three groups of
  // 26 the result is 30 + 26 * 4 + 10 = 144. Height includes the title bar and borders, unlike
  // ClientHeight.
  SetHeight(height + TPckListBoxFm1->Height() * (static_cast<Integer>(FGroups.size()) + 1) + 10);
}

void TLBunrui4F::WidthSet() {
  Integer more = 0;
  // The largest shortfall decides: lists lacking 40, -10 and 120 pixels widen the form by 120.
  // Starting from 0 keeps it from shrinking.
  for (const TPckListBoxFm* g : FGroups) more = std::max(more, g->CkLBox->WidthForColumns() - g->CkLBox->Width());
  if (more > 0) SetClientWidth(ClientWidth() + more);
}

// Edit1 is left alone here, so a caller that wants the text gone as well has to empty it itself.
void TLBunrui4F::CheckAllClear() {
  for (TPckListBoxFm* g : FGroups) g->SpBtn1Click(g->SpBtn1);
}

// Edit1 is not rewritten. A word found in no group therefore stays in the text without a mark
// until CB_TextSet next rebuilds the text from the groups.
void TLBunrui4F::Str2Checkd(const AnsiString& ClassText) {
  CheckAllClear();
  const std::vector<AnsiString> words = ClassTextWords(ClassText);
  // Each group's selection follows its new marks, so that a later click keeps the words checked here.
  for (TPckListBoxFm* g : FGroups) g->CheckWords(words);
}

TPckListBoxFm* TLBunrui4F::GroupOf(TObject* Sender) const {
  const TComponent* c = dynamic_cast<const TComponent*>(Sender);
  // The cast gives null for a null Sender or one that is no component, and the range test keeps a
  // foreign tag from indexing past the groups.
  if (c == nullptr || c->Tag() < 0 || c->Tag() >= static_cast<Integer>(FGroups.size())) return nullptr;
  return FGroups[c->Tag()];
}

void TLBunrui4F::CB_Check(TObject* Sender) {
  // The group's SelText must be refreshed first, as CB_TextSet reads nothing but the SelText of
  // the groups.
  if (TPckListBoxFm* g = GroupOf(Sender)) g->CkLBox_ClickCheck(Sender);
  CB_TextSet();
}

void TLBunrui4F::CB_Clear(TObject* Sender) {
  if (TPckListBoxFm* g = GroupOf(Sender)) g->SpBtn1Click(Sender);
  CB_TextSet();
}

void TLBunrui4F::CB_TextSet() {
  std::vector<AnsiString> selections;
  for (const TPckListBoxFm* g : FGroups) selections.push_back(g->SelText);
  Edit1->SetText(JoinGroupSelections(selections));
}

// Closing with mrOk makes LBunrui4_Call return the emptied text, whereas RetAboutBtn leaves the
// dish its old class.
void TLBunrui4F::ClearBtnClick(TObject* Sender) {
  TextClearBtnClick(Sender);
  SetModalResult(mrOk);
}

void TLBunrui4F::TextClearBtnClick(TObject*) {
  CheckAllClear();
  Edit1->SetText("");
}

void TLBunrui4F::KonCmpboxSelect(TObject*) {
  Edit1->SetText(KonCmpbox->Text());
  Str2Checkd(Edit1->Text());
  // The box is emptied after its text has been taken over, so it shows no choice.
  KonCmpbox->SetItemIndex(-1);
  KonCmpbox->SetText("");
}

void TLBunrui4F::KonCmpboxPlsBtnClick(TObject*) {
  const AnsiString text = Edit1->Text();
  if (text.empty()) return;
  // The new text goes to the head of the list. It reaches the file only when the form is
  // destroyed.
  AddRecentItem(1, KonCmpbox->Items(), text);
  KonCmpbox->SetText(text);
}

// The editor works on the combo box's own lines and changes them only on OK, so its result needs
// no handling here.
void TLBunrui4F::KonCmpboxEdBtnClick(TObject*) { PFEdit_Call(KonCmpbox->Items()); }

AnsiString LBunrui4_Call(const AnsiString& DishName, const AnsiString& ClassText) {
  std::unique_ptr<TLBunrui4F> form(new TLBunrui4F(Application));
  // The text has to be in place before ShowModal, because the first activation takes the check
  // marks from it.
  form->Edit1->SetText(ClassText);
  form->SetCaption(Format(" 料理名= %s", {DishName}));
  // The text is read while the form still exists. Any result other than mrOk discards what was
  // done in Edit1, and an empty text with mrOk is a valid answer.
  return form->ShowModal() == mrOk ? form->Edit1->Text() : ClassText;
}
