// TPtreevItemSetF, the editor of a classification tree: the tree with its expand, delete and print tools,
// the side panel that adds, renames and deletes nodes and loads or saves any ".tvt" file, and the memo
// that renames the selected node. PtreevItemSet_Call opens it on a copy of the nodes it is given and hands
// the edited tree back only when it is closed with "登録". The form owns its controls. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TCuteButton;
class TEdit;
class TLabel;
class TMemo;
class TPanel;
class TPrintDialog;
class TSpeedButton;
class TSpinEdit;
class TStatusBar;
class TToolBar;
class TToolButton;
class TTrView;
class TTreeNode;
class TTreeNodes;
class TWinPlace;
class TplButton;

// The modal results of BtnOK and BtnNO.
inline constexpr TModalResult kTreeEditRegistered = 1;
inline constexpr TModalResult kTreeEditDropped = 2;
// The filter of the load and save dialogs.
extern const char* const kTreeFileFilter;  // "TreeV|*.tvt"

class TPtreevItemSetF : public TForm {
 public:
  explicit TPtreevItemSetF(TComponent* AOwner);
  ~TPtreevItemSetF() override;
  AnsiString ClassName() const override { return "TPtreevItemSetF"; }

  // 1 for the classification trees; 3 shows CuteButton2 on top-level nodes, 4 prints the tree as a list.
  Integer Mode = 0;

  TTrView* TrV;
  TToolBar* ToolBar1;
  TToolButton* ToolButton1;
  TToolButton* ToolButton2;
  TToolButton* ToolButton3;
  TToolButton* ToolButton4;
  TToolButton* ToolButton5;
  TSpinEdit* PrnSizBtn;
  TToolButton* ToolButton6;
  TPanel* SidePn;
  TLabel* HeadLb;
  TEdit* LaEd1;
  TCuteButton* CuteButton1;
  TCuteButton* CuteButton2;
  TCuteButton* CuteButton3;
  TCuteButton* LoadBtn;
  TCuteButton* SaveBtn;
  TPanel* MemoPn;
  TMemo* Memo1;
  TplButton* plButton2;
  TSpeedButton* BtnOK;
  TSpeedButton* BtnNO;
  TSpeedButton* HelpBtn;
  TSpeedButton* BtnScCopy;
  TStatusBar* StatusBar1;
  TPrintDialog* PrintDialog1;
  TWinPlace* WinPlace1;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(TObject* Sender);
  void PrnSizBtnChange(TObject* Sender);
  void TrvOpenCloseButton(TObject* Sender);
  void Tr_Add_Call();
  void CuteButton1Click(TObject* Sender);
  void CuteButton1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void CuteButton2Click(TObject* Sender);
  void CuteButton3Click(TObject* Sender);
  void LaEd1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void plButton2Click(TObject* Sender);
  void TrVKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void TrVChange(TObject* Sender, TTreeNode* Node);
  void LoadBtnClick(TObject* Sender);
  void SaveBtnClick(TObject* Sender);
  void ToolButton6Click(TObject* Sender);
  void BtnOKClick(TObject* Sender);
  void BtnNOClick(TObject* Sender);
  void HelpBtnClick(TObject* Sender);
  void BtnScCopyClick(TObject* Sender);
  void CuteBtnMouseEnter(TObject* Sender);
  void CuteBtnMouseLeave(TObject* Sender);

 private:
  TCuteButton* NewSideButton(const char* Name, const char* Caption, Integer Top);
  // The selected node takes Text as a node may hold it; then the focus and the pointer go to CuteButton1.
  void RenameSelected(const AnsiString& Text);
  void Finish(TModalResult Result);
};

// Opens the editor on a copy of Nodes under Caption. True when it closed with "登録": Nodes then hold the
// edited tree; any other close leaves them as they were.
bool PtreevItemSet_Call(TTreeNodes* Nodes, const AnsiString& Caption);
