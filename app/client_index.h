// What the program keeps in memory of the two tables that everyday steps would otherwise read whole: the
// client codes of `Kdata` (a new client's code is the month's largest one counted up, and the table has no
// index on the code) and the saved days of `K_Ssav` as the saved-records list shows them, by client. Each
// mirror reads its table once, through a table component of its own, and then follows the data module's own
// writes: the module's table events call the hooks below. A write that the hooks did not see (another
// session, another component, a failed check) leaves the table's change stamp (app/table_stamp.h) elsewhere
// than the mirror's, and the next use reads the table again. Main thread only.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/table_stamp.h"
#include "platform/rtl/sys_types.h"

class TDataSet;
class TField;
class TROVADATable;

// The part the two mirrors share: the stamp they were read at and the module's write events.
class TTableMirror {
 public:
  virtual ~TTableMirror() = default;

  // Up to date with the table: read again when the stamp moved since. False when the table cannot be
  // stamped (closed, exclusive, remote): the caller then reads the table itself. REQUIRES: the module's table
  // browses.
  bool Refresh(TROVADATable* Table);
  // Forgets what was read.
  void Forget();

  // The hooks of the module's table: before a post or a delete, after a post, after a delete.
  void BeforeWrite(TDataSet* DataSet);
  void AfterPost(TDataSet* DataSet);
  void AfterDelete(TDataSet* DataSet);

  bool Loaded() const { return FLoaded; }
  // How many times the table was read whole.
  Integer Reads() const { return FReads; }

 protected:
  // Empties the mirror.
  virtual void Clear() = 0;
  // The record the reader (or the module's table after a post) stands on, put under its Id.
  virtual void Put(TDataSet* Record) = 0;
  virtual void Remove(Integer Id) = 0;
  // Whether texts made under the present number and date settings would differ from the mirror's.
  virtual bool TextsOutdated() const { return false; }
  virtual void NoteTextSettings() {}
  // Around a whole read: Reader gives every record to Put between the two.
  virtual void BeginWholeRead(TDataSet* /*Reader*/) {}
  virtual void EndWholeRead() {}

 private:
  bool FLoaded = false;
  Integer FReads = 0;
  TTableStamp FStamp;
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

 protected:
  void Clear() override;
  void Put(TDataSet* Record) override;
  void Remove(Integer Id) override;

 private:
  // The UTF-8 form of each code (UTF-8 orders as the code points do) -> the code.
  std::multimap<std::string, AnsiString> FByWide;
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
  // The text of Sday's value as the field gives it, from the texts made in this read.
  AnsiString DayText(TField* Sday, TDateTime Day);

  std::unordered_map<Integer, AnsiString> FCodeOfId;
  AnsiString FTextSettings;
  TDataSet* FReader = nullptr;
  TDayFields FReaderFields;
  std::unordered_map<TDateTime, AnsiString> FDayTexts;
};

// The position of a code in the client list's codes (KnjCodeList) as KnjCodeList.IndexOf gives it, through a
// table of the list's codes made once: the list compares without regard to case, which for codes of ASCII
// characters is ASCII case; a list holding any other code is searched as IndexOf searches it. REQUIRES: the
// list does not change while the lookup is used.
class TKnjCodeLookup {
 public:
  TKnjCodeLookup();
  Integer IndexOf(const AnsiString& Code) const;

 private:
  bool FAscii = true;
  std::unordered_map<AnsiString, Integer> FFirst;  // upper-case code -> first position
};

// The module's two mirrors (the data module hooks them to its tables).
TClientCodes& ClientCodes();
TSavedDays& SavedDays();
