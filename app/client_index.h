// What the program keeps in memory of the two tables that everyday steps would otherwise read whole: the
// client codes of `Kdata` (a new client's code is the month's largest one counted up, and the table has no
// index on the code) and the saved days of `K_Ssav` as the saved-records list shows them, by client. Each
// mirror reads its table once, through a table component of its own, and then follows the data module's own
// writes: the module's table events call the hooks below. A write that the hooks did not see (another
// session, another component, a failed check) leaves the table's change stamp (app/table_stamp.h) elsewhere
// than the mirror's, and the next use reads the table again. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/table_stamp.h"
#include "platform/rtl/sys_types.h"

class TDataSet;
class TField;
class TROVADATable;
class TStringList;

// The part the two mirrors share: the stamp they were read at and the module's write events.
class TTableMirror {
 public:
  TTableMirror();
  virtual ~TTableMirror();

  // Up to date with the table: read again when the stamp moved since (a read begun in steps is finished).
  // False when the table cannot be stamped (closed, exclusive, remote): the caller then reads the table
  // itself. REQUIRES: the module's table browses.
  bool Refresh(TROVADATable* Table);
  // The whole read in steps, for the event loop's spare time: each call reads on for about BudgetMs
  // milliseconds from where the last one stopped (the first one starts a read when the mirror is not up to
  // date) and answers true once the mirror is whole and up to date. A stamp that moved between two steps,
  // or other text settings, start the read again. False, with nothing read, when the table cannot be stamped.
  // REQUIRES: the module's table browses.
  bool ReadStep(TROVADATable* Table, double BudgetMs);
  // Whether the mirror holds the table as it is now, without reading anything.
  bool UpToDate(TROVADATable* Table);
  // Whether a read in steps is under way.
  bool Reading() const;
  // Forgets what was read, and a read under way.
  void Forget();
  // Takes the records of a walk that the caller makes through the module's table itself (the client list's
  // walk): BeginWalk before it, Put for each record, EndWalk after it. The mirror holds the table only when
  // the walk saw every record (Whole) and the stamp did not move meanwhile; BeginWalk is false, and the
  // others do nothing, when the table cannot be stamped. REQUIRES: the module's table browses, unfiltered.
  bool BeginWalk(TROVADATable* Table);
  void PutWalked(TDataSet* Record);
  void EndWalk(TROVADATable* Table, bool Whole);

  // The hooks of the module's table: before a post or a delete, after a post, after a delete.
  void BeforeWrite(TDataSet* DataSet);
  void AfterPost(TDataSet* DataSet);
  void AfterDelete(TDataSet* DataSet);

  bool Loaded() const { return FLoaded; }
  // How many times the table was read whole (a walk taken with BeginWalk counts as a read).
  Integer Reads() const { return FReads; }
  // Counts every change of what the mirror holds (a record put or removed, the mirror emptied): a user that
  // works through the mirror over several steps sees by it whether the mirror changed in between.
  Integer Changes() const { return FChanges; }

 protected:
  // Empties the mirror.
  virtual void Clear() = 0;
  // The record the reader (or the module's table after a post) stands on, put under its Id.
  virtual void Put(TDataSet* Record) = 0;
  virtual void Remove(Integer Id) = 0;
  // Whether texts made under the present number and date settings would differ from the mirror's.
  virtual bool TextsOutdated() const { return false; }
  virtual void NoteTextSettings() {}
  // Around a whole read or a walk: Reader gives every record to Put between the two.
  virtual void BeginWholeRead(TDataSet* /*Reader*/) {}
  virtual void EndWholeRead() {}

 private:
  // What a read in steps keeps between its steps: its own component on the table, standing on the next
  // record, and the stamp it began at.
  struct TStepRead;
  void StartRead(TROVADATable* Table, const TTableStamp& Stamp);
  // Reads on for BudgetMs (negative: to the end); true once the read is done.
  bool ReadOn(double BudgetMs);

  bool FLoaded = false;
  Integer FReads = 0;
  Integer FChanges = 0;
  TTableStamp FStamp;
  std::unique_ptr<TStepRead> FStep;
  // Set between BeginWalk and EndWalk.
  bool FWalking = false;
  TTableStamp FWalkStamp;
  // Set by BeforeWrite when the mirror was up to date just before the module's own write.
  bool FWritePending = false;
  Integer FPendingId = 0;
};

// The client codes: by Id (the order in which the client table gives its records) and by text.
class TClientCodes : public TTableMirror {
 public:
  // Id -> Kcode.
  std::map<Integer, AnsiString> ById;

  // The largest code starting with Prefix, compared as the wide texts are; empty when there is none.
  AnsiString LargestWithPrefix(const AnsiString& Prefix) const;
  bool Contains(const AnsiString& Code) const;
  // The smallest Id of the records whose code is Code byte for byte (the first of them in the table's
  // order); false when there is none.
  bool FirstIdOf(const AnsiString& Code, Integer& Id) const;

 protected:
  void Clear() override;
  void Put(TDataSet* Record) override;
  void Remove(Integer Id) override;
  void BeginWholeRead(TDataSet* Reader) override;
  void EndWholeRead() override;

 private:
  // The fields of the record a whole read or a walk goes through, looked up once for it.
  TDataSet* FReader = nullptr;
  TField* FReaderId = nullptr;
  TField* FReaderCode = nullptr;
  // The UTF-8 form of each code (UTF-8 orders as the code points do) -> the code and its record's Id.
  struct TCodeOfId {
    AnsiString Code;
    Integer Id = 0;
  };
  std::multimap<std::string, TCodeOfId> FByWide;
};

// One saved day as the list's line needs it.
struct TSavedDayEntry {
  Integer Number = 0;  // the record's Id
  AnsiString Id;
  TDateTime Day = 0;
  AnsiString Label;
  // The line after the client's name: "," Kcode "," Sday "," LabelStr, the five groups, their sum and Kcal.
  AnsiString Tail;
};

// The saved days: by client code, each client's in the order of its Id (side by side in memory, as the list
// reads them).
class TSavedDays : public TTableMirror {
 public:
  std::unordered_map<AnsiString, std::vector<TSavedDayEntry>> ByCode;

  // The entry of the day record Record stands on, as the mirror makes it.
  static TSavedDayEntry EntryOf(TDataSet* Record);

 protected:
  void Clear() override;
  void Put(TDataSet* Record) override;
  void Remove(Integer Id) override;
  bool TextsOutdated() const override;
  void NoteTextSettings() override;
  void BeginWholeRead(TDataSet* Reader) override;
  void EndWholeRead() override;

 private:
  // The fields a saved day's line is made of, looked up once for a whole read.
  struct TDayFields {
    TField* Id = nullptr;
    TField* Kcode = nullptr;
    TField* Sday = nullptr;
    TField* Label = nullptr;
    TField* Groups[5] = {};
    TField* Kcal = nullptr;
  };
  static TDayFields FieldsOf(TDataSet* Record);
  // The entry of the record F's fields are of, with DayText as its day's text.
  static TSavedDayEntry MakeEntry(const TDayFields& F, const AnsiString& DayText);
  // The text of Sday's value as the field gives it, from the texts made in this read.
  AnsiString DayText(TField* Sday, TDateTime Day);

  std::unordered_map<Integer, AnsiString> FCodeOfId;
  AnsiString FTextSettings;
  TDataSet* FReader = nullptr;
  TDayFields FReaderFields;
  std::unordered_map<TDateTime, AnsiString> FDayTexts;
};

// The saved days of one client at a time, read through the day table's Kcode index by a component of its
// own and made as the mirror makes them, without reading the table whole: the first rows of the
// saved-records list while the mirror is still read in steps.
class TClientDaysReader {
 public:
  // REQUIRES: Table (the module's day table) is open.
  explicit TClientDaysReader(TROVADATable* Table);
  ~TClientDaysReader();
  TClientDaysReader(const TClientDaysReader&) = delete;
  TClientDaysReader& operator=(const TClientDaysReader&) = delete;

  // The records of the table, every client's (days whose client has gone among them).
  Integer TableCount() const { return FCount; }
  // Code's days in the order of their Id.
  std::vector<TSavedDayEntry> DaysOf(const AnsiString& Code);

 private:
  std::unique_ptr<TROVADATable> FTable;
  Integer FCount = 0;
};

// The position of a code in a list of codes as the list's IndexOf gives it (by default the client list's codes,
// KnjCodeList), through a table of the list's codes made once: an unsorted list compares without regard to
// case, which for codes of ASCII characters is ASCII case; a list holding any other code, a sorted one or one
// that compares case, is searched as IndexOf searches it. REQUIRES: the list outlives the lookup and does not
// change while the lookup is used.
class TKnjCodeLookup {
 public:
  TKnjCodeLookup();
  explicit TKnjCodeLookup(const TStringList& List);
  Integer IndexOf(const AnsiString& Code) const;

 private:
  const TStringList* FList;
  bool FAscii = true;
  std::unordered_map<AnsiString, Integer> FFirst;  // upper-case code -> first position
};

// The module's two mirrors (the data module hooks them to its tables).
TClientCodes& ClientCodes();
TSavedDays& SavedDays();
