// TStrings, the runtime's abstract list of strings with an object beside each, and TStringList, its
// in-memory form with sorting, duplicates control and change events. Strings are CP932 bytes; every scan
// steps over double-byte characters. A TStringList owns the objects it holds only when OwnsObjects is set.
// Not thread-safe: one thread at a time.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TObject {
 public:
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  virtual Integer Count() const = 0;
  virtual AnsiString Strings(Integer index) const = 0;
  virtual void Put(Integer index, const AnsiString& s);
  virtual TObject* Objects(Integer index) const;
  virtual void PutObject(Integer index, TObject* object);
  AnsiString operator[](Integer index) const { return Strings(index); }

  // The index the string got.
  virtual Integer Add(const AnsiString& s);
  virtual Integer AddObject(const AnsiString& s, TObject* object);
  void Append(const AnsiString& s) { Add(s); }
  virtual void AddStrings(const TStrings* strings);
  virtual void Insert(Integer index, const AnsiString& s) = 0;
  virtual void InsertObject(Integer index, const AnsiString& s, TObject* object);
  virtual void Delete(Integer index) = 0;
  virtual void Move(Integer curIndex, Integer newIndex);
  virtual void Exchange(Integer index1, Integer index2);
  virtual void Clear() = 0;

  // The first index of s (compared as CompareStrings does), or -1.
  virtual Integer IndexOf(const AnsiString& s) const;
  Integer IndexOfName(const AnsiString& name) const;
  Integer IndexOfObject(const TObject* object) const;

  // "name=value" pairs, split at the first NameValueSeparator.
  AnsiString Names(Integer index) const;
  AnsiString Values(const AnsiString& name) const;
  // Sets the pair's value, adding "name=value" when missing; an empty value deletes the pair.
  void SetValues(const AnsiString& name, const AnsiString& value);
  // The part after the separator; "" for a line without one.
  AnsiString ValueFromIndex(Integer index) const;
  void SetValueFromIndex(Integer index, const AnsiString& value);
  char NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char c) { FNameValueSeparator = c; }

  // Every line followed by "\r\n". SetText splits at CR, LF or CRLF; a final line break adds no empty line.
  virtual AnsiString Text() const;
  virtual void SetText(const AnsiString& text);

  // Delimited text: an item holding a byte <= ' ', the QuoteChar or the Delimiter is quoted. CommaText
  // always uses ',' and '"' and blank-separating rules, whatever the properties say.
  AnsiString CommaText() const;
  void SetCommaText(const AnsiString& text);
  AnsiString DelimitedText() const;
  void SetDelimitedText(const AnsiString& text);
  char Delimiter() const { return FDelimiter; }
  void SetDelimiter(char c) { FDelimiter = c; }
  char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char c) { FQuoteChar = c; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool strict) { FStrictDelimiter = strict; }

  // The file's bytes as they stand (CP932), split as SetText does. Raise EFOpenError / EFCreateError.
  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName) const;
  // From the stream's position to its end.
  virtual void LoadFromStream(TStream* stream);
  virtual void SaveToStream(TStream* stream) const;

  // Nested; the change events fire at the outermost calls only.
  void BeginUpdate();
  void EndUpdate();
  Integer UpdateCount() const { return FUpdateCount; }

  // Same count and the same strings byte for byte (objects are not compared).
  bool Equals(const TStrings* strings) const;
  // Replaces the contents (strings and objects) and the text-format properties with those of source.
  virtual void Assign(const TStrings* source);

 protected:
  // The comparison IndexOf, IndexOfName and Values use; TStrings ignores ASCII case.
  virtual int CompareStrings(const AnsiString& s1, const AnsiString& s2) const;
  // Called with true at the outermost BeginUpdate and false at the outermost EndUpdate.
  virtual void SetUpdateState(bool /*updating*/) {}

 private:
  AnsiString GetDelimited(char delimiter, char quote) const;
  void SetDelimited(const AnsiString& text, char delimiter, char quote, bool strict);

  Integer FUpdateCount = 0;
  char FNameValueSeparator = '=';
  char FDelimiter = ',';
  char FQuoteChar = '"';
  bool FStrictDelimiter = false;
};

class TStringList;
// Returns < 0, 0 or > 0 as the item at index1 sorts before, with or after the one at index2.
using TStringListSortCompare = std::function<int(TStringList* list, Integer index1, Integer index2)>;

class TStringList : public TStrings {
 public:
  explicit TStringList(bool ownsObjects = false) : FOwnsObjects(ownsObjects) {}
  ~TStringList() override;

  Integer Count() const override { return static_cast<Integer>(FList.size()); }
  AnsiString Strings(Integer index) const override;
  void Put(Integer index, const AnsiString& s) override;
  TObject* Objects(Integer index) const override;
  void PutObject(Integer index, TObject* object) override;

  // On a sorted list the string goes to its sorted place, subject to Duplicates.
  Integer Add(const AnsiString& s) override;
  Integer AddObject(const AnsiString& s, TObject* object) override;
  void Insert(Integer index, const AnsiString& s) override;
  void InsertObject(Integer index, const AnsiString& s, TObject* object) override;
  void Delete(Integer index) override;
  void Move(Integer curIndex, Integer newIndex) override;
  void Exchange(Integer index1, Integer index2) override;
  void Clear() override;
  Integer IndexOf(const AnsiString& s) const override;

  // Binary search of a sorted list: true when found; index is the (first, with dupAccept) match or the
  // place s would be inserted. REQUIRES: Sorted() (on an unsorted list the answer means nothing).
  bool Find(const AnsiString& s, Integer& index) const;
  // Sort and CustomSort do nothing on a list that keeps itself sorted.
  void Sort();
  void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // A sorted list is sorted again under the new comparison.
  void SetCaseSensitive(bool caseSensitive);
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool owns) { FOwnsObjects = owns; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;
  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct Item {
    AnsiString String;
    TObject* Object;
  };
  [[noreturn]] static void Error(const char* msg, Integer data);
  void CheckIndex(Integer index) const;
  void InsertItem(Integer index, const AnsiString& s, TObject* object);
  void Reorder(const std::function<int(Integer, Integer)>& compare);

  std::vector<Item> FList;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
  bool FOwnsObjects;
};
