// The common dialogs: choosing a file to open or a name to save under (TOpenDialog, TSaveDialog,
// TOpenPictureDialog), a colour (TColorDialog), a font (TFontDialog), print settings for Printer()
// (TPrintDialog) and a folder (SelectDirectory). Each Execute goes through the one dialog service, so a
// test scripts the answer with ActOnNextCommonDialog; file and folder names come and go as Windows paths
// ("Z:\home\me\a.txt"). The owner frees a dialog; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/string_list.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/printers.h"

class TCommonDialog : public TComponent {
 public:
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  AnsiString ClassName() const override { return "TCommonDialog"; }

  // The caption of the dialog; empty leaves the platform's own.
  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& Value) { FTitle = Value; }
  Integer HelpContext() const { return FHelpContext; }
  void SetHelpContext(Integer Value) { FHelpContext = Value; }

  // Shows the dialog (or takes the scripted answer); true when the person chose OK. OnShow fires before and
  // OnClose after, whichever way it was answered.
  virtual bool Execute() = 0;

  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

 protected:
  // The service's road: OnShow, the script or Live, OnClose.
  bool Run(const std::function<bool()>& Live);

 private:
  AnsiString FTitle;
  Integer FHelpContext = 0;
};

// ---- File dialogs ------------------------------------------------------------------------------------------
enum TOpenOption : unsigned {
  ofReadOnly = 1u << 0, ofOverwritePrompt = 1u << 1, ofHideReadOnly = 1u << 2, ofNoChangeDir = 1u << 3,
  ofShowHelp = 1u << 4, ofNoValidate = 1u << 5, ofAllowMultiSelect = 1u << 6, ofExtensionDifferent = 1u << 7,
  ofPathMustExist = 1u << 8, ofFileMustExist = 1u << 9, ofCreatePrompt = 1u << 10, ofShareAware = 1u << 11,
  ofNoReadOnlyReturn = 1u << 12, ofNoTestFileCreate = 1u << 13, ofNoNetworkButton = 1u << 14,
  ofNoLongNames = 1u << 15, ofOldStyleDialog = 1u << 16, ofNoDereferenceLinks = 1u << 17,
  ofEnableIncludeNotify = 1u << 18, ofEnableSizing = 1u << 19, ofDontAddToRecent = 1u << 20,
  ofForceShowHidden = 1u << 21
};
using TOpenOptions = unsigned;

// One choice of a filter: the text shown and its patterns ("*.jpg;*.jpeg").
struct TFilterPart {
  AnsiString Text;
  AnsiString Patterns;
  bool operator==(const TFilterPart& o) const { return Text == o.Text && Patterns == o.Patterns; }
};
// "Text File|*.Txt|すべてのファイル (*.*)|*.*" as its pairs. A '|' inside a double-byte character is part of
// it; a text without patterns at the end is dropped.
std::vector<TFilterPart> SplitDialogFilter(const AnsiString& Filter);

class TOpenDialog : public TCommonDialog {
 public:
  // Options ofHideReadOnly and ofEnableSizing, FilterIndex 1.
  explicit TOpenDialog(TComponent* AOwner);
  AnsiString ClassName() const override { return "TOpenDialog"; }

  // The chosen file, a Windows path. Set before Execute, it is the name the dialog starts with.
  const AnsiString& FileName() const { return FFileName; }
  void SetFileName(const AnsiString& Value) { FFileName = Value; }
  // Every chosen file (one unless ofAllowMultiSelect), filled by Execute.
  TStrings* Files() const { return FFiles.get(); }
  const AnsiString& Filter() const { return FFilter; }
  void SetFilter(const AnsiString& Value) { FFilter = Value; }
  // 1-based: the filter chosen first, and after OK the one the person chose.
  Integer FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(Integer Value) { FFilterIndex = Value; }
  // The folder the dialog starts in (a Windows path); empty starts in the file name's folder.
  const AnsiString& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const AnsiString& Value) { FInitialDir = Value; }
  // Added with a '.' to a chosen name that has no extension. A leading "*." or "." is not part of it.
  const AnsiString& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const AnsiString& Value) { FDefaultExt = Value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }

  // Files is emptied first. After OK the names get DefaultExt where they lack an extension, FileName and
  // Files agree (the first file), and ofExtensionDifferent tells whether the extension is not DefaultExt.
  bool Execute() override;

 protected:
  virtual bool SaveMode() const { return false; }

 private:
  bool ExecuteLive();
  void Completed();

  AnsiString FFileName;
  std::unique_ptr<TStringList> FFiles;
  AnsiString FFilter;
  Integer FFilterIndex = 1;
  AnsiString FInitialDir;
  AnsiString FDefaultExt;
  TOpenOptions FOptions = ofHideReadOnly | ofEnableSizing;
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  AnsiString ClassName() const override { return "TSaveDialog"; }

 protected:
  bool SaveMode() const override { return true; }
};

// An open dialog whose filter starts as the picture kinds the picture layer reads.
class TOpenPictureDialog : public TOpenDialog {
 public:
  explicit TOpenPictureDialog(TComponent* AOwner);
  AnsiString ClassName() const override { return "TOpenPictureDialog"; }
};

// ---- Colour, font, print -----------------------------------------------------------------------------------
enum TColorDialogOption : unsigned {
  cdFullOpen = 1, cdPreventFullOpen = 2, cdShowHelp = 4, cdSolidColor = 8, cdAnyColor = 16
};
using TColorDialogOptions = unsigned;

class TColorDialog : public TCommonDialog {
 public:
  explicit TColorDialog(TComponent* AOwner);
  AnsiString ClassName() const override { return "TColorDialog"; }

  // The colour shown first and, after OK, the one chosen (an RGB colour).
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  // "ColorA=808022" .. "ColorP=..." (hex BBGGRR), the sixteen custom colours.
  TStrings* CustomColors() const { return FCustomColors.get(); }
  TColorDialogOptions Options() const { return FOptions; }
  void SetOptions(TColorDialogOptions Value) { FOptions = Value; }

  bool Execute() override;

 private:
  TColor FColor = clBlack;
  std::unique_ptr<TStringList> FCustomColors;
  TColorDialogOptions FOptions = 0;
};

enum TFontDialogOption : unsigned {
  fdAnsiOnly = 1, fdTrueTypeOnly = 2, fdEffects = 4, fdFixedPitchOnly = 8, fdForceFontExist = 16,
  fdNoFaceSel = 32, fdNoOEMFonts = 64, fdNoSimulations = 128, fdNoSizeSel = 256, fdNoStyleSel = 512,
  fdNoVectorFonts = 1024, fdShowHelp = 2048, fdWysiwyg = 4096, fdLimitSize = 8192, fdScalableOnly = 16384,
  fdApplyButton = 32768
};
using TFontDialogOptions = unsigned;

class TFontDialog : public TCommonDialog {
 public:
  explicit TFontDialog(TComponent* AOwner);
  AnsiString ClassName() const override { return "TFontDialog"; }

  // The font shown first and, after OK, the one chosen (name, size, style; the colour stays).
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }
  TFontDialogOptions Options() const { return FOptions; }
  void SetOptions(TFontDialogOptions Value) { FOptions = Value; }
  // With fdLimitSize, a chosen size outside MinFontSize..MaxFontSize is brought inside (0: no limit).
  Integer MinFontSize() const { return FMinFontSize; }
  void SetMinFontSize(Integer Value) { FMinFontSize = Value; }
  Integer MaxFontSize() const { return FMaxFontSize; }
  void SetMaxFontSize(Integer Value) { FMaxFontSize = Value; }

  bool Execute() override;

 private:
  std::unique_ptr<TFont> FFont;
  TFontDialogOptions FOptions = fdEffects;
  Integer FMinFontSize = 0;
  Integer FMaxFontSize = 0;
};

enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption : unsigned {
  poPrintToFile = 1, poPageNums = 2, poSelection = 4, poWarning = 8, poHelp = 16, poDisablePrintToFile = 32
};
using TPrintDialogOptions = unsigned;

// The print dialog sets Printer() up for the next job: Execute starts from the printer's printer,
// orientation and copies; OK gives the printer the choice (printer, orientation, copies, the range, and a
// PDF file for the next job when PrintToFile is on or the system has no printer, in which case the dialog
// asks for one); Cancel leaves the printer and the dialog as they were. A script sets the properties as the
// person would choose them.
class TPrintDialog : public TCommonDialog {
 public:
  explicit TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  AnsiString ClassName() const override { return "TPrintDialog"; }

  // An index of Printer()->Printers() (-1: the system's default).
  Integer PrinterIndex() const { return FChoice.PrinterIndex; }
  void SetPrinterIndex(Integer Value) { FChoice.PrinterIndex = Value; }
  TPrinterOrientation Orientation() const { return FChoice.Orientation; }
  void SetOrientation(TPrinterOrientation Value) { FChoice.Orientation = Value; }
  // The PDF file (a Windows path) the job goes to while PrintToFile is on; without a system printer the
  // job goes there in any case, and an empty name sends it to the print folder.
  const AnsiString& FileName() const { return FChoice.FileName; }
  void SetFileName(const AnsiString& Value) { FChoice.FileName = Value; }
  // 0 takes the printer's number of copies.
  Integer Copies() const { return FChoice.Copies; }
  void SetCopies(Integer Value) { FChoice.Copies = Value; }
  bool Collate() const { return FChoice.Collate; }
  void SetCollate(bool Value) { FChoice.Collate = Value; }
  Integer FromPage() const { return FChoice.FromPage; }
  void SetFromPage(Integer Value) { FChoice.FromPage = Value; }
  Integer ToPage() const { return FChoice.ToPage; }
  void SetToPage(Integer Value) { FChoice.ToPage = Value; }
  Integer MinPage() const { return FMinPage; }
  void SetMinPage(Integer Value) { FMinPage = Value; }
  Integer MaxPage() const { return FMaxPage; }
  void SetMaxPage(Integer Value) { FMaxPage = Value; }
  TPrintRange PrintRange() const { return FChoice.PrintRange; }
  void SetPrintRange(TPrintRange Value) { FChoice.PrintRange = Value; }
  bool PrintToFile() const { return FChoice.PrintToFile; }
  void SetPrintToFile(bool Value) { FChoice.PrintToFile = Value; }
  TPrintDialogOptions Options() const { return FOptions; }
  void SetOptions(TPrintDialogOptions Value) { FOptions = Value; }

  bool Execute() override;

 private:
  // What the person chooses.
  struct TChoice {
    Integer PrinterIndex = -1;
    TPrinterOrientation Orientation = poPortrait;
    AnsiString FileName;
    Integer Copies = 0;
    bool Collate = false;
    Integer FromPage = 0;
    Integer ToPage = 0;
    TPrintRange PrintRange = prAllPages;
    bool PrintToFile = false;
  };
  bool ExecuteLive();
  // Gives Printer() what was chosen.
  void Apply() const;

  TChoice FChoice;
  Integer FMinPage = 0;
  Integer FMaxPage = 0;
  TPrintDialogOptions FOptions = 0;
};

// ---- Folder ------------------------------------------------------------------------------------------------
// The folder browser behind SelectDirectory; scripts answer it by this class.
class TSelectDirectoryDialog : public TCommonDialog {
 public:
  explicit TSelectDirectoryDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  AnsiString ClassName() const override { return "TSelectDirectoryDialog"; }

  // The folder shown first (else Root) and, after OK, the one chosen: a Windows path without a final '\'.
  const AnsiString& Directory() const { return FDirectory; }
  void SetDirectory(const AnsiString& Value) { FDirectory = Value; }
  const AnsiString& Root() const { return FRoot; }
  void SetRoot(const AnsiString& Value) { FRoot = Value; }

  bool Execute() override;

 private:
  AnsiString FDirectory;
  AnsiString FRoot;
};

// Asks for a folder under Caption; true with Directory set to the chosen one, false (Directory as it was)
// when cancelled.
bool SelectDirectory(const AnsiString& Caption, const AnsiString& Root, AnsiString& Directory);
