// The control tree of the visual layer: TControl (a rectangle on a parent, with its font, colour, text,
// mouse events and dragging onto other controls), TWinControl (a control that holds other controls, lays
// them out by Align and Anchors, takes the keyboard focus, files dropped from the desktop and input-method
// text, and may have a round window), TGraphicControl and TCustomControl (controls that paint themselves on
// a Canvas). Every control owns exactly one Qt widget and turns that widget's events into its own events in
// one place; a windowed control frees the controls it parents when it goes. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/graphics.h"

class QEvent;
class QKeyEvent;
class QWidget;
class TCanvas;
class TControl;
class TControlBridge;
class TCustomForm;
class TDragManager;
class TPopupMenu;
class TStrings;
class TWinControl;

// An operation a control cannot do in its present state (focusing a hidden control, and the like).
class EInvalidOperation : public Exception { using Exception::Exception; };

namespace vcl_msg {
inline constexpr const char* SCannotFocus = "Cannot focus a disabled or invisible window";
inline constexpr const char* SCannotShowModal = "Cannot make a visible window modal";
inline constexpr const char* SControlParentSetToSelf = "A control cannot have itself as its parent";
inline constexpr const char* SParentRequired = "Control '%s' has no parent window";  // control name
}  // namespace vcl_msg

// ---- Sets and enumerations ---------------------------------------------------------------------------------
// Sets are bit masks, as TFontStyles: `ssShift | ssCtrl`, empty = 0.
enum TShiftStateItem : unsigned {
  ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64
};
using TShiftState = unsigned;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

// Which scroll bars a control may show (a bar shows only while there is something to scroll).
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// What a control does with the mouse by itself.
enum TControlStyleItem : unsigned {
  csAcceptsControls = 1,  // other controls may be placed on it
  csClickEvents = 2,      // a left press released inside fires Click
  csDoubleClicks = 4,     // a second press fires DblClick (else it counts as a press)
  csSetCaption = 8,       // naming the control sets its caption while the caption equals the old name
  csOpaque = 16           // fills its whole rectangle when painting
};
using TControlStyle = unsigned;

using TModalResult = Integer;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;

// Mouse pointer shapes; a positive index names a pointer the program registered with Screen->SetCursors.
using TCursor = Integer;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

// Virtual key codes, as the key events report them ('0'..'9' and 'A'..'Z' are their own codes).
inline constexpr Word VK_BACK = 0x08;
inline constexpr Word VK_TAB = 0x09;
inline constexpr Word VK_RETURN = 0x0D;
inline constexpr Word VK_SHIFT = 0x10;
inline constexpr Word VK_CONTROL = 0x11;
inline constexpr Word VK_MENU = 0x12;
inline constexpr Word VK_PAUSE = 0x13;
inline constexpr Word VK_CAPITAL = 0x14;
inline constexpr Word VK_ESCAPE = 0x1B;
inline constexpr Word VK_SPACE = 0x20;
inline constexpr Word VK_PRIOR = 0x21;
inline constexpr Word VK_NEXT = 0x22;
inline constexpr Word VK_END = 0x23;
inline constexpr Word VK_HOME = 0x24;
inline constexpr Word VK_LEFT = 0x25;
inline constexpr Word VK_UP = 0x26;
inline constexpr Word VK_RIGHT = 0x27;
inline constexpr Word VK_DOWN = 0x28;
inline constexpr Word VK_INSERT = 0x2D;
inline constexpr Word VK_DELETE = 0x2E;
inline constexpr Word VK_NUMPAD0 = 0x60;
inline constexpr Word VK_MULTIPLY = 0x6A;
inline constexpr Word VK_ADD = 0x6B;
inline constexpr Word VK_SUBTRACT = 0x6D;
inline constexpr Word VK_DECIMAL = 0x6E;
inline constexpr Word VK_DIVIDE = 0x6F;
inline constexpr Word VK_F1 = 0x70;  // VK_F1 + n - 1 is Fn, up to F12
inline constexpr Word VK_F2 = VK_F1 + 1;
inline constexpr Word VK_F12 = 0x7B;
// The key an input method took for its text: each of its texts reaches the control's OnKeyDown as this key
// before the text itself.
inline constexpr Word VK_PROCESSKEY = 0xE5;

// ---- Event types ----------------------------------------------------------------------------------------
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, Integer X, Integer Y)>;
// Handled starts false; a handler that sets it keeps the control from scrolling by itself.
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, Integer WheelDelta,
                                            const TPoint& MousePos, bool& Handled)>;
// Setting Key to 0 consumes the key.
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
// Setting Key to '\0' consumes the character.
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
// Resize starts true; clearing it refuses the new bounds.
using TCanResizeEvent =
    std::function<void(TObject* Sender, Integer& NewWidth, Integer& NewHeight, bool& Resize)>;
// MousePos in client coordinates ((-1, -1) when opened from the keyboard); Handled stops the popup menu.
using TContextPopupEvent = std::function<void(TObject* Sender, const TPoint& MousePos, bool& Handled)>;

// Dragging one control onto another: with dmAutomatic a left press that moves a few pixels starts it;
// dmManual waits for BeginDrag.
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// What a drag carries when OnStartDrag gives one; the program owns it. Without one the dragged control
// itself is the Source of the events.
class TDragObject : public TObject {};

// X and Y in the target's client coordinates. Accept starts true when a handler is assigned.
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, Integer X, Integer Y)>;
using TStartDragEvent = std::function<void(TObject* Sender, TDragObject*& DragObject)>;
// Target is the control dropped on, nullptr when the drag was refused or cancelled.
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, Integer X, Integer Y)>;

// Files dropped from the desktop: whole Windows paths in the order dropped, the point in the control's
// client coordinates, and whether that point lies in the client area.
using TFilesDroppedEvent =
    std::function<void(TObject* Sender, TStrings* Files, const TPoint& Point, bool InClient)>;

// The text an input method commits (a conversion the user confirmed), as it goes into the control.
using TImeCommitEvent = std::function<void(TObject* Sender, const AnsiString& Text)>;

// Input method modes, in the platform's order; the modes past imKata exist for other languages and act as
// imDontCare here.
enum TImeMode {
  imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese, imSHanguel,
  imHanguel
};

// The hint parts: "short|long" (the whole text when there is no '|').
AnsiString GetShortHint(const AnsiString& Hint);
AnsiString GetLongHint(const AnsiString& Hint);
// True when Key (a virtual key, 'A'..'Z' or '0'..'9') is the letter a single "&" marks in Caption, case
// ignored; "&&" stands for a plain "&".
bool IsAccel(Word Key, const AnsiString& Caption);
// True when Text shows nothing: empty, or only blanks, control characters and full-width spaces.
bool ShowsNoText(const AnsiString& Text);

// ---- TControl ---------------------------------------------------------------------------------------------
class TControl : public TComponent {
 public:
  // A plain control with a plain widget of its own (no parent yet, so not shown).
  // REQUIRES: the Qt application exists.
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  AnsiString ClassName() const override { return "TControl"; }
  // With csSetCaption, a caption that still equals the old name follows the new name.
  void SetName(const AnsiString& NewName) override;

  TWinControl* Parent() const { return FParent; }
  // Moves the control (and its widget) onto AParent, or off any parent with nullptr. ParentFont and
  // ParentColor take the new parent's font and colour. Setting a control or one of its children as its own
  // parent raises EInvalidOperation.
  virtual void SetParent(TWinControl* AParent);

  Integer Left() const { return FLeft; }
  Integer Top() const { return FTop; }
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  void SetLeft(Integer Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(Integer Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(Integer Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(Integer Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Position in the parent's client area (a form: on the screen). CanResize may refuse the whole change;
  // negative sizes count as 0. A change of size fires Resize and lays out the children again; any change
  // asks the parent to lay out its aligned controls again.
  virtual void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
  // (0, 0, ClientWidth, ClientHeight); the client area is the whole control unless a border takes a frame.
  TRect ClientRect() const;
  Integer ClientWidth() const;
  Integer ClientHeight() const;
  void SetClientWidth(Integer Value);
  void SetClientHeight(Integer Value);
  // Screen position of the client area's (0, 0).
  TPoint ClientOrigin() const;
  TPoint ClientToScreen(const TPoint& Point) const;
  TPoint ScreenToClient(const TPoint& Point) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and so is every parent up to a visible form.
  virtual bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);

  TColor Color() const { return FColor; }
  // Switches ParentColor off.
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TFont* Font() const { return FFont.get(); }
  // Copies Value; switches ParentFont off.
  void SetFont(const TFont* Value);
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);

  // The control's one text, read and set as Caption or as Text; a change calls CMTextChanged.
  const AnsiString& Caption() const { return FText; }
  void SetCaption(const AnsiString& Value) { SetText(Value); }
  virtual AnsiString Text() const { return FText; }
  virtual void SetText(const AnsiString& Value);
  // True for a button a person presses whose face shows neither a caption nor a picture, so that nothing on
  // it says what it does. Every other control answers false.
  virtual bool BlankButton() const { return false; }
  // The part of the client area the control's caption (and the text its children show) must lie in to be
  // read whole: inside a button's bevel and a panel's bevels and border, beside a check box's mark; the whole
  // client area for the other controls. The desktop check measures captions against it.
  virtual TRect CaptionRoom() const { return ClientRect(); }

  const AnsiString& Hint() const { return FHint; }
  void SetHint(const AnsiString& Value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value) { FPopupMenu = Value; }
  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
  // The help topic F1 opens while the focus is on this control or on one inside it; 0 leaves it to the
  // nearest parent (up to the form) that has one.
  Integer HelpContext() const { return FHelpContext; }
  void SetHelpContext(Integer Value) { FHelpContext = Value; }

  // ---- Dragging onto other controls ----
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  // The pointer over a control that accepts the drop (crNoDrop shows elsewhere).
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  // Immediate starts dragging this control at once; otherwise once the pointer has moved Threshold pixels
  // (-1: 5) with the left button held. A drag already under way is left as it is.
  void BeginDrag(bool Immediate, Integer Threshold = -1);
  // Drops on the control under the pointer when Drop is true and its last DragOver accepted; otherwise
  // cancels (that control hears dsDragLeave). OnEndDrag fires either way. Releasing the left button ends
  // a drag with Drop, Escape and the right button cancel it.
  void EndDrag(bool Drop);
  bool Dragging() const;
  // The drag's road into the control under the pointer: the events with the pointer in client coordinates.
  virtual void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept);
  virtual void DragDrop(TObject* Source, Integer X, Integer Y);

  // Paint requests: Invalidate paints later, Repaint (and Refresh) paints now, Update paints what is pending.
  void Invalidate();
  // Paints the part Rect of the client area later (the rest keeps what it shows).
  void InvalidateRect(const TRect& Rect);
  void Update();
  void Repaint();
  void Refresh() { Repaint(); }
  // Moves the control above (below) its siblings. Windowed controls always stand above painted ones.
  void BringToFront();
  void SendToBack();

  // Fires OnClick, exactly as a left press released inside the control does.
  virtual void Click();
  virtual void DblClick();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;
  TCanResizeEvent OnCanResize;
  TContextPopupEvent OnContextPopup;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;

  // How a popup menu opens at a screen point; the menu unit sets it (nothing opens while it is unset).
  static std::function<void(TPopupMenu* Menu, const TPoint& ScreenPos, TControl* Owner)> PopupHook;

  // The control messages, as overridable handlers. The defaults fire the events (mouse enter and leave),
  // push the state into the widget and repaint.
  virtual void CMMouseEnter();
  virtual void CMMouseLeave();
  virtual void CMEnabledChanged();
  virtual void CMVisibleChanged();
  virtual void CMFontChanged();
  virtual void CMTextChanged();
  virtual void CMColorChanged();
  virtual void CMParentFontChanged();
  virtual void CMParentColorChanged();
  // A dialog key (Tab, Enter, Escape, arrows) that the focused control did not take; true when handled.
  virtual bool CMDialogKey(Word Key, TShiftState Shift);
  // A shortcut letter typed with Alt (Key is its virtual key, 'A'..'Z' or '0'..'9'), offered to every
  // control of the form until one takes it; true when taken.
  virtual bool CMDialogChar(Word Key);

  // The platform's own access. The widget lives as long as the control.
  QWidget* Widget() const { return FWidget; }
  // The control whose widget this is, or nullptr.
  static TControl* FromWidget(const QWidget* Widget);
  // Called for the events of the control's widget (and of any inner widget given to WatchWidget); true
  // when the event is used up. Exceptions from handlers go to Application->HandleException.
  virtual bool WidgetEvent(QWidget* Watched, QEvent* Event);

 protected:
  // REQUIRES: AWidget is a new widget without a parent; the control takes it over.
  TControl(TComponent* AOwner, QWidget* AWidget);

  virtual void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void MouseMove(TShiftState Shift, Integer X, Integer Y);
  virtual bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos);
  // The context menu: OnContextPopup first, then PopupMenu at the pointer.
  virtual void DoContextPopup(const TPoint& MousePos, bool& Handled);
  virtual void Resize();
  virtual bool CanResize(Integer& NewWidth, Integer& NewHeight);
  // The width of the frame around the client area on each side (0 for most controls).
  virtual Integer BorderInset() const { return 0; }
  // Paints the control when it paints itself (see TCustomControl); false leaves the widget's own painting.
  virtual bool PaintWidget() { return false; }
  // Routes an inner widget's events (the line edit inside a combo box, say) through WidgetEvent.
  void WatchWidget(QWidget* Inner);
  // Inner, watched before, is the control's no more (it goes).
  void UnwatchWidget(QWidget* Inner);
  // Applies the colour, font and text of the control to a widget that shows them by itself.
  virtual void ApplyWidgetPalette();

  // Keyboard and focus belong to windowed controls; the plain control ignores them.
  virtual bool WidgetKeyEvent(QWidget* Watched, QKeyEvent* Event, bool Press);
  // The window system moved or resized a top-level window: takes the new bounds without asking CanResize.
  void BoundsChangedByWindow(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight);

  // A left press with DragMode dmAutomatic: BeginDrag(false). A control that drags only from some of its
  // places (a tree view from its nodes) looks at the press first.
  virtual void BeginAutoDrag() { BeginDrag(false); }
  // The drag starts (OnStartDrag) and ends (OnEndDrag, Target nullptr when nothing took it).
  virtual void DoStartDrag(TDragObject*& DragObject);
  virtual void DoEndDrag(TObject* Target, Integer X, Integer Y);

  bool FTearingDown = false;

 private:
  friend class TWinControl;
  friend class TCustomForm;
  friend class TControlBridge;
  friend class TDragManager;
  void AttachWidget(QWidget* AWidget);
  void RequestAlign();
  void UpdateAnchorRules();
  // Puts the widget where the control's bounds say, within its parent's scrolled client area.
  virtual void ApplyGeometry();
  void ApplyVisibility();
  void ApplyHint();
  bool DispatchMouse(QWidget* Watched, QEvent* Event);
  bool CheckNewSize(Integer& AWidth, Integer& AHeight);

  QWidget* FWidget = nullptr;
  std::unique_ptr<TControlBridge> FBridge;
  std::shared_ptr<bool> FAlive;
  TWinControl* FParent = nullptr;
  Integer FLeft = 0;
  Integer FTop = 0;
  Integer FWidth = 0;
  Integer FHeight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors = akLeft | akTop;
  TPoint FAnchorRules;
  TPoint FOriginalParentSize;
  bool FAnchorMove = false;
  bool FVisible = true;
  bool FEnabled = true;
  TColor FColor = clWindow;
  bool FParentColor = true;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FFontFromParent = false;
  AnsiString FText;
  AnsiString FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;
  TControlStyle FControlStyle = csClickEvents | csDoubleClicks;
  Integer FHelpContext = 0;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
  bool FClicked = false;
  bool FMouseIn = false;
  int FDispatchDepth = 0;
};

// ---- TWinControl -----------------------------------------------------------------------------------------
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  // Frees every control it parents, whoever owns them.
  ~TWinControl() override;
  AnsiString ClassName() const override { return "TWinControl"; }

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  // In stacking order, the bottom one first. REQUIRES: 0 <= Index < ControlCount().
  TControl* Controls(int Index) const;
  // True for this control and every control on it, at any depth.
  bool ContainsControl(const TControl* Control) const;

  // Place in the parent's tab order (-1 without a parent); a value past the end puts it last.
  Integer TabOrder() const;
  void SetTabOrder(Integer Value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }
  // Visible and enabled, and so is every parent up to its form (false without a form).
  virtual bool CanFocus() const;
  // The control is its form's active control and the form is the active form.
  bool Focused() const;
  // Makes the control its form's active control; raises EInvalidOperation when it cannot take the focus.
  virtual void SetFocus();
  // Focuses the next (or previous) control after CurControl in tab order among this control's children
  // and theirs; CheckTabStop skips controls without TabStop, and without it only direct children count.
  void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);
  TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                               bool CheckParent) const;
  // Every windowed control below this one in tab order, each followed by its own children.
  void GetTabOrderList(std::vector<TWinControl*>& List) const;

  // Lays out the aligned and anchored children again.
  void Realign();
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();

  // Enter and exit come when the focus moves into and out of this control (or one of its children).
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  // The key handlers fire the events; a form's KeyPreview sees the key first. F1 that nobody consumed
  // opens the help topic of the nearest HelpContext, from the focused control up.
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyUp(Word& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void DoEnter();
  virtual void DoExit();

  // ---- Files dropped from the desktop ----
  // On, the control takes files dropped on it (a drop on a control inside it that takes none comes here).
  bool AcceptFiles() const { return FAcceptFiles; }
  void SetAcceptFiles(bool Value);
  TFilesDroppedEvent OnFilesDropped;

  // ---- A sheet over the window ----
  // On, the control is a sheet the screen opens over its other controls and closes again (a panel with its
  // own close button): while it shows, what it covers waits under it, as under a dialog, and is not to be
  // reached (the desktop check does not count them as lying under it).
  bool LiesOver() const { return FLiesOver; }
  void SetLiesOver(bool Value) { FLiesOver = Value; }

  // ---- Input method ----
  // Fires after each text an input method commits into the control (and not when nothing went in). Each
  // text the method composes or commits comes first as the key VK_PROCESSKEY down (the form's KeyPreview,
  // then OnKeyDown); when that moves the focus (an editor opened), the text goes where the focus went.
  TImeCommitEvent OnImeCommit;
  // The mode ApplyImeMode last gave the window (imDontCare before). The window system takes only what it
  // can of a mode (input methods on or off, Latin or not); which kana and which width stay kept here.
  TImeMode AppliedImeMode() const { return FAppliedImeMode; }

  // ---- Window shape ----
  // Shapes the window as a rectangle with round corners, CornerWidth x CornerHeight ellipses, in the
  // control's own coordinates ((0, 0) its top-left corner; the right and bottom edges lie outside, as the
  // system's regions have them): what lies outside shows the parent and takes no mouse.
  // ClearWindowRegion gives back the plain rectangle.
  void SetRoundRectRegion(const TRect& Rect, Integer CornerWidth, Integer CornerHeight);
  void ClearWindowRegion();
  bool HasWindowRegion() const { return FHasRegion; }
  // Inside the window's shape (its rectangle when it has no region).
  bool PtInWindowRegion(const TPoint& P) const;

  bool CMDialogKey(Word Key, TShiftState Shift) override;
  bool CMDialogChar(Word Key) override;
  void CMFontChanged() override;
  void CMColorChanged() override;
  // Hiding or disabling a control that holds the focus takes its form's focus away from it.
  void CMVisibleChanged() override;
  void CMEnabledChanged() override;
  bool WidgetEvent(QWidget* Watched, QEvent* Event) override;

 protected:
  TWinControl(TComponent* AOwner, QWidget* AWidget);
  // The order VCL lays out in: alTop, alBottom, alLeft, alRight, alClient, then anchored controls.
  // AControl, the control whose change asked for the layout, goes first among equals.
  virtual void AlignControls(TControl* AControl, TRect& Rect);
  // The part of the client area aligned controls share (a panel leaves its bevels and border out).
  virtual void AdjustClientRect(TRect& Rect) const;
  // How far the client area is scrolled: the child at (Left, Top) shows at (Left, Top) minus this.
  virtual TPoint ScrollOffset() const { return TPoint{0, 0}; }
  // The widget the children's widgets live in: the control's own, or the content a scaled form shows its
  // layout in.
  virtual QWidget* ChildHost() const { return Widget(); }
  // A windowed control that takes these keys itself (an edit its arrows) returns true; the default takes
  // none of Tab, Enter, Escape and the arrows, so they become dialog keys.
  virtual bool WantsKey(Word Key, TShiftState Shift) const;
  bool WidgetKeyEvent(QWidget* Watched, QKeyEvent* Event, bool Press) override;
  // Called for files dropped on the control; fires OnFilesDropped.
  virtual void FilesDropped(TStrings* Files, const TPoint& Point, bool InClient);

 private:
  friend class TControl;
  friend class TCustomForm;
  friend void ApplyImeMode(TWinControl* Control, TImeMode Mode);
  bool FileDropEvent(QWidget* Watched, QEvent* Event);
  bool ImeCommitEvent(QWidget* Watched, QEvent* Event);
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  void AlignControl(TControl* AControl);
  void NotifyChildren(bool Font);
  void Restack();

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  Integer FWantedTabOrder = -1;
  bool FTabStop = false;
  bool FAcceptFiles = false;
  bool FLiesOver = false;
  bool FHasRegion = false;
  TImeMode FAppliedImeMode = imDontCare;
  int FAlignLevel = 0;
  bool FAligning = false;
  bool FAlignPending = false;
};

// The form a control stands on (the control itself when it is one), or nullptr.
TCustomForm* GetParentForm(const TControl* Control);

// ---- Self-painting controls ------------------------------------------------------------------------------
// Told of every line of text a self-painting control paints that does not lie whole inside its room (its
// caption room, a grid's cell) and inside the rectangle it was clipped to, or that a child control of its
// covers in part: text a person cannot read whole. The desktop check listens; nothing else does.
struct TDrawnText;
using TTextTrace = std::function<void(const TDrawnText&)>;
using TTextCutObserver =
    std::function<void(const TControl* Control, const AnsiString& Line, const TRect& LineCell, const TRect& Room)>;
void SetTextCutObserver(TTextCutObserver Observer);
const TTextCutObserver& TextCutObserver();
// The canvas trace that tells the observer of the lines Control paints outside Room and, with
// ChildrenCover, of those a visible child of Control covers in part (Room is then the child's bounds).
TTextTrace TextCutTrace(const TControl* Control, const TRect& Room, bool ChildrenCover = false);

// A control without a window of its own in the original platform (a label, a shape): it never takes the
// focus and stands below windowed siblings. Paint draws on Canvas in client coordinates.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  AnsiString ClassName() const override { return "TGraphicControl"; }
  TCanvas* Canvas() const { return FCanvas.get(); }

 protected:
  virtual void Paint() {}
  bool PaintWidget() override;

 private:
  std::unique_ptr<TCanvas> FCanvas;
};

// A windowed control that paints itself: the background is filled with Color, then Paint draws on Canvas.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  AnsiString ClassName() const override { return "TCustomControl"; }
  TCanvas* Canvas() const { return FCanvas.get(); }

 protected:
  virtual void Paint() {}
  bool PaintWidget() override;
  // Off leaves the background unfilled, so the parent shows through where Paint draws nothing.
  void SetFillsBackground(bool Value);
  // On, the window takes the keyboard focus when the form gives it (a painted button); off by default, so
  // keys then stay with the window that had them.
  void SetTakesFocus(bool Value);

 private:
  std::unique_ptr<TCanvas> FCanvas;
};

// ---- Mouse -----------------------------------------------------------------------------------------------
class TMouse {
 public:
  // The pointer on the screen.
  TPoint CursorPos() const;
  void SetCursorPos(const TPoint& Value);
  // True when a mouse is attached (always, on this platform).
  bool MousePresent() const { return true; }
};

// The Shift, Alt and Ctrl keys and the mouse buttons held down now.
TShiftState KeyboardShiftState();

// The screen rectangle the pointer is to stay in; nullptr frees it. The window system here cannot hold the
// pointer, so the rectangle (brought inside the screen) is only kept, for GetClipCursor. True.
bool ClipCursor(const TRect* Rect);
// The rectangle ClipCursor keeps, the whole screen while the pointer is free. True.
bool GetClipCursor(TRect& Rect);
// The longest time between the two presses of a double click, in milliseconds (the desktop's setting).
Cardinal GetDoubleClickTime();

extern TMouse* Mouse;

// ---- Qt boundary helpers ---------------------------------------------------------------------------------
// The virtual key of a Qt key event (0 when it has none) and the shift state of its modifiers.
Word VirtualKeyOf(const QKeyEvent* Event);
TShiftState ShiftStateOf(const QKeyEvent* Event);
// The Qt key that VirtualKeyOf maps back to Key (0 when none).
int QtKeyOf(Word Key);
