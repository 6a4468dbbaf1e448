// TPrinter, the one printer object of the program (Printer()): the system's printers, the job (BeginDoc,
// NewPage, EndDoc, Abort) and a Canvas bound to the page in device pixels. With a file named (PrintToFile,
// or the print dialog's choice for the next job), or when the system has no printer, the job goes to a PDF
// file instead: the named one, else a new file in the print folder (the canvas and the metrics are then
// those of an A4 page at 600 dots an inch, no unprintable margins). The printer owns its canvas and its Qt
// device. Main thread only.
#pragma once

#include <memory>

#include "platform/rtl/string_list.h"
#include "platform/vcl/canvas.h"

class QPrinter;

class EPrinter : public Exception { using Exception::Exception; };

namespace vcl_msg {
inline constexpr const char* SNoDefaultPrinter = "There is no default printer currently selected";
inline constexpr const char* SPrinting = "Printing in progress";
inline constexpr const char* SNotPrinting = "Printer is not currently printing";
inline constexpr const char* SInvalidPrinter = "Printer selected is not valid";
inline constexpr const char* SInvalidPaperSize = "Paper size %d is not supported";  // DMPAPER_ number
inline constexpr const char* SPrintFileError = "Cannot create file %s";  // file name
}  // namespace vcl_msg

enum TPrinterOrientation { poPortrait, poLandscape };

// Paper sizes by their numbers in the printer settings.
inline constexpr Integer DMPAPER_LETTER = 1;
inline constexpr Integer DMPAPER_A3 = 8;   // 297 x 420 mm
inline constexpr Integer DMPAPER_A4 = 9;   // 210 x 297 mm
inline constexpr Integer DMPAPER_A5 = 11;  // 148 x 210 mm
inline constexpr Integer DMPAPER_B4 = 12;  // JIS B4, 257 x 364 mm
inline constexpr Integer DMPAPER_B5 = 13;  // JIS B5, 182 x 257 mm

// Device capabilities, by the indexes of GetDeviceCaps.
inline constexpr Integer HORZSIZE = 4;          // printable width in millimetres
inline constexpr Integer VERTSIZE = 6;          // printable height in millimetres
inline constexpr Integer HORZRES = 8;           // printable width in pixels
inline constexpr Integer VERTRES = 10;          // printable height in pixels
inline constexpr Integer LOGPIXELSX = 88;       // pixels an inch
inline constexpr Integer LOGPIXELSY = 90;
inline constexpr Integer PHYSICALWIDTH = 110;   // the whole sheet in pixels
inline constexpr Integer PHYSICALHEIGHT = 111;
inline constexpr Integer PHYSICALOFFSETX = 112; // where the printable area starts on the sheet
inline constexpr Integer PHYSICALOFFSETY = 113;

class TPrinter : public TObject {
 public:
  // REQUIRES: the Qt application exists.
  TPrinter();
  ~TPrinter() override;
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // The names of the system's printers (empty when it has none).
  TStrings* Printers() const;
  // The selected printer; -1 is the system's default (and what there is when there is no printer).
  // Another value outside the list raises EPrinter.
  Integer PrinterIndex() const;
  void SetPrinterIndex(Integer Value);

  // A Windows path for the PDF file the jobs go to; empty sends them to the selected printer (with no
  // printer, each job to a new file in PrintFolder).
  const AnsiString& PrintToFile() const { return FPrintToFile; }
  void SetPrintToFile(const AnsiString& FileName);
  // The next job only goes to a PDF file, as the person chose in the print dialog: FileName, or with an
  // empty name a new file in PrintFolder; the jobs after it go where PrintToFile says. EPrinter while a job
  // runs.
  void PrintNextJobToFile(const AnsiString& FileName);
  // Takes that choice back.
  void ForgetNextJobFile();
  bool NextJobToFile() const { return FNextJobToFile; }
  const AnsiString& NextJobFile() const { return FNextJobFile; }
  // The PDF file the running (or the last) job writes; empty for a job on a printer.
  const AnsiString& JobFileName() const { return FJobFile; }

  // Starts a job on page 1: EPrinter while one runs, or when the file (or the print folder) cannot be made.
  void BeginDoc();
  // Ends the job and writes it out. REQUIRES: Printing() (else EPrinter).
  void EndDoc();
  // REQUIRES: Printing() (else EPrinter).
  void NewPage();
  // Gives the job up: nothing is printed (a PDF file started is removed). REQUIRES: Printing().
  void Abort();
  bool Printing() const { return FPrinting; }
  bool Aborted() const { return FAborted; }
  Integer PageNumber() const { return FPageNumber; }

  // Paints on the page during a job; its font counts in the device's pixels an inch.
  TCanvas* Canvas() const { return FCanvas.get(); }
  // The printable area in device pixels.
  Integer PageWidth() const { return DeviceCaps(HORZRES); }
  Integer PageHeight() const { return DeviceCaps(VERTRES); }
  TPrinterOrientation Orientation() const { return FOrientation; }
  // EPrinter while a job runs.
  void SetOrientation(TPrinterOrientation Value);
  // The paper by its DMPAPER_ number: A4 for a PDF file until another is set; a system printer keeps its
  // own paper until one is set. Another number raises EPrinter, and so does a change while a job runs.
  Integer PaperSize() const { return FPaperSize; }
  void SetPaperSize(Integer Value);
  // The job's name (the document title of a PDF).
  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& Value) { FTitle = Value; }
  Integer Copies() const { return FCopies; }
  void SetCopies(Integer Value) { FCopies = Value < 1 ? 1 : Value; }

  // A capability by its GetDeviceCaps index; 0 for an index it does not know.
  Integer DeviceCaps(Integer Index) const;

  // The platform's own access (a print dialog sets the device up through it).
  QPrinter* Device() const { return FDevice.get(); }

 private:
  bool ToFile() const;
  void Configure();
  // A new file named by the date and time in PrintFolder (made when missing).
  AnsiString NewFolderFile() const;

  std::unique_ptr<QPrinter> FDevice;
  std::unique_ptr<TCanvas> FCanvas;
  std::unique_ptr<TStringList> FPrinters;
  Integer FPrinterIndex = -1;
  AnsiString FPrintToFile;
  bool FNextJobToFile = false;
  AnsiString FNextJobFile;
  AnsiString FJobFile;
  AnsiString FTitle;
  TPrinterOrientation FOrientation = poPortrait;
  Integer FPaperSize = DMPAPER_A4;
  bool FPaperSet = false;
  Integer FCopies = 1;
  bool FPrinting = false;
  bool FAborted = false;
  Integer FPageNumber = 0;
};

// The folder where a job goes as a new PDF file when there is no printer and no file was named: the file
// is named by the date and time the job began ("20240131_093005.pdf"; "_2", "_3"... after it when that
// name is taken). The programs set it at start-up; "C:\Zimra\Print" until then.
AnsiString PrintFolder();
void SetPrintFolder(const AnsiString& Folder);

// The program's printer, made on first use.
TPrinter* Printer();
// Puts another printer object in its place and returns the old one (the caller owns it).
TPrinter* SetPrinter(TPrinter* NewPrinter);
Integer GetDeviceCaps(const TPrinter* APrinter, Integer Index);
