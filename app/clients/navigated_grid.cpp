/*
 * Creates the panel first, because the navigator and the grid are both parented to it, then docks
 * the navigator to its top and lets the grid fill what is left.
 */
#include "app/clients/navigated_grid.h"

#include "platform/vcl/db_ctrls.h"
#include "platform/vcl/db_grids.h"
#include "platform/vcl/panel.h"

TDBGrid* NewNavigatedGrid(TComponent* Owner, TWinControl* Parent, const char* Name, const char* NavigatorName,
                          TDataSource* Source, TAlign Align, Integer Width, TDBNavigator*& Navigator) {
  auto* box = new TPanel(Owner);
  box->SetName(AnsiString(Name) + "PnL");
  box->SetParent(Parent);
  box->SetAlign(Align);
  box->SetWidth(Width);
  // A VCL panel takes over its name as caption, so the text is cleared after SetName.
  box->SetCaption("");
  Navigator = new TDBNavigator(Owner);
  Navigator->SetName(NavigatorName);
  Navigator->SetParent(box);
  Navigator->SetAlign(alTop);
  Navigator->SetDataSource(Source);
  auto* grid = new TDBGrid(Owner);
  grid->SetName(Name);
  grid->SetParent(box);
  grid->SetAlign(alClient);
  grid->SetDataSource(Source);
  return grid;
}
