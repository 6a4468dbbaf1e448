// The structural check and repair of the index file's header and descriptors.
#include <algorithm>

#include "db/storage/engine_error.h"
#include "db/storage/engine_locale.h"
#include "db/storage/engine_text.h"
#include "db/storage/field_keys.h"
#include "db/storage/index_file.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"

namespace {

constexpr Byte kRemoveMark = 1;

const char* const kFixed = ", error fixed";

}  // namespace

// Page numbers start at 1 and 0 stands for no page, so with 5 pages the values 0 to 5 pass while
// -1 and 6 fail.
bool TIndexFile::ValidPage(Integer Page) { return Page == 0 || (Page >= 1 && Page <= GetBufferCount()); }

// Adds up the key segment sizes without the suffix of a non-unique index, which
// VerifyAndRepairHeader adds itself. The stored field count is cut to kMaxIndexFields, so a
// damaged count cannot lead past the list of field numbers.
Integer TIndexFile::ComputeKeyLength(const TIndexDescriptor& Descriptor) const {
  Integer length = 0;
  const Integer count = std::min<Integer>(Descriptor.FieldCount(), kMaxIndexFields);
  for (Integer i = 0; i < count; ++i) {
    const SmallInt number = Descriptor.FieldNumber(i);
    const TFieldDescriptor* field = number > 0 && FFields ? FFields(number) : nullptr;
    // A field that is no key field is reported by itself; the size counts the valid ones.
    if (field != nullptr && field->DataType == ftBlob) continue;
    length += IndexFieldKeySize(number, field);
  }
  return length;
}

void TIndexFile::VerifyHeader() {
  // A file that ends inside its header or descriptor area has lost part of them; one shorter than the pages
  // its header counts has lost pages (and would make the next new page land far past its end).
  const Int64 size = GetSize();
  const bool whole = size >= kIndexDataOffset && GetBufferCount() >= 0 && size >= GetFileEnd();
  // The null log and VerifyOnly make this a pure test: nothing is logged or changed, and a single
  // finding raises the error. The size test comes first, so a truncated file is refused without
  // looking at its descriptors.
  if (!whole || !VerifyAndRepairHeader(nullptr, true))
    RaiseEngineError(kHeaderCorruptCode, "", GetTableDisplayName(), GetDatabaseName());
}

bool TIndexFile::VerifyAndRepair(TBufferCursor* Cursor, bool VerifyOnly) {
  return VerifyAndRepairHeader(
      [Cursor](const AnsiString& Message) {
        if (Cursor != nullptr) Cursor->LogMaintenance(Message);
      },
      VerifyOnly);
}

// Checks slot by slot and, in a repair, corrects the descriptors in memory and sets the modified
// flags. The result tells whether anything was found, so a repair that fixed its findings still
// returns false; a second run shows whether any are left.
bool TIndexFile::VerifyAndRepairHeader(const std::function<void(const AnsiString&)>& Log, bool VerifyOnly) {
  const bool repair = !VerifyOnly;
  bool ok = true;
  auto report = [&](const AnsiString& Message, const char* FixedEnding) {
    ok = false;
    if (Log) Log(repair && FixedEnding != nullptr ? Message + FixedEnding : Message);
  };

  if (FHeaderSalvaged) report("Invalid or corrupt index file header", kFixed);
  if (!ValidPage(GetFreePageHead())) report("Invalid free index page pointer", nullptr);

  const Integer count = std::min(GetSecondaryIndexCount(), kMaxSecondaryIndexes);
  const Integer maxKey = std::min(kMaxKeyLength, MaxKeyLengthForPage());

  // A name no other secondary slot has (trimmed, case ignored).
  auto nameInUse = [&](const AnsiString& Name, Integer Self) {
    for (Integer s = 1; s <= count; ++s) {
      if (s != Self && SameTextNoCase(Trim(FDescriptors[s].Name()), Trim(Name))) return true;
    }
    return false;
  };
  // An underscore goes in front, then a number is tried until no other slot has the name: "Date"
  // gives "_Date", then "_Date1", "_Date2". The base is cut further to make room for the number,
  // so the whole stays within kMaxIndexNameLength bytes.
  auto repairedName = [&](const AnsiString& Name, Integer Self) {
    AnsiString candidate = CutToBytes("_" + Name, kMaxIndexNameLength);
    for (Integer k = 1; nameInUse(candidate, Self); ++k) {
      const AnsiString suffix = IntToStr(k);
      candidate = CutToBytes("_" + Name, kMaxIndexNameLength - suffix.size()) + suffix;
    }
    return candidate;
  };

  // Key fields of a slot: each must pass Valid; an invalid one is reported and, in a repair, removed.
  auto checkFields = [&](TIndexDescriptor& d, const std::function<bool(SmallInt)>& Valid) {
    Integer listed = 0;
    Integer i = 0;
    while (i < kMaxIndexFields && d.FieldNumber(i) != 0) {
      const SmallInt number = d.FieldNumber(i);
      if (!Valid(number)) {
        report("Invalid field number " + IntToStr(static_cast<Integer>(number)) + " in index " + d.Name(),
               ", error fixed and field removed from index");
        if (repair) {
          // The field leaves the index, and with it its place in the field count.
          d.RemoveField(i);
          // Lowering the count here keeps the count check below from reporting the same removal
          // again. With a count of 3 and a bad number at i = 1 it becomes 2; a count of 1 did not
          // cover that position and stays.
          if (d.FieldCount() > i) d.SetFieldCount(static_cast<Byte>(d.FieldCount() - 1));
          FDescriptorsModified = true;
          // i is not advanced, since position i must be examined again after the removal.
          continue;
        }
      }
      // When only verifying, an invalid number is counted too, because it stays in the list that
      // the stored count is compared with.
      ++listed;
      ++i;
    }
    if (repair) {
      // Numbers after a gap belong to no key field.
      for (Integer j = listed; j < kMaxIndexFields; ++j) {
        if (d.FieldNumber(j) != 0) {
          d.SetFieldNumber(j, 0);
          FDescriptorsModified = true;
        }
      }
    }
    if (d.FieldCount() != listed) {
      report("Invalid key field count of " + IntToStr(static_cast<Integer>(d.FieldCount())) + " for index " +
                 d.Name(),
             kFixed);
      if (repair) {
        d.SetFieldCount(static_cast<Byte>(listed));
        FDescriptorsModified = true;
      }
    }
  };
  auto checkPages = [&](Integer Slot) {
    const AnsiString name = FDescriptors[Slot].Name();
    if (!ValidPage(GetRootPage(Slot))) report("Invalid root page pointer for index " + name, nullptr);
    if (!ValidPage(GetParamsPage(Slot))) report("Invalid data root page pointer for index " + name, nullptr);
  };
  // The record ID and record hash pass by their number, without a field definition; a BLOB is
  // refused as a key field.
  auto keyField = [&](SmallInt Number) {
    if (Number == kRecordIDFieldNo || Number == kRecordHashFieldNo) return true;
    const TFieldDescriptor* field = Number > 0 && FFields ? FFields(Number) : nullptr;
    return field != nullptr && field->DataType != ftBlob;
  };

  for (Integer slot = 0; slot <= count; ++slot) {
    TIndexDescriptor& d = FDescriptors[slot];
    if (slot == kPrimaryIndexSlot) {
      // The first descriptor byte is the length of the name, and the primary index must have none.
      // A definition without a first field is replaced whole; otherwise its fields are kept.
      if (d.Bytes()[0] != 0 || !d.Unique() || d.FieldNumber(0) == 0) {
        report("Invalid primary index definition", kFixed);
        if (repair) {
          if (d.FieldNumber(0) == 0) {
            d = TIndexDescriptor::DefaultPrimary();
          } else {
            d.SetName("");
            d.SetUnique(true);
          }
          FDescriptorsModified = true;
        }
      }
    } else {
      const AnsiString name = d.Name();
      if (name.empty() || !IsIdentStartChar(name[0])) {
        report("Invalid index name for index " + name, kFixed);
        if (repair) d.SetName(repairedName(name, slot));
      } else if (d.Bytes()[0] > kMaxIndexNameLength) {
        report("Invalid index name (too long) for index " + name, kFixed);
        if (repair) d.SetName(name);
      }
      bool duplicate = false;
      // Earlier slots alone are compared, so the first holder keeps its name: with slots 1 and 3
      // both "ByDate", slot 3 becomes "_ByDate".
      for (Integer s = 1; s < slot; ++s) {
        duplicate = duplicate || SameTextNoCase(Trim(FDescriptors[s].Name()), Trim(d.Name()));
      }
      if (duplicate) {
        report("Duplicate index name for index " + d.Name(), kFixed);
        // The new name must differ from every other slot's, or the repair leaves a duplicate behind.
        if (repair) d.SetName(repairedName(d.Name(), slot));
      }
      if (repair) FDescriptorsModified = true;
    }
    // Fields come before the size, since a removed field shortens the key and ComputeKeyLength
    // relies on the corrected count.
    checkFields(d, keyField);
    const Integer size = ComputeKeyLength(d);
    if (size < 1 || size > maxKey) {
      report("Invalid key size of " + IntToStr(size) + " for index " + d.Name(),
             ", error fixed and index removed");
      if (repair) {
        if (slot == kPrimaryIndexSlot) {
          d = TIndexDescriptor::DefaultPrimary();
        } else {
          // The slot is just marked; deleting it here could change the slots while the loop walks
          // them.
          d.SetRepairMark(kRemoveMark);
        }
        FDescriptorsModified = true;
      }
    } else {
      // A non-unique key also stores its suffix: 11 bytes of fields give a key length of 11 when
      // unique and, with a suffix of 4, 15 otherwise.
      const Integer stored = size + (d.Unique() ? 0 : kUniqueSuffixSize);
      if (d.KeyLength() != stored) {
        report("Invalid key size of " + IntToStr(static_cast<Integer>(d.KeyLength())) + " for index " + d.Name(),
               kFixed);
        if (repair) {
          d.SetKeyLength(static_cast<Word>(stored));
          FDescriptorsModified = true;
        }
      }
    }
    checkPages(slot);
  }

  TIndexDescriptor& text = FDescriptors[kTextIndexSlot];
  if (text.Name() != kTextIndexName || text.KeyLength() != kTextIndexKeyLength ||
      text.Compression() != kCompressBoth || !text.NoKeyStatistics()) {
    report("Invalid index definition for index " + text.Name(), kFixed);
    if (repair) {
      text.SetName(kTextIndexName);
      text.SetKeyLength(kTextIndexKeyLength);
      text.SetCompression(kCompressBoth);
      text.SetNoKeyStatistics(true);
      FDescriptorsModified = true;
    }
  }
  // Memo BLOBs are allowed here, unlike in the other indexes, and the record ID and hash get no
  // exception.
  checkFields(text, [&](SmallInt Number) {
    const TFieldDescriptor* field = Number > 0 && FFields ? FFields(Number) : nullptr;
    return field != nullptr &&
           (field->DataType == ftString || (field->DataType == ftBlob && field->SubType == fstMemo));
  });
  checkPages(kTextIndexSlot);

  if (repair) {
    // From the top down, so that a deletion that closes its gap would move only slots already
    // handled.
    for (Integer slot = count; slot >= 1; --slot) {
      if (FDescriptors[slot].RepairMark() == kRemoveMark) DeleteIndex(slot, true);
    }
    // A repair stamps the format version and flags both areas as modified even when nothing was
    // wrong.
    FHeader[8] = kTableFormatVersion;
    FHeaderModified = true;
    FDescriptorsModified = true;
  }
  return ok;
}
