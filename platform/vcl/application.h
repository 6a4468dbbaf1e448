// The program object and the screen: TApplication runs the message loop over Qt's, owns the forms made by
// CreateForm, and turns an exception that escapes an event handler into the default error box; TScreen knows
// the screen's size, the forms and which of them is active, and the pointer shapes. Both exist once
// (Application and Screen) for the whole run; TApplicationEvents lets a form listen to the application's
// events. Main thread only; the Qt application must exist before anything is shown.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <vector>

#include <QCursor>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

class TApplicationEvents;

using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;
// Done starts true: a handler that leaves it false is called again at once instead of the loop waiting.
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
// A help request (Command HELP_CONTEXT, Data the context number) before the viewer is asked: CallHelp
// starts true, and a handler that clears it shows the help itself; its result is the request's.
using THelpEvent = std::function<bool(Word Command, Integer Data, bool& CallHelp)>;
inline constexpr Word HELP_CONTEXT = 0x0001;

// MessageBox flags and results.
inline constexpr Cardinal MB_OK = 0x00;
inline constexpr Cardinal MB_OKCANCEL = 0x01;
inline constexpr Cardinal MB_ABORTRETRYIGNORE = 0x02;
inline constexpr Cardinal MB_YESNOCANCEL = 0x03;
inline constexpr Cardinal MB_YESNO = 0x04;
inline constexpr Cardinal MB_RETRYCANCEL = 0x05;
inline constexpr Cardinal MB_ICONHAND = 0x10;
inline constexpr Cardinal MB_ICONSTOP = 0x10;
inline constexpr Cardinal MB_ICONERROR = 0x10;
inline constexpr Cardinal MB_ICONQUESTION = 0x20;
inline constexpr Cardinal MB_ICONEXCLAMATION = 0x30;
inline constexpr Cardinal MB_ICONWARNING = 0x30;
inline constexpr Cardinal MB_ICONASTERISK = 0x40;
inline constexpr Cardinal MB_ICONINFORMATION = 0x40;
inline constexpr Cardinal MB_DEFBUTTON1 = 0x000;
inline constexpr Cardinal MB_DEFBUTTON2 = 0x100;
inline constexpr Cardinal MB_DEFBUTTON3 = 0x200;
inline constexpr Cardinal MB_APPLMODAL = 0x0000;
inline constexpr Cardinal MB_SYSTEMMODAL = 0x1000;
inline constexpr Cardinal MB_TASKMODAL = 0x2000;
inline constexpr Integer IDOK = 1;
inline constexpr Integer IDCANCEL = 2;
inline constexpr Integer IDABORT = 3;
inline constexpr Integer IDRETRY = 4;
inline constexpr Integer IDIGNORE = 5;
inline constexpr Integer IDYES = 6;
inline constexpr Integer IDNO = 7;

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  // Frees the forms it owns while Qt still runs (OnDestroy first); after Qt has gone it only lets go.
  ~TApplication() override;
  AnsiString ClassName() const override { return "TApplication"; }

  void Initialize() {}
  // Makes a form (or a data module) owned by the application; the first form becomes MainForm. OnCreate
  // runs before it returns.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = new T(this);
    FormCreated(Reference);
  }
  // Shows the main form and handles events until Terminate (or the main form closes). Without a main form it
  // returns at once.
  void Run();
  // Ends Run (and any modal loop) once the present event is handled.
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Handles every event waiting now, then returns.
  void ProcessMessages();
  // Handles one event, waiting for it after an idle turn when none is there.
  void HandleMessage();

  // The program file's name without extension until a title is set.
  AnsiString Title() const;
  void SetTitle(const AnsiString& Value) {
    FTitle = Value;
    FTitleSet = true;
  }
  const AnsiString& HelpFile() const { return FHelpFile; }
  void SetHelpFile(const AnsiString& Value) { FHelpFile = Value; }
  // Opens the topic of a context number in HelpFile through the help viewer (F1 comes here), after
  // OnHelp; false when there is no help file or nothing could show it.
  bool HelpContext(Integer Context);
  // The program file, in the Windows form ParamStr(0) gives.
  AnsiString ExeName() const;
  TCustomForm* MainForm() const { return FMainForm; }
  // The hint of the control under the pointer (its long part); a change fires OnHint.
  const AnsiString& Hint() const { return FHint; }
  void SetHint(const AnsiString& Value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }

  // The default handler: call it inside a catch block. EAbort is silent; an OnException handler (the
  // application's or a TApplicationEvents') takes the exception when set; otherwise ShowException.
  void HandleException(TObject* Sender);
  // The error box: the message (a '.' added when its last character is above '.'), the title as caption,
  // an OK button and the stop icon, through the dialog service.
  void ShowException(const Exception& E);
  // A box through the dialog service; Flags are the MB_ values, the result an ID value.
  Integer MessageBox(const AnsiString& Text, const AnsiString& Caption, Cardinal Flags = MB_OK);

  // Frees every component it owns, last made first, each form's OnDestroy before it goes. The program calls
  // it after Run while Qt still runs.
  void DestroyForms();

  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TNotifyEvent OnHint;
  THelpEvent OnHelp;

 private:
  friend class TApplicationEvents;
  friend class TCustomForm;
  void FormCreated(TComponent* Instance);
  bool Idle();

  AnsiString FTitle;
  bool FTitleSet = false;
  AnsiString FHelpFile;
  AnsiString FHint;
  bool FShowHint = true;
  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FRunning = false;
  std::vector<TApplicationEvents*> FEventSinks;
};

// Hears the application's exception, idle and hint events beside the application's own handlers; any
// number may exist (each form its own). It stops hearing when it is freed.
class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* AOwner);
  ~TApplicationEvents() override;
  AnsiString ClassName() const override { return "TApplicationEvents"; }

  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TNotifyEvent OnHint;
};

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* AOwner);
  AnsiString ClassName() const override { return "TScreen"; }

  // The primary screen in pixels (0 without a Qt application).
  Integer Width() const;
  Integer Height() const;
  // The logical resolution fonts are counted in (96 on this platform's reference screens).
  Integer PixelsPerInch() const;

  // crDefault lets each control show its own pointer; any other value shows that one over the whole
  // program (crHourGlass while working).
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  // Pointer shapes by index: the built-in ones (negative) and those the program registers (positive).
  // An index nobody registered gives the arrow. A pointer set for a built-in index stands in for it in the
  // program's own windows; one set for crDefault is the pointer of every form (and of each control on it
  // that shows no pointer of its own), never the pointer of other programs.
  QCursor Cursors(TCursor Index) const;
  void SetCursors(TCursor Index, const QCursor& Value);
  // Gives the index back its built-in pointer (an index the program registered goes back to the arrow).
  void ResetCursors(TCursor Index);
  // Whether a pointer was set for the index through SetCursors and not reset since.
  bool HasOwnCursor(TCursor Index) const { return FCustomCursors.count(Index) != 0; }
  // Loads a pointer picture (.cur, .ico, .png...) for SetCursors, a .cur file with its hot spot; false when
  // it cannot be read.
  bool LoadCursorFromFile(TCursor Index, const AnsiString& FileName);

  int FormCount() const { return static_cast<int>(FForms.size()); }
  // REQUIRES: 0 <= Index < FormCount(). In the order the forms were made.
  TCustomForm* Forms(int Index) const { return FForms[static_cast<size_t>(Index)]; }
  TCustomForm* ActiveForm() const { return FActiveForm; }
  // The active form's active control, or nullptr.
  TWinControl* ActiveControl() const;

  // Makes Form the active form: OnDeactivate of the one before, OnActivate of Form, then the focus moves
  // into Form. nullptr leaves no form active.
  void SetActiveForm(TCustomForm* Form);

 private:
  friend class TCustomForm;
  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form);
  // The form that takes over when Form hides or goes: the one most recently active that is still showing
  // and not behind a modal form.
  void FormHidden(TCustomForm* Form);
  // Shows the crDefault pointer on a form whose own pointer is crDefault.
  void ApplyDefaultCursor(TCustomForm* Form) const;

  std::vector<TCustomForm*> FForms;
  std::vector<TCustomForm*> FActivationOrder;  // the most recently active last
  TCustomForm* FActiveForm = nullptr;
  TCursor FCursor = crDefault;
  std::map<TCursor, QCursor> FCustomCursors;
};

extern TApplication* Application;
extern TScreen* Screen;

// ---- The program's end -----------------------------------------------------------------------------------
// Procedures that run once when the program ends, the last added first, as the exit parts of the program's
// units do (each unit adds its own when it starts). The program runs them once its forms have gone
// (RunExitProcs); Halt ends the program the same way from anywhere.
void AddExitProc(std::function<void()> Proc);
// Runs the procedures added so far and forgets them; one that raises goes to the default handler and the
// others still run.
void RunExitProcs();
// The normal end from anywhere: the forms and data modules go (each OnDestroy first), the exit procedures
// run, and the process ends with ExitCode. It does not return.
[[noreturn]] void Halt(Integer ExitCode);
