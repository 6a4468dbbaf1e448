// The account frame TZHosuto1Fm (one mail account's nine fields, embedded in the account list editor and
// the setup wizard), the list editor both editors share (a grid of names over a working copy of the lines,
// a tool bar and a popup menu with the row commands, "登録" and "中止"), and the account list editor
// TMail_HostMF over "MailHost.txt". The editors change the program-wide lists only on "登録" (an editor
// closed by its frame with a change asks whether to register it). The row
// commands and the line updates are plain routines over a list. Main thread only.
#pragma once

#include "mail/start/mail_accounts.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TStringGrid;
class TToolBar;
class TToolButton;

// ---- Row commands over a working list --------------------------------------------------------------------
// The commands of the tool bar and the popup menu, by number.
constexpr Integer kListCmdMakeDefault = 0;  // the selected line moves to the top
constexpr Integer kListCmdClearAll = 1;     // the list is emptied (the editor asks first)
constexpr Integer kListCmdClear = 2;        // the selected lines become empty
constexpr Integer kListCmdInsert = 3;       // as many empty lines go in before them
constexpr Integer kListCmdDelete = 4;
constexpr Integer kListCmdCopy = 5;   // into the program's list clipboard
constexpr Integer kListCmdPaste = 6;  // the clipboard goes in before the first selected line
constexpr Integer kListCmdCount = 7;

// Runs the command on the lines of the grid rows TopRow..BottomRow (row 1 is line 0, either order); rows
// past the end are skipped.
void RunListCommand(Integer Command, TStrings* List, Integer TopRow, Integer BottomRow);
// Line Index := Line, with empty lines appended up to it first.
void PutListLine(TStrings* List, Integer Index, const AnsiString& Line);
// The first field of each line.
void ListLineNames(const TStrings* List, TStrings* Names);

// Lines := the saved file as the program's loader reads it (LoadHostList, LoadContactBook), while the
// program-wide list and current record the loader fills stay as they were.
template <class TRecord>
void LoadSavedLines(void (*Load)(const AnsiString&), const AnsiString& Path, TStringList& Global, TRecord& Current,
                    TStrings* Lines) {
  TStringList kept;
  kept.Assign(&Global);
  const TRecord current = Current;
  Load(Path);
  Lines->Assign(&Global);
  Global.Assign(&kept);
  Current = current;
}

// ---- The account frame ------------------------------------------------------------------------------------
class TZHosuto1Fm : public TFrame {
 public:
  // Every field starts empty; host fields and the address are kept in lower case; the password shows "*".
  explicit TZHosuto1Fm(TComponent* AOwner);
  AnsiString ClassName() const override { return "TZHosuto1Fm"; }

  TEdit* NameEdit;
  TEdit* SmtpHostEdit;
  TEdit* SmtpPortEdit;
  TEdit* PopHostEdit;
  TEdit* PopPortEdit;
  TEdit* UserNameEdit;
  TEdit* AddressEdit;
  TEdit* PasswordEdit;
  TCheckBox* DeleteCheck;  // "受信後サーバから削除"
  TButton* ClearAllBtn;    // "一部クリア－" (top): every field
  TButton* ClearPartBtn;   // "一部クリア－" (lower): all but the hosts and ports
  TButton* RestoreBtn;     // "元に戻す": the account shown last

  // Shows the account and keeps it for "元に戻す" (the restore button hides).
  void DataToDisp(const T_HostData& Data);
  void DispToData(T_HostData& Data) const;
  // Empties the fields; the hosts and ports too when WithHosts.
  void DispClear(bool WithHosts);
  void String2MLData(const AnsiString& Line, T_HostData& Data);
  void MLData2String(AnsiString& Line) const;
  // Each of name, hosts, ports, user name, address and password needs two characters or more, and no field
  // may hold what the account line cannot keep: the first that fails is named in a message and focused.
  bool InpData_Check();
  // The fields can be typed in (false for the shared starter account).
  void SetEditable(bool Value);

  // The delete box clicked by the user, or Enter pressed in it.
  TNotifyEvent OnDeleteBoxClick;
  TNotifyEvent OnDeleteBoxReturn;
  // Enter in the password field (the other fields pass the focus on).
  TNotifyEvent OnPasswordReturn;

 private:
  TEdit* FieldEdit(Integer Field) const;
  void FieldEnter(TObject* Sender);
  void FieldExit(TObject* Sender);
  void FieldKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void UserNameExit(TObject* Sender);

  T_HostData FKept;
  bool FFilling = false;
};

// ---- The list editors ------------------------------------------------------------------------------------
// What both editors share: the header, the tool bar and popup menu, the name drop-down and grid, and the
// bottom buttons; the edit area on the right is the derived editor's.
class TMailListEditorF : public TForm {
 public:
  TPanel* HeaderPanel;
  TButton* HelpBtn;
  TToolBar* ToolBar1;
  TToolButton* CmdButtons[kListCmdCount];
  TToolButton* ReloadBtn;
  TPopupMenu* PopupMenu1;
  TMenuItem* CmdItems[kListCmdCount];
  TComboBox* NameCombo;
  TStringGrid* NameGrid;
  TPanel* EditPanel;  // holds the edit area
  TButton* RegBtn;    // "登録"
  TButton* CancelBtn;  // "中止"

  // The working copy, one line per record.
  TStringList Work;
  // When set before the editor shows, the working copy starts from these lines instead of the saved file.
  const TStrings* InitialLines = nullptr;

  // On the first activation: loads the working copy, fills the grid and shows row 1.
  void FormActivate(TObject* Sender);
  void RunCommand(Integer Command);
  void ReloadWork();
  // The grid row whose line the edit area shows.
  Integer ShownRow() const { return FShownRow; }
  void ShowRow(Integer Row);
  // The edit area's record replaces the shown line; false (after a message naming the field) when the
  // record cannot be kept as a line.
  bool StoreEditArea();
  // Closed neither with "登録" nor with "中止" (by the frame) while the edit area or the working copy holds
  // a change: asks the editor's question, and on OK keeps the edit area's record and registers as "登録"
  // does (what cannot be kept or saved keeps the editor open); on NO closes as "中止" does.
  void FormCloseQuery(TObject* Sender, bool& CanClose);

 protected:
  TMailListEditorF(TComponent* AOwner, const char* Name, const AnsiString& Header, const AnsiString& GridTitle,
                   const AnsiString& HelpTopic);
  void FinishLayout(TWinControl* EditArea);
  // The derived editor's side.
  virtual void LoadSaved(TStrings* Lines) = 0;
  virtual void ShowLine(const AnsiString& Line) = 0;
  virtual AnsiString EditAreaLine() const = 0;
  virtual AnsiString EditAreaError() const = 0;
  virtual AnsiString EditAreaName() const = 0;
  virtual void CommandSound() {}
  virtual bool Register() = 0;
  // The edit area was entered; leaving it afterwards asks whether to keep the change.
  void EditAreaEnter(TObject* Sender);
  void EditAreaExit(TObject* Sender);
  void StoreAndGoOn();

 private:
  void RefillGrid(Integer SelectRow);
  void GridSelectCell(TObject* Sender, Integer ACol, Integer ARow, bool& CanSelect);
  void NameComboSelect(TObject* Sender);
  void RegBtnClick(TObject* Sender);
  void CancelBtnClick(TObject* Sender);

  // The edit area holds another record than the shown line, or the working copy other lines than it
  // started with.
  bool Changed() const;

  AnsiString FHelpTopic;
  Integer FShownRow = 1;
  TStringList FStartLines;  // the working copy as loaded
  AnsiString FShownLine;    // the edit area's record as the shown line filled it
  bool FCancelling = false;
  bool FBeenInEditArea = false;
  bool FRefilling = false;
  bool FActivated = false;
};

class TMail_HostMF : public TMailListEditorF {
 public:
  explicit TMail_HostMF(TComponent* AOwner);
  AnsiString ClassName() const override { return "TMail_HostMF"; }

  TZHosuto1Fm* Frame1;

 protected:
  void LoadSaved(TStrings* Lines) override;
  void ShowLine(const AnsiString& Line) override;
  AnsiString EditAreaLine() const override;
  AnsiString EditAreaError() const override;
  AnsiString EditAreaName() const override;
  void CommandSound() override;
  // HostList := the working copy, saved; sound 1.
  bool Register() override;
};

// Shows the account list editor over the saved list (or over Initial when given); true when it was closed
// with "登録". The pointer is put back afterwards.
bool ShowHostListEditor(const TStrings* Initial = nullptr);
