/*
 * Runs the program on top of Qt: the message loop, error display, message boxes, the screen's
 * forms and cursors, and the orderly end. Run shows the main form and calls HandleMessage until
 * Terminate sets a flag; exceptions caught on the way go to HandleException, which passes them to
 * handlers or shows a box through the dialog service. The screen keeps one list of forms in
 * creation order and one in activation order, and picks the next active form from them. At the
 * end, forms are destroyed first and exit procedures run after them, newest first.
 */
#include "platform/vcl/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/os/html_help.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/data_module.h"
#include "platform/vcl/dialogs.h"

namespace {

// The application objects that exist, newest last: the runtime's exception hook goes to the newest one, and
// back to the one before when it goes (a local object of a test leaves the program's own in place).
std::vector<TApplication*>& LiveApplications() {
  // Built on first use, inside the constructor of the first application, because that may itself
  // be a global. It is therefore also destroyed after that application, whose destructor still
  // uses it.
  static std::vector<TApplication*> live;
  return live;
}

void ForwardToApplication(TObject* Sender) {
  std::vector<TApplication*>& live = LiveApplications();
  if (!live.empty()) live.back()->HandleException(Sender);
}

// The order of these two matters: the screen is built first and destroyed last, so it still exists
// while the application frees its forms.
TScreen gScreen(nullptr);
TApplication gApplication(nullptr);

// A script that does not fit, or a box nobody answers, inside an event handler: the test cannot go on.
[[noreturn]] void FailLoudly(const char* What) {
  std::fprintf(stderr, "unattended dialog: %s\n", What);
  std::fflush(stderr);
  std::abort();
}

Qt::CursorShape ShapeOf(TCursor Cursor) {
  switch (Cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: case crVSplit: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: case crHSplit: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crDrag: case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

TApplication* Application = &gApplication;
TScreen* Screen = &gScreen;

// ---- TApplication ----------------------------------------------------------------------------------------

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  LiveApplications().push_back(this);
  ApplicationHandleException = &ForwardToApplication;
}

TApplication::~TApplication() {
  if (QCoreApplication::instance() != nullptr) {
    DestroyForms();
  } else {
    // Widgets cannot be freed once Qt has gone; the process ends anyway.
    while (ComponentCount() > 0) RemoveComponent(Components(ComponentCount() - 1));
  }
  // Only now: what goes wrong while the forms and data modules are freed still reaches this application.
  std::vector<TApplication*>& live = LiveApplications();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (live.empty()) ApplicationHandleException = &IgnoreHandledException;
}

void TApplication::DestroyForms() {
  // Works from the newest component back to the oldest and reads the count anew on each pass,
  // since freeing one component can change the list.
  while (ComponentCount() > 0) {
    TComponent* last = Components(ComponentCount() - 1);
    // An error in one form's destroy handler is reported, and the form is still deleted below, so
    // the loop goes on to the rest.
    try {
      if (auto* form = dynamic_cast<TCustomForm*>(last)) form->DoDestroy();
      if (auto* module = dynamic_cast<TDataModule*>(last)) module->DoDestroy();
    } catch (...) {
      HandleException(last);
    }
    delete last;
  }
  FMainForm = nullptr;
}

void TApplication::FormCreated(TComponent* Instance) {
  if (auto* form = dynamic_cast<TCustomForm*>(Instance)) {
    // Runs before the main form is set. If it throws, the form does not become the main form and
    // the next one created can.
    form->DoCreate();
    if (FMainForm == nullptr) FMainForm = form;
  } else if (auto* module = dynamic_cast<TDataModule*>(Instance)) {
    module->DoCreate();
  }
}

bool TApplication::HelpContext(Integer Context) {
  // OnHelp may clear this flag to say it has dealt with the request; its own result is then
  // returned and the help file is not opened.
  bool callHelp = true;
  bool result = false;
  if (OnHelp) result = OnHelp(HELP_CONTEXT, Context, callHelp);
  if (!callHelp) return result;
  if (FHelpFile.empty()) return false;
  return HtmlHelp(0, FHelpFile, HH_HELP_CONTEXT, static_cast<std::uintptr_t>(Context)) != 0;
}

AnsiString TApplication::Title() const {
  if (FTitleSet) return FTitle;
  // Without a set title the program's file name serves, so a path ending in Foo.exe gives "Foo".
  return ChangeFileExt(ExtractFileName(ExeName()), "");
}

AnsiString TApplication::ExeName() const { return ParamStr(0); }

void TApplication::Run() {
  if (FMainForm == nullptr) return;
  FRunning = true;
  try {
    FMainForm->Show();
  } catch (...) {
    HandleException(this);
  }
  while (!FTerminated) HandleMessage();
  FRunning = false;
  // Reset so that Run can be called again. A Terminate that came before Run still shows the main
  // form, but the loop then ends at once.
  FTerminated = false;
}

void TApplication::Terminate() {
  FTerminated = true;
  // HandleMessage may be blocked waiting for events, and the flag alone would not be noticed until
  // the next one arrived.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void TApplication::ProcessMessages() {
  try {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents does not carry out deferred deletes, so objects released with deleteLater are
    // freed here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::HandleMessage() {
  try {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (FTerminated) return;
    // Waiting is allowed only when the idle handlers report that they are done. If one clears the
    // flag, the call returns and the loop comes straight back for more idle work. The second look
    // at FTerminated catches a Terminate from an idle handler, which must not be followed by a
    // wait.
    if (Idle() && !FTerminated) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  } catch (...) {
    HandleException(this);
  }
}

bool TApplication::Idle() {
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  // Loops over a copy, so a handler that creates another TApplicationEvents does not disturb the
  // iteration. The same flag goes to every handler, and the last one to write it decides.
  for (TApplicationEvents* sink : std::vector<TApplicationEvents*>(FEventSinks)) {
    if (sink->OnIdle) sink->OnIdle(sink, done);
  }
  return done;
}

void TApplication::SetHint(const AnsiString& Value) {
  // An unchanged hint raises no event, so handlers run only on a real change.
  if (Value == FHint) return;
  FHint = Value;
  if (OnHint) OnHint(this);
  for (TApplicationEvents* sink : std::vector<TApplicationEvents*>(FEventSinks)) {
    if (sink->OnHint) sink->OnHint(sink);
  }
}

void TApplication::HandleException(TObject* Sender) {
  // Works only while an exception is being handled, that is, from inside a catch block; elsewhere
  // there is none and the call does nothing.
  const std::exception_ptr current = std::current_exception();
  if (!current) return;
  // Every handler that is set gets the error, first the application's and then those of the event
  // sinks. The box appears only if there was none. An EAbort raised by a handler ends the delivery
  // silently.
  auto deliver = [this, Sender](const Exception& E) {
    bool handled = false;
    try {
      if (OnException) {
        handled = true;
        OnException(Sender, E);
      }
      for (TApplicationEvents* sink : std::vector<TApplicationEvents*>(FEventSinks)) {
        if (sink->OnException) {
          handled = true;
          sink->OnException(Sender, E);
        }
      }
      if (!handled) ShowException(E);
    } catch (const EUnscriptedDialog& unscripted) {
      FailLoudly(unscripted.what());
    } catch (const EAbort&) {
    } catch (const Exception& inner) {
      // A handler of the error failed in turn: its error is shown instead, and nothing more.
      try {
        ShowException(inner);
      } catch (const EUnscriptedDialog& unscripted) {
        FailLoudly(unscripted.what());
      }
    }
  };
  // Rethrows to sort the error by type. The unscripted dialog comes first because it must end the
  // process and not be shown as an ordinary error. EAbort is dropped without a message, and
  // foreign exceptions are wrapped so that handlers always receive an Exception.
  try {
    std::rethrow_exception(current);
  } catch (const EUnscriptedDialog& unscripted) {
    FailLoudly(unscripted.what());
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    deliver(e);
  } catch (const std::exception& e) {
    deliver(Exception(e.what()));
  } catch (...) {
    deliver(Exception("Unknown exception"));
  }
}

void TApplication::ShowException(const Exception& E) {
  AnsiString message = E.Message();
  // Adds a full stop when the last character sorts after '.': "Disk full" becomes "Disk full.",
  // while "Failed!" stays as it is because '!' is lower. The unsigned cast keeps bytes of 0x80 and
  // above from counting as negative.
  if (!message.empty() && static_cast<unsigned char>(AnsiLastChar(message)[0]) > '.') message += ".";
  MessageBox(message, Title(), MB_OK | MB_ICONSTOP);
}

Integer TApplication::MessageBox(const AnsiString& Text, const AnsiString& Caption, Cardinal Flags) {
  TDialogRequest request;
  request.Caption = Caption;
  request.Text = Text;
  // The flags pack three choices: the low four bits select the buttons, the next four the icon,
  // and the four above those the default button.
  switch (Flags & 0xF0) {
    case MB_ICONSTOP: request.DlgType = mtError; break;
    case MB_ICONQUESTION: request.DlgType = mtConfirmation; break;
    case MB_ICONEXCLAMATION: request.DlgType = mtWarning; break;
    case MB_ICONINFORMATION: request.DlgType = mtInformation; break;
    default: request.DlgType = mtCustom; break;
  }
  switch (Flags & 0x0F) {
    case MB_OKCANCEL: request.Buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: request.Buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: request.Buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: request.Buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: request.Buttons = {IDRETRY, IDCANCEL}; break;
    default: request.Buttons = {IDOK}; break;
  }
  // Limited to the buttons present. MB_YESNO with 0x200 asks for index 2, but only 0 and 1 exist,
  // so No becomes the default.
  const size_t defaultIndex = std::min<size_t>((Flags >> 8) & 0x0F, request.Buttons.size() - 1);
  request.DefaultButton = request.Buttons[defaultIndex];
  const bool hasCancel = std::find(request.Buttons.begin(), request.Buttons.end(), IDCANCEL) != request.Buttons.end();
  // What closing the box without a choice returns. A lone OK button counts as its own cancel; a
  // Yes/No box has no such answer and gets mrNone.
  request.CancelButton = hasCancel ? IDCANCEL : request.Buttons.size() == 1 ? IDOK : mrNone;
  return DialogService().ShowMessageBox(request);
}

// ---- TApplicationEvents ----------------------------------------------------------------------------------

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) {
  // The destructor removes the sink through the same global pointer, so Application must refer to
  // the same object at both times.
  Application->FEventSinks.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  auto& sinks = Application->FEventSinks;
  sinks.erase(std::remove(sinks.begin(), sinks.end(), this), sinks.end());
}

// ---- TScreen ---------------------------------------------------------------------------------------------

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

Integer TScreen::Width() const {
  // Qt has no screen to ask before its application object exists or after it has gone; the size is
  // then 0, and the resolution below falls back to kPixelsPerInch.
  const QScreen* screen = QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  return screen != nullptr ? screen->geometry().width() : 0;
}

Integer TScreen::Height() const {
  const QScreen* screen = QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  return screen != nullptr ? screen->geometry().height() : 0;
}

Integer TScreen::PixelsPerInch() const {
  const QScreen* screen = QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  return screen != nullptr ? static_cast<Integer>(std::lround(screen->logicalDotsPerInch())) : kPixelsPerInch;
}

void TScreen::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  // Qt keeps override cursors on a stack. Taking the old one off before setting the next keeps at
  // most one entry from here, so going back to crDefault leaves nothing behind.
  if (FCursor != crDefault) QGuiApplication::restoreOverrideCursor();
  FCursor = Value;
  if (Value != crDefault) QGuiApplication::setOverrideCursor(Cursors(Value));
}

QCursor TScreen::Cursors(TCursor Index) const {
  // A registered cursor wins over the built-in shape of the same number, and numbers known to
  // neither end up as the arrow.
  const auto it = FCustomCursors.find(Index);
  if (it != FCustomCursors.end()) return it->second;
  return QCursor(ShapeOf(Index));
}

void TScreen::SetCursors(TCursor Index, const QCursor& Value) {
  FCustomCursors[Index] = Value;
  // Forms hold a copy of the default cursor in their widgets, so a change has to be pushed to each
  // of them. Other cursors are looked up when they are used.
  if (Index == crDefault) {
    for (TCustomForm* form : FForms) ApplyDefaultCursor(form);
  }
}

void TScreen::ResetCursors(TCursor Index) {
  if (FCustomCursors.erase(Index) == 0) return;
  if (Index == crDefault) {
    for (TCustomForm* form : FForms) ApplyDefaultCursor(form);
  }
}

void TScreen::ApplyDefaultCursor(TCustomForm* Form) const {
  // A form with a cursor of its own keeps it, whatever happens to the default.
  if (Form->Cursor() != crDefault) return;
  const auto it = FCustomCursors.find(crDefault);
  if (it != FCustomCursors.end()) {
    Form->Widget()->setCursor(it->second);
  } else {
    Form->Widget()->unsetCursor();
  }
}

namespace {

// The hot spot of the first picture of a .cur file: its directory entry keeps it where an icon keeps its
// planes and bit count.
//   offset 0  Word reserved (0)   2 Word type (2 = cursor)   4 Word count
//   offset 6  first entry: Byte width, Byte height, Byte colours, Byte reserved, Word hot x, Word hot y,
//             DWord size, DWord offset
bool CursorHotSpot(const std::string& HostFile, int& X, int& Y) {
  std::ifstream in(HostFile, std::ios::binary);
  unsigned char head[14] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  // Words are stored low byte first, so the bytes 5 and 1 give 5 + 256 = 261.
  const auto word = [&head](int at) { return head[at] | (head[at + 1] << 8); };
  if (word(0) != 0 || word(2) != 2 || word(4) == 0) return false;
  X = word(10);
  Y = word(12);
  return true;
}

}  // namespace

bool TScreen::LoadCursorFromFile(TCursor Index, const AnsiString& FileName) {
  const std::string host = HostPath(FileName);
  const QImage image(QString::fromStdString(host));
  // Returns before anything is registered, so a file that cannot be read leaves the earlier cursor
  // in place.
  if (image.isNull()) return false;
  int x = -1;
  int y = -1;
  // A missing hot spot, or one outside the picture, becomes -1, -1, which Qt takes as the centre
  // of the pixmap.
  if (!CursorHotSpot(host, x, y) || x >= image.width() || y >= image.height()) x = y = -1;
  SetCursors(Index, QCursor(QPixmap::fromImage(image), x, y));
  return true;
}

TWinControl* TScreen::ActiveControl() const {
  return FActiveForm != nullptr ? FActiveForm->ActiveControl() : nullptr;
}

void TScreen::AddForm(TCustomForm* Form) {
  FForms.push_back(Form);
  ApplyDefaultCursor(Form);
}

void TScreen::RemoveForm(TCustomForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
  FActivationOrder.erase(std::remove(FActivationOrder.begin(), FActivationOrder.end(), Form),
                         FActivationOrder.end());
  if (FActiveForm == Form) {
    // Cleared before the search for a successor. Otherwise SetActiveForm would call Deactivate on
    // the form that is being removed.
    FActiveForm = nullptr;
    FormHidden(Form);
  }
}

void TScreen::SetActiveForm(TCustomForm* Form) {
  if (Form == FActiveForm) return;
  TCustomForm* old = FActiveForm;
  FActiveForm = Form;
  if (Form != nullptr) {
    // Moves the form to the end, so each form appears once and the most recently active one is
    // last.
    FActivationOrder.erase(std::remove(FActivationOrder.begin(), FActivationOrder.end(), Form),
                           FActivationOrder.end());
    FActivationOrder.push_back(Form);
  }
  // FActiveForm already holds the new form here, so handlers see the new state. Deactivate may
  // activate yet another form, which is why the next line checks again before calling Activated.
  if (old != nullptr) old->Deactivate();
  if (Form != nullptr && FActiveForm == Form) Form->Activated();
}

void TScreen::FormHidden(TCustomForm* Form) {
  // Hiding a form in the background changes nothing while another form is active.
  if (FActiveForm != nullptr && FActiveForm != Form) return;
  TCustomForm* next = nullptr;
  // Goes back from the most recently active form. With the order A, B, C, where C is hidden and B
  // is blocked, A is chosen.
  for (auto it = FActivationOrder.rbegin(); it != FActivationOrder.rend() && next == nullptr; ++it) {
    if (*it != Form && (*it)->Visible() && !(*it)->FBlocked) next = *it;
  }
  // Reached without a result when no form that was active before qualifies; the newest visible,
  // unblocked form is taken then. If there is none either, the active form becomes null.
  for (auto it = FForms.rbegin(); it != FForms.rend() && next == nullptr; ++it) {
    if (*it != Form && (*it)->Visible() && !(*it)->FBlocked) next = *it;
  }
  SetActiveForm(next);
}

// ---- The program's end -----------------------------------------------------------------------------------

namespace {
std::vector<std::function<void()>>& ExitProcs() {
  static std::vector<std::function<void()>> procs;
  return procs;
}
}  // namespace

void AddExitProc(std::function<void()> Proc) {
  // An empty function is ignored here, since calling it later would throw.
  if (Proc) ExitProcs().push_back(std::move(Proc));
}

void RunExitProcs() {
  std::vector<std::function<void()>>& procs = ExitProcs();
  while (!procs.empty()) {
    // Taken off the list before it runs, so a procedure that throws or ends up here again is not
    // run twice. The local copy also stays valid if the procedure adds another one, which then
    // runs next.
    const std::function<void()> proc = std::move(procs.back());
    procs.pop_back();
    try {
      proc();
    } catch (...) {
      Application->HandleException(Application);
    }
  }
}

void Halt(Integer ExitCode) {
  // Forms need a living Qt application to be freed, so they go first, and exit procedures can rely
  // on their destroy handlers having run.
  if (QCoreApplication::instance() != nullptr) Application->DestroyForms();
  RunExitProcs();
  std::fflush(nullptr);
  // Destroys global objects but does not unwind the stack, so destructors of local objects in the
  // callers do not run.
  std::exit(ExitCode);
}
