// A test-only writer of tables in the formats older engine versions wrote (1.00 to 3.00), built from their
// layouts alone, so that the upgrade is tested against files it did not write itself. The writer lays the
// fields out one after another from byte 9 of a record, writes BLOB values into chains of the table's block
// size and, for encrypted tables, scrambles every unit with the given seeds.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "db/engine/data_engine.h"
#include "db/storage/cipher.h"
#include "db/storage/engine_numbers.h"
#include "db/storage/field_keys.h"
#include "platform/rtl/sys_types.h"

namespace old_tables {

// Turns a table described in memory into the raw bytes of its data, index and BLOB files, returned
// in a map keyed by file extension with nothing written to disk. A test fills a TTable with
// fields, indexes and rows of TValue, then calls Write. Write first derives the field offsets from
// ValueSize, then builds the records, which append to the BLOB bytes as they go, and only
// afterwards the headers, which need the final block count and free-list head. Put and PutText do
// the byte placement throughout, and each unit is scrambled only once it is complete.
constexpr Byte kAutoInc = 29;

struct TField {
  TField() = default;
  TField(const std::string& FieldName, Byte FieldType, Byte FieldSubType = 0, Byte FieldSize = 0, Byte FieldDecimals = 0)
      : Name(FieldName), Type(FieldType), SubType(FieldSubType), Size(FieldSize), Decimals(FieldDecimals) {}
  std::string Name;
  Byte Type = ftInteger;
  Byte SubType = 0;
  Byte Size = 0;
  Byte Decimals = 0;
  bool Required = false;
  Byte CharCase = 0;
  std::string Min, Max, Default;
};

// A value as the tests give it: integers (and dates, auto-increment values) in I, a BCD as its value times
// 100 in I, texts and BLOB contents in S.
struct TValue {
  // A default value is null; Int and Text clear the flag. An auto-increment field ignores it,
  // since its number is written before the flag is looked at.
  bool Null = true;
  Int64 I = 0;
  std::string S;
};

// Also used for a BCD: 1.25 is given as Int(125).
inline TValue Int(Int64 I) {
  TValue v;
  v.Null = false;
  v.I = I;
  return v;
}

inline TValue Text(const std::string& S) {
  TValue v;
  v.Null = false;
  v.S = S;
  return v;
}

inline TValue Null() { return TValue(); }

struct TIndex {
  TIndex() = default;
  TIndex(const std::string& IndexName, std::vector<SmallInt> IndexFields, bool IsUnique = false)
      : Name(IndexName), Fields(std::move(IndexFields)), Unique(IsUnique) {}
  std::string Name;
  std::vector<SmallInt> Fields;
  bool Unique = false;
  bool Descending = false;
  bool CaseInsensitive = false;
  Byte Compression = 0;
};

struct TTable {
  // 5 is format 3.00. Lower values select the older layouts: below 5 BLOB references are byte
  // offsets, below 4 BLOB fields carry no stamp, below 3 field definitions and index descriptors
  // are the narrow ones.
  Byte Version = 5;
  std::vector<TField> Fields;
  // Slot 0 the primary index (no fields: none defined), then the secondary ones.
  std::vector<TIndex> Indexes;
  bool IndexFile = true;
  TIndex Text;  // 3.00 only
  std::vector<std::string> StopWords;
  // StopWords reach the file only with this set and Version 5 or higher; the text descriptor then
  // refers to page 1.
  bool TextParams = false;
  // RecordID 1, 2, ... in order; Deleted marks free slots.
  std::vector<std::vector<TValue>> Records;
  // May be shorter than Records: slots beyond its end count as live.
  std::vector<bool> Deleted;
  // Has to exceed 18, the size of a block's own header; the default leaves 82 bytes of data per
  // block.
  Integer BlockSize = 100;
  std::string Description = "old";
  Word Language = 0, Sublanguage = 0;
  Word UserMajor = 3, UserMinor = 7;
  bool Encrypted = false;
  std::string Password;
  TScramblerSeeds Seeds;
  // Extra damage for the bounded-chain tests.
  bool LoopParams = false;
  bool LoopBlob = false;
};

// Copies the value in memory byte order and grows the buffer with zeros when it is too short, so a
// Put at Bytes.size() appends.
template <class T>
void Put(std::string& Bytes, size_t At, T Value) {
  if (Bytes.size() < At + sizeof(T)) Bytes.resize(At + sizeof(T), '\0');
  std::memcpy(&Bytes[At], &Value, sizeof(T));
}

// Writes a length byte followed by the characters. Room includes the length byte, so a Room of 51
// takes at most 50 characters; the text is not cut here.
inline void PutText(std::string& Bytes, size_t At, size_t Room, const std::string& Text) {
  if (Bytes.size() < At + Room) Bytes.resize(At + Room, '\0');
  Bytes[At] = static_cast<char>(Text.size());
  std::memcpy(&Bytes[At + 1], Text.data(), Text.size());
}

// Bytes a field takes in a record, including the leading flag byte that is 1 for a value and 0 for
// null. Write accumulates its offsets from these sizes, so a change here moves all later fields. A
// string has one more byte after its characters, and an auto-increment integer has no flag byte,
// hence 4 instead of 5.
inline Integer ValueSize(const TTable& T, const TField& F) {
  switch (F.Type) {
    case ftString:
      return 1 + F.Size + 1;
    case ftBlob:
      return T.Version >= 5 ? 9 : (T.Version == 4 ? 9 : 5);
    case ftBCD:
      return T.Version >= 5 ? 35 : 9;
    case ftBoolean: case ftSmallInt: case ftWord:
      return 3;
    case ftFloat: case ftTimeStamp: case ftLargeInt:
      return 9;
    default:
      return F.Type == ftInteger && F.SubType == kAutoInc ? 4 : 5;
  }
}

// The three files: ".dat", ".idx" (unless IndexFile is off) and ".blb" (with BLOB fields).
inline std::map<std::string, std::string> Write(const TTable& T) {
  const bool wideDefinitions = T.Version >= 3;
  const size_t definitionSize = wideDefinitions ? 768 : 265;
  // Does nothing for a plain table. Call it after the last write into the range, since later
  // writes would land unscrambled among scrambled bytes.
  const auto scramble = [&](std::string& Bytes, size_t At, size_t Length) {
    if (T.Encrypted) ScrambleBuffer(&Bytes[At], static_cast<Integer>(Length), T.Seeds.DataLow, T.Seeds.DataHigh);
  };
  std::vector<Word> offsets;
  // Bytes 0 to 8 hold the deleted flag, the free-list link and the record number. With an integer
  // and then a string of size 10, the offsets are 9 and 14 and the record size is 26.
  Word offset = 9;
  Integer blobFields = 0;
  for (const TField& f : T.Fields) {
    offsets.push_back(offset);
    offset = static_cast<Word>(offset + ValueSize(T, f));
    if (f.Type == ftBlob) ++blobFields;
  }
  const Word recordSize = offset;

  // BLOB chains, block by block; references are byte offsets before 3.00.
  std::string blob(512, '\0');
  Integer blocks = 0;
  const Integer dataSize = T.BlockSize - 18;
  // Block numbers start at 1. With 100-byte blocks, block 3 is referenced as 3 in version 5 and as
  // 712 before it.
  const auto reference = [&](Integer Block) {
    return T.Version >= 5 ? Block : 512 + (Block - 1) * T.BlockSize;
  };
  // Appends one value as a chain of consecutive blocks and returns the number of the first, which
  // the caller still has to pass through reference.
  const auto writeBlob = [&](const std::string& Value, Integer Stamp) {
    const Integer first = blocks + 1;
    // Rounds up, with at least one block so that an empty value still has a chain. At 82 data
    // bytes per block, 200 bytes take three blocks holding 82, 82 and 36.
    const Integer count = std::max<Integer>(1, static_cast<Integer>((Value.size() + dataSize - 1) / dataSize));
    for (Integer i = 0; i < count; ++i) {
      const Integer number = ++blocks;
      std::string block(static_cast<size_t>(T.BlockSize), '\0');
      const Integer used = std::min<Integer>(dataSize, static_cast<Integer>(Value.size()) - i * dataSize);
      Put<Integer>(block, 0, i == 0 ? 0 : reference(number - 1));
      Integer next = i + 1 < count ? reference(number + 1) : 0;
      // Only a chain of two or more blocks is looped; a value that fits one block stays
      // well-formed even with LoopBlob.
      if (T.LoopBlob && i + 1 == count && count > 1) next = reference(first);
      Put<Integer>(block, 4, next);
      Put<Word>(block, 8, static_cast<Word>(std::max<Integer>(used, 0)));
      Put<Integer>(block, 10, i == 0 ? Stamp : 0);
      // A looping chain claims more bytes than it holds, so that a reader goes round.
      const Integer total = static_cast<Integer>(Value.size()) * (T.LoopBlob && count > 1 ? 2 : 1);
      Put<Integer>(block, 14, i == 0 ? total : 0);
      if (used > 0) std::memcpy(&block[18], Value.data() + i * dataSize, static_cast<size_t>(used));
      // Block header and data are two separate scrambling units, so a reader can unscramble the 18
      // bytes without the rest.
      scramble(block, 0, 18);
      scramble(block, 18, block.size() - 18);
      blob += block;
    }
    return first;
  };

  std::string records;
  Integer freeHead = 0;
  for (size_t n = 0; n < T.Records.size(); ++n) {
    std::string r(recordSize, '\0');
    const bool deleted = n < T.Deleted.size() && T.Deleted[n];
    r[0] = deleted ? 1 : 0;
    if (deleted) {
      // Each deleted slot links to the one deleted before it, and 0 ends the list. With slots 2
      // and 4 deleted, 4 links to 2, 2 links to 0, and the file header gets 4.
      Put<Integer>(r, 1, freeHead);
      freeHead = static_cast<Integer>(n + 1);
    }
    Put<Integer>(r, 5, static_cast<Integer>(n + 1));
    Integer k = 0;
    for (size_t p = 0; p < T.Fields.size(); ++p) {
      const TField& f = T.Fields[p];
      // Each row needs a value for every field, deleted rows included.
      const TValue& v = T.Records[n][p];
      const size_t at = offsets[p];
      if (f.Type == ftInteger && f.SubType == kAutoInc) {
        Put<Integer>(r, at, static_cast<Integer>(v.I));
        continue;
      }
      // Counted before the null test, so that a BLOB field's stamp depends on its position and not
      // on which other values are null.
      if (f.Type == ftBlob) ++k;
      if (v.Null) continue;
      r[at] = 1;
      switch (f.Type) {
        case ftString:
          std::memcpy(&r[at + 1], v.S.data(), v.S.size());
          break;
        case ftBlob: {
          // The second record's first BLOB field gets 1011. The same stamp goes into the record
          // and the chain's first block.
          const Integer stamp = T.Version >= 4 ? 1000 + static_cast<Integer>(n) * 10 + k : 0;
          // A deleted record gets no chain: its reference is 0, though its stamp is still written.
          const Integer first = deleted ? 0 : writeBlob(v.S, stamp);
          Put<Integer>(r, at + 1, first > 0 ? reference(first) : 0);
          if (T.Version >= 4) Put<Integer>(r, at + 5, stamp);
          break;
        }
        case ftBCD: {
          if (T.Version >= 5) {
            // 3.00 stores the current BCD record.
            TBcd bcd;
            Currency value;
            // Currency counts ten-thousandths and the test value hundredths, so 1.25 goes from 125
            // to 12500.
            value.Value = v.I * 100;
            CurrencyToBcdValue(f.Decimals, bcd, value);
            std::memcpy(&r[at + 1], &bcd, sizeof(bcd));
          } else {
            // Before: the value's digits with the number of decimals as the last digit.
            Put<Int64>(r, at + 1, v.I * 10 + 2);
          }
          break;
        }
        default:
          Put<Integer>(r, at + 1, static_cast<Integer>(v.I));
          break;
      }
    }
    scramble(r, 0, r.size());
    records += r;
  }

  std::string data(127, '\0');
  Put<Integer>(data, 0, 41);
  Put<Integer>(data, 4, T.BlockSize);
  data[8] = static_cast<char>(T.Version);
  Put<Integer>(data, 9, freeHead);
  Put<Integer>(data, 13, static_cast<Integer>(T.Records.size()) + 1);
  Put<Integer>(data, 17, static_cast<Integer>(T.Records.size()));
  Put<Word>(data, 21, recordSize);
  Put<Word>(data, 23, static_cast<Word>(T.Fields.size()));
  Put<Word>(data, 25, static_cast<Word>(blobFields));
  PutText(data, 35, 51, T.Description);
  data[86] = T.Encrypted ? 1 : 0;
  PutText(data, 87, 16, T.Password);
  if (T.Encrypted) {
    // Only the description and the password are scrambled, each as its own unit with the header
    // seeds; block size, version and counts stay readable.
    ScrambleBuffer(&data[35], 51, T.Seeds.HeaderLow, T.Seeds.HeaderHigh);
    ScrambleBuffer(&data[87], 16, T.Seeds.HeaderLow, T.Seeds.HeaderHigh);
  }
  Put<Word>(data, 103, T.Language);
  Put<Word>(data, 105, T.Sublanguage);
  Put<Word>(data, 107, T.UserMajor);
  Put<Word>(data, 109, T.UserMinor);
  // Lies above the BLOB stamps handed out for up to 18 BLOB fields: two records reach 1010 plus
  // the field's number, and this gives 1029.
  Put<Integer>(data, 112, 1000 + static_cast<Integer>(T.Records.size()) * 10 + 9);
  data.resize(127);
  for (size_t p = 0; p < T.Fields.size(); ++p) {
    const TField& f = T.Fields[p];
    std::string d(definitionSize, '\0');
    Put<SmallInt>(d, 0, static_cast<SmallInt>(p + 1));
    PutText(d, 2, 31, f.Name);
    PutText(d, 33, 51, "field " + f.Name);
    d[84] = static_cast<char>(f.Type);
    d[85] = static_cast<char>(f.SubType);
    d[86] = static_cast<char>(f.Size);
    d[87] = static_cast<char>(f.Decimals);
    // The three 51-byte texts follow the fixed part, at 94, 145 and 196 in the wide layout and two
    // bytes earlier in the narrow one.
    const size_t texts = wideDefinitions ? 94 : 92;
    if (wideDefinitions) {
      Put<Word>(d, 90, offsets[p]);
      d[89] = static_cast<char>(f.Decimals);
      d[92] = f.Required ? 1 : 0;
      if (T.Version >= 4) d[93] = static_cast<char>(f.CharCase);
    } else {
      Put<Word>(d, 88, offsets[p]);
      d[90] = f.Required ? 1 : 0;
    }
    PutText(d, texts, 51, f.Min);
    PutText(d, texts + 51, 51, f.Max);
    PutText(d, texts + 102, 51, f.Default);
    d.resize(definitionSize);
    scramble(d, 0, d.size());
    data += d;
  }
  data += records;

  std::map<std::string, std::string> files;
  files[".dat"] = data;
  if (blobFields > 0) {
    Put<Integer>(blob, 0, 17);
    Put<Integer>(blob, 9, 0);
    // The reference the next appended block would have: after three 100-byte blocks, 4 in version
    // 5 and 812 before it. The header is filled in here because the block count is final only
    // after all records are built.
    Put<Integer>(blob, 13, T.Version >= 5 ? blocks + 1 : 512 + blocks * T.BlockSize);
    blob.resize(std::max<size_t>(blob.size(), 512));
    scramble(blob, 0, 512);
    files[".blb"] = blob;
  }
  if (T.IndexFile) {
    const bool wide = T.Version >= 3;
    const size_t headerSize = wide ? 4096 : 2560;
    const size_t descriptorSize = wide ? 120 : 76;
    std::string index(headerSize, '\0');
    Put<Integer>(index, 0, 23);
    index[13] = static_cast<char>(T.Indexes.empty() ? 0 : T.Indexes.size() - 1);
    // Writes one index descriptor at At. The wide layout has a compression byte, which pushes the
    // later parts back, and a page number at 96; field numbers start at 54, so 21 fit before it.
    const auto descriptor = [&](size_t At, const TIndex& I, Integer ParamsPage) {
      PutText(index, At, 31, I.Name);
      Put<Word>(index, At + 31, 0);
      index[At + (wide ? 33 : 32)] = I.Descending ? 1 : 0;
      index[At + (wide ? 34 : 33)] = I.CaseInsensitive ? 1 : 0;
      index[At + (wide ? 35 : 34)] = I.Unique ? 1 : 0;
      if (wide) index[At + 36] = static_cast<char>(I.Compression);
      index[At + (wide ? 37 : 35)] = static_cast<char>(I.Fields.size());
      for (size_t i = 0; i < I.Fields.size(); ++i) Put<SmallInt>(index, At + (wide ? 54 : 36) + 2 * i, I.Fields[i]);
      if (wide) Put<Integer>(index, At + 96, ParamsPage);
    };
    // Descriptors start at 14. In the wide layout 32 slots of 120 bytes end at 3854, exactly where
    // the text index's descriptor goes in version 5.
    for (size_t slot = 0; slot < T.Indexes.size(); ++slot) descriptor(14 + slot * descriptorSize, T.Indexes[slot], 0);
    if (wide && (T.Indexes.empty() || T.Indexes[0].Fields.empty())) index[3978] = 1;
    std::string pages;
    if (T.Version >= 5) {
      descriptor(3854, T.Text, T.TextParams ? 1 : 0);
      if (T.TextParams) {
        std::string page(4096, '\0');
        page[0] = 4;
        // Next page of the chain: 0 ends it, while 1 makes this page, the first after the header,
        // its own successor.
        Put<Integer>(page, 7, T.LoopParams ? 1 : 0);
        std::string items;
        // The items are the word count, each word with its length in front, then two
        // length-prefixed 32-byte bit sets. The stop words "a" and "the" give 4 + 5 + 7 + 72 = 88
        // bytes.
        Put<Integer>(items, 0, static_cast<Integer>(T.StopWords.size()));
        for (const std::string& w : T.StopWords) {
          Put<Integer>(items, items.size(), static_cast<Integer>(w.size()));
          items += w;
        }
        for (Integer set = 0; set < 2; ++set) {
          Put<Integer>(items, items.size(), 32);
          std::string bits(32, '\0');
          // One bit per character code, eight to a byte. The first set holds the space alone (byte
          // 4, bit 0); the second fills byte 8, the codes 64 to 71, "@" to "G".
          bits[static_cast<size_t>(set == 0 ? ' ' / 8 : 'A' / 8)] = static_cast<char>(set == 0 ? 1 << (' ' % 8) : 0xFF);
          items += bits;
        }
        if (T.LoopParams) {
          // More stop words than the page holds: the reader follows the chain, which leads back to page 1.
          Put<Integer>(items, 0, 100000);
        }
        std::memcpy(&page[13], items.data(), std::min<size_t>(items.size(), 4096 - 13));
        scramble(page, 0, page.size());
        pages += page;
      }
    }
    scramble(index, 0, index.size());
    files[".idx"] = index + pages;
  }
  return files;
}

}  // namespace old_tables
