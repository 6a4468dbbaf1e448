// Printing a form as the screens do: the print dialog first (Cancel prints nothing), then either the
// form's picture stretched over the page beside a small margin mark (PrintFormImage, through
// PrintBitmapFitted) or the platform's own form printing fitted to the page (PrintFormFitted, which
// PrintFormLast repeats in the orientation chosen last). Main thread only.
#pragma once

#include "platform/rtl/sys_types.h"
#include "platform/vcl/printers.h"

class TBitmap;
class TCustomForm;

// Turns the printer to orientation and shows the print dialog; on OK prints the form's picture with
// PrintBitmapFitted, the job titled with the form's caption.
void PrintFormImage(TCustomForm* form, TPrinterOrientation orientation);
// Turns the printer to orientation and shows the print dialog; on OK prints the form fitted to the page and
// remembers the dialog's orientation in LastPrintOrientation.
void PrintFormFitted(TCustomForm* form, TPrinterOrientation orientation);
// PrintFormFitted in LastPrintOrientation.
void PrintFormLast(TCustomForm* form);
// One job titled title: the bitmap, carried through a big bitmap of its size and colours, stretched into
// (160, 40)-(page width - 40, page height - 40) in dots, and a "・" of 10 points at (134, page height div 2
// - 8) in the left margin. A failure aborts the job and is passed on.
void PrintBitmapFitted(const TBitmap* bitmap, const AnsiString& title);
