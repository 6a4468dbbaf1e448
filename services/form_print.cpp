/*
 * Sends a form to the shared printer by one of two routes, its picture drawn as a job here or the
 * platform's form printing. Both turn the printer before the dialog opens, so that the dialog
 * starts in the requested orientation.
 */
#include "services/form_print.h"

#include <memory>

#include "base/print_job.h"
#include "controls/big_bitmap.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/common_dialogs.h"
#include "platform/vcl/forms.h"

void PrintFormImage(TCustomForm* form, TPrinterOrientation orientation) {
  Printer()->SetOrientation(orientation);
  TPrintDialog dialog(nullptr);
  if (!dialog.Execute()) return;
  // The caller owns the picture; the pointer frees it even when printing raises.
  std::unique_ptr<TBitmap> image(form->GetFormImage());
  PrintBitmapFitted(image.get(), form->Caption());
}

void PrintFormFitted(TCustomForm* form, TPrinterOrientation orientation) {
  Printer()->SetOrientation(orientation);
  TPrintDialog dialog(nullptr);
  if (!dialog.Execute()) return;
  form->SetPrintScale(poPrintToFit);
  form->Print();
  LastPrintOrientation = dialog.Orientation();
}

void PrintFormLast(TCustomForm* form) { PrintFormFitted(form, LastPrintOrientation); }

void PrintBitmapFitted(const TBitmap* bitmap, const AnsiString& title) {
  TPrinter* printer = Printer();
  const Integer pageHeight = printer->PageHeight();
  printer->SetTitle(title);
  printer->BeginDoc();
  try {
    TBigBitmap big;
    big.Assign(bitmap);
    TCanvas* canvas = printer->Canvas();
    canvas->StretchDraw(Rect(160, 40, printer->PageWidth() - 40, pageHeight - 40), &big);
    canvas->Font()->SetSize(10);
    canvas->Font()->SetColor(clBlack);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clWhite);
    canvas->TextOut(134, pageHeight / 2 - 8, "・");
    printer->EndDoc();
  } catch (...) {
    // EndDoc may fail after the job has closed, so Abort runs only while one is open. BeginDoc
    // stands outside the try, as its failure leaves nothing to abort here.
    if (printer->Printing()) printer->Abort();
    throw;
  }
}
