// TFindDialog: the modeless dialog that asks what to find. Execute opens it and returns at once; while it is
// open each press of its "次を検索" button takes the text, direction and boxes the person set and fires
// OnFind, until the person or CloseDialog closes it. Its opening goes through the dialog service: a script
// for TFindDialog (ActOnNextCommonDialog) runs on the open dialog, presses "find next" with FindNext as the
// person would, and returns false when the person then closes it. The owner frees it; main thread only.
#pragma once

#include <QDialog>
#include <QPointer>

#include "platform/vcl/common_dialogs.h"

// The options, a set: `frDown | frMatchCase`. frFindNext is set by each press of "次を検索"; the Hide and
// Disable options take the boxes of the live dialog away or grey them.
enum TFindOption : unsigned {
  frDown = 1, frFindNext = 2, frHideMatchCase = 4, frHideWholeWord = 8, frHideUpDown = 16, frMatchCase = 32,
  frDisableMatchCase = 64, frDisableUpDown = 128, frDisableWholeWord = 256, frWholeWord = 512
};
using TFindOptions = unsigned;

class TFindDialog : public TCommonDialog {
 public:
  // Options frDown; the caption "検索" unless Title says otherwise.
  explicit TFindDialog(TComponent* AOwner);
  ~TFindDialog() override;
  AnsiString ClassName() const override { return "TFindDialog"; }

  // The text to find; set while the dialog is open, its edit shows it.
  const AnsiString& FindText() const { return FFindText; }
  void SetFindText(const AnsiString& Value);
  TFindOptions Options() const { return FOptions; }
  void SetOptions(TFindOptions Value);

  // Opens the dialog (OnShow first) and returns true while it stays open. An open dialog only comes to the
  // front, without a script.
  bool Execute() override;
  // Closes an open dialog and fires OnClose; nothing when it is closed.
  void CloseDialog();
  bool IsOpen() const { return FOpen; }

  // A press of "次を検索" with Text in the edit and the direction down (or up): FindText and frDown take
  // them, frFindNext is set and OnFind fires. REQUIRES: the dialog is open (else EUnscriptedDialog).
  void FindNext(const AnsiString& Text, bool Down);

  TNotifyEvent OnFind;

 private:
  AnsiString ShownTitle() const;
  void ShowLive();
  void SyncLive();

  AnsiString FFindText;
  TFindOptions FOptions = frDown;
  bool FOpen = false;
  // The window a person sees; the window it stands on may take it along when it goes.
  QPointer<QDialog> FLive;
};
