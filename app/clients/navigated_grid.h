// A data-aware grid under its record navigator, both over one data source, in a panel of their own: the
// way the client screens show a client's detail records. The owner owns all three. Main thread only.
#pragma once

#include "platform/vcl/controls.h"

class TDataSource;
class TDBGrid;
class TDBNavigator;

// The panel "<Name>PnL" aligned by Align in Parent (Width wide when it is aligned left or right), holding
// the navigator NavigatorName at its top and the grid Name under it; Navigator receives the navigator.
TDBGrid* NewNavigatedGrid(TComponent* Owner, TWinControl* Parent, const char* Name, const char* NavigatorName,
                          TDataSource* Source, TAlign Align, Integer Width, TDBNavigator*& Navigator);
