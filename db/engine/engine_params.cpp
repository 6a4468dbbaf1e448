/*
 * Holds statement parameters and moves them between SQL text, typed values and the flat buffers
 * exchanged with the engine. ParseSQL finds the markers and can add an item for each named one;
 * items of the same name share the first one's type and value through ParamRef. WriteToBuffers
 * turns the list into descriptors, value slots and blob copies, and ReadFromBuffers rebuilds a
 * list from those three, so the two have to agree on the layout. GetDataSize, GetData and SetData
 * define the bytes of a value. A type has to be set before its value, because setting it clears
 * the value.
 */
#include "db/engine/engine_params.h"

#include <cmath>
#include <cstring>

#include "db/engine/field_types.h"
#include "db/storage/engine_numbers.h"
#include "platform/data/db_errors.h"
#include "platform/data/params.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/strings.h"

namespace {

// A range test that relies on the declaration order of the field types: a type placed between
// these two counts as a blob.
bool IsBlobFamily(TFieldType t) { return t >= ftBlob && t <= ftTypedBinary; }
bool IsStringKind(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString || t == ftGuid; }

const TComponent* OwnerComponent(const TCollection* c) {
  return c != nullptr ? dynamic_cast<const TComponent*>(c->GetOwner()) : nullptr;
}

// Copies bytes instead of storing through a typed pointer because a value may sit at an odd
// address: in the value buffer the first one starts at byte 1, after its flag.
template <typename T>
void PutValue(void* Buffer, T Value) {
  std::memcpy(Buffer, &Value, sizeof Value);
}

template <typename T>
T GetValue(const void* Buffer) {
  T v;
  std::memcpy(&v, Buffer, sizeof v);
  return v;
}

// Stores the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
// GetLong reads the same order.
void PutLong(Byte* p, LongWord v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

LongWord GetLong(const Byte* p) {
  return static_cast<LongWord>(p[0]) | (static_cast<LongWord>(p[1]) << 8) | (static_cast<LongWord>(p[2]) << 16) |
         (static_cast<LongWord>(p[3]) << 24);
}

// The characters a marker's bare name is made of.
bool IsMarkerNameChar(char c) {
  // char may be signed, so bytes from 128 up are compared through Byte; as a negative char they
  // would fail the range test.
  const Byte b = static_cast<Byte>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         (b >= 128 && b <= 254) || c == '!' || c == '$' || c == '@';
}

}  // namespace

// ---- TParamBlobs ----

LongWord TParamBlobs::Add(const AnsiString& Bytes) {
  FCopies.push_back(Bytes);
  // The handle is the copy's position counted from 1, which leaves 0 free to mean no blob.
  return static_cast<LongWord>(FCopies.size());
}

const AnsiString* TParamBlobs::Find(LongWord Handle) const {
  if (Handle == 0 || Handle > FCopies.size()) return nullptr;
  return &FCopies[Handle - 1];
}

// ---- TROVADAParam ----

TROVADAParam::TROVADAParam(TCollection* Collection) : TCollectionItem(Collection) {}

// Finds the item that holds the type and value for this name: the first in the collection whose
// name matches without regard to case. With markers :id and :ID the second item resolves to the
// first, so setting either sets both. An unnamed item, or one outside a collection, stands for
// itself.
TROVADAParam* TROVADAParam::ParamRef() const {
  auto* self = const_cast<TROVADAParam*>(this);
  TCollection* c = Collection();
  if (c == nullptr || FName.empty()) return self;
  for (Integer i = 0; i < c->Count(); ++i) {
    auto* p = static_cast<TROVADAParam*>(c->Items(i));
    if (p == self) return self;
    if (SameText(p->FName, FName)) return p;
  }
  return self;
}

void TROVADAParam::SetDataType(TFieldType Value) {
  TROVADAParam* ref = ParamRef();
  ref->FDataType = Value;
  // At run time a new type always clears the value.
  ref->FValue = Variant();
  ref->FNull = true;
}

void TROVADAParam::SetValue(const Variant& Value) {
  TROVADAParam* ref = ParamRef();
  // An empty variant makes the parameter unbound, while a Null one counts as bound and null.
  ref->FBound = !Value.IsEmpty();
  ref->FNull = Value.IsClear();
  // The value's own type is adopted only while none is set; a type chosen earlier stays.
  if (ref->FDataType == ftUnknown) ref->FDataType = FieldTypeOfVar(Value.VType());
  ref->FValue = Value;
}

void TROVADAParam::SetTyped(TFieldType Type, const Variant& Value) {
  // The type goes first because SetDataType clears the value; in the other order the value would
  // be lost.
  SetDataType(Type);
  SetValue(Value);
}

bool TROVADAParam::IsNull() const {
  const TROVADAParam* ref = ParamRef();
  return ref->FNull || ref->FValue.IsClear();
}

void TROVADAParam::Clear() {
  TROVADAParam* ref = ParamRef();
  // Type and bound flag stay as they were.
  ref->FNull = true;
  ref->FValue = Variant();
}

AnsiString TROVADAParam::AsString() const {
  if (IsNull()) return "";
  if (DataType() == ftBoolean) return Value().AsBoolean() ? db_msg::STextTrue : db_msg::STextFalse;
  return Value().AsString();
}

void TROVADAParam::RaiseTypeError(const char* Message) const {
  DatabaseErrorFmt(Message, {FName}, OwnerComponent(Collection()));
}

// Gives the number of bytes GetData writes for the current type and value, so a change to one
// needs the same change in the other. Texts count a terminator and the blob kinds do not: "abc"
// takes 4 bytes as ftString and 3 as ftBlob.
Integer TROVADAParam::GetDataSize() const {
  const TFieldType t = DataType();
  switch (t) {
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc: return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint: return 8;
    // Has to equal the size of TBcd, which GetData copies whole.
    case ftBCD: return 34;
    case ftBytes:
    case ftVarBytes: return Value().IsArray() ? Value().ElementCount() : 0;
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return static_cast<Integer>(AsString().size());
    case ftString:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: return static_cast<Integer>(AsString().size()) + 1;
    case ftUnknown: RaiseTypeError(db_msg::SFieldUndefinedType);
    default: RaiseTypeError(db_msg::SFieldUnsupportedType);
  }
}

// The caller provides at least GetDataSize() bytes; nothing here checks the room. Null is not
// marked in the output either, so WriteToBuffers skips the call for null parameters.
void TROVADAParam::GetData(void* Buffer) const {
  const TFieldType t = DataType();
  Byte* out = static_cast<Byte*>(Buffer);
  switch (t) {
    case ftSmallint: PutValue<SmallInt>(out, static_cast<SmallInt>(AsInteger())); return;
    // The cast keeps the low 16 bits: 70000 is written as 4464.
    case ftWord: PutValue<Word>(out, static_cast<Word>(AsInteger())); return;
    case ftInteger:
    case ftAutoInc: PutValue<Integer>(out, AsInteger()); return;
    case ftBoolean: PutValue<Word>(out, AsBoolean() ? 1 : 0); return;
    case ftFloat:
    case ftCurrency: PutValue<double>(out, AsFloat()); return;
    case ftBCD: {
      TBcd bcd;
      CurrencyToBcdValue(4, bcd, AsCurrency());
      std::memcpy(out, &bcd, sizeof bcd);
      return;
    }
    case ftDate: PutValue<Integer>(out, DateTimeToTimeStamp(AsDateTime()).Date); return;
    // Milliseconds since midnight, so noon is written as 43200000.
    case ftTime: PutValue<Integer>(out, DateTimeToTimeStamp(AsDateTime()).Time); return;
    case ftDateTime: PutValue<double>(out, TimeStampToMSecs(DateTimeToTimeStamp(AsDateTime()))); return;
    case ftLargeint: PutValue<Int64>(out, AsLargeInt()); return;
    case ftBytes:
    case ftVarBytes: {
      const Variant v = Value();
      // Writes nothing for a value that is no array, in line with the size of 0 reported for it.
      if (!v.IsArray()) return;
      for (Integer i = 0; i < v.ElementCount(); ++i) out[i] = static_cast<Byte>(v[i].AsInteger());
      return;
    }
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: {
      const AnsiString s = AsString();
      std::memcpy(out, s.data(), s.size());
      return;
    }
    case ftString:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: {
      const AnsiString s = AsString();
      std::memcpy(out, s.data(), s.size());
      out[s.size()] = 0;
      return;
    }
    case ftUnknown: RaiseTypeError(db_msg::SFieldUndefinedType);
    default: RaiseTypeError(db_msg::SFieldUnsupportedType);
  }
}

// Reads the buffer according to the current type, so the type has to be set first. Texts are read
// up to their zero byte and need a terminator; numbers are read at their full width.
void TROVADAParam::SetData(const void* Buffer) {
  const TFieldType t = DataType();
  const char* text = static_cast<const char*>(Buffer);
  switch (t) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: SetValue(Variant(AnsiString(text))); return;
    case ftSmallint: SetAsSmallInt(GetValue<SmallInt>(Buffer)); return;
    case ftInteger:
    case ftAutoInc: {
      const Integer v = GetValue<Integer>(Buffer);
      SetValue(Variant(v));
      return;
    }
    case ftWord: SetAsWord(GetValue<Word>(Buffer)); return;
    case ftBoolean: SetAsBoolean(GetValue<Word>(Buffer) != 0); return;
    case ftFloat: SetAsFloat(GetValue<double>(Buffer)); return;
    // Currency is an integer count of ten-thousandths. Rounding instead of truncating makes 12.34
    // come out as 123400 even if the binary product lands just below it.
    case ftCurrency: SetAsCurrency(Currency{static_cast<Int64>(std::llround(GetValue<double>(Buffer) * 10000))}); return;
    case ftBCD: {
      TBcd bcd;
      std::memcpy(&bcd, Buffer, sizeof bcd);
      Currency c{};
      try {
        c = BcdValueToCurrency(bcd);
      } catch (const Exception&) {
        // A BCD that cannot be converted is taken as zero instead of passing the error on.
        c = Currency{};
      }
      SetAsBCD(c);
      return;
    }
    case ftDate: {
      TTimeStamp ts;
      ts.Date = GetValue<Integer>(Buffer);
      ts.Time = 0;
      SetAsDate(TimeStampToDateTime(ts));
      return;
    }
    case ftTime: {
      TTimeStamp ts;
      // Day zero of TDateTime, so the result is a pure time of day with no date part.
      ts.Date = kDayNumberOf18991230;
      ts.Time = GetValue<Integer>(Buffer);
      SetAsTime(TimeStampToDateTime(ts));
      return;
    }
    case ftDateTime: SetAsDateTime(TimeStampToDateTime(MSecsToTimeStamp(GetValue<double>(Buffer)))); return;
    case ftLargeint: SetAsLargeInt(GetValue<Int64>(Buffer)); return;
    case ftMemo: SetAsMemo(AnsiString(text)); return;
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    // The buffer comes without a length, so the content ends at its first zero byte.
    // ReadFromBuffers knows the length and calls SetBlobData itself.
    case ftTypedBinary: SetBlobData(Buffer, static_cast<Integer>(std::strlen(text))); return;
    case ftUnknown: RaiseTypeError(db_msg::SFieldUndefinedType);
    default: RaiseTypeError(db_msg::SFieldUnsupportedType);
  }
}

void TROVADAParam::SetBlobData(const void* Buffer, Integer Size) {
  // A negative size gives an empty blob. The explicit length keeps zero bytes inside the data.
  SetAsBlob(AnsiString(static_cast<const char*>(Buffer), static_cast<size_t>(Size > 0 ? Size : 0)));
}

namespace {

// An engine parameter and a platform parameter carry the same items under the same names.
template <typename TSource>
void AssignParamItems(TROVADAParam& Target, const TSource& Source) {
  // Type before value, since a new type clears the value.
  Target.SetDataType(Source.DataType());
  if (Source.IsNull()) {
    Target.Clear();
  } else {
    Target.SetValue(Source.Value());
  }
  // SetValue changes the bound flag, so the source's flag is copied after it. The name comes last:
  // set earlier, it could redirect the value to another item already bearing that name.
  Target.SetBound(Source.Bound());
  Target.SetName(Source.Name());
}

}  // namespace

void TROVADAParam::Assign(const TPersistent* Source) {
  if (const auto* p = dynamic_cast<const TROVADAParam*>(Source)) {
    AssignParamItems(*this, *p);
    return;
  }
  if (const auto* p = dynamic_cast<const TParam*>(Source)) {
    AssignParamItems(*this, *p);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TROVADAParam::AssignTo(TPersistent* Dest) const {
  if (auto* p = dynamic_cast<TParam*>(Dest)) {
    TCollection* c = p->Collection();
    // Groups the changes below into one update of the target's collection.
    if (c != nullptr) c->BeginUpdate();
    p->SetDataType(DataType());
    if (IsNull()) {
      p->Clear();
    } else {
      p->SetValue(Value());
    }
    p->SetBound(Bound());
    p->SetName(Name());
    if (c != nullptr) c->EndUpdate();
    return;
  }
  TCollectionItem::AssignTo(Dest);
}

AnsiString TROVADAParam::GetDisplayName() const {
  return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

bool TROVADAParam::Equals(const TROVADAParam& Other) const {
  const Variant a = Value(), b = Other.Value();
  if (a.VType() != b.VType()) return false;
  if (!(a.IsEmpty() && b.IsEmpty()) && !VarSameValue(a, b) && !(a.IsNull() && b.IsNull())) return false;
  // Names are compared exactly here, case included, unlike in the lookups by name.
  return Name() == Other.Name() && DataType() == Other.DataType() && IsNull() == Other.IsNull() &&
         Bound() == Other.Bound();
}

void EngineTypeOfParam(const TROVADAParam& Param, Byte& Type, Byte& SubType) {
  FieldTypeToEngineType(Param.DataType(), Type, SubType);
  // A text longer than the limit travels as a memo blob, while one of exactly the limit stays a
  // string. Only the engine type changes; the parameter keeps its own data type.
  if (IsStringKind(Param.DataType()) && Param.DataType() != ftGuid &&
      static_cast<Integer>(Param.AsString().size()) > kMaxParamStringLength) {
    Type = kEngineBlob;
    SubType = kSubMemo;
  }
}

// ---- TROVADAParams ----

TROVADAParams::TROVADAParams(TPersistent* Owner) : TCollection(ItemClassOf<TROVADAParam>()), FOwner(Owner) {}

// Hands out the item that holds the value, so for a repeated name several indexes give the same
// object. Code that needs the item at the position itself calls TCollection::Items.
TROVADAParam* TROVADAParams::Items(Integer Index) const {
  return static_cast<TROVADAParam*>(TCollection::Items(Index))->ParamRef();
}

TROVADAParam* TROVADAParams::FindParam(const AnsiString& Name) const {
  for (Integer i = 0; i < Count(); ++i) {
    auto* p = static_cast<TROVADAParam*>(TCollection::Items(i));
    if (SameText(p->Name(), Name)) return p;
  }
  return nullptr;
}

TROVADAParam* TROVADAParams::ParamByName(const AnsiString& Name) const {
  TROVADAParam* p = FindParam(Name);
  if (p == nullptr) DatabaseErrorFmt(db_msg::SParameterNotFound, {Name}, dynamic_cast<const TComponent*>(FOwner));
  return p;
}

void TROVADAParams::AssignValues(const TROVADAParams* Other) {
  for (Integer i = 0; i < Other->Count(); ++i) {
    const auto* source = static_cast<TROVADAParam*>(Other->TCollection::Items(i));
    TROVADAParam* target = FindParam(source->Name());
    // Names found only in the other list are skipped, and parameters it does not mention keep
    // their values.
    if (target != nullptr) target->Assign(source);
  }
}

bool TROVADAParams::IsEqual(const TROVADAParams* Other) const {
  if (Other == nullptr || Count() != Other->Count()) return false;
  for (Integer i = 0; i < Count(); ++i) {
    if (!Items(i)->Equals(*Other->Items(i))) return false;
  }
  return true;
}

// Reads one statement from Position on, puts a question mark in place of each marker and leaves
// Position, Line and Column at the start of the next statement. "a = :id; b" gives the text "a = ?
// " and, with Create, a parameter named id. Quoted texts, bracketed names and comments are copied
// as they are, so a colon inside them is no marker.
void TROVADAParams::ParseSQL(const AnsiString& Script, Integer& Position, Integer& Line, Integer& Column,
                             Integer& StatementLine, Integer& StatementColumn, bool Create, AnsiString& Statement) {
  if (Create) Clear();
  StatementLine = Line;
  StatementColumn = Column;
  // Position of the current line's first byte: Position 10 at Column 4 gives 7. The final column
  // is computed back from it.
  Integer lineStart = Position - (Column > 0 ? Column - 1 : 0);
  const Integer n = static_cast<Integer>(Script.size());
  AnsiString text;
  // Positions are 1-based; At(p) is the byte at p, 0 past the end.
  auto At = [&](Integer p) -> char { return p >= 1 && p <= n ? Script[p - 1] : '\0'; };
  // Takes one character (both bytes of a double-byte one) into the text, counting line breaks.
  auto Take = [&]() {
    const char c = At(Position);
    if (c == '\n' || c == '\r') {
      text += c;
      ++Position;
      // A CR LF pair is taken together and counts as one line break.
      if (c == '\r' && At(Position) == '\n') {
        text += '\n';
        ++Position;
      }
      ++Line;
      lineStart = Position;
      return;
    }
    // Taking both bytes together keeps a trail byte from being read as syntax; in Shift-JIS, for
    // one, it can equal a bracket. A lead byte at the very end is taken alone.
    const Integer width = (IsLeadByte(c) && Position < n) ? 2 : 1;
    text.append(Script, Position - 1, width);
    Position += width;
  };
  auto SkipBlanksAndComments = [&]() {
    for (;;) {
      const char c = At(Position);
      // The position test is needed because At gives 0 past the end, which would pass as a blank
      // and keep the loop running.
      if (Position <= n && static_cast<Byte>(c) < 33) {
        Take();
      } else if (c == '-' && At(Position + 1) == '-') {
        while (Position <= n && At(Position) != '\n' && At(Position) != '\r') Take();
      } else if (c == '/' && At(Position + 1) == '*') {
        Take();
        Take();
        while (Position <= n && !(At(Position) == '*' && At(Position + 1) == '/')) Take();
        if (Position <= n) {
          Take();
          Take();
        }
      } else {
        return;
      }
    }
  };
  // Reads a quoted text whose doubled quote stands for one; returns its content, the quotes taken too.
  auto ReadQuoted = [&](char quote, bool copy) {
    AnsiString content;
    // Remembers the text's length so that a quoted marker name can be dropped from the statement
    // again.
    const size_t mark = text.size();
    Take();
    while (Position <= n) {
      const char c = At(Position);
      if (c == quote) {
        // For 'it''s' the content gets one quote while the statement text keeps both.
        if (At(Position + 1) == quote) {
          Take();
          Take();
          content += quote;
          continue;
        }
        Take();
        break;
      }
      const size_t before = text.size();
      Take();
      content += text.substr(before);
    }
    if (!copy) text.resize(mark);
    return content;
  };
  auto ReadBracketed = [&](bool copy) {
    const size_t mark = text.size();
    Take();
    const size_t start = text.size();
    while (Position <= n && At(Position) != ']') Take();
    const AnsiString content = text.substr(start);
    if (Position <= n) Take();
    if (!copy) text.resize(mark);
    return content;
  };

  while (Position <= n) {
    SkipBlanksAndComments();
    if (Position > n) break;
    const char c = At(Position);
    if (c == '\'' || c == '"') {
      ReadQuoted(c, true);
    } else if (c == '[') {
      ReadBracketed(true);
    } else if (c == ':') {
      // The colon is passed over without being copied; the question mark added below takes its
      // place.
      ++Position;
      AnsiString name;
      const char next = At(Position);
      if (next == '"') {
        name = ReadQuoted('"', false);
      } else if (next == '[') {
        name = ReadBracketed(false);
      } else {
        // The name is read by character: the trail byte of a double-byte character belongs to it.
        while (Position <= n && IsMarkerNameChar(At(Position))) {
          const Integer width = (IsLeadByte(At(Position)) && Position < n) ? 2 : 1;
          name.append(Script, Position - 1, width);
          Position += width;
        }
      }
      text += '?';
      // A repeated name gets an item of its own each time, which keeps the items in the order of
      // their markers. Without Create the existing list stays untouched.
      if (Create && !name.empty()) {
        TROVADAParam* p = AddParam();
        p->SetName(name);
      }
    } else if (c == ';') {
      // The semicolon is left out of the statement, but blanks and comments after it still go into
      // its text, so Position ends on the next statement's first character.
      ++Position;
      SkipBlanksAndComments();
      break;
    } else {
      Take();
    }
  }
  Statement = text;
  Column = Position - lineStart + 1;
}

// Works in two passes: the first settles each type and size, the second fills buffers that no
// longer grow. Each value slot is a flag byte, 1 for a value and 0 for null, followed by the
// value. An integer and the string "abc" take 5 bytes each, at offsets 0 and 5. Returns the number
// of parameters.
Integer TROVADAParams::WriteToBuffers(std::vector<Byte>& Descriptors, std::vector<Byte>& Values,
                                      TParamBlobs& Blobs) const {
  Descriptors.clear();
  Values.clear();
  const Integer count = Count();
  if (count == 0) return 0;
  const TComponent* owner = dynamic_cast<const TComponent*>(FOwner);
  // The callers hold room for kMaxEngineParams descriptors; more would run past it.
  if (count > kMaxEngineParams) {
    DatabaseErrorFmt("Too many parameters (%d), at most %d are allowed", {count, kMaxEngineParams}, owner);
  }
  struct TPlan {
    Byte Type, SubType;
    Integer Size;
    bool Blob;
  };
  std::vector<TPlan> plan(static_cast<size_t>(count));
  size_t total = 0;
  for (Integer i = 0; i < count; ++i) {
    const TROVADAParam* p = Items(i);
    TPlan& pl = plan[static_cast<size_t>(i)];
    EngineTypeOfParam(*p, pl.Type, pl.SubType);
    if (pl.Type == 0) DatabaseErrorFmt("No parameter type for parameter '%s'", {p->Name()}, owner);
    pl.Blob = pl.Type == kEngineBlob;
    // A blob's slot holds just its 4-byte length and 4-byte handle; the content goes to Blobs.
    pl.Size = pl.Blob ? 8 : p->GetDataSize();
    total += static_cast<size_t>(pl.Size) + 1;
  }
  Descriptors.assign(static_cast<size_t>(count) * kFieldDescriptorSize, 0);
  // The zero fill matters: it marks null parameters and supplies the terminator behind trimmed
  // texts.
  Values.assign(total, 0);
  Integer offset = 0;
  for (Integer i = 0; i < count; ++i) {
    const TROVADAParam* p = Items(i);
    const TPlan& pl = plan[static_cast<size_t>(i)];
    Byte* d = Descriptors.data() + static_cast<size_t>(i) * kFieldDescriptorSize;
    PutDescriptorWord(d, kFdFieldNo, static_cast<Word>(i + 1));
    PutDescriptorText(d, kFdName, kFdNameMax, p->Name());
    d[kFdType] = pl.Type;
    d[kFdSubType] = pl.SubType;
    PutDescriptorWord(d, kFdPhysicalSize, static_cast<Word>(pl.Size));
    // Matches the 4 decimals GetData uses when it converts to BCD.
    d[kFdPhysicalDecimals] = pl.Type == kEngineBCD ? 4 : 0;
    PutDescriptorWord(d, kFdOffset, static_cast<Word>(offset));
    Byte* value = Values.data() + offset + 1;
    if (!p->IsNull()) {
      bool hasValue = true;
      if (pl.Blob) {
        const AnsiString bytes = p->AsString();
        PutLong(value, static_cast<LongWord>(bytes.size()));
        // The receiver needs this same set of blobs, since the handle means nothing without it.
        PutLong(value + 4, Blobs.Add(bytes));
      } else if (pl.Type == kEngineString && pl.SubType != kSubFixedChar) {
        // An empty or all-blank text travels as NULL.
        const AnsiString trimmed = TrimRight(p->AsString());
        // Trimming never lengthens the text, so it fits the slot. "abc" with two trailing blanks
        // has a slot of 6 bytes: three letters, then zeros.
        std::memcpy(value, trimmed.data(), trimmed.size());
        hasValue = !trimmed.empty();
      } else {
        p->GetData(value);
      }
      Values[static_cast<size_t>(offset)] = hasValue ? 1 : 0;
    }
    offset += pl.Size + 1;
  }
  return count;
}

void TROVADAParams::ReadFromBuffers(Integer Count, const std::vector<Byte>& Descriptors,
                                    const std::vector<Byte>& Values, const TParamBlobs& Blobs) {
  const TComponent* owner = dynamic_cast<const TComponent*>(FOwner);
  // Tested before the list is cleared, so a bad count or a short descriptor buffer leaves the old
  // parameters in place.
  if (Count < 0 || Count > kMaxEngineParams ||
      Descriptors.size() < static_cast<size_t>(Count) * kFieldDescriptorSize) {
    DatabaseErrorFmt("Invalid parameter buffers (%d parameters)", {Count}, owner);
  }
  Clear();
  for (Integer i = 0; i < Count; ++i) {
    const Byte* d = Descriptors.data() + static_cast<size_t>(i) * kFieldDescriptorSize;
    TROVADAParam* p = AddParam();
    // The name is set before type and value so that a repeated name already resolves to its first
    // item.
    p->SetName(GetDescriptorText(d, kFdName, kFdNameMax));
    const TFieldType type = EngineTypeToFieldType(d[kFdType], d[kFdSubType]);
    p->SetDataType(type);
    // Both numbers are 16-bit fields widened to size_t, so the sum in the check below cannot
    // overflow. Offset 5 with size 4 needs 10 bytes.
    const size_t offset = GetDescriptorWord(d, kFdOffset);
    const size_t size = GetDescriptorWord(d, kFdPhysicalSize);
    // Values from a peer are checked before they are read.
    if (offset + 1 + size > Values.size()) {
      DatabaseErrorFmt("Invalid parameter buffers for parameter '%s'", {p->Name()}, owner);
    }
    if (Values[offset] == 0) {
      p->Clear();
      continue;
    }
    const Byte* value = Values.data() + offset + 1;
    if (d[kFdType] == kEngineBlob) {
      // Length and handle are read only from a slot that has room for both; a shorter one counts
      // as having no copy and is refused below.
      const AnsiString* copy = size >= 8 ? Blobs.Find(GetLong(value + 4)) : nullptr;
      const LongWord length = size >= 8 ? GetLong(value) : 0;
      if (copy == nullptr || length > copy->size()) {
        DatabaseErrorFmt("Invalid parameter buffers for parameter '%s'", {p->Name()}, owner);
      }
      p->SetBlobData(copy->data(), static_cast<Integer>(length));
    } else {
      // Texts end inside their value: a missing terminator is supplied.
      std::vector<Byte> local(value, value + size);
      local.push_back(0);
      // SetData reads fixed-width types at full width, so an integer in a 2-byte slot is refused.
      // Texts may have any length because of the added terminator.
      if (!IsStringKind(type) && !IsBlobFamily(type) && size < static_cast<size_t>(p->GetDataSize())) {
        DatabaseErrorFmt("Invalid parameter buffers for parameter '%s'", {p->Name()}, owner);
      }
      p->SetData(local.data());
    }
  }
}
