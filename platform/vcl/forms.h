// Forms and frames: TCustomForm is a top-level window holding the controls of one screen, shown either
// beside the others (Show) or modally (ShowModal, a nested message loop that ends when ModalResult is set);
// TFrame is a reusable group of controls placed on a form. A form built in code ends its constructor with
// DoCreate() so that OnCreate runs once its controls exist. Main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/vcl/controls.h"

class QScrollBar;
class TBitmap;
class TCanvas;
class TMainMenu;
class TMoveByCaption;
class TScaledView;

// TBorderStyle (a panel's border) takes only bsNone and bsSingle.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TBorderIconItem : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;
enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
  poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
// How Print sizes the form's picture on the page: poNone pixel for device pixel, poProportional at the same
// size in inches as on the screen, poPrintToFit as large as the page allows, keeping its proportions.
enum TPrintScale { poNone, poProportional, poPrintToFit };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TWinControl {
 public:
  // Hidden, 320 x 240 at (0, 0), colour clBtnFace, a font of its own.
  explicit TCustomForm(TComponent* AOwner);
  // Fires OnDestroy when it has not run yet (see DoDestroy).
  ~TCustomForm() override;
  AnsiString ClassName() const override { return "TCustomForm"; }

  // Fires OnCreate the first time; CreateForm and the first Show call it when the constructor did not.
  void DoCreate();
  // Fires OnDestroy the first time. The form's destructor calls it, but by then a derived form's own
  // members are gone: a form whose OnDestroy needs them calls DoDestroy at the top of its own destructor.
  // Release and the application's clean-up call it before they delete the form.
  void DoDestroy();

  // Shows the form (OnShow, on the first show OnResize) and makes it the active form.
  void Show();
  void SetVisible(bool Value) override;
  bool Showing() const override;
  // Shows the form modally through the dialog service and returns the ModalResult that ended it
  // (mrCancel when the application terminates meanwhile). A visible or already modal form raises
  // EInvalidOperation. When it returns the form is hidden and the form that was active before is active
  // again (its OnActivate fires).
  virtual TModalResult ShowModal();
  // A modal form: ModalResult becomes mrCancel. Otherwise OnCloseQuery, then OnClose with caHide, and the
  // action: caHide hides, caFree releases, caMinimize minimises, caNone keeps it open; any action but caNone
  // on the main form terminates the application instead.
  void Close();
  // OnCloseQuery's answer (true when it is unset).
  virtual bool CloseQuery();
  // Frees the form once the events now being handled are done (safe from the form's own handlers).
  void Release();

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  // True while it is the screen's active form.
  bool Active() const;
  // True while ShowModal runs.
  bool Modal() const { return FModal; }

  TWinControl* ActiveControl() const { return FActiveControl; }
  // Records the control that has (or will have, when the form becomes active) the focus. A control that
  // cannot take the focus or stands on another form raises EInvalidOperation.
  void SetActiveControl(TWinControl* Control);
  // SetActiveControl, then activates the form when it was not active.
  void FocusControl(TWinControl* Control);
  void SetFocus() override;
  bool CanFocus() const override;

  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  // The bounds the form has, or comes back to, in the normal state: its bounds while it is normal, and
  // while it is maximised or minimised the ones it had before. Set while it is not normal, they wait for
  // the form to be restored.
  TRect RestoredBounds() const;
  void SetRestoredBounds(const TRect& Value);

  // The window's whole frame on the desktop, title bar included: where the window manager has it while the
  // form shows, else where it will go (Left and Top are the frame's corner, Width and Height its client).
  TRect FrameRect() const;
  // The part of the client area the window shows: all of it, unless the desktop's available area is too
  // small for it, when the window shows what fits and scroll bars reach the rest. The form keeps its
  // layout at the size the program gave it (Width, Height) whatever the window's size.
  TRect VisibleClientRect() const;
  // Scrolls the client area so that Control, on this form, shows whole where it can.
  void ScrollInView(const TControl* Control);
  // The scale the window shows its whole layout at: below 1 (no less than kLeastWindowScale) while the
  // desktop's available area is a little too small for the form, 1 otherwise. The layout, the coordinates
  // of input and the form's picture keep the form's own size whatever the scale.
  double ViewScale() const { return FScale; }
  // True from showing until the window manager has framed the window where the form put it (inside the
  // available area) and left it there.
  bool FittingToDesktop() const { return FFitPending && FVisible; }
  // The widget the form's controls live in: the window's own, or, while it shows scaled, the content the
  // window shows through its scaled view.
  QWidget* ClientWidget() const;

  // Off, the window has no caption bar (a sizeable form keeps its sizing frame); the form's own controls
  // then move it with MoveByCaption.
  bool CaptionBar() const { return FCaptionBar; }
  void SetCaptionBar(bool Value);
  // Moves the form with the pointer from where it is now until the left button is released, as a drag of
  // the caption bar does; a control's OnMouseDown calls it. Where the window system cannot move windows
  // itself (offscreen) the form follows the pointer's moves.
  void MoveByCaption();
  bool MovingByCaption() const;

  // Prints the picture of the client area (GetFormImage) on one page of Printer(), at its top-left corner,
  // sized by PrintScale. A failure gives the job up before it is passed on.
  void Print();
  TPrintScale PrintScale() const { return FPrintScale; }
  void SetPrintScale(TPrintScale Value) { FPrintScale = Value; }

  // The menu bar across the top of the form; aligned controls are laid out below it. A menu shown on another
  // form moves here; nullptr takes the bar away.
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);

  // The form's canvas, for OnPaint.
  TCanvas* Canvas() const { return FCanvas.get(); }
  // A picture of the client area as it is painted now. The caller owns the bitmap.
  TBitmap* GetFormImage();

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Tab and Shift+Tab move the focus in tab order, the arrows among the active control's siblings; other
  // keys go to the controls (a default or cancel button takes Enter or Escape).
  bool CMDialogKey(Word Key, TShiftState Shift) override;
  void CMTextChanged() override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  bool WidgetEvent(QWidget* Watched, QEvent* Event) override;

  // Called by the screen when the form becomes or stops being the active form.
  virtual void Activate();
  virtual void Deactivate();

 protected:
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  bool PaintWidget() override;
  void AdjustClientRect(TRect& Rect) const override;

 private:
  friend class TWinControl;
  friend class TScreen;
  friend class TDialogService;
  friend class TMoveByCaption;
  // Moves the enter and exit events from the focused control to Control (see the VCL's order: exits from
  // the old control outwards, enters from the form inwards).
  void SetFocusedControl(TWinControl* Control);
  void DefocusControl(TWinControl* Control, bool Removing);
  // After ModalResult was set: CloseQuery and OnClose decide; ModalResult goes back to 0 when they refuse.
  void CloseModal();
  void ShowWindow();
  void HideWindow();
  void ApplyWindowFlags();
  void PlaceOnScreen();
  // Puts the window inside the available area of its screen (see VisibleClientRect).
  void FitToDesktop();
  void ApplyScrollBars();
  void SetScroll(Integer X, Integer Y);
  void WindowMovedOrResized();
  void CheckPendingFit();
  void ScheduleFitCheck();
  void ApplyGeometry() override;
  TPoint ScrollOffset() const override { return FScroll; }
  QWidget* ChildHost() const override { return ClientWidget(); }
  // Shows the layout at Scale through a scaled view of its content (below 1), or in the window itself (1).
  void ApplyScale(double Scale);
  // Becomes active, giving the first control in tab order the focus when none has it.
  void Activated();

  std::unique_ptr<TCanvas> FCanvas;
  TMainMenu* FMenu = nullptr;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  bool FKeyPreview = false;
  bool FCreated = false;
  bool FDestroyed = false;
  bool FShownOnce = false;
  bool FReleased = false;
  bool FBlocked = false;  // behind a modal form
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle = fsNormal;
  TRect FRestoredBounds = Rect(0, 0, 320, 240);
  bool FCaptionBar = true;
  TPrintScale FPrintScale = poProportional;
  std::unique_ptr<TMoveByCaption> FMoveFilter;
  // The window's client size while it is fitted to the desktop (0: the form's own size).
  TPoint FView{0, 0};
  TPoint FScroll{0, 0};
  // The size the program gave the form: the window may grow past it, its layout never shrinks below it.
  TPoint FLayoutFloor{0, 0};
  bool FFitPending = false;
  int FFitTries = 0;
  int FFitPolls = 0;
  bool FFitCheckScheduled = false;
  bool FFitInside = false;
  std::chrono::steady_clock::time_point FFitInsideSince;
  bool FFitting = false;
  // From showing until the window first paints: the focus given to a control that shows scrolls nothing.
  bool FOpening = false;
  QScrollBar* FHorzBar = nullptr;
  QScrollBar* FVertBar = nullptr;
  double FScale = 1;
  std::unique_ptr<TScaledView> FScaled;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
  AnsiString ClassName() const override { return "TForm"; }
};

// A group of controls built in code and placed on a form (or another frame) like one control.
class TCustomFrame : public TWinControl {
 public:
  // 320 x 240; the parent's colour and font.
  explicit TCustomFrame(TComponent* AOwner);
  AnsiString ClassName() const override { return "TCustomFrame"; }
};

class TFrame : public TCustomFrame {
 public:
  explicit TFrame(TComponent* AOwner) : TCustomFrame(AOwner) {}
  AnsiString ClassName() const override { return "TFrame"; }
};
