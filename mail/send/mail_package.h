// The week package of a request for guidance: one client's week read from the shared database (reading only)
// as the lines of a CSV text, the day photos beside it, both packed into one cabinet in the work root, and the
// request form TMail_PakF ("指導依頼転送フォ－ム") that shows the lines and hands the request to the send form.
// The line list, the period and the transfer record (CurTensou) are program-wide; each request rebuilds them.
// Main thread only.
//
// The CSV text (CP932, lines ended by CR LF):
//   line 0     "%.2d%.2d%s.csv"        month, day of the start, client code
//   line 1     "%d,%s, %d,%s,%d,%s"    1, name, sex/state code, its text, age, birthday
//   line 2     "%s,%s"                 registration date, district code
//   lines 3-6  the four free texts
//   line 7     "%s,%s,%g,%g,%g,%g"     body date, activity text, height, target weight, waist, BMI
//   per survey day with a day record and targets:
//     "%g,%d,%s"                       day number, evaluation, nine target range texts each ended by ","
//     "imgA,imgH,imgY,imgK"            the meal photo names
//     "%d,%s,%s,%s,%d," + 20 x "%g,"   one line per dish row 1-20 in row order
//     ">"
//   "Weight", then one line per day from start - 5 to end + 2: the day number, followed by "," and the five
//   diary values when the client has a record of that day; then ">".
// Dates are short dates "yy/mm/dd" (00/00/00 for none). A comma in a name or free text is written as the
// full-width "，" and a line break as a blank, so that every field stays in its place.
#pragma once

#include <functional>

#include "app/meal_record.h"
#include "app/meal_record_rows.h"
#include "services/shared_records.h"
#include "mail/mail_files.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"
#include "platform/vcl/forms.h"

class TButton;
class TEdit;
class TLabel;
class TPageControl;
class TRichEdit;
class TTabSheet;
class TWinPlace;

// ---- Period and names ----

// The period of a package: Start..End and the weight range Start - 5 .. End + 2 (day numbers).
struct TPackagePeriod {
  Integer Start = 0;
  Integer End = 0;
  Integer WeightFrom = 0;
  Integer WeightTo = 0;
};
// Days below 1 count as 7.
TPackagePeriod PackagePeriodOf(Integer Start, Integer Days);
extern TPackagePeriod CurPackagePeriod;

// The package lines the form shows and TensouFileMake saves.
extern TStringList PackageLines;

// The folder "MyMLBOX" in the system's temporary folder, without a trailing separator.
AnsiString PackageWorkRoot();
// Whether Code is a personal code a package can carry: five ASCII letters or digits.
bool IsPackagePersonalCode(const AnsiString& Code);

// ---- Text pieces ----

// "yy/mm/dd" of the day number, the year counted from 1900 before 2000 and from 2000 after; "00/00/00" for a
// day before 1.
AnsiString PackageShortDate(TDateTime Day);
// The text with every "," written "，" and every CR or LF as a blank.
AnsiString PackageFieldText(const AnsiString& Text);
// The mark index of a day's evaluation value: 9-11 give 0, 8 or 12 give 1, 7 or 13 give 2, others 3.
Integer EvalMarkIndex(Integer Value);

// ---- Building ----

// Fills PackageLines for CurTensou from Start (the days of CurTensou); returns the number of day blocks.
Integer BuildWeekPackageLines(Integer Start);
// The dish rows and photo names of a day of the requested client: LoadDayRows reads the day of Key into
// PackageDayRows (rows 1-20, the chosen nutrient always potassium; empty without a record) with its photo
// names, LoadDayPhotoNames only the four photo names into PackagePhotoNames (false and all empty without a
// record).
extern TShokujiRows PackageDayRows;
extern AnsiString PackagePhotoNames[4];
void LoadDayRows(const TSsavKeyKoz& Key);
bool LoadDayPhotoNames(const AnsiString& Code, TDateTime Day);
// Appends the photo line, one dish line per row of PackageDayRows whose Id is above 0 and ">"; returns the
// number of dish lines.
Integer DayDishLines(TStrings* Lines);
// Reads the day block at Lines[Index]: the header line is returned, the dish lines fill Rows (rows outside
// 1-20 skipped) and Index is left at the block's ">" (or at the end of the list).
AnsiString PackageDayFromLines(const TStrings* Lines, Integer& Index, TShokujiRows& Rows);

// Copies the existing meal photos of the period's days from the photo folder into Folder, overwriting;
// returns their number.
Integer CopyPackagePhotos(const AnsiString& Folder);

// ---- The request form ----

class TMail_PakF : public TForm {
 public:
  explicit TMail_PakF(TComponent* AOwner);
  ~TMail_PakF() override;
  AnsiString ClassName() const override { return "TMail_PakF"; }

  TPageControl* PageControl1;
  TTabSheet* InfoPage;     // "送信情報"
  TTabSheet* LinesPage;    // "送信内容"
  TLabel* CodeLabel;       // the client code
  TLabel* NameLabel;       // the client name
  TLabel* CountLabel;      // " %d 件"
  TLabel* PeriodLabel;
  TLabel* WeightLabel;
  TLabel* IraiCodeLabel;   // the default contact: personal code, name, user name, address
  TLabel* IraiNameLabel;
  TLabel* IraiUserLabel;
  TLabel* IraiAddressLabel;
  TRichEdit* LinesEdit;
  TButton* SidouIraiBtn;   // "指導依頼"
  TButton* RenrakuBtn;     // "連絡帳"
  TButton* BackBtn;        // "戻る" on the first page
  TButton* BackBtn2;       // "戻る" on the second page
  TButton* HelpBtn;
  TButton* PrintBtn;
  TWinPlace* WinPlace1;

  void FormActivate();
  void Set_TensouJyouhou(Integer Start);
  // Writes the package folder, the CSV and the cabinet; true when done.
  bool TensouFileMake();
  // Builds the package and hands the request to the send form; a contact without a personal code of five
  // letters or digits gets a message and no package.
  void SidouIraiBtnClick();
  void ShowDefaultContact();
};

// Opens the send form for the request prepared in CurMailSendD (MailSend_Call unless a test puts another
// in place); true when the mail was sent.
std::function<bool()>& PakSendOpener();

// The names of the package last written: the cabinet, the package folder and its list file.
extern TKLZHFnameRec CurPackageNames;

// Opens TMail_PakF modally for the client Code from the day and days texts; true when the form ran.
bool MailPak_Call(const AnsiString& Code, const AnsiString& DayText, const AnsiString& DaysText);
