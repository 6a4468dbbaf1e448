// TTreeEdVFm, the tree frame of the definition viewer: the tree Tv of section titles (each node carrying its
// body lines), a hidden second tree TvDum that is the cut-and-paste buffer, the tool bars with the tree
// commands, the rename panel and the popup menu. The frame owns its controls and frees the nodes' lists
// with them (TveFrameDestroy). The viewer binds Tv's change, changing, key and mouse events to its own
// handlers; the frame's own handlers are public so that it can call them. Main thread only.
#pragma once

#include "controls/tr_view.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/com_ctrls_bars.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/label.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/vcl/std_edit.h"
#include "platform/vcl/tool_bar.h"

// The lines of clipboard text: a TAB ends a cell and the cells of a line are joined without separators, a
// CR is dropped, an LF ends the line. A last line without a line feed is kept too.
void Clipbord2List(const AnsiString& text, TStrings* list);

class TTreeEdVFm : public TFrame {
 public:
  explicit TTreeEdVFm(TComponent* AOwner);
  ~TTreeEdVFm() override;
  AnsiString ClassName() const override { return "TTreeEdVFm"; }

  // Frees the lists of both trees' nodes.
  void TveFrameDestroy();

  // ---- Commands ----
  void BarLtDispCkClick(TObject* Sender);
  void TvOpenCloseButton(TObject* Sender);
  void FontSetBtnClick(TObject* Sender);
  void Tr_Chenji_NodeName_Call(TObject* Sender);
  void Tr_Add_7Node_Call(TObject* Sender);
  void Tr_Add_Node_Call(TObject* Sender);
  void Tr_Move_Node_Call(TObject* Sender);
  void TvCutBtnClick(TObject* Sender);
  void TvCopyBtnClick(TObject* Sender);
  void TvPasteBtnClick(TObject* Sender);
  void pmnuClip2NodeClick(TObject* Sender);
  void pmnuNode2ClipClick(TObject* Sender);
  void NodeNameEDitChengi(TObject* Sender);
  void PasteBtnClick(TObject* Sender);
  void NodeNameKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void TvKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void TvChange(TObject* Sender, TTreeNode* Node);

  // Cut (1) or copy (2) of the selected nodes with their branches into the buffer.
  void TvCutOrCopy(Integer Mode);
  // The buffer's top-level entries pasted before (1), after (2) or as first children (3) of the selection.
  void TvPaste(Integer Mode);
  // Cuts the selected nodes and pastes them after the node that is selected once they are gone.
  void TvCutPaste(Integer Mode);

  TTrView* Tv;
  TTrView* TvDum;
  TToolBar* TBarUp;
  TToolBar* TBarLt;
  TCheckBox* BarLtDispCk;
  TToolButton* ToolButton11;
  TToolButton* ToolButton12;
  TToolButton* ToolButton13;
  TToolButton* ToolButton14;
  TToolButton* FontSetBtn;
  TToolButton* Vnedititm;
  TToolButton* VnAdd7Itm;
  TToolButton* VnAddAbItm;
  TToolButton* VnAddBeItm;
  TToolButton* VnAddChItm;
  TToolButton* VnUpItm;
  TToolButton* VnDnItm;
  TToolButton* VnRtItm;
  TToolButton* VnLtItm;
  TToolButton* VnDelItm;
  TPanel* NodeNamePn;
  TEdit* NodeNameED;
  TSpeedButton* SpeedButton1;
  TSpeedButton* SpeedButton2;
  TSpeedButton* PasteBtn;
  TLabel* LbKensuu;
  TProgressBar* ProgressBar1;
  TPopupMenu* TreePopupMenu;
  TMenuItem* TvCutBtn;
  TMenuItem* TvCopyBtn;
  TMenuItem* TvPasteAp;
  TMenuItem* TvPasteBe;
  TMenuItem* TvPasteCd;
  TMenuItem* N15;
  TMenuItem* pmnuClip2Node;
  TMenuItem* pmnuNode2Clip;
  TFontDialog* FontDialog1;

 private:
  TToolButton* AddButton(TToolBar* Bar, const AnsiString& Name, const AnsiString& Caption, const AnsiString& Hint,
                         Integer Tag, void (TTreeEdVFm::*Handler)(TObject*));
  TMenuItem* AddItem(TMenuItem* Parent, const AnsiString& Name, const AnsiString& Caption, Integer Tag,
                     void (TTreeEdVFm::*Handler)(TObject*));
  // The selected nodes with no selected ancestor, in tree order.
  std::vector<TTreeNode*> SelectedRoots() const;
};
