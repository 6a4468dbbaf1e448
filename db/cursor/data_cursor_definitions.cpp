// TDataCursor: the checks of table, field and index definitions (table creation and restructuring), the
// comparison of old and new definitions, the cursor's own copies of the field definitions and the index
// page size of new tables.
#include <algorithm>

#include "db/cursor/data_cursor.h"
#include "db/cursor/data_table.h"
#include "db/engine/data_session.h"
#include "db/expr/exp_token.h"
#include "db/storage/data_directory.h"
#include "db/storage/engine_locale.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Word kInvalidFieldDefinitionCode = 10000;
constexpr Word kInvalidValueTextCode = 10006;
constexpr Word kInvalidPasswordCode = 10015;
constexpr Word kIndexFieldNumberCode = 10023;
constexpr Word kInvalidKeySizeCode = 10026;
constexpr Word kInvalidFieldNameCode = 10038;
// Raised for too few fields as well as for too many.
constexpr Word kFieldLimitCode = 9492;
// Shared by two checks: an index page size out of range and a wrong number of secondary indexes.
constexpr Word kIndexLimitCode = 9487;
constexpr Word kBlobLimitCode = 9498;
constexpr Word kInvalidIndexFieldTypeCode = 12292;
constexpr Word kFieldOutOfRangeCode = 9985;
constexpr Byte fstAutoInc = 29;
// Counted after the blanks around the password are trimmed.
constexpr Integer kMaxPasswordLength = 128;
constexpr Integer kMaxOriginTextLength = 100;

// The system field numbers 65535 and 65534 may repeat.
bool IsSystemFieldNumber(SmallInt FieldNo) { return FieldNo == -1 || FieldNo == -2; }

// The types whose length comes from the definition. For the others ValidateFieldDefinitions resets
// Size to 0.
bool HasStringSize(Byte DataType) { return DataType == ftString || DataType == ftBytes || DataType == ftVarBytes; }

// Searches by field number, not by position, and returns a pointer into the caller's array, or
// nullptr if no field has the number.
const TFieldDescriptor* FindByNumber(const TFieldDescriptor* Fields, Integer Count, SmallInt FieldNo) {
  for (Integer i = 0; i < Count; ++i) {
    if (Fields[i].FieldNo == FieldNo) return &Fields[i];
  }
  return nullptr;
}

// The key bytes of one field, its physical size computed from its definition.
Integer KeyFieldSize(const TFieldDescriptor& Field) {
  // The physical size is written into a copy because the caller's definition is const and may not
  // have been through the field check yet.
  TFieldDescriptor copy = Field;
  ComputeFieldPhysicalSize(copy);
  // The extra byte is the key's NULL flag: an integer takes 4 + 1 = 5 bytes, a string of 254
  // characters 254 + 1 + 1 = 256.
  return GetFieldValueSize(copy) + 1;
}

// Replaces the whole descriptor, so options set on an empty primary index, such as descending
// order, are dropped.
void MakeDefaultPrimary(TIndexDescriptor& d) {
  const TIndexDescriptor primary = TIndexDescriptor::DefaultPrimary();
  d = primary;
}

}  // namespace

// Checks a complete table definition and raises the error of the first rule broken, so the order
// of the checks decides which code a caller sees. The arrays are normalized in place. Descriptors
// must reach up to the text index slot, even when SecondaryCount is 0.
void TDataCursor::ValidateTableDefinition(LongWord NewLocaleID, bool Encrypted, const AnsiString& Password,
                                          TIndexDescriptor* Descriptors, Integer SecondaryCount,
                                          TFieldDescriptor* Fields, Integer NewFieldCount, Integer BlobBlockSize,
                                          Integer IndexPageSize) {
  if (Encrypted) {
    const AnsiString trimmed = Trim(Password);
    // A password of blanks is empty after trimming and is refused; 128 characters pass and 129 do
    // not.
    if (trimmed.empty() || static_cast<Integer>(trimmed.size()) > kMaxPasswordLength)
      RaiseCursorError(kInvalidPasswordCode);
  }
  // Locale 0 skips the test for an installed locale.
  if (NewLocaleID != 0 && !IsLocaleInstalled(NewLocaleID)) RaiseCursorError(kLocaleMissingCode);
  // The counts are checked before the arrays are walked, because the loops further down take them
  // as their bounds.
  if (NewFieldCount < 1 || NewFieldCount > kMaxCursorFields) RaiseCursorError(kFieldLimitCode);
  if (IndexPageSize < kMinIndexPageSize || IndexPageSize > kMaxIndexPageSize) RaiseCursorError(kIndexLimitCode);
  if (SecondaryCount < 0 || SecondaryCount > kMaxSecondaryIndexes) RaiseCursorError(kIndexLimitCode);
  if (BlobBlockSize < 64 || BlobBlockSize > 65536) RaiseCursorError(kBlobLimitCode);
  // Fields come before indexes: this call fills in the physical sizes from which the index check
  // computes its key lengths. Computed fields are refused here, since they take no space in a
  // stored record.
  ValidateFieldDefinitions(true, NewFieldCount, false, Fields);
  ValidateIndexDefinitions(IndexPageSize, Descriptors, SecondaryCount, Fields, NewFieldCount);
}

// Checks the fields one by one, normalizing each in place, and raises on the first bad one; the
// fields before it are then already changed. With AssignOffsets the stored fields get their places
// in the record, otherwise their offsets stay as given. AllowComputed lets fields without space
// pass.
void TDataCursor::ValidateFieldDefinitions(bool AssignOffsets, Integer Count, bool AllowComputed,
                                           TFieldDescriptor* Definitions) {
  // The first stored field starts right behind the record header, at byte 25.
  Integer offset = kRecordHeaderSize;
  for (Integer i = 0; i < Count; ++i) {
    TFieldDescriptor& f = Definitions[i];
    f.Name = CutToBytes(Trim(f.Name), kMaxFieldNameLength);
    // The order matters: the empty test comes first, so Name[0] is not read from an empty name.
    // The two reserved names are refused in any letter case.
    bool badName = f.Name.empty() || AnsiSameText(f.Name, "RecordID") || AnsiSameText(f.Name, "RecordHash") ||
                   !IsIdentStartChar(f.Name[0]);
    for (Integer j = 0; j < Count && !badName; ++j) {
      // The other name is trimmed for the comparison because the definitions after this one have
      // not been normalized yet. "Name" and " NAME " count as the same.
      if (j != i && AnsiSameText(Trim(Definitions[j].Name), f.Name)) badName = true;
    }
    if (badName) RaiseCursorError(kInvalidFieldNameCode, f.Name);

    bool bad = f.DataType == 0;
    for (Integer j = 0; j < Count && !bad; ++j) {
      if (j != i && !IsSystemFieldNumber(f.FieldNo) && Definitions[j].FieldNo == f.FieldNo) bad = true;
    }
    if (!bad && HasStringSize(f.DataType)) {
      // Wide strings may have half as many characters as the other sized types.
      const Word most = f.SubType == fstWideString ? 256 : 512;
      bad = f.Size < 1 || f.Size > most;
    } else if (!bad) {
      // A size given for a type of fixed width is dropped without an error.
      f.Size = 0;
    }
    if (bad) RaiseCursorError(kInvalidFieldDefinitionCode, f.Name);

    // The default and both limits are kept as text, so they must be readable as a value of the
    // field's type; "abc" for an integer is refused.
    if (!IsValidFieldValueText(f.DefaultValue, f.DataType) || !IsValidFieldValueText(f.MinValue, f.DataType) ||
        !IsValidFieldValueText(f.MaxValue, f.DataType))
      RaiseCursorError(kInvalidValueTextCode, f.Name);

    // Level 0 means uncompressed and suits every type; levels 1 to 9 are for BLOBs alone.
    const bool compressionOk =
        f.CompressionLevel == 0 || (f.DataType == ftBlob && f.CompressionLevel >= 1 && f.CompressionLevel <= 9);
    if (!compressionOk || (f.NoSpace && !AllowComputed)) RaiseCursorError(kInvalidFieldDefinitionCode, f.Name);

    if (f.DataType != ftBCD) f.Decimals = 0;
    // Has to run before the offset step, which adds PhysicalSize. Size and Decimals are in their
    // final form by now.
    ComputeFieldPhysicalSize(f);
    SetFieldPhysicalDecimals(f);
    if (!f.NoSpace) {
      if (AssignOffsets) f.Offset = static_cast<Word>(offset);
      // The extra byte is the NULL flag. A string of size 10 has 11 physical bytes, so one at
      // offset 30 puts the next field at 42. Computed fields do not move the offset.
      offset += f.PhysicalSize + 1;
    }
  }
}

// Checks the primary index, the secondary indexes and the text index, and fills in their field
// counts and key lengths. Fields must already have passed ValidateFieldDefinitions, as the sizes
// come from there.
void TDataCursor::ValidateIndexDefinitions(Integer IndexPageSize, TIndexDescriptor* Descriptors,
                                           Integer SecondaryCount, const TFieldDescriptor* Fields,
                                           Integer NewFieldCount) {
  // The fields of a key may take at most a third of the page behind its header. A page of 1024
  // bytes allows keys of 337 bytes.
  const Integer maxKey = std::min<Integer>(kMaxKeyLength, (IndexPageSize - kPageHeaderSize) / 3);
  for (Integer slot = 0; slot <= SecondaryCount; ++slot) {
    TIndexDescriptor& d = Descriptors[slot];
    AnsiString indexName;
    // The primary index has no name and is unique whatever the caller set. "Primary" is used for
    // error messages alone.
    if (slot == kPrimaryIndexSlot) {
      d.SetName("");
      d.SetUnique(true);
      if (d.FieldNumber(0) == 0) MakeDefaultPrimary(d);
      indexName = "Primary";
    } else {
      d.SetName(Trim(d.Name()));
      indexName = d.Name();
      if (indexName.empty() || !IsIdentStartChar(indexName[0])) RaiseCursorError(kInvalidIndexNameCode, "", indexName);
      // Starts at 1 because the primary index in slot 0 is nameless and cannot clash.
      for (Integer other = 1; other <= SecondaryCount; ++other) {
        if (other != slot && AnsiSameText(Trim(Descriptors[other].Name()), indexName))
          RaiseCursorError(kIndexExistsCode, "", indexName);
      }
    }
    Integer keySize = 0;
    Integer count = 0;
    for (; count < kMaxIndexFields; ++count) {
      const SmallInt n = d.FieldNumber(count);
      if (n == 0) {
        // The first 0 ends the list. A number directly behind it means a gap, as in 3, 0, 5, and
        // the error names the 5.
        if (count + 1 < kMaxIndexFields && d.FieldNumber(count + 1) != 0)
          RaiseCursorError(kIndexFieldNumberCode, IntToStr(d.FieldNumber(count + 1)), indexName);
        break;
      }
      if (n > 0) {
        const TFieldDescriptor* f = FindByNumber(Fields, NewFieldCount, n);
        if (f == nullptr) RaiseCursorError(kIndexFieldNumberCode, IntToStr(n), indexName);
        if (f->DataType == ftBlob) RaiseCursorError(kInvalidIndexFieldTypeCode, f->Name, indexName);
        // As in a record, the key holds a NULL flag byte in front of the field's value.
        keySize += GetFieldValueSize(*f) + 1;
      } else if (n == -1) {
        keySize += kRecordIDKeySize;
      } else if (n == -2) {
        keySize += kRecordHashKeySize;
      } else {
        break;
      }
    }
    // An empty field list gives size 0 and is refused here as well. The limit applies to the
    // fields' bytes, before the suffix is added.
    if (keySize < 1 || keySize > maxKey) RaiseCursorError(kInvalidKeySizeCode, "", indexName);
    // A non-unique index adds the record number, which tells equal keys apart. A string of 20 and
    // an integer make 22 + 5 + 4 = 31 bytes.
    if (!d.Unique()) keySize += kUniqueSuffixSize;
    d.SetFieldCount(static_cast<Byte>(count));
    d.SetKeyLength(static_cast<Word>(keySize));
  }

  // The text index is handled whatever SecondaryCount says. Its name, key length, compression and
  // statistics setting are fixed, so the caller's values are overwritten.
  TIndexDescriptor& text = Descriptors[kTextIndexSlot];
  text.SetName(kTextIndexName);
  text.SetKeyLength(kTextIndexKeyLength);
  text.SetCompression(kCompressBoth);
  text.SetNoKeyStatistics(true);
  Integer count = 0;
  for (; count < kMaxIndexFields; ++count) {
    const SmallInt n = text.FieldNumber(count);
    if (n == 0) {
      if (count + 1 < kMaxIndexFields && text.FieldNumber(count + 1) != 0)
        RaiseCursorError(kIndexFieldNumberCode, IntToStr(text.FieldNumber(count + 1)), kTextIndexName);
      break;
    }
    const TFieldDescriptor* f = FindByNumber(Fields, NewFieldCount, n);
    if (f == nullptr) RaiseCursorError(kIndexFieldNumberCode, IntToStr(n), kTextIndexName);
    // Words can be taken from strings and memo BLOBs; other BLOBs and the remaining types are
    // refused.
    if (!(f->DataType == ftString || (f->DataType == ftBlob && f->SubType == fstMemo)))
      RaiseCursorError(kInvalidIndexFieldTypeCode, f->Name, kTextIndexName);
  }
  // A count of 0 is accepted, which leaves the table without text-indexed fields.
  text.SetFieldCount(static_cast<Byte>(count));
}

// Finds the longest key among the primary and secondary indexes and picks the page size from it.
// It works on copies and raises nothing itself, so it can run on definitions that have not been
// checked; a number with no matching field adds no bytes.
Integer TDataCursor::ComputeIndexPageSize(const TFieldDescriptor* Fields, Integer NewFieldCount,
                                          const TIndexDescriptor* Descriptors, Integer SecondaryCount) const {
  Integer largest = 0;
  for (Integer slot = 0; slot <= SecondaryCount; ++slot) {
    TIndexDescriptor d = Descriptors[slot];
    if (slot == kPrimaryIndexSlot) {
      // The same replacement as in the index check, so that an empty primary counts as the
      // RecordID key and gets no suffix.
      if (d.FieldNumber(0) == 0) MakeDefaultPrimary(d);
      d.SetUnique(true);
    }
    Integer keySize = 0;
    // The list ends at its first 0; a 0 followed by more numbers is the definition check's to refuse.
    for (Integer i = 0; i < kMaxIndexFields; ++i) {
      const SmallInt n = d.FieldNumber(i);
      if (n == 0) break;
      if (n == -1) {
        keySize += kRecordIDKeySize;
      } else if (n == -2) {
        keySize += kRecordHashKeySize;
      } else if (n > 0) {
        if (const TFieldDescriptor* f = FindByNumber(Fields, NewFieldCount, n)) keySize += KeyFieldSize(*f);
      } else {
        break;
      }
    }
    if (!d.Unique()) keySize += kUniqueSuffixSize;
    largest = std::max(largest, keySize);
  }
  // The bounds are inclusive: 256 bytes still give 4096, 257 give 8192 and 513 give 16384.
  if (largest <= 256) return 4096;
  if (largest <= 512) return 8192;
  return 16384;
}

// Tells whether a field has to be treated as altered. Name and description are not compared, and a
// different length shows through PhysicalSize, so both definitions need that computed beforehand.
bool TDataCursor::FieldDefinitionChanged(const TFieldDescriptor& Old, const TFieldDescriptor& New) const {
  if (Old.FieldNo != New.FieldNo || Old.DataType != New.DataType || Old.PhysicalSize != New.PhysicalSize ||
      Old.PhysicalDecimals != New.PhysicalDecimals || Old.Required != New.Required ||
      Old.CharCase != New.CharCase || Old.CompressionLevel != New.CompressionLevel)
    return true;
  // This counts in one direction: a plain field that becomes auto-increment is a change, the
  // reverse is not.
  if (New.SubType == fstAutoInc && Old.SubType == 0) return true;
  // Letter case is ignored, so a default changed from "abc" to "ABC" does not count.
  return !AnsiSameText(Old.DefaultValue, New.DefaultValue) || !AnsiSameText(Old.MinValue, New.MinValue) ||
         !AnsiSameText(Old.MaxValue, New.MaxValue);
}

// Compares the index options first, then the key fields. An index also counts as changed when the
// definition of one of its key fields did, since its stored keys depend on it. The old fields come
// from the cursor's table, the new ones from NewFields.
bool TDataCursor::IndexDefinitionChanged(const TIndexDescriptor& Old, const TIndexDescriptor& New,
                                         const TFieldDescriptor* NewFields, Integer NewFieldCount) {
  bool changed = Old.KeyLength() != New.KeyLength() || Old.Descending() != New.Descending() ||
                 Old.CaseInsensitive() != New.CaseInsensitive() || Old.Unique() != New.Unique() ||
                 Old.Compression() != New.Compression() || Old.NoKeyStatistics() != New.NoKeyStatistics() ||
                 Old.FieldCount() != New.FieldCount();
  for (Integer i = 0; i < New.FieldCount() && i < kMaxIndexFields; ++i) {
    const SmallInt n = New.FieldNumber(i);
    if (n == -1 || n == -2) {
      if (Old.FieldNumber(i) != n) changed = true;
      continue;
    }
    const TFieldDescriptor* newField = FindByNumber(NewFields, NewFieldCount, n);
    if (newField == nullptr) RaiseCursorError(kFieldOutOfRangeCode, IntToStr(n));
    // The loop goes on after a difference is found, so that an unknown field number further along
    // still raises its error.
    if (changed) continue;
    if (Old.FieldNumber(i) != n || Old.FieldDescending(i) != New.FieldDescending(i)) {
      changed = true;
      continue;
    }
    const TFieldDescriptor* oldField = FindTableFieldDefinition(n);
    if (oldField == nullptr || FieldDefinitionChanged(*oldField, *newField)) changed = true;
  }
  return changed;
}

// Replaces field numbers by the positions of those fields in the table. With fields numbered 1, 4
// and 7, the key 7, -1 becomes 3, -1: system numbers stay, and so does a number that no field has.
void TDataCursor::MapIndexFieldNumbers(TIndexDescriptor& Descriptor) {
  const Integer count = Table->GetFieldCount();
  for (Integer i = 0; i < Descriptor.FieldCount() && i < kMaxIndexFields; ++i) {
    const SmallInt n = Descriptor.FieldNumber(i);
    if (n <= 0) continue;
    for (Integer position = 1; position <= count; ++position) {
      if (Table->GetFieldDefinition(position)->FieldNo == n) {
        Descriptor.SetFieldNumber(i, static_cast<SmallInt>(position));
        break;
      }
    }
  }
}

// Numbers the fields 1, 2, 3 and so on by position. The indexes are rewritten first because
// MapIndexFieldNumbers looks up the old numbers in the table; after the second loop those would be
// gone.
void TDataCursor::RenumberFields() {
  const Integer secondary = Table->GetSecondaryIndexCount();
  for (Integer slot = 0; slot <= kTextIndexSlot; ++slot) {
    // Slots between the last secondary index and the text index are unused and skipped.
    if (slot > secondary && slot != kTextIndexSlot) continue;
    TIndexDescriptor d = Table->GetIndexDefinition(slot);
    MapIndexFieldNumbers(d);
    RedefineIndex(slot, d);
  }
  const Integer count = Table->GetFieldCount();
  for (Integer position = 1; position <= count; ++position) {
    // Changes a copy and hands it back through SetTableFieldDefinition, as the table gives out its
    // definition as const.
    TFieldDescriptor f = *Table->GetFieldDefinition(position);
    f.FieldNo = static_cast<SmallInt>(position);
    SetTableFieldDefinition(position, f);
  }
}

void TDataCursor::SetIndexDescriptor(Integer Slot, const TIndexDescriptor& Descriptor) {
  Table->SetIndexDescriptor(Slot, Descriptor);
  // The cursor has its own description of the active index, which must be loaded again or it would
  // go on describing the old definition.
  if (Slot == ActiveIndex) LoadIndexDescription();
}

void TDataCursor::RedefineIndex(Integer Slot, const TIndexDescriptor& Descriptor) {
  Table->RedefineIndex(Slot, Descriptor);
  if (Slot == ActiveIndex) LoadIndexDescription();
}

bool TDataCursor::FindIndexName(const AnsiString& Name) { return Table->IndexExists(Name); }

// ---- The cursor's copies of the field definitions ----

void TDataCursor::FreeFieldDefinitions() {
  // Entries are stored from index 1. FFieldTableTop, not FieldCount, is the bound, since
  // FieldCount may have changed after the entries were made.
  const Integer top = std::min(FFieldTableTop, kMaxCursorFields);
  FFieldTableTop = 0;
  for (Integer i = 1; i <= top; ++i) {
    TCursorField*& f = FieldTable[static_cast<size_t>(i)];
    if (f == nullptr) continue;
    // The trees of remote cursors came with their definitions; a local query keeps its own.
    if (IsRemote() && f->Expression != nullptr) delete f->Expression;
    delete f;
    f = nullptr;
  }
}

// Refreshes the cursor's copies from the table and collects what they contain into the four Has
// flags. The loop can just turn flags on, so they are cleared first. Result cursors get no origin
// name or database here; PrepareFieldOrigins fills those in.
void TDataCursor::CopyFieldDefinitions() {
  HasConstraints = HasDefaults = HasComputedFields = HasAutoInc = false;
  TDataSession* session = GetSession();
  const bool serverSession = session != nullptr && session->IsServerSession();
  AnsiString originPrefix, originDatabase;
  if (!ResultCursor) {
    originPrefix = TableName() + ".";
    // A server session names the database, a local one gives its directory path.
    originDatabase = CutToBytes(serverSession ? Database->DatabaseName() : Database->DirectoryPath(),
                                kMaxOriginTextLength);
  }
  for (Integer i = 1; i <= FieldCount; ++i) {
    const TFieldDescriptor* source = Table->GetFieldDefinition(i);
    TCursorField*& f = FieldTable[static_cast<size_t>(i)];
    // An existing entry is reused, not replaced, so pointers to it stay valid.
    if (f == nullptr) f = new TCursorField();
    FFieldTableTop = std::max(FFieldTableTop, i);
    // Assigns the descriptor part alone; what TCursorField adds, such as Expression, keeps its
    // value.
    static_cast<TFieldDescriptor&>(*f) = *source;
    if (f->DataType == ftInteger && f->SubType == fstAutoInc) HasAutoInc = true;
    if (f->Required || !f->MinValue.empty() || !f->MaxValue.empty()) HasConstraints = true;
    if (!f->DefaultValue.empty()) HasDefaults = true;
    if (f->NoSpace) HasComputedFields = true;
    if (!ResultCursor) {
      f->OriginName = CutToBytes(originPrefix + f->Name, kMaxOriginTextLength);
      f->OriginDatabase = originDatabase;
    }
    f->OriginFieldNo = f->FieldNo;
  }
}

// Replaces the cursor's field definitions by the given ones. Definitions is read again after the
// old entries are freed, so it must not be one of them.
void TDataCursor::SetFieldDefinitions(Integer Count, const TCursorField* Definitions) {
  if (Count < 0 || Count > kMaxCursorFields) RaiseCursorError(kFieldLimitCode);
  std::vector<TFieldDescriptor> checked(Definitions, Definitions + Count);
  // The check runs on a copy and before anything is freed, so a refused definition leaves the
  // current fields in place. Offsets are not assigned, and computed fields are allowed.
  ValidateFieldDefinitions(false, Count, true, checked.data());
  FreeFieldDefinitions();
  HasComputedFields = false;
  for (Integer i = 0; i < Count; ++i) {
    TCursorField* f = new TCursorField(Definitions[i]);
    // The copy keeps the members that TCursorField adds and takes its descriptor from the
    // normalized version.
    static_cast<TFieldDescriptor&>(*f) = checked[static_cast<size_t>(i)];
    if (f->NoSpace) {
      // Computed fields are placed behind the stored record and lengthen it. With a RecordSize of
      // 42, a computed integer gets offset 42 and the record grows to 47.
      f->Offset = RecordSize;
      RecordSize = static_cast<Word>(RecordSize + f->PhysicalSize + 1);
      HasComputedFields = true;
    }
    FieldTable[static_cast<size_t>(i + 1)] = f;
    FFieldTableTop = std::max(FFieldTableTop, i + 1);
  }
  FieldCount = static_cast<Word>(Count);
}

// Completes the origins of a result cursor's fields and lays out its computed fields again. For
// other cursors it does nothing, as CopyFieldDefinitions has set their origins.
void TDataCursor::PrepareFieldOrigins() {
  if (!ResultCursor) return;
  TDataSession* session = GetSession();
  const bool serverSession = session != nullptr && session->IsServerSession();
  // Starts from the table's own record size, so that a repeated call does not add the computed
  // fields a second time.
  RecordSize = static_cast<Word>(Table->GetRecordSize());
  HasComputedFields = false;
  for (Integer i = 1; i <= FieldCount; ++i) {
    TCursorField* f = FieldTable[static_cast<size_t>(i)];
    if (f == nullptr) continue;
    if (f->NoSpace) {
      f->Offset = RecordSize;
      RecordSize = static_cast<Word>(RecordSize + f->PhysicalSize + 1);
      HasComputedFields = true;
      // A computed field comes from no single table field, so its origin number is 0 and its
      // origin texts are left alone.
      f->OriginFieldNo = 0;
      continue;
    }
    // Just the gaps are filled; an origin name or database that is already set stays.
    if (f->OriginName.empty()) f->OriginName = CutToBytes(TableName() + "." + f->Name, kMaxOriginTextLength);
    if (f->OriginDatabase.empty()) {
      AnsiString database = serverSession ? Database->DatabaseName() : Database->DirectoryPath();
      f->OriginDatabase = CutToBytes(database, kMaxOriginTextLength);
    }
    f->OriginFieldNo = f->FieldNo;
  }
}
