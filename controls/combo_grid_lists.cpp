// The combo grid's two form-file lists: the cell texts ("CellData") and the column kinds ("CellKind").
#include <memory>

#include "controls/combo_grid.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr const char* kInvalidList = "Invalid property value";

// Reads a list of typed values in order; any value of the wrong type, or a list that ends early, raises.
class TValueReader {
 public:
  // The reader refers to the caller's list without copying it, so the list must outlive the
  // reader.
  explicit TValueReader(const std::vector<TVarRec>& values) : FValues(values) {}
  bool AtEnd() const { return FNext >= FValues.size(); }
  Integer ReadInteger() {
    const TVarRec& v = Next();
    if (v.Kind != TVarRec::vtInteger && v.Kind != TVarRec::vtInt64) throw EReadError(kInvalidList);
    return static_cast<Integer>(v.VInt64);
  }
  AnsiString ReadString() {
    const TVarRec& v = Next();
    // A single character is accepted as well as a string, so a one-letter text may arrive in
    // either form.
    if (v.Kind != TVarRec::vtString && v.Kind != TVarRec::vtChar) throw EReadError(kInvalidList);
    return v.VString;
  }
  bool ReadBoolean() {
    const TVarRec& v = Next();
    if (v.Kind != TVarRec::vtBoolean) throw EReadError(kInvalidList);
    return v.VInt64 != 0;
  }

 private:
  const TVarRec& Next() {
    if (AtEnd()) throw EReadError(kInvalidList);
    return FValues[FNext++];
  }
  const std::vector<TVarRec>& FValues;
  size_t FNext = 0;
};

// The range is checked before the cast, which would otherwise turn 300 into 44 without notice.
Byte ReadByte(TValueReader& reader) {
  const Integer value = reader.ReadInteger();
  if (value < 0 || value > 255) throw EReadError(kInvalidList);
  return static_cast<Byte>(value);
}

}  // namespace

// Each filled cell gives three values, column, row and text, going row by row. Empty cells are
// left out, so two filled cells give six values.
std::vector<TVarRec> TComboGrid::CellData() const {
  std::vector<TVarRec> values;
  for (Integer r = 0; r < RowCount(); ++r) {
    for (Integer c = 0; c < ColCount(); ++c) {
      const AnsiString text = Cells(c, r);
      if (text.empty()) continue;
      values.emplace_back(c);
      values.emplace_back(r);
      values.emplace_back(text);
    }
  }
  return values;
}

// The whole list is read and checked before the first cell is set, so a bad entry at the end
// leaves the grid untouched. Cells the list does not name keep their text.
void TComboGrid::SetCellData(const std::vector<TVarRec>& Values) {
  struct TCellText {
    Integer Col, Row;
    AnsiString Text;
  };
  std::vector<TCellText> cells;
  TValueReader reader(Values);
  while (!reader.AtEnd()) {
    TCellText cell;
    cell.Col = reader.ReadInteger();
    cell.Row = reader.ReadInteger();
    cell.Text = reader.ReadString();
    if (cell.Col < 0 || cell.Row < 0) throw EReadError(kInvalidList);
    cells.push_back(cell);
  }
  for (const TCellText& cell : cells) SetCells(cell.Col, cell.Row, cell.Text);
}

// Writes one record per column, in the exact order SetCellKind reads; a change to one needs the
// same change in the other. The item count comes before the items so the reader knows where they
// end. A button column with one item takes 4 + 1 + 4 = 9 values, a check column with two items 4 +
// 4 + 4 = 12.
std::vector<TVarRec> TComboGrid::CellKind() {
  std::vector<TVarRec> values;
  for (Integer c = 0; c < ColCount(); ++c) {
    TCellKind* kind = CellKindOf(c);
    values.emplace_back(static_cast<Integer>(kind->Kind));
    values.emplace_back(static_cast<Integer>(kind->FixAlign));
    values.emplace_back(static_cast<Integer>(kind->DataAlign));
    values.emplace_back(kind->Items->Count());
    for (Integer i = 0; i < kind->Items->Count(); ++i) {
      values.emplace_back(kind->Items->Strings(i));
      // Check columns alone store a number after each text.
      if (kind->Kind == kCellCheck) values.emplace_back(kind->ItemNumber(i));
    }
    values.emplace_back(kind->DropWidth);
    values.emplace_back(static_cast<Integer>(kind->Margin));
    values.emplace_back(kind->EditLimit);
    values.emplace_back(kind->Editable);
  }
  return values;
}

// Builds the new kinds in a local list and puts them in place once everything has been read, so an
// exception on the way leaves the present columns as they are.
void TComboGrid::SetCellKind(const std::vector<TVarRec>& Values) {
  std::vector<std::unique_ptr<TCellKind>> kinds;
  TValueReader reader(Values);
  while (!reader.AtEnd()) {
    auto kind = std::make_unique<TCellKind>();
    // The kind has to be known first, since it decides whether a number follows each item's text.
    kind->Kind = ReadByte(reader);
    kind->SetFixAlign(ReadByte(reader));
    kind->SetDataAlign(ReadByte(reader));
    const Integer count = reader.ReadInteger();
    if (count < 0) throw EReadError(kInvalidList);
    for (Integer i = 0; i < count; ++i) {
      // The text is read in a statement of its own because C++ does not fix the order in which
      // arguments are evaluated, and two reads inside one call could come out swapped.
      const AnsiString text = reader.ReadString();
      kind->AddItem(text, kind->Kind == kCellCheck ? reader.ReadInteger() : 0);
    }
    kind->DropWidth = reader.ReadInteger();
    kind->Margin = ReadByte(reader);
    kind->EditLimit = reader.ReadInteger();
    kind->Editable = reader.ReadBoolean();
    kinds.push_back(std::move(kind));
  }
  ClearKinds();
  FKinds = std::move(kinds);
  Invalidate();
}
