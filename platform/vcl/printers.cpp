#include "platform/vcl/printers.h"

#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

#include "platform/rtl/format.h"
#include "platform/rtl/host_path.h"
#include "platform/vcl/qt_text.h"

namespace {

// A PDF page is drawn at the resolution of the office printers the layouts were made for.
constexpr int kPdfResolution = 600;

std::unique_ptr<TPrinter>& PrinterSlot() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}

}  // namespace

TPrinter::TPrinter()
    : FDevice(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      FCanvas(std::make_unique<TCanvas>()),
      FPrinters(std::make_unique<TStringList>()) {
  for (const QString& name : QPrinterInfo::availablePrinterNames()) FPrinters->Add(FromQString(name));
  Configure();
}

TPrinter::~TPrinter() {
  if (FPrinting) {
    // A job still open when the printer goes is given up, not half written.
    FDevice->abort();
    FCanvas->EndPaint();
    if (ToFile()) QFile::remove(QString::fromStdString(HostPath(FPrintToFile)));
  }
}

TStrings* TPrinter::Printers() const { return FPrinters.get(); }

bool TPrinter::ToFile() const { return !FPrintToFile.empty(); }

Integer TPrinter::PrinterIndex() const {
  if (FPrinterIndex >= 0) return FPrinterIndex;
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

void TPrinter::SetOrientation(TPrinterOrientation Value) {
  if (FPrinting) throw EPrinter(vcl_msg::SPrinting);
  FOrientation = Value;
  Configure();
}

void TPrinter::Configure() {
  QPrinter* device = FDevice.get();
  if (ToFile() || FPrinters->Count() == 0) {
    device->setOutputFormat(QPrinter::PdfFormat);
    device->setResolution(kPdfResolution);
    device->setPageSize(QPageSize(QPageSize::A4));
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  } else {
    device->setOutputFormat(QPrinter::NativeFormat);
    const Integer index = PrinterIndex();
    device->setPrinterName(ToQString(index >= 0 ? FPrinters->Strings(index) : FPrinters->Strings(0)));
  }
  // The canvas origin is the corner of the printable area, as on a printer's device context.
  device->setFullPage(false);
  device->setPageOrientation(FOrientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  FCanvas->Font()->SetPixelsPerInch(device->resolution());
}

void TPrinter::BeginDoc() {
  if (FPrinting) throw EPrinter(vcl_msg::SPrinting);
  if (!ToFile() && FPrinters->Count() == 0) throw EPrinter(vcl_msg::SNoDefaultPrinter);
  Configure();
  QPrinter* device = FDevice.get();
  if (ToFile()) {
    const QString host = QString::fromStdString(HostPath(FPrintToFile));
    // Qt would only warn and print nowhere: a file that cannot be made is the caller's error.
    QFile probe(host);
    if (!probe.open(QIODevice::WriteOnly)) throw EPrinter(Format(vcl_msg::SPrintFileError, {FPrintToFile}));
    probe.close();
    device->setOutputFileName(host);
  } else {
    device->setOutputFileName(QString());
  }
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
  FCanvas->EndPaint();
}

void TPrinter::NewPage() {
  if (!FPrinting) throw EPrinter(vcl_msg::SNotPrinting);
  FDevice->newPage();
  FCanvas->SetPenPos(Point(0, 0));
  ++FPageNumber;
}

void TPrinter::Abort() {
  if (!FPrinting) throw EPrinter(vcl_msg::SNotPrinting);
  FDevice->abort();
  FCanvas->EndPaint();
  FPrinting = false;
  FAborted = true;
  FPageNumber = 0;
  if (ToFile()) QFile::remove(QString::fromStdString(HostPath(FPrintToFile)));
}

Integer TPrinter::DeviceCaps(Integer Index) const {
  const int resolution = FDevice->resolution();
  const QPageLayout layout = FDevice->pageLayout();
  const QRect full = layout.fullRectPixels(resolution);
  const QRect paint = layout.paintRectPixels(resolution);
  auto millimetres = [resolution](int pixels) {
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

TPrinter* Printer() {
  auto& slot = PrinterSlot();
  if (!slot) slot = std::make_unique<TPrinter>();
  return slot.get();
}

TPrinter* SetPrinter(TPrinter* NewPrinter) {
  auto& slot = PrinterSlot();
  TPrinter* old = slot.release();
  slot.reset(NewPrinter);
  return old;
}

Integer GetDeviceCaps(const TPrinter* APrinter, Integer Index) {
  return APrinter != nullptr ? APrinter->DeviceCaps(Index) : 0;
}
