// The one dialog service: every message box (ShowMessage, MessageDlg, Application->MessageBox, the default
// error box), every ShowModal and every common dialog (open, save, colour, font, print, folder) go through it.
// It records what it was asked, and a script can answer: the next message box with a result, the next modal
// form of a class with an action run on the live form and a result it closes with, the next common dialog of
// a class with an action that fills it in as the person would. Unattended (tests, or no screen to show on) a
// box, form or dialog nobody scripted raises EUnscriptedDialog instead of waiting. Main thread only.
#pragma once

#include <functional>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/vcl/controls.h"

class TCustomForm;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// The buttons of MessageDlg, a set: `mbYes | mbNo`. They are shown in this order.
enum TMsgDlgBtn : unsigned {
  mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64, mbAll = 128,
  mbNoToAll = 256, mbYesToAll = 512, mbHelp = 1024
};
using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbYesAllNoAllCancel = mbYes | mbYesToAll | mbNo | mbNoToAll | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
inline constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;
inline constexpr TMsgDlgButtons mbAbortIgnore = mbAbort | mbIgnore;

// A box with the text, the application's title as caption and an OK button.
void ShowMessage(const AnsiString& Msg);
// A box captioned by its type ("警告", "エラー", "情報", "確認"; mtCustom the application's title) with the
// given buttons; returns the modal result of the button pressed. The default button is OK, else Yes, else
// Retry (else none); Escape answers Cancel, else No, else OK (else nothing). The help button gives no result
// and is left out.
Integer MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, Integer HelpCtx);

// A box or modal form that nobody scripted while unattended, or a script that does not fit what was asked.
// Not an Exception: no handler of the program may take it for an error of its own.
class EUnscriptedDialog : public std::logic_error {
  using std::logic_error::logic_error;
};

enum TDialogKind { dkMessage, dkForm, dkCommonDialog };

// What the service was asked, and how it was answered.
struct TDialogRequest {
  TDialogKind Kind = dkMessage;
  AnsiString Caption;
  AnsiString Text;                         // empty for a form
  TMsgDlgType DlgType = mtCustom;          // a message box's icon
  std::vector<TModalResult> Buttons;       // results in the order the buttons stand
  std::vector<AnsiString> ButtonCaptions;  // as the buttons read ("はい(&Y)")
  TModalResult DefaultButton = mrNone;      // mrNone: no default button
  TModalResult CancelButton = mrNone;      // what Escape or closing the box answers (mrNone: nothing)
  AnsiString FormClass;                    // a form's or a common dialog's ClassName()
  TModalResult Result = mrNone;           // a common dialog: mrOk or mrCancel
};

class TDialogService {
 public:
  // Scripts, taken in the order given. A message answer must be one of the box's buttons.
  void AnswerNextMessage(TModalResult Result);
  // When the next modal form is exactly of class T: it is shown (OnShow, OnActivate), Action runs on it,
  // and unless Action set a ModalResult it closes with Result. A form still open then (no result, or
  // OnCloseQuery or OnClose refused) raises EUnscriptedDialog.
  template <class T>
  void ActOnNextForm(std::function<void(T*)> Action, TModalResult Result = mrNone) {
    AddFormScript(typeid(T), [Action](TCustomForm* Form) {
      if (Action) Action(static_cast<T*>(Form));
    }, Result);
  }
  // When the next common dialog is exactly of class T: Action runs on it, sets what the person would choose
  // (a file name, a colour, a font...) and returns true for OK, false for Cancel. No action means Cancel.
  template <class T>
  void ActOnNextCommonDialog(std::function<bool(T*)> Action) {
    AddCommonDialogScript(typeid(T), [Action](TComponent* Dialog) {
      return Action ? Action(static_cast<T*>(Dialog)) : false;
    });
  }
  size_t PendingMessageAnswers() const { return FAnswers.size(); }
  size_t PendingFormScripts() const { return FForms.size(); }
  size_t PendingCommonDialogScripts() const { return FCommonDialogs.size(); }

  // What was asked so far, the oldest first.
  const std::vector<TDialogRequest>& Requests() const { return FRequests; }
  // REQUIRES: a request was made (else EUnscriptedDialog).
  const TDialogRequest& LastRequest() const;
  // Forgets the requests and every script not used.
  void Reset();

  // Unattended unless set otherwise when the screen is Qt's offscreen one.
  bool Unattended() const;
  void SetUnattended(bool Value);

  // The road every box takes: answered by the script, else shown and waited for, else (unattended)
  // EUnscriptedDialog. Returns the result of the button pressed.
  TModalResult ShowMessageBox(TDialogRequest Request);

  // The modal forms' side, used by TCustomForm::ShowModal.
  struct TFormScript {
    std::function<void(TCustomForm*)> Action;
    TModalResult Result = mrNone;
  };
  // True with the script for Form taken off the queue; false when the form is to run its own loop. Raises
  // EUnscriptedDialog when unattended and the next script is missing or for another class.
  bool TakeFormScript(TCustomForm* Form, TFormScript& Script);
  // Records a modal form that was shown and the result it closed with (mrNone while it was open).
  void RecordForm(TCustomForm* Form, TModalResult Result);

  // The common dialogs' side: the script for Dialog's exact class answers, else Live shows the real dialog,
  // else (unattended) EUnscriptedDialog; a script for another class raises it too. True for OK.
  bool RunCommonDialog(TComponent* Dialog, const AnsiString& Title, const std::function<bool()>& Live);

 private:
  struct TQueuedForm {
    std::type_index Class;
    TFormScript Script;
  };
  struct TQueuedCommonDialog {
    std::type_index Class;
    std::function<bool(TComponent*)> Action;
  };
  void AddFormScript(const std::type_info& Class, std::function<void(TCustomForm*)> Action, TModalResult Result);
  void AddCommonDialogScript(const std::type_info& Class, std::function<bool(TComponent*)> Action);
  TModalResult ShowLive(const TDialogRequest& Request);

  std::vector<TModalResult> FAnswers;
  std::vector<TQueuedForm> FForms;
  std::vector<TQueuedCommonDialog> FCommonDialogs;
  std::vector<TDialogRequest> FRequests;
  int FUnattended = -1;  // -1 follows the screen
};

TDialogService& DialogService();

// The caption a button of that result carries ("OK", "キャンセル", "はい(&Y)", ...).
AnsiString ButtonCaption(TModalResult Result);
