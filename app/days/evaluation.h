// TRy_Kiroku2F, the evaluation and guidance screen "食事指導": one client's recorded day with the client's
// header and body comment, the dishes with their pictures and meal photos, the meal totals and targets, the
// spinning top captured on the daily record screen, the day's chart and animation, one guidance memo per food
// group and the general guidance of the day. It only reads; the day is loaded into a matrix of the screen's own,
// so the caller's day matrix stays as it was. Kiroku2_Call creates, shows and frees it. Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"

class TImage;
class TStringGrid;

// Shows the evaluation screen modally for the client Code and the day Date (0: today). KomaImage is the
// spinning top to show (its picture is copied), Totals the meal-totals grid whose cells (totals, unit row and
// targets) are copied into the screen's. Mode is kept and changes nothing on the screen.
void Kiroku2_Call(Integer Mode, const AnsiString& Code, TImage* KomaImage, TStringGrid* Totals, TDateTime Date);
