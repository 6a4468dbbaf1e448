// The shared vocabulary of the data-access layer: field types, dataset states, data events, record-fetch
// modes and results, bookmark flags, the option sets and the small set type they are written with. The
// enumerations keep the platform's order, because stored forms and parameter buffers hold their ordinals.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/rtl/sys_types.h"

// A set of the values of a small enumeration, written as the Pascal set literal: {ixPrimary, ixUnique}.
template <typename E>
class TEnumSet {
 public:
  TEnumSet() = default;
  TEnumSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  bool Contains(E v) const { return (FBits >> static_cast<unsigned>(v)) & 1u; }
  TEnumSet& Include(E v) {
    FBits |= std::uint64_t{1} << static_cast<unsigned>(v);
    return *this;
  }
  TEnumSet& Exclude(E v) {
    FBits &= ~(std::uint64_t{1} << static_cast<unsigned>(v));
    return *this;
  }
  bool Empty() const { return FBits == 0; }
  TEnumSet operator+(TEnumSet other) const { return FromBits(FBits | other.FBits); }
  TEnumSet operator-(TEnumSet other) const { return FromBits(FBits & ~other.FBits); }
  bool operator==(TEnumSet other) const { return FBits == other.FBits; }
  bool operator!=(TEnumSet other) const { return FBits != other.FBits; }
  std::uint64_t Bits() const { return FBits; }
  static TEnumSet FromBits(std::uint64_t bits) {
    TEnumSet s;
    s.FBits = bits;
    return s;
  }

 private:
  std::uint64_t FBits = 0;
};

enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
  ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
  ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet,
  ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd
};

// The platform's name of a field type ("String", "SmallInt", "LargeInt", ...), used in its messages.
const char* FieldTypeName(TFieldType type);

enum TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue, dsCurValue,
  dsBlockRead, dsInternalCalc, dsOpening
};

// States in which a field may be written, and the editing states of a record.
inline bool IsEditMode(TDataSetState s) { return s == dsEdit || s == dsInsert || s == dsSetKey; }

enum TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
  deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl, deParentScroll,
  deConnectChange, deReconcileError, deDisabledStateChange
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TResyncModeItem { rmExact, rmCenter };
using TResyncMode = TEnumSet<TResyncModeItem>;

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TEnumSet<TLocateOption>;

enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TEnumSet<TFilterOption>;

enum TDataAction { daFail, daAbort, daRetry };
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TEnumSet<TFieldAttribute>;

// How a provider uses a field: in the changes it writes, in their conditions, as a key, or not at all.
enum TProviderFlag { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = TEnumSet<TProviderFlag>;

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = TEnumSet<TIndexOption>;

// A record buffer: a block the dataset component allocates, whose layout only it knows.
using TRecordBuffer = char*;
// A bookmark: a copy of the component's bookmark bytes; empty means none.
using TBookmark = std::vector<Byte>;
// The bytes of a BLOB value.
using TBlobByteData = std::vector<Byte>;
