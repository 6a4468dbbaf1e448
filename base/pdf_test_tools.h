// Test helper: a printer of the test's own whose jobs go to a PDF file, and reading that file back with
// poppler-utils, as words (pdftotext) or as a page raster (pdftoppm), and finding the ink on a raster. Each
// reader answers false when the tool is not installed or fails, so that the caller can skip. The files the
// tools write stand beside the PDF file.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/print_job.h"
#include "base/print_layout.h"
#include "platform/os/handle.h"
#include "platform/os/process.h"
#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/text_codec.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/printers.h"

namespace pdf_test_tools {

// While it lives, a new printer sends every job to the PDF file (its folder made), and the shared print
// state (metrics, canvas, layout) starts afresh; afterwards a job left open is given up and the state is
// fresh again.
class TPdfPrinter {
 public:
  explicit TPdfPrinter(const AnsiString& pdf) {
    ForceDirectories(ExtractFileDir(pdf));
    Fresh();
    Printer()->SetPrintToFile(pdf);
  }
  ~TPdfPrinter() {
    if (Printer()->Printing()) Printer()->Abort();
    Fresh();
  }
  TPdfPrinter(const TPdfPrinter&) = delete;
  TPdfPrinter& operator=(const TPdfPrinter&) = delete;

 private:
  static void Fresh() {
    delete SetPrinter(new TPrinter);
    PrinterMetrics = TPrinterMetrics();
    PrnCanvas = nullptr;
    PrnLayout = TPrnLayout();
  }
};

// A program run to its end; false when it is not installed or fails.
inline bool RunTool(const AnsiString& program, const std::vector<AnsiString>& args) {
  const THandle process = StartProcess(program, args);
  if (process == 0) return false;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process, code);
  CloseHandle(process);
  return code == 0;
}

// A page raster in the binary PPM form pdftoppm writes.
struct TRaster {
  int Width = 0;
  int Height = 0;
  std::vector<unsigned char> Rgb;
  TColor Pixel(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * Width + x) * 3;
    return RGB(Rgb[i], Rgb[i + 1], Rgb[i + 2]);
  }
};

inline bool ReadPpm(const std::string& hostFile, TRaster& raster) {
  std::ifstream in(hostFile, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> raster.Width >> raster.Height >> maxValue;
  in.get();
  if (!in || magic != "P6" || maxValue != 255) return false;
  raster.Rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return raster.Rgb.size() == static_cast<size_t>(raster.Width) * raster.Height * 3;
}

// The words pdftotext reads from the PDF file (a Windows path) with the options given, in the program's
// text.
inline bool PdfWords(const AnsiString& pdf, const std::vector<AnsiString>& options, AnsiString& words) {
  std::vector<AnsiString> args = options;
  const std::string text = HostPath(ChangeFileExt(pdf, ".txt"));
  args.push_back(HostPath(pdf));
  args.push_back(text);
  if (!RunTool("pdftotext", args)) return false;
  std::ifstream in(text);
  words = Utf8ToCp932(std::string(std::istreambuf_iterator<char>(in), {}));
  return true;
}

// Page `page` of the PDF file at dpi dots an inch, without smoothing of vector edges so that thin lines
// stay sharp.
inline bool PdfRaster(const AnsiString& pdf, TRaster& raster, int dpi = 150, int page = 1) {
  const std::string prefix = HostPath(ChangeFileExt(pdf, ""));
  const AnsiString first = std::to_string(page);
  return RunTool("pdftoppm", {"-r", std::to_string(dpi), "-aaVector", "no", "-f", first, "-l", first,
                              "-singlefile", HostPath(pdf), prefix}) &&
         ReadPpm(prefix + ".ppm", raster);
}

inline bool Dark(TColor c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 110; }
inline bool Near(TColor c, TColor expected) {
  return std::abs(GetRValue(c) - GetRValue(expected)) < 24 && std::abs(GetGValue(c) - GetGValue(expected)) < 24 &&
         std::abs(GetBValue(c) - GetBValue(expected)) < 24;
}

// The box of the dark pixels in a region of a raster (Left > Right when there are none).
inline TRect InkBox(const TRaster& raster, const TRect& region) {
  TRect ink = Rect(region.Right, region.Bottom, region.Left - 1, region.Top - 1);
  for (int y = std::max<int>(region.Top, 0); y < region.Bottom && y < raster.Height; ++y) {
    for (int x = std::max<int>(region.Left, 0); x < region.Right && x < raster.Width; ++x) {
      if (!Dark(raster.Pixel(x, y))) continue;
      ink = Rect(std::min<Integer>(ink.Left, x), std::min<Integer>(ink.Top, y), std::max<Integer>(ink.Right, x),
                 std::max<Integer>(ink.Bottom, y));
    }
  }
  return ink;
}

}  // namespace pdf_test_tools
