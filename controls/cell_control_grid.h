// TCellControlGrid, the string grid both data-entry grids of the program stand on: the registry of cell
// controls and the control it lays over the current cell, the buttons it paints into cells, the colours of
// selected and focused cells, the striped style and the direction Enter walks in. The grid owns its
// registry; the controls belong to their form (a control freed first simply leaves the grid). Main thread.
#pragma once

#include <functional>
#include <memory>

#include "controls/cell_control.h"
#include "platform/vcl/grids.h"

// gsNormal also names a state of the platform grid, so that one value is written TGridStyle::gsNormal.
enum class TGridStyle { gsNormal, gsStriped };
inline constexpr TGridStyle gsStriped = TGridStyle::gsStriped;
enum TGridHoukou { gsDown, gsRight };

// After a cell control was shown: the control and the text it now holds.
using TCtrlGridShowEvent = std::function<void(TObject* Sender, TWinControl* Ctrl, const AnsiString& Text)>;
// Before a cell control is hidden: Text is what goes back into the cell and may be changed.
using TCtrlGridHideEvent =
    std::function<void(TObject* Sender, Integer ACol, Integer ARow, TWinControl* Ctrl, AnsiString& Text)>;
using TCtGridShowEvent = TCtrlGridShowEvent;
using TCtGridHideEvent = TCtrlGridHideEvent;

inline constexpr TColor kDefaultCellSelectColor = 13303754;  // pale green
inline constexpr TColor kDefaultCellForcusColor = 16769535;  // pale pink

class TCellControlGrid : public TStringGrid {
 public:
  explicit TCellControlGrid(TComponent* AOwner);
  ~TCellControlGrid() override;
  AnsiString ClassName() const override { return "TCellControlGrid"; }

  TCellControls* CellControls() const { return FCellControls.get(); }
  // Setting True brings the current cell's control up at once.
  bool ShowControls() const { return FShowControls; }
  void SetShowControls(bool Value);
  // The setters below repaint when the value changes.
  TGridStyle GridStyle() const { return FGridStyle; }
  void SetGridStyle(TGridStyle Value);
  TGridHoukou GridHoukou() const { return FGridHoukou; }
  void SetGridHoukou(TGridHoukou Value);
  TColor StripeColor() const { return FStripeColor; }
  void SetStripeColor(TColor Value);
  TColor CellSelectColor() const { return FCellSelectColor; }
  void SetCellSelectColor(TColor Value);
  TColor CellForcusColor() const { return FCellForcusColor; }
  void SetCellForcusColor(TColor Value);

  // HideCellControl, then ShowCellControl for the cell.
  void RefreshCellControl(Integer ACol, Integer ARow);
  // Lays the cell's control over the cell (in the coordinates of the grid's parent) and gives it the cell's
  // text, when the cell has one, the grid is editing and ShowControls is on, and the cell lies whole on
  // screen. A button stays hidden: the grid paints it.
  void ShowCellControl(Integer ACol, Integer ARow);
  // Takes the shown control's text back into its cell (through SetEditText) and hides it; a tree view stays
  // where it is and keeps its text.
  void HideCellControl();
  TWinControl* CellControlAt(Integer ACol, Integer ARow) const;
  Integer FindCellControl(Integer ACol, Integer ARow) const;
  TWinControl* ShownControl() const { return FShownControl; }
  Integer ShownCol() const { return FShownCol; }
  Integer ShownRow() const { return FShownRow; }

  TCtrlGridShowEvent OnControlShow;
  TCtrlGridHideEvent OnControlHide;

 protected:
  // The cell has a control the grid would show: registered, goEditing on and ShowControls on.
  bool HasCellControl(Integer ACol, Integer ARow) const;
  // The default text of the cell's entry; empty without one.
  AnsiString EntryTextAt(Integer ACol, Integer ARow) const;
  // The shown control is a button the grid paints.
  bool ShownIsButton() const;

  // Never over a cell that has a control.
  bool CanEditShow() override;
  // Once the cell is accepted, its control follows.
  bool SelectCell(Integer ACol, Integer ARow) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // The first step of the Enter walk: on the last row (gsDown) or column (gsRight) the current cell moves
  // to the first data cell of the next column (row), wrapping round, and Key stays Enter; elsewhere Key
  // becomes the down (right) arrow for the grid to take.
  void EnterWalk(Word& Key);
  // The editor closes and opens again, so it stands on the cell the walk reached.
  void ReopenEditor();

  // A painted button: the face (bevel 1) over the cell, the control's caption centred in its font, and
  // with Framed a one-pixel 3-D frame (sunken when Pressed). A cell other than the current one is measured
  // to its full column width and row height. Only while painting.
  void DrawButtonCell(Integer ACol, Integer ARow, bool Pressed, bool Framed);
  // The look of the current cell's painted button: pressed while the mouse holds it inside the cell (or a
  // key holds it).
  bool ButtonLooksPressed() const { return FButtonLook; }
  void SetButtonLook(bool Pressed);
  // The rectangle of a cell measured to its full size from its top-left corner when it is not current.
  TRect FullCellRect(Integer ACol, Integer ARow) const;

  // A left press on the current cell's painted button holds it; moving in and out of the cell shows it
  // pressed or released; releasing inside clicks it.
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

  // Background of a data cell by the style: the grid's Color, StripeColor on even rows when striped.
  TColor StripedColor(Integer ARow) const;

 private:
  void HideEditorWindowOnly();
  void Watch(TWinControl* Control);

  std::unique_ptr<TCellControls> FCellControls;
  bool FShowControls = true;
  TGridStyle FGridStyle = TGridStyle::gsNormal;
  TGridHoukou FGridHoukou = gsDown;
  TColor FStripeColor;
  TColor FCellSelectColor = kDefaultCellSelectColor;
  TColor FCellForcusColor = kDefaultCellForcusColor;
  TWinControl* FShownControl = nullptr;
  Integer FShownCol = -1;
  Integer FShownRow = -1;
  bool FButtonHeld = false;
  bool FPointerInside = false;
  bool FButtonLook = false;
};
