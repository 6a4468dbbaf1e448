/*
 * Keeps the package's shared state in globals and works out a package's date range from its first
 * day and length. The remaining functions answer constants, hand their text back or do nothing,
 * and they leave those globals alone.
 */
#include "mail/mail_package.h"

TPackagePeriod CurPackagePeriod;
TStringList PackageLines;
TShokujiRows PackageDayRows;
AnsiString PackagePhotoNames[4];

TPackagePeriod PackagePeriodOf(Integer Start, Integer Days) {
  TPackagePeriod p;
  // A length below one day counts as a week. Start 100 with Days 0 gives End 106, WeightFrom 95
  // and WeightTo 108, both ends included.
  if (Days < 1) Days = 7;
  p.Start = Start;
  p.End = Start + Days - 1;
  p.WeightFrom = Start - 5;
  p.WeightTo = p.End + 2;
  return p;
}

AnsiString PackageWorkRoot() { return ""; }
bool IsPackagePersonalCode(const AnsiString&) { return false; }
AnsiString PackageShortDate(TDateTime) { return "00/00/00"; }
AnsiString PackageFieldText(const AnsiString& Text) { return Text; }
Integer EvalMarkIndex(Integer) { return 3; }
Integer BuildWeekPackageLines(Integer) { return 0; }
void LoadDayRows(const TSsavKeyKoz&) {}
bool LoadDayPhotoNames(const AnsiString&, TDateTime) { return false; }
Integer DayDishLines(TStrings*) { return 0; }
AnsiString PackageDayFromLines(const TStrings*, Integer& Index, TShokujiRows&) {
  // The caller's Index moves on at every call, so a loop that runs until Index passes the last
  // line ends.
  ++Index;
  return "";
}
Integer CopyPackagePhotos(const AnsiString&) { return 0; }

TMail_PakF::TMail_PakF(TComponent* AOwner) : TForm(AOwner) {}
TMail_PakF::~TMail_PakF() = default;
void TMail_PakF::FormActivate() {}
void TMail_PakF::Set_TensouJyouhou(Integer) {}
bool TMail_PakF::TensouFileMake() { return false; }
void TMail_PakF::SidouIraiBtnClick() {}
void TMail_PakF::ShowDefaultContact() {}

bool MailPak_Call(const AnsiString&, const AnsiString&, const AnsiString&) { return false; }
