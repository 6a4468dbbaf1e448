/*
 * Draws a grid of caption cells in one control, tracks which cell is current and fills captions
 * from built-in sets. Captions, hit testing and painting all use one 1-based array, and each
 * cell's place is worked out from the control's size, the column count and the row count. A press
 * goes through CellAt to the current cell, then to the control's own Caption, and asks for a
 * repaint. Paint reads the pressed state back through CellDown. Set the cell count before the
 * column count, because columns above the current cell count are ignored.
 */
#include "controls/many_btn.h"

#include <vector>

#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/vcl/canvas.h"

namespace {

// The kana of the syllabary, then the voiced and the half-voiced ones.
const std::vector<AnsiString>& Hiragana() {
  static const std::vector<AnsiString> set = {
      "あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ", "た", "ち", "つ",
      "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ", "ま", "み", "む", "め", "も", "や",
      "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "を", "ん", "が", "ぎ", "ぐ", "げ", "ご", "ざ", "じ", "ず",
      "ぜ", "ぞ", "だ", "ぢ", "づ", "で", "ど", "ば", "び", "ぶ", "べ", "ぼ", "ぱ", "ぴ", "ぷ", "ぺ", "ぽ"};
  return set;
}

const std::vector<AnsiString>& Katakana() {
  static const std::vector<AnsiString> set = {
      "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ", "チ", "ツ",
      "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ", "ム", "メ", "モ", "ヤ",
      "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ヲ", "ン", "ガ", "ギ", "グ", "ゲ", "ゴ", "ザ", "ジ", "ズ",
      "ゼ", "ゾ", "ダ", "ヂ", "ヅ", "デ", "ド", "バ", "ビ", "ブ", "ベ", "ボ", "パ", "ピ", "プ", "ペ", "ポ"};
  return set;
}

std::vector<AnsiString> Alphabet(char First) {
  std::vector<AnsiString> set;
  for (char c = 0; c < 26; ++c) set.push_back(AnsiString(1, static_cast<char>(First + c)));
  return set;
}

// The fixed sets; an empty entry leaves its cell without a caption.
std::vector<AnsiString> FixedSet(TAutoCaption Set) {
  switch (Set) {
    case acOKorNo: return {"OK", "NO"};
    case acAbout: case acTnum: return {"T", "0", "1", "2", "3", "4", "5"};
    // Entries run row by row, so this set reads as a keypad only with four columns: "a", two gaps
    // and "C" form the top row. acAngou needs three.
    case acCalc:
      return {"a", "", "", "C", "7", "8", "9", "/", "4", "5", "6", "*", "1", "2", "3", "-", "0", "", "=", "+"};
    case acCalcSho:
      return {"C", "a", "-", "/", "7", "8", "9", "*", "4", "5", "6", "+", "1", "2", "3", "=", "0", "", ".", "R"};
    case acAngou: return {"a", "", "C", "7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "", "="};
    case acOKorNoorAb: return {"OK", "NO", "中止"};
    case acTCG: return {"T", "C", "G", "C", "G"};
    // acNone ends here, and the empty result makes SetIsAutoCaption leave the captions alone. The
    // kana, alphabet and number sets are handled by the caller before this function is reached.
    default: return {};
  }
}

// Cuts by character length, not by one byte, so a multi-byte kana stays whole and can match an
// entry of the set.
AnsiString FirstCharacter(const AnsiString& Text) { return Text.empty() ? Text : Text.substr(0, CharLengthAt(Text, 0)); }

}  // namespace

TManyBtn::TManyBtn(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(Left(), Top(), 100, 100); }

AnsiString TManyBtn::CellCaption(Integer Index) const {
  return Index >= 1 && Index <= kMaxCells ? FCaptions[static_cast<size_t>(Index)] : AnsiString();
}

// Calls the base SetText on purpose: the override would also write the text into the current cell
// and ask for a redraw.
void TManyBtn::SyncCaption() { TGraphicControl::SetText(CellCaption(FCurrent)); }

bool TManyBtn::BlankButton() const {
  for (Integer i = 1; i <= FCells; ++i) {
    if (!ShowsNoText(FCaptions[static_cast<size_t>(i)])) return false;
  }
  return true;
}

void TManyBtn::SetText(const AnsiString& Value) {
  if (FCurrent >= 1 && FCurrent <= kMaxCells) FCaptions[static_cast<size_t>(FCurrent)] = Value;
  TGraphicControl::SetText(Value);
  DrawCell(FCurrent);
}

void TManyBtn::SetCells(Integer Value) {
  if (Value < 1 || Value > kMaxCells) return;
  // Clearing now means that growing again later shows blank cells, not the old captions.
  for (Integer i = Value + 1; i <= kMaxCells; ++i) FCaptions[static_cast<size_t>(i)].clear();
  FCells = Value;
  SyncCaption();
  Invalidate();
}

void TManyBtn::SetCols(Integer Value) {
  if (Value < 1 || Value > FCells) return;
  FCols = Value;
  Invalidate();
}

void TManyBtn::SetAllowRadio(bool Value) {
  FAllowRadio = Value;
  // Ends a momentary press, so that no cell stays down because of it if radio mode is switched off
  // again.
  if (Value) FHeld = false;
  DrawCell(FCurrent);
}

void TManyBtn::SetTrnsparent(bool Value) {
  FTrnsparent = Value;
  Invalidate();
}

// The kana and alphabet sets start at the first character of caption 1 (the set's start when it is not
// in the set); the numbers count from the number in caption 1 (1 when there is none); the other sets fill
// from their first entry. Cells past the end of a set are left without a caption.
void TManyBtn::SetIsAutoCaption(TAutoCaption Value) {
  std::vector<AnsiString> set;
  size_t start = 0;
  switch (Value) {
    case acHKana: case acKKana: case acAbcBig: case acAbcSmall: {
      set = Value == acHKana ? Hiragana() : Value == acKKana ? Katakana() : Alphabet(Value == acAbcBig ? 'A' : 'a');
      const AnsiString first = FirstCharacter(FCaptions[1]);
      for (size_t i = 0; i < set.size(); ++i) {
        if (set[i] == first) {
          start = i;
          break;
        }
      }
      break;
    }
    case acNumber: case acNumber0: {
      // Read before the loop, which overwrites caption 1. With "5", acNumber gives 5, 6, 7; with
      // "1", acNumber0 gives 0, 1, 2.
      const Integer n = StrToIntDef(FCaptions[1], 1);
      const Integer offset = Value == acNumber ? 1 : 2;
      for (Integer j = 1; j <= FCells; ++j) FCaptions[static_cast<size_t>(j)] = IntToStr(n + j - offset);
      break;
    }
    default:
      set = FixedSet(Value);
      break;
  }
  // The number sets have already written their captions and acNone has none, so both skip this
  // fill.
  if (!set.empty()) {
    for (Integer j = 1; j <= FCells; ++j) {
      const size_t k = start + static_cast<size_t>(j - 1);
      FCaptions[static_cast<size_t>(j)] = k < set.size() ? set[k] : AnsiString();
    }
  }
  // Only remembered: a later change of the cell count does not fill the captions again.
  FAutoCaption = Value;
  SyncCaption();
  Invalidate();
}

// Integer division: 92 x 104 with 3 columns and 5 rows gives cells of 30 x 20, and the 2 pixels at
// the right and 4 at the bottom belong to no cell. Neither divisor can be 0, as both counts are
// kept at 1 or more.
TPoint TManyBtn::CellSize() const { return Point(Width() / FCols, Height() / Rows()); }

TRect TManyBtn::CellRect(Integer Index) const {
  const TPoint size = CellSize();
  // With 3 columns of 30 x 20 cells, cell 6 has zero-based position 5, so column 2 and row 1, with
  // its corner at (60, 20).
  return Bounds((Index - 1) % FCols * size.X, (Index - 1) / FCols * size.Y, size.X, size.Y);
}

Integer TManyBtn::CellAt(Integer X, Integer Y) const {
  const TPoint size = CellSize();
  // A control narrower than its columns or lower than its rows has a cell size of 0, which would
  // be a division by zero below.
  if (size.X <= 0 || size.Y <= 0) return 0;
  const Integer col = X / size.X;
  // Without this test a point in the right-hand remainder would count as the first cell of the
  // next row: x = 91 with 30-pixel cells gives column 3 of 0 to 2.
  if (col >= FCols) return 0;
  const Integer cell = Y / size.Y * FCols + col + 1;
  if (cell < 1 || cell > FCells || FCaptions[static_cast<size_t>(cell)].empty()) return 0;
  return cell;
}

// In radio mode the current cell is down even before the first press, since the current cell
// starts as 1.
bool TManyBtn::CellDown(Integer Index) const { return Index == FCurrent && (FAllowRadio || FHeld); }

// Takes an index but repaints the whole control; the drawing itself is done in Paint.
void TManyBtn::DrawCell(Integer) { Invalidate(); }

void TManyBtn::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const Integer cell = CellAt(X, Y);
  if (cell == 0) return;
  // The current cell, Caption and held state are set before the base call, so an OnMouseDown
  // handler already sees the new ones. Button is not tested, so whichever mouse button is pressed
  // selects the cell.
  FCurrent = cell;
  SyncCaption();
  if (!FAllowRadio) FHeld = true;
  DrawCell(cell);
  TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TManyBtn::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FHeld && !PtInRect(CellRect(FCurrent), Point(X, Y))) {
    // Moving back into the cell does not press it again, as only MouseDown sets FHeld. The cell
    // stays current.
    FHeld = false;
    DrawCell(FCurrent);
  }
  TGraphicControl::MouseMove(Shift, X, Y);
}

void TManyBtn::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FHeld) {
    // Cleared before the base call, so an OnMouseUp handler finds the cell up again.
    FHeld = false;
    DrawCell(FCurrent);
  }
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TManyBtn::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Pen()->SetColor(clBtnFace);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetColor(clBtnFace);
  canvas->Brush()->SetStyle(bsSolid);
  if (!FTrnsparent) canvas->FillRect(ClientRect());
  canvas->SetFont(Font());
  const TPoint size = CellSize();
  for (Integer i = 1; i <= FCells; ++i) {
    const TRect r = CellRect(i);
    if (!FTrnsparent) {
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(clBtnFace);
      canvas->FillRect(r);
    }
    const AnsiString& caption = FCaptions[static_cast<size_t>(i)];
    if (caption.empty()) continue;
    const bool down = CellDown(i);
    // Light top-left and dark bottom-right edges look raised; swapping the two colours makes the
    // cell look pressed.
    canvas->Pen()->SetColor(down ? clBlack : clWhite);
    canvas->MoveTo(r.Left, r.Bottom - 1);
    canvas->LineTo(r.Left, r.Top);
    canvas->LineTo(r.Right - 1, r.Top);
    canvas->Pen()->SetColor(down ? clWhite : clBlack);
    canvas->LineTo(r.Right - 1, r.Bottom - 1);
    // LineTo leaves out its end point, so the line runs to Left - 1 to cover the bottom-left
    // corner pixel.
    canvas->LineTo(r.Left - 1, r.Bottom - 1);
    // A caption that leaves less than a fifteenth of its cell free is not drawn.
    const Integer freeHeight = size.Y - canvas->TextHeight(caption);
    const Integer freeWidth = size.X - canvas->TextWidth(caption);
    // A 30 x 20 cell needs at least 3 free pixels each way: 20 / 15 + 2 and 30 / 15 + 1. The edges
    // are already drawn, so the cell still shows without its caption.
    if (freeHeight < size.Y / 15 + 2 || freeWidth < size.X / 15 + 1) continue;
    canvas->Brush()->SetStyle(bsClear);
    const Integer left = FAlignment == taCenter ? r.Left + freeWidth / 2 : r.Left + 40;
    canvas->TextOut(left, r.Top + freeHeight / 2, caption);
  }
}
