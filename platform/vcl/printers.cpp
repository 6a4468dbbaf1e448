/*
 * Sends print jobs through one Qt device, either to a system printer or to a PDF file. TPrinter's
 * setters here refuse to act during a job; otherwise they store the choice and call Configure,
 * which brings the device and the canvas font scale in line, so page metrics are right before a
 * job starts. BeginDoc settles the output file and opens the canvas on the device, NewPage moves
 * on, and EndDoc or Abort closes the canvas and configures again for the next job. The shared
 * printer and the print folder live in function statics.
 */
#include "platform/vcl/printers.h"

#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

#include "platform/rtl/date_time.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/qt_text.h"

namespace {

// A PDF page is drawn at the resolution of the office printers the layouts were made for.
constexpr int kPdfResolution = 600;

std::unique_ptr<TPrinter>& PrinterSlot() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}

// The Qt page size of a paper number; false for a number the printer does not know.
bool PaperPageSize(Integer Paper, QPageSize::PageSizeId& Id) {
  switch (Paper) {
    case DMPAPER_LETTER: Id = QPageSize::Letter; return true;
    case DMPAPER_A3: Id = QPageSize::A3; return true;
    case DMPAPER_A4: Id = QPageSize::A4; return true;
    case DMPAPER_A5: Id = QPageSize::A5; return true;
    case DMPAPER_B4: Id = QPageSize::JisB4; return true;
    case DMPAPER_B5: Id = QPageSize::JisB5; return true;
    default: return false;
  }
}

AnsiString& PrintFolderSetting() {
  static AnsiString folder = "C:\\Zimra\\Print";
  return folder;
}

}  // namespace

TPrinter::TPrinter()
    : FDevice(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      FCanvas(std::make_unique<TCanvas>()),
      FPrinters(std::make_unique<TStringList>()) {
  // The names are read once, here, so a printer installed later is not in the list. Configure
  // needs the list filled, because an empty one means PDF output.
  for (const QString& name : QPrinterInfo::availablePrinterNames()) FPrinters->Add(FromQString(name));
  Configure();
}

TPrinter::~TPrinter() {
  if (FPrinting) {
    // A job still open when the printer goes is given up, not half written.
    FDevice->abort();
    FCanvas->EndPaint();
    if (!FJobFile.empty()) QFile::remove(QString::fromStdString(HostPath(FJobFile)));
  }
}

TStrings* TPrinter::Printers() const { return FPrinters.get(); }

bool TPrinter::ToFile() const { return FNextJobToFile || !FPrintToFile.empty() || FPrinters->Count() == 0; }

Integer TPrinter::PrinterIndex() const {
  if (FPrinterIndex >= 0) return FPrinterIndex;
  // The result is still negative when the system has no default printer or its name is not in the
  // list; Configure then takes the first printer.
  return FPrinters->IndexOf(FromQString(QPrinterInfo::defaultPrinterName()));
}

void TPrinter::SetPrinterIndex(Integer Value) {
  if (FPrinting) throw EPrinter(vcl_msg::SPrinting);
  if (Value < -1 || Value >= FPrinters->Count()) throw EPrinter(vcl_msg::SInvalidPrinter);
  FPrinterIndex = Value;
  Configure();
}

void TPrinter::SetPrintToFile(const AnsiString& FileName) {
  if (FPrinting) throw EPrinter(vcl_msg::SPrinting);
  FPrintToFile = FileName;
  Configure();
}

void TPrinter::PrintNextJobToFile(const AnsiString& FileName) {
  if (FPrinting) throw EPrinter(vcl_msg::SPrinting);
  // The flag is kept apart from the name because an empty name is a valid choice: it asks for a
  // new file in the print folder.
  FNextJobToFile = true;
  FNextJobFile = FileName;
  Configure();
}

void TPrinter::ForgetNextJobFile() {
  if (FPrinting) throw EPrinter(vcl_msg::SPrinting);
  FNextJobToFile = false;
  FNextJobFile.clear();
  Configure();
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
  if (FPrinting) throw EPrinter(vcl_msg::SPrinting);
  FOrientation = Value;
  Configure();
}

void TPrinter::SetPaperSize(Integer Value) {
  if (FPrinting) throw EPrinter(vcl_msg::SPrinting);
  QPageSize::PageSizeId id;
  if (!PaperPageSize(Value, id)) throw EPrinter(Format(vcl_msg::SInvalidPaperSize, {Value}));
  FPaperSize = Value;
  // From now on Configure also forces the paper on a system printer, which until then keeps its
  // own.
  FPaperSet = true;
  Configure();
}

void TPrinter::Configure() {
  QPrinter* device = FDevice.get();
  QPageSize::PageSizeId paper = QPageSize::A4;
  PaperPageSize(FPaperSize, paper);
  if (ToFile()) {
    device->setOutputFormat(QPrinter::PdfFormat);
    device->setResolution(kPdfResolution);
    device->setPageSize(QPageSize(paper));
    // Without margins the printable area is the whole sheet, so the physical offsets are 0.
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  } else {
    device->setOutputFormat(QPrinter::NativeFormat);
    const Integer index = PrinterIndex();
    // Strings(0) exists here: with an empty list ToFile() is true and this branch is not reached.
    device->setPrinterName(ToQString(index >= 0 ? FPrinters->Strings(index) : FPrinters->Strings(0)));
    if (FPaperSet) device->setPageSize(QPageSize(paper));
  }
  // The canvas origin is the corner of the printable area, as on a printer's device context.
  device->setFullPage(false);
  device->setPageOrientation(FOrientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  FCanvas->Font()->SetPixelsPerInch(device->resolution());
}

// Only picks a name; the file itself is made when BeginDoc opens it. The time counts whole
// seconds, so a second job within 09:30:05 finds "20240131_093005.pdf" taken and gets
// "20240131_093005_2.pdf".
AnsiString TPrinter::NewFolderFile() const {
  const AnsiString folder = ExcludeTrailingPathDelimiter(PrintFolder());
  if (!DirectoryExists(folder) && !ForceDirectories(folder)) {
    throw EPrinter(Format(vcl_msg::SPrintFileError, {folder}));
  }
  const AnsiString base = folder + "\\" + FormatDateTime("yyyymmdd_hhnnss", Now());
  AnsiString name = base + ".pdf";
  for (Integer n = 2; FileExists(name); ++n) name = base + "_" + IntToStr(n) + ".pdf";
  return name;
}

void TPrinter::BeginDoc() {
  if (FPrinting) throw EPrinter(vcl_msg::SPrinting);
  Configure();
  // The dialog's file serves this job only, whether or not it starts.
  const bool toFile = FNextJobToFile || !FPrintToFile.empty() || FPrinters->Count() == 0;
  // The one-job choice wins even when its name is empty: with PrintToFile set to "C:\a.pdf" and an
  // empty next-job name, the job goes to a new file in the print folder, not to a.pdf.
  AnsiString file = FNextJobToFile ? FNextJobFile : FPrintToFile;
  FNextJobToFile = false;
  FNextJobFile.clear();
  QPrinter* device = FDevice.get();
  try {
    if (toFile && file.empty()) file = NewFolderFile();
    if (!file.empty()) {
      const QString host = QString::fromStdString(HostPath(file));
      // Qt would only warn and print nowhere: a file that cannot be made is the caller's error.
      QFile probe(host);
      // Opening for writing creates the file, or empties one already there.
      if (!probe.open(QIODevice::WriteOnly)) throw EPrinter(Format(vcl_msg::SPrintFileError, {file}));
      probe.close();
      device->setOutputFileName(host);
    } else {
      // Clears the name an earlier PDF job left on the device.
      device->setOutputFileName(QString());
    }
  } catch (...) {
    Configure();  // the metrics of the job that may come next
    throw;
  }
  FJobFile = file;
  device->setDocName(ToQString(FTitle));
  device->setCopyCount(FCopies);
  FCanvas->SetPenPos(Point(0, 0));
  FCanvas->BeginPaint(device);
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
}

void TPrinter::EndDoc() {
  if (!FPrinting) throw EPrinter(vcl_msg::SNotPrinting);
  FPrinting = false;
  FPageNumber = 0;
  // Closing the canvas finishes the job. Configure has to wait for it, since Qt refuses to change
  // these settings while the device is being painted on.
  FCanvas->EndPaint();
  // The metrics of the next job (the dialog's file served this one only).
  Configure();
}

void TPrinter::NewPage() {
  if (!FPrinting) throw EPrinter(vcl_msg::SNotPrinting);
  FDevice->newPage();
  FCanvas->SetPenPos(Point(0, 0));
  ++FPageNumber;
}

void TPrinter::Abort() {
  if (!FPrinting) throw EPrinter(vcl_msg::SNotPrinting);
  // The device must be aborted before the canvas closes, or closing it would complete the job. The
  // file is removed last, when nothing writes to it any more.
  FDevice->abort();
  FCanvas->EndPaint();
  FPrinting = false;
  FAborted = true;
  FPageNumber = 0;
  if (!FJobFile.empty()) QFile::remove(QString::fromStdString(HostPath(FJobFile)));
  Configure();
}

Integer TPrinter::DeviceCaps(Integer Index) const {
  const int resolution = FDevice->resolution();
  const QPageLayout layout = FDevice->pageLayout();
  const QRect full = layout.fullRectPixels(resolution);
  const QRect paint = layout.paintRectPixels(resolution);
  auto millimetres = [resolution](int pixels) {
    // For an A4 PDF page, 4961 pixels x 25.4 / 600 = 210.02, which rounds to 210 mm.
    return static_cast<Integer>(std::lround(pixels * 25.4 / resolution));
  };
  switch (Index) {
    case HORZSIZE: return millimetres(paint.width());
    case VERTSIZE: return millimetres(paint.height());
    case HORZRES: return paint.width();
    case VERTRES: return paint.height();
    case LOGPIXELSX:
    case LOGPIXELSY: return resolution;
    case PHYSICALWIDTH: return full.width();
    case PHYSICALHEIGHT: return full.height();
    case PHYSICALOFFSETX: return paint.left();
    case PHYSICALOFFSETY: return paint.top();
    default: return 0;
  }
}

AnsiString PrintFolder() { return PrintFolderSetting(); }
void SetPrintFolder(const AnsiString& Folder) { PrintFolderSetting() = Folder; }

TPrinter* Printer() {
  auto& slot = PrinterSlot();
  if (!slot) slot = std::make_unique<TPrinter>();
  return slot.get();
}

TPrinter* SetPrinter(TPrinter* NewPrinter) {
  auto& slot = PrinterSlot();
  // release() gives up the old printer without deleting it, so it can be returned; the slot then
  // owns NewPrinter. After nullptr, the next Printer() call makes a fresh one.
  TPrinter* old = slot.release();
  slot.reset(NewPrinter);
  return old;
}

Integer GetDeviceCaps(const TPrinter* APrinter, Integer Index) {
  return APrinter != nullptr ? APrinter->DeviceCaps(Index) : 0;
}
