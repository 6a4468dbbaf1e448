// TItemStrings: the Items of a list control (a combo box, a list box, a check list, a radio group) as a
// TStrings. The list holds the strings and objects itself and tells its control of every change, so that the
// control can mirror it into its Qt widget and keep ItemIndex on the item it names. The control owns the list.
// Main thread only.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/rtl/string_list.h"

// What a control hears of a change of its items, after the change is made.
class TItemStringsOwner {
 public:
  virtual ~TItemStringsOwner() = default;
  virtual void ItemInserted(Integer Index) = 0;
  virtual void ItemDeleted(Integer Index) = 0;
  // The string (not the object) at Index was replaced.
  virtual void ItemChanged(Integer Index) = 0;
  virtual void ItemsCleared() = 0;
};

class TItemStrings : public TStrings {
 public:
  explicit TItemStrings(TItemStringsOwner* Owner) : FOwner(Owner) {}

  Integer Count() const override { return static_cast<Integer>(FItems.size()); }
  // An index outside 0..Count-1 raises EStringListError.
  AnsiString Strings(Integer Index) const override;
  void Put(Integer Index, const AnsiString& S) override;
  TObject* Objects(Integer Index) const override;
  void PutObject(Integer Index, TObject* AObject) override;
  // A sorted list puts the string in its sorted place (as the locale orders text, case ignored).
  Integer Add(const AnsiString& S) override;
  Integer AddObject(const AnsiString& S, TObject* AObject) override;
  // At Index (0..Count), sorted or not.
  void Insert(Integer Index, const AnsiString& S) override;
  void InsertObject(Integer Index, const AnsiString& S, TObject* AObject) override;
  void Delete(Integer Index) override;
  void Clear() override;

  bool Sorted() const { return FSorted; }
  // Switching it on sorts the items at once (every item is taken out and put back, so the control's
  // ItemIndex is lost as with any deletion).
  void SetSorted(bool Value);

 private:
  void CheckIndex(Integer Index, bool AllowEnd) const;
  Integer SortedPlace(const AnsiString& S) const;

  TItemStringsOwner* FOwner;
  std::vector<std::pair<AnsiString, TObject*>> FItems;
  bool FSorted = false;
};

// How an item index follows a change of the items: an item put in at or before it moves it down one, an
// item taken out before it moves it up one, taking out the item itself leaves no item chosen (-1).
Integer IndexAfterInsert(Integer ItemIndex, Integer Inserted);
Integer IndexAfterDelete(Integer ItemIndex, Integer Deleted);
