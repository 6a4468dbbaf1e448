/*
 * Lets the user edit mail accounts kept as comma-separated lines, one account a line. The list
 * editor works on its own copy, Work: selecting a grid row shows that line in the account frame,
 * the row commands change Work, and leaving the frame asks whether to write its record back into
 * the shown line. Registering hands the copy to the program-wide list and saves it. FShownRow,
 * FShownLine and FStartLines record which line is on show and what counts as changed, so whatever
 * refills the grid must end in ShowRow.
 */
#include "mail/start/mail_host_editor.h"

#include <memory>

#include "base/mouse_pointer.h"
#include "base/screen_services.h"
#include "base/help.h"
#include "mail/mail_dialogs.h"
#include "mail/mail_lists.h"
#include "mail/mail_sounds.h"
#include "mail/mail_strings.h"
#include "mail/start/mail_yes_no.h"
#include "platform/rtl/format.h"
#include "platform/vcl/application.h"
#include "platform/vcl/control_builder.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/label.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/std_lists.h"
#include "platform/vcl/tool_bar.h"

// ---- Row commands ----------------------------------------------------------------------------------------
void RunListCommand(Integer Command, TStrings* List, Integer TopRow, Integer BottomRow) {
  // The rows may come in either order, so they are sorted before the indexes are taken. Rows 4 and
  // 2 become 2 and 4, hence first = 1 and last = 3, and an insert adds 3 - 1 + 1 = 3 empty lines.
  OrderValues(TopRow, BottomRow);
  const Integer first = TopRow - 1;
  const Integer last = BottomRow - 1;
  switch (Command) {
    case kListCmdMakeDefault: MoveListItem(List, first, 0); break;
    case kListCmdClearAll: List->Clear(); break;
    case kListCmdClear: ClearListRange(List, first, last); break;
    case kListCmdInsert: InsertEmptyListItems(List, first, last - first + 1); break;
    case kListCmdDelete: DeleteListRange(List, first, last); break;
    case kListCmdCopy: CopyListRange(List, first, last, &ListClipboardInMail); break;
    case kListCmdPaste: PasteListRange(List, first, &ListClipboardInMail); break;
    default: break;
  }
}

void PutListLine(TStrings* List, Integer Index, const AnsiString& Line) {
  // The grid's title row 0 maps to index -1, which has no line and is ignored.
  if (Index < 0) return;
  while (List->Count() <= Index) List->Add("");
  List->Put(Index, Line);
}

void ListLineNames(const TStrings* List, TStrings* Names) {
  Names->Clear();
  for (Integer i = 0; i < List->Count(); ++i) {
    const AnsiString& line = List->Strings(i);
    // Without a comma find gives npos and substr takes the whole line. An empty line still adds an
    // empty name, so name i always belongs to line i.
    Names->Add(line.substr(0, line.find(',')));
  }
}

// ---- The account frame ------------------------------------------------------------------------------------
namespace {

// The labels by field, as InpData_Check names them.
const char* const kFrameLabels[kHostFieldCount] = {"名称",       "SMTPﾎｽﾄ",     "Port",
                                                   "POPﾎｽﾄ",     "Port",        "ユーザー名",
                                                   "M・アドレス", "受信後サーバから削除", "パスワード"};

}  // namespace

// Builds the edits from a table, then the check box and buttons by hand. The frame owns the
// controls it creates, so the member pointers need no deleting.
TZHosuto1Fm::TZHosuto1Fm(TComponent* AOwner) : TFrame(AOwner) {
  SetName("ZHosuto1Fm");
  SetBounds(0, 0, 340, 330);
  struct Place {
    TEdit** Edit;
    const char* Name;
    Integer Field, Left, Top, Width;
    bool Lower;
  };
  // The "delete on server" field has no row here because it is a check box; FieldEdit gives
  // nullptr for it.
  const Place places[] = {
      {&NameEdit, "NameEdit", kHostName, 100, 8, 220, false},
      // A port edit shows a five-digit port whole, its label between it and the host's edit.
      {&SmtpHostEdit, "SmtpHostEdit", kHostSmtpHost, 100, 38, 140, true},
      {&SmtpPortEdit, "SmtpPortEdit", kHostSmtpPort, 276, 38, 58, false},
      {&PopHostEdit, "PopHostEdit", kHostPopHost, 100, 68, 140, true},
      {&PopPortEdit, "PopPortEdit", kHostPopPort, 276, 68, 58, false},
      {&UserNameEdit, "UserNameEdit", kHostUserName, 100, 128, 220, false},
      {&AddressEdit, "AddressEdit", kHostAddress, 100, 158, 220, true},
      {&PasswordEdit, "PasswordEdit", kHostPassword, 100, 188, 220, false},
  };
  for (const Place& p : places) {
    // A port label sits just left of its edit: 276 - 32 = 244, and with a width of 30 it ends at
    // 274, clear of the host edit that ends at 100 + 140 = 240.
    const bool port = p.Field == kHostSmtpPort || p.Field == kHostPopPort;
    NewControl<TLabel>(this, this, "", kFrameLabels[p.Field],
                       Bounds(port ? p.Left - 32 : 8, p.Top + 4, port ? 30 : 90, 18));
    auto* edit = new TEdit(this);
    edit->SetName(p.Name);
    edit->SetParent(this);
    edit->SetBounds(p.Left, p.Top, p.Width, 24);
    if (p.Lower) edit->SetCharCase(ecLowerCase);
    edit->OnEnter = [this](TObject* s) { FieldEnter(s); };
    edit->OnExit = [this](TObject* s) { FieldExit(s); };
    edit->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { FieldKeyDown(s, k, sh); };
    *p.Edit = edit;
  }
  PasswordEdit->SetPasswordChar('*');
  // This replaces the OnExit set in the loop, so it has to call FieldExit itself or the edit would
  // keep its highlight colour.
  UserNameEdit->OnExit = [this](TObject* s) {
    FieldExit(s);
    UserNameExit(s);
  };

  DeleteCheck = new TCheckBox(this);
  DeleteCheck->SetName("DeleteCheck");
  DeleteCheck->SetParent(this);
  DeleteCheck->SetCaption(kFrameLabels[kHostDeleteOnServer]);
  DeleteCheck->SetBounds(100, 218, 220, 22);
  DeleteCheck->OnClick = [this](TObject* s) {
    // Setting Checked from code can raise OnClick as well. FFilling filters that out, so showing
    // or clearing an account does not pass for a click by the user.
    if (!FFilling && OnDeleteBoxClick) OnDeleteBoxClick(s);
  };
  DeleteCheck->OnKeyDown = [this](TObject* s, Word& k, TShiftState) {
    if (k != VK_RETURN) return;
    // Zeroing the key marks Enter as handled, so nothing else acts on it.
    k = 0;
    if (OnDeleteBoxReturn) OnDeleteBoxReturn(s);
  };

  ClearAllBtn = NewControl<TButton>(this, this, "ClearAllBtn", "一部クリア－", Bounds(8, 98, 86, 26));
  ClearPartBtn = NewControl<TButton>(this, this, "ClearPartBtn", "一部クリア－", Bounds(8, 248, 86, 26));
  RestoreBtn = NewControl<TButton>(this, this, "RestoreBtn", "元に戻す", Bounds(100, 248, 86, 26));
  RestoreBtn->SetVisible(false);
  ClearAllBtn->OnClick = [this](TObject*) {
    DispClear(true);
    RestoreBtn->SetVisible(true);
  };
  ClearPartBtn->OnClick = [this](TObject*) {
    DispClear(false);
    RestoreBtn->SetVisible(true);
  };
  // DataToDisp also hides this button again. FKept is passed by reference and assigned to itself
  // there, which leaves it as it was.
  RestoreBtn->OnClick = [this](TObject*) { DataToDisp(FKept); };
}

// Maps a field number to its edit. The nullptr for the check box field is what lets the loops
// below run over all the fields and treat that one separately.
TEdit* TZHosuto1Fm::FieldEdit(Integer Field) const {
  switch (Field) {
    case kHostName: return NameEdit;
    case kHostSmtpHost: return SmtpHostEdit;
    case kHostSmtpPort: return SmtpPortEdit;
    case kHostPopHost: return PopHostEdit;
    case kHostPopPort: return PopPortEdit;
    case kHostUserName: return UserNameEdit;
    case kHostAddress: return AddressEdit;
    case kHostPassword: return PasswordEdit;
    default: return nullptr;
  }
}

void TZHosuto1Fm::DataToDisp(const T_HostData& Data) {
  // The kept copy changes only here, so the restore button returns to the last account shown
  // however many clears came in between.
  FKept = Data;
  FFilling = true;
  for (Integer i = 0; i < kHostFieldCount; ++i) {
    if (TEdit* edit = FieldEdit(i)) edit->SetText(Data.Items[i]);
  }
  // Only "1" ticks the box; an empty or other value shows as unticked.
  DeleteCheck->SetChecked(Data.Items[kHostDeleteOnServer] == "1");
  FFilling = false;
  RestoreBtn->SetVisible(false);
}

// The flag comes back as "1" or "0" even if the line shown had it empty, so a record read from the
// frame can differ from the line that filled it without any typing.
void TZHosuto1Fm::DispToData(T_HostData& Data) const {
  for (Integer i = 0; i < kHostFieldCount; ++i) {
    if (const TEdit* edit = FieldEdit(i)) Data.Items[i] = edit->Text();
  }
  Data.Items[kHostDeleteOnServer] = DeleteCheck->Checked() ? "1" : "0";
}

void TZHosuto1Fm::DispClear(bool WithHosts) {
  FFilling = true;
  for (Integer i = 0; i < kHostFieldCount; ++i) {
    // Relies on the two hosts and two ports having consecutive field numbers, from kHostSmtpHost
    // to kHostPopPort.
    const bool host = i >= kHostSmtpHost && i <= kHostPopPort;
    if (TEdit* edit = FieldEdit(i); edit != nullptr && (WithHosts || !host)) edit->SetText("");
  }
  DeleteCheck->SetChecked(false);
  FFilling = false;
}

// Parses the line, shows the record and hands it to the caller through Data as well.
void TZHosuto1Fm::String2MLData(const AnsiString& Line, T_HostData& Data) {
  Data = HostLineToRecord(Line);
  DataToDisp(Data);
}

void TZHosuto1Fm::MLData2String(AnsiString& Line) const {
  T_HostData data;
  DispToData(data);
  Line = HostRecordToLine(data);
}

// Checks the lengths in the order of the fields, then asks HostRecordError about characters a line
// cannot hold. The list editor goes through EditAreaError instead, so the two-character minimum
// does not apply there.
bool TZHosuto1Fm::InpData_Check() {
  for (const Integer field : {kHostName, kHostSmtpHost, kHostSmtpPort, kHostPopHost, kHostPopPort, kHostUserName,
                              kHostAddress, kHostPassword}) {
    TEdit* edit = FieldEdit(field);
    if (edit->Text().size() >= 2) continue;
    InfoMessage(Format("「%s」が必要です。", {AnsiString(kFrameLabels[field])}));
    // The check can run while the frame is not on screen, when an edit cannot take the focus.
    if (edit->CanFocus()) edit->SetFocus();
    return false;
  }
  T_HostData data;
  DispToData(data);
  const AnsiString error = HostRecordError(data);
  if (!error.empty()) {
    InfoMessage(error);
    return false;
  }
  return true;
}

void TZHosuto1Fm::SetEditable(bool Value) {
  for (Integer i = 0; i < kHostFieldCount; ++i) {
    if (TEdit* edit = FieldEdit(i)) edit->SetReadOnly(!Value);
  }
  DeleteCheck->SetEnabled(Value);
  ClearAllBtn->SetEnabled(Value);
  ClearPartBtn->SetEnabled(Value);
}

void TZHosuto1Fm::FieldEnter(TObject* Sender) { HighlightControl(dynamic_cast<TControl*>(Sender)); }

void TZHosuto1Fm::FieldExit(TObject* Sender) {
  // clNone means there is no remembered colour to put back, so the control keeps the one it has.
  if (auto* control = dynamic_cast<TControl*>(Sender); control != nullptr && HighlightedControlColor != clNone) {
    control->SetColor(HighlightedControlColor);
  }
}

void TZHosuto1Fm::FieldKeyDown(TObject* Sender, Word& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  Key = 0;
  if (Sender == PasswordEdit && OnPasswordReturn) {
    OnPasswordReturn(Sender);
    return;
  }
  // The password edit also comes here when no OnPasswordReturn is set.
  SelectNext(dynamic_cast<TWinControl*>(Sender), true, true);
}

void TZHosuto1Fm::UserNameExit(TObject*) {
  const AnsiString name = UserNameEdit->Text();
  // Copying makes sense only if the user name looks like an address. A read-only frame must not
  // have its address changed, so it does not ask either.
  if (name.find('@') == AnsiString::npos || UserNameEdit->ReadOnly()) return;
  if (AskYesNo("M・アドレスにコピ－しますか？")) AddressEdit->SetText(name);
}

// ---- The list editors ------------------------------------------------------------------------------------
namespace {

const char* const kToolCaptions[kListCmdCount] = {"Ｄ指定行", "全クリア－", "クリア－", "行挿入",
                                                  "削除",     "コピ－",     "貼り付け"};
const char* const kMenuCaptions[kListCmdCount] = {"選択行をﾃﾞﾌｧﾙﾄに指定", "全クリア－・新規作成", "クリア－",
                                                  "行挿入", "削除", "コピ－", "貼り付け"};

}  // namespace

// Builds everything but the edit area. The virtual methods belong to the derived class, which is
// not constructed yet, so nothing is loaded or shown here; the derived constructor has to finish
// with FinishLayout.
TMailListEditorF::TMailListEditorF(TComponent* AOwner, const char* Name, const AnsiString& Header,
                                   const AnsiString& GridTitle, const AnsiString& HelpTopic)
    : TForm(AOwner), FHelpTopic(HelpTopic) {
  SetName(Name);
  SetClientWidth(560);
  SetClientHeight(440);
  Font()->SetName("ＭＳ Ｐゴシック");
  Font()->SetHeight(-13);

  HeaderPanel = new TPanel(this);
  HeaderPanel->SetName("HeaderPanel");
  HeaderPanel->SetParent(this);
  HeaderPanel->SetAlign(alTop);
  HeaderPanel->SetHeight(34);
  HeaderPanel->SetCaption(Header);
  HeaderPanel->Font()->SetStyle(fsBold);
  HelpBtn = NewControl<TButton>(this, HeaderPanel, "HelpBtn", "?", Bounds(520, 4, 30, 26));
  HelpBtn->OnClick = [this](TObject*) { ShowHelpContext(0, FHelpTopic); };

  ToolBar1 = new TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetButtonWidth(64);
  ToolBar1->SetButtonHeight(24);
  ToolBar1->SetHeight(28);
  // Among controls aligned to the top, the Top value decides the stacking, so this puts the tool
  // bar below the header.
  ToolBar1->SetTop(HeaderPanel->Height());
  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  // The index i is the command number and also the index into both caption tables, so those must
  // stay in the order of the kListCmd constants. Button and menu item run the same RunCommand.
  for (Integer i = 0; i < kListCmdCount; ++i) {
    auto* button = new TToolButton(this);
    button->SetName("CmdBtn" + std::to_string(i));
    button->SetParent(ToolBar1);
    button->SetCaption(kToolCaptions[i]);
    button->SetTag(i);
    button->OnClick = [this, i](TObject*) { RunCommand(i); };
    CmdButtons[i] = button;
    auto* item = new TMenuItem(this);
    item->SetName("CmdItem" + std::to_string(i));
    item->SetCaption(kMenuCaptions[i]);
    item->SetTag(i);
    item->OnClick = [this, i](TObject*) { RunCommand(i); };
    PopupMenu1->Items()->Add(item);
    CmdItems[i] = item;
  }
  ReloadBtn = new TToolButton(this);
  ReloadBtn->SetName("ReloadBtn");
  ReloadBtn->SetParent(ToolBar1);
  ReloadBtn->SetCaption("再読込");
  ReloadBtn->OnClick = [this](TObject*) { ReloadWork(); };

  auto* bottom = new TPanel(this);
  bottom->SetName("BottomPanel");
  bottom->SetParent(this);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(44);
  bottom->SetCaption("");
  RegBtn = NewControl<TButton>(this, bottom, "RegBtn", "登録", Bounds(340, 8, 96, 26));
  CancelBtn = NewControl<TButton>(this, bottom, "CancelBtn", "中止", Bounds(450, 8, 96, 26));
  RegBtn->OnClick = [this](TObject* s) { RegBtnClick(s); };
  CancelBtn->OnClick = [this](TObject* s) { CancelBtnClick(s); };

  auto* left = new TPanel(this);
  left->SetName("ListPanel");
  left->SetParent(this);
  left->SetAlign(alLeft);
  left->SetWidth(200);
  left->SetCaption("");
  NameCombo = new TComboBox(this);
  NameCombo->SetName("NameCombo");
  NameCombo->SetParent(left);
  NameCombo->SetAlign(alTop);
  NameCombo->SetStyle(csDropDownList);
  NameCombo->OnSelect = [this](TObject* s) { NameComboSelect(s); };
  NameGrid = new TStringGrid(this);
  NameGrid->SetName("NameGrid");
  NameGrid->SetParent(left);
  NameGrid->SetAlign(alClient);
  NameGrid->SetColCount(1);
  NameGrid->SetFixedCols(0);
  // Row 0 is the fixed title row, and a grid needs more rows than it has fixed ones.
  NameGrid->SetRowCount(2);
  NameGrid->SetFixedRows(1);
  NameGrid->SetDefaultColWidth(190);
  NameGrid->SetDefaultRowHeight(20);
  // Range selection is what gives the row commands a Top and Bottom that differ.
  NameGrid->SetOptions(NameGrid->Options() | goRangeSelect | goRowSelect);
  NameGrid->SetCells(0, 0, GridTitle);
  NameGrid->SetPopupMenu(PopupMenu1);
  NameGrid->OnSelectCell = [this](TObject* s, Integer c, Integer r, bool& can) { GridSelectCell(s, c, r, can); };
  NameGrid->OnDblClick = [this](TObject*) { RunCommand(kListCmdMakeDefault); };

  EditPanel = new TPanel(this);
  EditPanel->SetName("EditPanel");
  EditPanel->SetParent(this);
  EditPanel->SetAlign(alClient);
  EditPanel->SetCaption("");

  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
}

// Enter and exit of the whole edit area are hooked here, which is how the editor learns that an
// account may have been edited.
void TMailListEditorF::FinishLayout(TWinControl* EditArea) {
  EditArea->SetParent(EditPanel);
  EditArea->SetLeft(8);
  EditArea->SetTop(8);
  EditArea->OnEnter = [this](TObject* s) { EditAreaEnter(s); };
  EditArea->OnExit = [this](TObject* s) { EditAreaExit(s); };
}

// Only the first activation loads: the editor becomes active again each time one of its questions closes.
void TMailListEditorF::FormActivate(TObject*) {
  if (FActivated) return;
  FActivated = true;
  // Given lines are copied into Work, so the caller's list is not changed by editing.
  if (InitialLines != nullptr) {
    Work.Assign(InitialLines);
  } else {
    LoadSaved(&Work);
  }
  // Taken after loading, so lines passed in from outside do not count as a change by themselves.
  FStartLines.Assign(&Work);
  RefillGrid(1);
}

// Reads the saved file even if the editor started from InitialLines. FStartLines stays as it was,
// so a reload that brings other lines counts as a change.
void TMailListEditorF::ReloadWork() {
  LoadSaved(&Work);
  RefillGrid(1);
}

// Rebuilds grid and drop-down from Work and shows one row. With five lines the grid has 7 rows:
// the title, rows 1 to 5, and row 6 to add in.
void TMailListEditorF::RefillGrid(Integer SelectRow) {
  FRefilling = true;
  TStringList names;
  ListLineNames(&Work, &names);
  NameGrid->SetRowCount(Work.Count() + 2);  // the title, the lines and one row to add a line in
  // Runs one step past the last line to blank the adding row, which may still hold a name from
  // before a delete.
  for (Integer i = 0; i <= Work.Count(); ++i) NameGrid->SetCells(0, i + 1, i < names.Count() ? names.Strings(i) : "");
  NameCombo->Items()->Assign(&names);
  // Clamps the row to the ones below the title: with five lines, 0 becomes 1 and 7 becomes 6.
  if (SelectRow < 1) SelectRow = 1;
  if (SelectRow >= NameGrid->RowCount()) SelectRow = NameGrid->RowCount() - 1;
  // FRefilling is still set, so GridSelectCell ignores this selection. ShowRow is called once
  // below instead, which also works when the selected row number did not change.
  NameGrid->SetSelection(TGridRect{0, SelectRow, 0, SelectRow});
  FRefilling = false;
  ShowRow(SelectRow);
}

void TMailListEditorF::ShowRow(Integer Row) {
  FShownRow = Row;
  const bool inList = Row >= 1 && Row <= Work.Count();
  ShowLine(inList ? Work.Strings(Row - 1) : AnsiString());
  // Read back from the edit area and not copied from the line, because the frame normalises what
  // it shows (lower case, "0" for an empty flag). Comparing with the raw line would report changes
  // nobody made.
  FShownLine = EditAreaLine();
  for (Integer i = 0; i < kListCmdCount; ++i) {
    // On the adding row there is no line to act on, so all the commands are disabled.
    CmdButtons[i]->SetEnabled(inList);
    CmdItems[i]->SetEnabled(inList);
  }
}

void TMailListEditorF::GridSelectCell(TObject*, Integer, Integer ARow, bool&) {
  if (!FRefilling) ShowRow(ARow);
}

// Choosing a name makes that account the default: index 2 is grid row 3, and its line moves to the
// top.
void TMailListEditorF::NameComboSelect(TObject*) {
  const Integer index = NameCombo->ItemIndex();
  if (index < 0) return;
  RunListCommand(kListCmdMakeDefault, &Work, index + 1, index + 1);
  CommandSound();
  RefillGrid(1);
}

void TMailListEditorF::RunCommand(Integer Command) {
  if (Command == kListCmdClearAll && !AskYesNo("新規作成しますか？")) return;
  // Read before the command, since RefillGrid sets a new selection.
  const TGridRect selection = NameGrid->Selection();
  RunListCommand(Command, &Work, selection.Top, selection.Bottom);
  CommandSound();
  RefillGrid(Command == kListCmdMakeDefault || Command == kListCmdClearAll ? 1 : selection.Top);
}

bool TMailListEditorF::StoreEditArea() {
  const AnsiString error = EditAreaError();
  if (!error.empty()) {
    InfoMessage(error);
    return false;
  }
  // On the adding row this appends: with five lines, row 6 gives index 5, and PutListLine grows
  // the list by one.
  PutListLine(&Work, FShownRow - 1, EditAreaLine());
  return true;
}

void TMailListEditorF::StoreAndGoOn() {
  // Moves to the next row for the following account. StoreEditArea has already grown Work, so even
  // after appending there is a row to go to.
  if (StoreEditArea()) RefillGrid(FShownRow + 1);
}

void TMailListEditorF::EditAreaEnter(TObject*) { FBeenInEditArea = true; }

void TMailListEditorF::EditAreaExit(TObject*) {
  // The delete box's click handler calls this too. Clearing the flag before the question keeps one
  // visit to the edit area from asking twice.
  if (!FBeenInEditArea) return;
  FBeenInEditArea = false;
  // The focus leaves for "登録" as its press begins: the question takes the press, so the kept record is
  // registered here, as the press would have done.
  const bool registering = ActiveControl() == RegBtn;
  // On NO, Work stays as it was and the typed values remain in the fields.
  if (!AskSaveSettingsInMail(EditAreaName())) return;
  if (!registering) {
    StoreAndGoOn();
  } else if (StoreEditArea()) {
    RegBtnClick(RegBtn);
  }
}

void TMailListEditorF::RegBtnClick(TObject*) {
  // Once EditAreaExit has registered, the button's own click may still arrive; this keeps it from
  // saving a second time.
  if (ModalResult() == mrOk) return;
  // When saving fails the form stays open with Work intact.
  if (Register()) SetModalResult(mrOk);
}

void TMailListEditorF::CancelBtnClick(TObject*) {
  PlaySoundNoInMail(4);
  // Closing by the frame also gives mrCancel, so FormCloseQuery needs this flag to tell the two
  // apart. It is set before the modal result so that it is in place when the query runs.
  FCancelling = true;
  SetModalResult(mrCancel);
}

bool TMailListEditorF::Changed() const {
  if (EditAreaLine() != FShownLine || Work.Count() != FStartLines.Count()) return true;
  // Lines are compared by position, so moving an account to the top counts as a change even though
  // the same lines are present.
  for (Integer i = 0; i < Work.Count(); ++i) {
    if (Work.Strings(i) != FStartLines.Strings(i)) return true;
  }
  return false;
}

void TMailListEditorF::FormCloseQuery(TObject*, bool& CanClose) {
  if (ModalResult() != mrCancel || FCancelling || !Changed()) return;
  // The question answers for the edit area too: leaving it for the question asks nothing more.
  FBeenInEditArea = false;
  if (!AskSaveSettingsInMail(EditAreaName())) {
    PlaySoundNoInMail(4);
    return;
  }
  // An untouched edit area is not stored: on the adding row that would append an empty account to
  // the list being registered.
  if (EditAreaLine() != FShownLine && !StoreEditArea()) {
    CanClose = false;
    return;
  }
  if (!Register()) {
    CanClose = false;
    return;
  }
  // Replaces mrCancel, so that ShowModal reports the registration to the caller.
  SetModalResult(mrOk);
}

// ---- TMail_HostMF ----------------------------------------------------------------------------------------
TMail_HostMF::TMail_HostMF(TComponent* AOwner)
    : TMailListEditorF(AOwner, "Mail_HostMF", "デフォルト・ホスト", "メ-ル名称", "42") {
  SetCaption("メ－ルホスト");
  Frame1 = new TZHosuto1Fm(this);
  Frame1->SetName("Frame1");
  FinishLayout(Frame1);
  // A click asks as if the edit area had been left, while Enter in the box stores at once and goes
  // on to the next row.
  Frame1->OnDeleteBoxClick = [this](TObject*) { EditAreaExit(Frame1); };
  Frame1->OnDeleteBoxReturn = [this](TObject*) { StoreAndGoOn(); };
}

void TMail_HostMF::LoadSaved(TStrings* Lines) {
  LoadSavedLines(LoadHostList, MailHostFileName(), HostList, CurHost, Lines);
}

void TMail_HostMF::ShowLine(const AnsiString& Line) {
  // The parsed record is not needed here; String2MLData requires somewhere to put it.
  T_HostData data;
  Frame1->String2MLData(Line, data);
}

AnsiString TMail_HostMF::EditAreaLine() const {
  AnsiString line;
  Frame1->MLData2String(line);
  return line;
}

AnsiString TMail_HostMF::EditAreaError() const {
  T_HostData data;
  Frame1->DispToData(data);
  return HostRecordError(data);
}

AnsiString TMail_HostMF::EditAreaName() const { return Frame1->NameEdit->Text(); }

void TMail_HostMF::CommandSound() { PlaySoundNoInMail(14); }

bool TMail_HostMF::Register() {
  // HostList has to take the working copy first, since SaveHostList is given only the path.
  HostList.Assign(&Work);
  const bool saved = SaveHostList(MailHostFileName());
  PlaySoundNoInMail(1);
  return saved;
}

bool ShowHostListEditor(const TStrings* Initial) {
  // Declared before the form and so destroyed after it: the pointer is put back once the form is
  // gone.
  const TMousePosKeeper pointer;
  std::unique_ptr<TMail_HostMF> form(new TMail_HostMF(Application));
  form->InitialLines = Initial;
  return form->ShowModal() == mrOk;
}
