#include "data/dish_pictures.h"

#include <cmath>
#include <map>
#include <memory>

#include "app/starter_rows.h"
#include "data/guide_pictures.h"
#include "base/text_utils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/jpeg_image.h"

// The colour of the top's string (菓子・嗜好飲料), a soft violet.
const TColor kDishTreatColor = TColor(0xE8C8F0);

const TColor kMenuGlyphBackground = clOlive;

namespace {

const char* const kGroupFields[5] = {"Shushoku", "Fukusai", "Shusai", "Milk", "Fruit"};
// The fields of a set meal that hold the codes of its dishes.
const char* const kMemberFields[6] = {"gr", "Prot", "Fat", "Carbo", "K", "P"};

const TColor kTableColor = TColor(0x9CC4E0);   // a wooden table
const TColor kPlateColor = clWhite;
const TColor kOutlineColor = TColor(0x808080);
const TColor kTextColor = TColor(0x303030);

// The plate and the inner part of it that the rim leaves.
const TRect kPlate = Rect(10, 6, kDishPictureWidth - 10, kDishPictureHeight - 6);
constexpr Integer kRim = 11;
const TRect kInner = Rect(kPlate.Left + kRim, kPlate.Top + kRim, kPlate.Right - kRim, kPlate.Bottom - kRim);

// The point of the plate's outline at an angle counted clockwise from the top.
TPoint PlatePoint(double Degrees) {
  const double a = Degrees * std::acos(-1.0) / 180.0;
  const double cx = (kPlate.Left + kPlate.Right) / 2.0, cy = (kPlate.Top + kPlate.Bottom) / 2.0;
  const double rx = (kPlate.Right - kPlate.Left) / 2.0, ry = (kPlate.Bottom - kPlate.Top) / 2.0;
  return Point(static_cast<Integer>(std::lround(cx + rx * std::sin(a))),
               static_cast<Integer>(std::lround(cy - ry * std::cos(a))));
}

// The groups a dish row counts (a set meal: those of its dishes), as the top's colours.
std::vector<TColor> GroupColors(const TStarterTable& rows, size_t row, const std::map<Integer, size_t>& byCode) {
  bool groups[5] = {};
  auto take = [&](size_t r) {
    for (Integer g = 0; g < 5; ++g) {
      if (StrToFloatLoose(rows.Value(r, kGroupFields[g])) > 0) groups[g] = true;
    }
  };
  if (AnsiPos("定食", rows.Value(row, "Bunrui")) == 1) {
    for (const char* field : kMemberFields) {
      const auto member = byCode.find(StrToIntDef(rows.Value(row, field), 0));
      if (member != byCode.end()) take(member->second);
    }
  } else {
    take(row);
  }
  std::vector<TColor> colors;
  for (Integer g = 0; g < 5; ++g) {
    if (groups[g]) colors.push_back(kTopGroupColors[g]);
  }
  return colors;
}

// The name in one or two lines that fit the plate's inner width, and the font height that lets them.
std::vector<AnsiString> NameLines(TCanvas* c, const AnsiString& Name, Integer& FontHeight) {
  const Integer room = kInner.Width() - 6;
  for (FontHeight = 16; FontHeight >= 9; --FontHeight) {
    c->Font()->SetHeight(-FontHeight);
    if (c->TextWidth(Name) <= room) return {Name};
    // Two lines: before an opening bracket when there is one, else at the middle character.
    size_t cut = Name.find("（");
    if (cut == AnsiString::npos || cut == 0) {
      size_t i = 0;
      while (i < Name.size() && i < Name.size() / 2) i += CharLengthAt(Name, i);
      cut = i;
    }
    const AnsiString first = Name.substr(0, cut), second = Name.substr(cut);
    if (c->TextWidth(first) <= room && c->TextWidth(second) <= room) return {first, second};
  }
  FontHeight = 9;
  return {Name};
}

}  // namespace

std::vector<TDishPicture> StarterDishPictures() {
  const TStarterTable& rows = StarterRows("Rdata");
  std::map<Integer, size_t> byCode;
  for (size_t r = 0; r < rows.Rows.size(); ++r) byCode.emplace(StrToIntDef(rows.Value(r, "Rcode"), 0), r);
  std::vector<TDishPicture> pictures;
  for (size_t r = 0; r < rows.Rows.size(); ++r) {
    const AnsiString file = rows.Value(r, "Gazou");
    if (file.empty()) continue;
    pictures.push_back({file, rows.Value(r, "Rname"), GroupColors(rows, r, byCode)});
  }
  return pictures;
}

TPoint DishRimPoint(Integer Sector, Integer Count) {
  const double step = 360.0 / std::max<Integer>(Count, 1);
  const double a = (Sector + 0.5) * step * std::acos(-1.0) / 180.0;
  const double cx = (kPlate.Left + kPlate.Right) / 2.0, cy = (kPlate.Top + kPlate.Bottom) / 2.0;
  const double rx = (kPlate.Right - kPlate.Left) / 2.0 - kRim / 2.0;
  const double ry = (kPlate.Bottom - kPlate.Top) / 2.0 - kRim / 2.0;
  return Point(static_cast<Integer>(std::lround(cx + rx * std::sin(a))),
               static_cast<Integer>(std::lround(cy - ry * std::cos(a))));
}

void DrawDishPicture(const TDishPicture& Picture, TBitmap* Target) {
  Target->SetSize(kDishPictureWidth, kDishPictureHeight);
  TCanvas* c = Target->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(kTableColor);
  c->FillRect(Rect(0, 0, kDishPictureWidth, kDishPictureHeight));
  // The rim: one sector per colour, clockwise from the top; then the plate's inner part over it.
  c->Pen()->SetColor(kOutlineColor);
  c->Pen()->SetWidth(1);
  const std::vector<TColor> colors =
      Picture.Colors.empty() ? std::vector<TColor>{kDishTreatColor} : Picture.Colors;
  const Integer n = static_cast<Integer>(colors.size());
  if (n == 1) {
    c->Brush()->SetColor(colors[0]);
    c->Ellipse(kPlate);
  } else {
    for (Integer i = 0; i < n; ++i) {
      // Pie runs counter-clockwise from its first point to its second: from the sector's end to its start.
      const TPoint from = PlatePoint(360.0 * (i + 1) / n), to = PlatePoint(360.0 * i / n);
      c->Brush()->SetColor(colors[static_cast<size_t>(i)]);
      c->Pie(kPlate.Left, kPlate.Top, kPlate.Right, kPlate.Bottom, from.X, from.Y, to.X, to.Y);
    }
  }
  c->Brush()->SetColor(kPlateColor);
  c->Ellipse(kInner);
  // The name in the middle of the plate.
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetName("ＭＳ Ｐゴシック");
  c->Font()->SetStyle(fsBold);
  c->Font()->SetColor(kTextColor);
  Integer height = 0;
  const std::vector<AnsiString> lines = NameLines(c, Picture.Name, height);
  const Integer lineHeight = height + 4;
  Integer y = (kInner.Top + kInner.Bottom) / 2 - lineHeight * static_cast<Integer>(lines.size()) / 2;
  for (const AnsiString& line : lines) {
    c->TextOut((kInner.Left + kInner.Right - c->TextWidth(line)) / 2, y + 2, line);
    y += lineHeight;
  }
  c->Brush()->SetStyle(bsSolid);
}

void DrawDishPictures(const AnsiString& Folder) {
  ForceDirectories(Folder);
  for (const TDishPicture& picture : StarterDishPictures()) {
    TBitmap bitmap;
    DrawDishPicture(picture, &bitmap);
    TJPEGImage jpeg;
    jpeg.Assign(&bitmap);
    jpeg.SaveToFile(IncludeTrailingPathDelimiter(Folder) + picture.FileName);
  }
}

// ---- The main menu's glyphs ----

namespace {

std::unique_ptr<TBitmap> GlyphBitmap(Integer Width, Integer Height) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(Width, Height);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetColor(kMenuGlyphBackground);
  c->FillRect(Rect(0, 0, Width, Height));
  return bmp;
}

// An envelope with a blue arrow down into a tray: mail coming in.
void DrawRecvGlyph(TCanvas* c) {
  c->Pen()->SetColor(TColor(0x404040));
  c->Pen()->SetWidth(1);
  c->Brush()->SetColor(clWhite);
  c->Rectangle(3, 4, 29, 20);
  c->MoveTo(3, 4);
  c->LineTo(16, 13);
  c->LineTo(28, 4);
  c->Brush()->SetColor(TColor(0xE07020));
  c->Polygon({Point(13, 19), Point(19, 19), Point(19, 23), Point(23, 23), Point(16, 29), Point(9, 23),
              Point(13, 23)});
  c->Pen()->SetColor(TColor(0x606060));
  c->MoveTo(4, 26);
  c->LineTo(4, 30);
  c->LineTo(28, 30);
  c->LineTo(28, 25);
}

// A smiling face with a speech mark: a greeting.
void DrawGreetGlyph(TCanvas* c) {
  c->Pen()->SetColor(TColor(0x404040));
  c->Pen()->SetWidth(1);
  c->Brush()->SetColor(TColor(0x80E0FF));
  c->Ellipse(2, 6, 24, 28);
  c->Brush()->SetColor(TColor(0x404040));
  c->Ellipse(8, 13, 11, 17);
  c->Ellipse(15, 13, 18, 17);
  c->Brush()->SetStyle(bsClear);
  c->Arc(7, 12, 19, 24, 7, 20, 19, 20);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clWhite);
  c->Ellipse(20, 1, 31, 10);
  c->Polygon({Point(21, 8), Point(24, 9), Point(19, 13)});
}

// The sound switch's four cells: speaker, waves, pressed speaker, pressed waves.
void DrawSoundGlyph(TCanvas* c) {
  for (Integer pressed = 0; pressed <= 1; ++pressed) {
    const Integer x = pressed * 32 + pressed, y = pressed;
    c->Pen()->SetColor(TColor(0x303030));
    c->Pen()->SetWidth(1);
    c->Brush()->SetColor(pressed ? TColor(0x606060) : TColor(0x808080));
    c->Polygon({Point(x + 3, y + 5), Point(x + 7, y + 5), Point(x + 12, y + 1), Point(x + 12, y + 14),
                Point(x + 7, y + 10), Point(x + 3, y + 10)});
    c->Pen()->SetColor(pressed ? TColor(0x006000) : TColor(0x00A000));
    c->Pen()->SetWidth(2);
    c->Brush()->SetStyle(bsClear);
    // Arcs about the cells' border, drawn only on their right, so that the waves stay in the second cell.
    c->Arc(x + 10, y + 3, x + 20, y + 13, x + 20, y + 13, x + 20, y + 3);
    c->Arc(x + 6, y, x + 24, y + 16, x + 24, y + 16, x + 24, y);
    c->Brush()->SetStyle(bsSolid);
  }
}

}  // namespace

void DrawMenuGlyphs(const AnsiString& Folder) {
  ForceDirectories(Folder);
  const AnsiString folder = IncludeTrailingPathDelimiter(Folder);
  auto recv = GlyphBitmap(32, 32);
  DrawRecvGlyph(recv->Canvas());
  recv->SaveToFile(folder + kMenuRecvGlyph);
  auto greet = GlyphBitmap(32, 32);
  DrawGreetGlyph(greet->Canvas());
  greet->SaveToFile(folder + kMenuGreetGlyph);
  auto sound = GlyphBitmap(64, 16);
  DrawSoundGlyph(sound->Canvas());
  sound->SaveToFile(folder + kMenuSoundGlyph);
}
