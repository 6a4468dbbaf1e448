/*
 * Runs the file, colour, font, print and folder dialogs over their Qt counterparts. Each Execute
 * hands its live part, the code that builds and shows the Qt dialog, to TCommonDialog::Run, which
 * passes it on to DialogService and returns the answer. Work on an accepted result, such as adding
 * an extension, limiting a font size or setting up the printer, comes after Run, so it does not
 * depend on the live part having run. Paths are turned into host form on the way into Qt and back
 * on the way out.
 */
#include "platform/vcl/common_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/host_path.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/qt_text.h"

namespace {

// The extension DefaultExt stands for, without the "*." or "." some callers write before it.
AnsiString CleanExtension(const AnsiString& Ext) {
  AnsiString ext = Ext;
  // One "*." goes here and the loop below takes every dot still in front, so "*.txt", ".txt" and
  // "..txt" all give "txt".
  if (ext.rfind("*.", 0) == 0) ext.erase(0, 2);
  while (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  return ext;
}

// True when the last name of the path has an extension (a '.' after its last separator). The separator
// test steps over double-byte characters, whose trail byte may be 0x5C.
bool HasExtension(const AnsiString& Path) {
  bool dot = false;
  for (size_t i = 0; i < Path.size();) {
    const size_t len = CharLengthAt(Path, i);
    // A separator clears the flag, so a dot in a folder name does not count: C:\v1.2\data ends
    // with no extension.
    if (len == 1 && (Path[i] == '\\' || Path[i] == '/')) dot = false;
    if (len == 1 && Path[i] == '.') dot = true;
    i += len;
  }
  return dot;
}

// Only a name without an extension gets one: "note" with "txt" becomes "note.txt", while "note.md"
// and even "note." stay as they are.
AnsiString WithDefaultExt(const AnsiString& Name, const AnsiString& Ext) {
  if (Name.empty() || Ext.empty() || HasExtension(Name)) return Name;
  return Name + "." + Ext;
}

// Null when no window of the program is active; the dialog then opens without a parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

}  // namespace

// Cuts the filter at each '|' and pairs the fields as text and patterns: "Text|*.txt|All|*.*"
// gives two parts. A last field without a partner is dropped, so a closing '|' adds nothing.
std::vector<TFilterPart> SplitDialogFilter(const AnsiString& Filter) {
  std::vector<AnsiString> fields(1);
  for (size_t i = 0; i < Filter.size();) {
    // Steps by whole characters, so that the trail byte of a double-byte character is not taken
    // for a '|'.
    const size_t len = CharLengthAt(Filter, i);
    if (len == 1 && Filter[i] == '|') {
      fields.emplace_back();
    } else {
      fields.back().append(Filter, i, len);
    }
    i += len;
  }
  std::vector<TFilterPart> parts;
  if (Filter.empty()) return parts;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) parts.push_back(TFilterPart{fields[i], fields[i + 1]});
  return parts;
}

// ---- TCommonDialog ---------------------------------------------------------------------------------------

bool TCommonDialog::Run(const std::function<bool()>& Live) {
  if (OnShow) OnShow(this);
  const bool accepted = DialogService().RunCommonDialog(this, FTitle, Live);
  if (OnClose) OnClose(this);
  return accepted;
}

// ---- File dialogs ----------------------------------------------------------------------------------------

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {}

bool TOpenDialog::Execute() {
  // Cleared before the dialog runs, so cancelling the live dialog leaves the list empty while
  // FFileName keeps its old value.
  FFiles->Clear();
  const bool accepted = Run([this] { return ExecuteLive(); });
  if (accepted) Completed();
  return accepted;
}

void TOpenDialog::Completed() {
  const AnsiString ext = CleanExtension(FDefaultExt);
  // When only FFileName was filled in, it becomes the single entry, so the loop below treats both
  // cases alike and the name and the list agree at the end.
  if (FFiles->Count() == 0 && !FFileName.empty()) FFiles->Add(FFileName);
  for (Integer i = 0; i < FFiles->Count(); ++i) FFiles->Put(i, WithDefaultExt(FFiles->Strings(i), ext));
  FFileName = FFiles->Count() > 0 ? FFiles->Strings(0) : AnsiString();
  const AnsiString chosen = ExtractFileExt(FFileName);
  // The comparison ignores case, so "A.TXT" matches a default of "txt". Without a default
  // extension nothing can differ, and a flag left from an earlier run is cleared.
  const bool differs = !ext.empty() && !AnsiSameText(chosen, "." + ext);
  FOptions = differs ? (FOptions | ofExtensionDifferent) : (FOptions & ~static_cast<unsigned>(ofExtensionDifferent));
}

bool TOpenDialog::ExecuteLive() {
  QFileDialog dialog(DialogParent());
  if (!Title().empty()) dialog.setWindowTitle(ToQString(Title()));
  dialog.setAcceptMode(SaveMode() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (SaveMode()) {
    dialog.setFileMode(QFileDialog::AnyFile);
  } else if (FOptions & ofAllowMultiSelect) {
    // Tested before ofFileMustExist because Qt has no mode for several files that need not exist.
    dialog.setFileMode(QFileDialog::ExistingFiles);
  } else {
    dialog.setFileMode((FOptions & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  }
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(FOptions & ofOverwritePrompt));
  // The text of a filter often carries its patterns already, and without this they would show
  // twice.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  QStringList filters;
  for (const TFilterPart& part : SplitDialogFilter(FFilter)) {
    // Qt reads the patterns from the last parentheses, space-separated.
    filters << ToQString(part.Text + " (" + StringReplace(part.Patterns, ";", " ", {rfReplaceAll}) + ")");
  }
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // FFilterIndex counts from 1 and Qt's list from 0. Values outside the list go to the nearest
    // end: with three filters, 0 selects the first and 9 the last.
    const int index = std::clamp(FFilterIndex - 1, 0, static_cast<int>(filters.size()) - 1);
    dialog.selectNameFilter(filters[index]);
  }
  // The initial folder wins over the one in the file name; selectFile then gets the bare name, to
  // be found in the folder set before it.
  AnsiString folder = FInitialDir;
  if (folder.empty() && !FFileName.empty()) folder = ExtractFilePath(FFileName);
  if (!folder.empty()) dialog.setDirectory(QString::fromStdString(HostPath(folder)));
  if (!FFileName.empty()) dialog.selectFile(ToQString(ExtractFileName(FFileName)));
  const QString ext = ToQString(CleanExtension(FDefaultExt));
  if (!ext.isEmpty()) dialog.setDefaultSuffix(ext);
  if (dialog.exec() != QDialog::Accepted) return false;
  for (const QString& file : dialog.selectedFiles()) FFiles->Add(WinPath(file.toStdString()));
  FFileName = FFiles->Count() > 0 ? FFiles->Strings(0) : AnsiString();
  const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  // Back to counting from 1. With no filters the search gives -1 and the index stays as it was.
  if (chosen >= 0) FFilterIndex = chosen + 1;
  return true;
}

TOpenPictureDialog::TOpenPictureDialog(TComponent* AOwner) : TOpenDialog(AOwner) {
  // The first pair joins all the picture types, so filter index 1 offers every one of them.
  SetFilter(
      "すべて (*.jpg;*.jpeg;*.bmp;*.png;*.gif;*.ico)|*.jpg;*.jpeg;*.bmp;*.png;*.gif;*.ico|"
      "JPEG イメージ ファイル (*.jpg)|*.jpg|JPEG イメージ ファイル (*.jpeg)|*.jpeg|ビットマップ (*.bmp)|*.bmp|"
      "PNG イメージ (*.png)|*.png|GIF イメージ (*.gif)|*.gif|アイコン (*.ico)|*.ico");
}

// ---- Colour, font, print ---------------------------------------------------------------------------------

TColorDialog::TColorDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), FCustomColors(std::make_unique<TStringList>()) {}

bool TColorDialog::Execute() {
  return Run([this] {
    QColorDialog dialog(ColorToQColor(FColor), DialogParent());
    if (!Title().empty()) dialog.setWindowTitle(ToQString(Title()));
    if (dialog.exec() != QDialog::Accepted) return false;
    FColor = QColorToColor(dialog.selectedColor());
    return true;
  });
}

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFont(std::make_unique<TFont>()) {}

bool TFontDialog::Execute() {
  const bool accepted = Run([this] {
    QFontDialog dialog(FFont->ToQFont(), DialogParent());
    if (!Title().empty()) dialog.setWindowTitle(ToQString(Title()));
    if (dialog.exec() != QDialog::Accepted) return false;
    const QFont font = dialog.selectedFont();
    FFont->SetName(FromQString(font.family()));
    // Qt gives -1 for a font sized in pixels; the old size is kept then.
    if (font.pointSize() > 0) FFont->SetSize(font.pointSize());
    TFontStyles style = 0;
    if (font.bold()) style |= fsBold;
    if (font.italic()) style |= fsItalic;
    if (font.underline()) style |= fsUnderline;
    if (font.strikeOut()) style |= fsStrikeOut;
    // Built up from zero, so a style the person switched off is removed as well.
    FFont->SetStyle(style);
    return true;
  });
  // The limits are applied to the result, as the Qt dialog is not told of them: with limits 8 and
  // 72, a choice of 96 becomes 72. A limit of 0 leaves that side open.
  if (accepted && (FOptions & fdLimitSize)) {
    if (FMinFontSize > 0 && FFont->Size() < FMinFontSize) FFont->SetSize(FMinFontSize);
    if (FMaxFontSize > 0 && FFont->Size() > FMaxFontSize) FFont->SetSize(FMaxFontSize);
  }
  return accepted;
}

bool TPrintDialog::Execute() {
  TPrinter* printer = Printer();
  // The choice is filled from the printer before the dialog shows and changed again by the live
  // part, so a refusal or an exception has to put this copy back. The printer itself is changed
  // only in Apply, after acceptance.
  const TChoice before = FChoice;
  FChoice.PrinterIndex = printer->PrinterIndex();
  FChoice.Orientation = printer->Orientation();
  // A count set beforehand is kept; below 1 it counts as not set, and the printer's own is used.
  if (FChoice.Copies < 1) FChoice.Copies = printer->Copies();
  if (!printer->PrintToFile().empty()) {
    FChoice.PrintToFile = true;
    FChoice.FileName = printer->PrintToFile();
  }
  bool accepted = false;
  try {
    accepted = Run([this] { return ExecuteLive(); });
  } catch (...) {
    FChoice = before;
    throw;
  }
  if (!accepted) {
    FChoice = before;
    return false;
  }
  Apply();
  return true;
}

void TPrintDialog::Apply() const {
  TPrinter* printer = Printer();
  printer->SetPrinterIndex(FChoice.PrinterIndex);
  printer->SetOrientation(FChoice.Orientation);
  printer->SetCopies(FChoice.Copies);
  // Without a system printer the job goes to a file, whatever PrintToFile says.
  if (FChoice.PrintToFile || printer->Printers()->Count() == 0) {
    printer->PrintNextJobToFile(FChoice.FileName);
  } else {
    printer->ForgetNextJobFile();
  }
  QPrinter* device = printer->Device();
  device->setCollateCopies(FChoice.Collate);
  switch (FChoice.PrintRange) {
    case prPageNums:
      device->setPrintRange(QPrinter::PageRange);
      // From is at least 1 and To at least From: 0 and 0 print page 1 alone, and 5 and 3 print
      // page 5 alone.
      device->setFromTo(std::max(FChoice.FromPage, 1), std::max(FChoice.ToPage, std::max(FChoice.FromPage, 1)));
      break;
    case prSelection:
      device->setPrintRange(QPrinter::Selection);
      break;
    default:
      device->setPrintRange(QPrinter::AllPages);
      // To Qt, 0 and 0 mean no page limits; this clears the pages set for an earlier job.
      device->setFromTo(0, 0);
      break;
  }
}

// The platform's print dialog over a printer of its own; without a system printer it offers a PDF file,
// and the file is asked for when the person named none.
bool TPrintDialog::ExecuteLive() {
  const TStrings* printers = Printer()->Printers();
  QPrinter printer;
  if (printers->Count() == 0 || FChoice.PrintToFile) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    if (!FChoice.FileName.empty()) printer.setOutputFileName(QString::fromStdString(HostPath(FChoice.FileName)));
  } else if (FChoice.PrinterIndex >= 0 && FChoice.PrinterIndex < printers->Count()) {
    // An index outside the list sets no name, which leaves the default printer that QPrinter
    // starts with.
    printer.setPrinterName(ToQString(printers->Strings(FChoice.PrinterIndex)));
  }
  printer.setPageOrientation(FChoice.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setCopyCount(std::max(FChoice.Copies, 1));
  printer.setCollateCopies(FChoice.Collate);
  if (FChoice.PrintRange == prPageNums && FChoice.FromPage > 0) printer.setFromTo(FChoice.FromPage, FChoice.ToPage);
  QPrintDialog dialog(&printer, DialogParent());
  if (!Title().empty()) dialog.setWindowTitle(ToQString(Title()));
  dialog.setMinMax(FMinPage, FMaxPage);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, (FOptions & poPageNums) != 0);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, (FOptions & poSelection) != 0);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, !(FOptions & poDisablePrintToFile));
  if (dialog.exec() != QDialog::Accepted) return false;
  // Matched by name; one that is not in the list gives -1.
  FChoice.PrinterIndex = printers->IndexOf(FromQString(printer.printerName()));
  FChoice.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
  FChoice.Copies = printer.copyCount();
  FChoice.Collate = printer.collateCopies();
  switch (dialog.printRange()) {
    case QAbstractPrintDialog::PageRange:
      FChoice.PrintRange = prPageNums;
      FChoice.FromPage = printer.fromPage();
      FChoice.ToPage = printer.toPage();
      break;
    case QAbstractPrintDialog::Selection: FChoice.PrintRange = prSelection; break;
    default: FChoice.PrintRange = prAllPages; break;
  }
  const QString file = printer.outputFileName();
  // With no printers this is true even when the dialog gave no file name, which leads to the
  // question below.
  FChoice.PrintToFile = !file.isEmpty() || printers->Count() == 0;
  FChoice.FileName = file.isEmpty() ? AnsiString() : WinPath(file.toStdString());
  if (FChoice.PrintToFile && FChoice.FileName.empty()) {
    const QString chosen = QFileDialog::getSaveFileName(DialogParent(), ToQString(Title()), QString(),
                                                        QStringLiteral("PDF (*.pdf)"));
    // Cancelling the file question refuses the whole dialog; Execute then undoes the changes made
    // to FChoice above.
    if (chosen.isEmpty()) return false;
    FChoice.FileName = WinPath(chosen.toStdString());
  }
  return true;
}

// ---- Folder ----------------------------------------------------------------------------------------------

bool TSelectDirectoryDialog::Execute() {
  const bool accepted = Run([this] {
    // Root only supplies a starting folder when no directory is set; it does not keep the person
    // inside it.
    const AnsiString start = FDirectory.empty() ? FRoot : FDirectory;
    const QString chosen = QFileDialog::getExistingDirectory(
        DialogParent(), ToQString(Title()), start.empty() ? QString() : QString::fromStdString(HostPath(start)));
    if (chosen.isEmpty()) return false;
    FDirectory = WinPath(chosen.toStdString());
    return true;
  });
  if (accepted && FDirectory.size() > 3) FDirectory = ExcludeTrailingPathDelimiter(FDirectory);
  return accepted;
}

// Directory is both the starting folder and the result, and is left untouched when the dialog is
// refused.
bool SelectDirectory(const AnsiString& Caption, const AnsiString& Root, AnsiString& Directory) {
  TSelectDirectoryDialog dialog(nullptr);
  dialog.SetTitle(Caption);
  dialog.SetRoot(Root);
  dialog.SetDirectory(Directory);
  if (!dialog.Execute()) return false;
  Directory = dialog.Directory();
  return true;
}
