/*
 * Sends message boxes, modal forms and common dialogs through one shared TDialogService, which
 * answers them from queued scripts, first in first out, or lets them run live. ShowMessage and
 * MessageDlg only fill in a request; ShowMessageBox decides what becomes of it. When nothing is
 * queued and the service is unattended, it throws EUnscriptedDialog rather than wait for a person.
 * Each of the three kinds has a queue of its own, so the order of scripts holds within a kind and
 * not between kinds, while the requests of all kinds share one log.
 */
#include "platform/vcl/dialogs.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include "platform/rtl/text_codec.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

namespace {

// A description for the person reading a failed test (UTF-8, as a terminal shows it).
std::string Describe(const TDialogRequest& Request) {
  if (Request.Kind == dkForm) return "modal form " + Request.FormClass;
  if (Request.Kind == dkCommonDialog) return "common dialog " + Request.FormClass + " \"" + Cp932ToUtf8(Request.Caption) + "\"";
  return "message box \"" + Cp932ToUtf8(Request.Caption) + "\": " + Cp932ToUtf8(Request.Text);
}

AnsiString TypeCaption(TMsgDlgType Type) {
  switch (Type) {
    case mtWarning: return "警告";
    case mtError: return "エラー";
    case mtInformation: return "情報";
    case mtConfirmation: return "確認";
    default: return Application->Title();
  }
}

}  // namespace

// The & marks the letter that works as the access key. A result not listed gives a button without
// a caption.
AnsiString ButtonCaption(TModalResult Result) {
  switch (Result) {
    case mrOk: return "OK";
    case mrCancel: return "キャンセル";
    case mrAbort: return "中止(&A)";
    case mrRetry: return "再試行(&R)";
    case mrIgnore: return "無視(&I)";
    case mrYes: return "はい(&Y)";
    case mrNo: return "いいえ(&N)";
    case mrAll: return "すべて(&A)";
    case mrNoToAll: return "すべていいえ(&O)";
    case mrYesToAll: return "すべてはい(&A)";
    default: return "";
  }
}

void ShowMessage(const AnsiString& Msg) {
  TDialogRequest request;
  request.Caption = Application->Title();
  request.Text = Msg;
  request.Buttons = {mrOk};
  request.DefaultButton = mrOk;
  request.CancelButton = mrOk;
  DialogService().ShowMessageBox(request);
}

// The buttons appear in the order of kOrder, whatever order the caller combined them in. Yes, No
// and Cancel together give those three in that order, with Yes as the default and Cancel for
// Escape.
Integer MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, Integer /*HelpCtx*/) {
  static const std::pair<TMsgDlgBtn, TModalResult> kOrder[] = {
      {mbYes, mrYes},     {mbNo, mrNo},         {mbOK, mrOk},           {mbCancel, mrCancel},
      {mbAbort, mrAbort}, {mbRetry, mrRetry},   {mbIgnore, mrIgnore},   {mbAll, mrAll},
      {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}};
  TDialogRequest request;
  request.Caption = TypeCaption(DlgType);
  request.Text = Msg;
  request.DlgType = DlgType;
  for (const auto& [button, result] : kOrder) {
    if (Buttons & button) request.Buttons.push_back(result);
  }
  auto has = [&](TMsgDlgBtn b) { return (Buttons & b) != 0; };
  // Falls back to mrRetry even when Retry is not among the buttons: Abort with Ignore gives
  // mrRetry here, which ShowMessageBox then turns into mrNone.
  request.DefaultButton = has(mbOK) ? mrOk : has(mbYes) ? mrYes : mrRetry;
  // Without OK, Yes or Retry no button is the default; without Cancel, No or OK Escape does nothing.
  request.CancelButton = has(mbCancel) ? mrCancel : has(mbNo) ? mrNo : has(mbOK) ? mrOk : mrNone;
  return DialogService().ShowMessageBox(request);
}

// Made at the first call and kept until the process ends, so scripts and log carry over from one
// use to the next until Reset.
TDialogService& DialogService() {
  static TDialogService service;
  return service;
}

// The answer is not checked here; ShowMessageBox checks it against the buttons of the box that
// takes it.
void TDialogService::AnswerNextMessage(TModalResult Result) { FAnswers.push_back(Result); }

void TDialogService::AddFormScript(const std::type_info& Class, std::function<void(TCustomForm*)> Action,
                                   TModalResult Result) {
  FForms.push_back(TQueuedForm{std::type_index(Class), TFormScript{std::move(Action), Result}});
}

// The reference points into the log, so copy what is needed before another dialog is asked for or
// Reset is called.
const TDialogRequest& TDialogService::LastRequest() const {
  if (FRequests.empty()) throw EUnscriptedDialog("no dialog was asked for");
  return FRequests.back();
}

void TDialogService::AddCommonDialogScript(const std::type_info& Class, std::function<bool(TComponent*)> Action) {
  FCommonDialogs.push_back(TQueuedCommonDialog{std::type_index(Class), std::move(Action)});
}

// Drops scripts that were never used as well as the log. What SetUnattended chose stays.
void TDialogService::Reset() {
  FAnswers.clear();
  FForms.clear();
  FCommonDialogs.clear();
  FRequests.clear();
}

bool TDialogService::Unattended() const {
  // A negative value means that nobody has chosen, and Qt's platform decides; 0 and 1 are the
  // choices SetUnattended stores.
  if (FUnattended >= 0) return FUnattended == 1;
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

void TDialogService::SetUnattended(bool Value) { FUnattended = Value ? 1 : 0; }

TModalResult TDialogService::ShowMessageBox(TDialogRequest Request) {
  // Captions run parallel to Buttons, and ShowLive pairs the two by index.
  for (TModalResult result : Request.Buttons) Request.ButtonCaptions.push_back(ButtonCaption(result));
  if (std::find(Request.Buttons.begin(), Request.Buttons.end(), Request.DefaultButton) == Request.Buttons.end()) {
    Request.DefaultButton = mrNone;
  }
  // Logged before it is answered, so LastRequest finds it even when one of the throws below ends
  // the call.
  FRequests.push_back(Request);
  // Kept as an index because a live box runs an event loop, in which further requests can be added
  // to the log.
  const size_t index = FRequests.size() - 1;
  if (!FAnswers.empty()) {
    const TModalResult answer = FAnswers.front();
    // Taken off the queue before it is checked, so an answer that does not fit is not offered to
    // the next box as well.
    FAnswers.erase(FAnswers.begin());
    if (std::find(Request.Buttons.begin(), Request.Buttons.end(), answer) == Request.Buttons.end()) {
      throw EUnscriptedDialog("the answer " + std::to_string(answer) + " is not a button of the " +
                              Describe(Request));
    }
    FRequests[index].Result = answer;
    return answer;
  }
  if (Unattended()) throw EUnscriptedDialog("unexpected " + Describe(Request));
  const TModalResult result = ShowLive(Request);
  FRequests[index].Result = result;
  return result;
}

TModalResult TDialogService::ShowLive(const TDialogRequest& Request) {
  // The box opens over the window that asks, as a dialog of it.
  TCustomForm* asking = Screen != nullptr ? Screen->ActiveForm() : nullptr;
  // Without a showing active form the box has no parent.
  QMessageBox box(asking != nullptr && asking->Showing() ? asking->Widget() : nullptr);
  box.setWindowTitle(ToQString(Request.Caption));
  box.setText(ToQString(Request.Text));
  switch (Request.DlgType) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: break;
  }
  std::vector<std::pair<QPushButton*, TModalResult>> buttons;
  for (size_t i = 0; i < Request.Buttons.size(); ++i) {
    // All buttons get the same role, so Qt cannot tell from it which one Enter or Escape stands
    // for; the two lines below the pairing say so explicitly.
    QPushButton* button = box.addButton(ToQString(Request.ButtonCaptions[i]), QMessageBox::ActionRole);
    buttons.emplace_back(button, Request.Buttons[i]);
    if (Request.Buttons[i] == Request.DefaultButton) box.setDefaultButton(button);
    if (Request.Buttons[i] == Request.CancelButton) box.setEscapeButton(button);
  }
  box.exec();
  // The result is found by the button clicked, since the value exec returns says nothing useful
  // about buttons added by hand.
  for (const auto& [button, result] : buttons) {
    if (box.clickedButton() == button) return result;
  }
  // Reached when the box closed without one of these buttons being clicked; it counts as Cancel,
  // or as mrNone when the request has no cancel button.
  return Request.CancelButton;
}

bool TDialogService::TakeFormScript(TCustomForm* Form, TFormScript& Script) {
  // This is the form's actual class, compared exactly: a script queued for a base class does not
  // serve a class derived from it.
  const std::type_index cls(typeid(*Form));
  if (!FForms.empty() && FForms.front().Class == cls) {
    Script = std::move(FForms.front().Script);
    FForms.erase(FForms.begin());
    return true;
  }
  // With a person present the form simply runs live, and a script waiting for another class stays
  // in the queue.
  if (!Unattended()) return false;
  TDialogRequest request;
  request.Kind = dkForm;
  request.FormClass = Form->ClassName();
  request.Caption = Form->Caption();
  // Logged before either throw, so the form that had no script can still be looked up.
  FRequests.push_back(request);
  if (FForms.empty()) throw EUnscriptedDialog("unexpected " + Describe(request));
  throw EUnscriptedDialog("the next script is for another class than the " + Describe(request) + " (" +
                          FForms.front().Class.name() + ")");
}

// Adds the form with its result in one entry, whereas boxes and common dialogs are logged first
// and get their result later.
void TDialogService::RecordForm(TCustomForm* Form, TModalResult Result) {
  TDialogRequest request;
  request.Kind = dkForm;
  request.FormClass = Form->ClassName();
  request.Caption = Form->Caption();
  request.Result = Result;
  FRequests.push_back(request);
}

bool TDialogService::RunCommonDialog(TComponent* Dialog, const AnsiString& Title, const std::function<bool()>& Live) {
  TDialogRequest request;
  request.Kind = dkCommonDialog;
  request.FormClass = Dialog->ClassName();
  request.Caption = Title;
  FRequests.push_back(request);
  const size_t index = FRequests.size() - 1;
  bool accepted = false;
  if (!FCommonDialogs.empty()) {
    // Unlike TakeFormScript, a script for another class throws here even when a person is present,
    // and it stays queued.
    if (FCommonDialogs.front().Class != std::type_index(typeid(*Dialog))) {
      throw EUnscriptedDialog("the next script is for another class than the " + Describe(request) + " (" +
                              FCommonDialogs.front().Class.name() + ")");
    }
    // Moved out and erased before it runs, so the action can itself queue scripts or open dialogs
    // without meeting its own entry again.
    const std::function<bool(TComponent*)> action = std::move(FCommonDialogs.front().Action);
    FCommonDialogs.erase(FCommonDialogs.begin());
    accepted = action(Dialog);
  } else {
    // Live is called only with an empty queue and a person to answer.
    if (Unattended()) throw EUnscriptedDialog("unexpected " + Describe(request));
    accepted = Live();
  }
  // The script may have asked for dialogs of its own: the index, not a reference, finds this request.
  FRequests[index].Result = accepted ? mrOk : mrCancel;
  return accepted;
}
