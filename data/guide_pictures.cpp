#include "data/guide_pictures.h"

#include <cmath>
#include <memory>

#include "platform/rtl/files.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/picture.h"

// The group colours as the target table paints its columns.
const TColor kTopGroupColors[5] = {TColor(0xCFFEFC), TColor(0xCEFFCA), TColor(0xFFF0FF), TColor(0xFFDDDD),
                                   TColor(0xFED8B6)};
const TColor kTopMarkColors[4] = {clRed, TColor(0x0080FF), clBlue, TColor(0x404040)};

const std::vector<TGuidePicture> kGuidePictures = {
    {"Koma0.gif", 4},      {"Tavelin0.gif", -1},  {"Tavelin21.gif", 0},
    {"Tavelin23.gif", 1},  {"Tavelin24.gif", 2},  {"Tavelin22.gif", 3},
};

namespace {

constexpr Integer kWidth = 168;
constexpr Integer kHeight = 200;
constexpr Integer kCentreX = 100;
constexpr Integer kFrames = 8;
constexpr Integer kFrameMs = 90;
const TColor kOutline = TColor(0x303030);
const TColor kAxisColor = TColor(0xF0C080);  // the water axis, light blue
const TColor kTipColor = TColor(0x606060);

// The bands of the cone: top and bottom y with their half widths.
struct TBand {
  Integer Top, Bottom, HalfTop, HalfBottom;
};
constexpr TBand kBands[4] = {{34, 70, 58, 48}, {70, 106, 48, 37}, {106, 142, 37, 26}, {142, 176, 26, 14}};
constexpr Integer kTipY = 192;

// Leaning: a point at height y moves sideways in proportion to its height above the tip.
TPoint At(Integer x, Integer y, double lean) {
  return Point(x + static_cast<Integer>(std::lround((kTipY - y) * lean)), y);
}

void DrawTop(TCanvas* c, Integer frame, double lean) {
  c->Pen()->SetColor(kOutline);
  c->Pen()->SetWidth(1);
  // The axis above the top.
  c->Brush()->SetColor(kAxisColor);
  c->Polygon({At(kCentreX - 4, 8, lean), At(kCentreX + 4, 8, lean), At(kCentreX + 4, 34, lean),
              At(kCentreX - 4, 34, lean)});
  for (Integer i = 0; i < 4; ++i) {
    const TBand& b = kBands[i];
    const Integer l0 = kCentreX - b.HalfTop, r0 = kCentreX + b.HalfTop;
    const Integer l1 = kCentreX - b.HalfBottom, r1 = kCentreX + b.HalfBottom;
    if (i < 3) {
      c->Brush()->SetColor(kTopGroupColors[i]);
      c->Polygon({At(l0, b.Top, lean), At(r0, b.Top, lean), At(r1, b.Bottom, lean), At(l1, b.Bottom, lean)});
    } else {
      // The last band holds milk (left) and fruit (right).
      c->Brush()->SetColor(kTopGroupColors[3]);
      c->Polygon({At(l0, b.Top, lean), At(kCentreX, b.Top, lean), At(kCentreX, b.Bottom, lean),
                  At(l1, b.Bottom, lean)});
      c->Brush()->SetColor(kTopGroupColors[4]);
      c->Polygon({At(kCentreX, b.Top, lean), At(r0, b.Top, lean), At(r1, b.Bottom, lean),
                  At(kCentreX, b.Bottom, lean)});
    }
    // Stripes on the front half, moving a little each frame, so that the top seems to turn.
    const double pi = std::acos(-1.0);
    for (Integer k = 0; k < 4; ++k) {
      const double phase = 2 * pi * k / 4 + 2 * pi * frame / (4.0 * kFrames);
      if (std::cos(phase) <= 0.15) continue;
      const double s = std::sin(phase);
      c->MoveTo(At(kCentreX + static_cast<Integer>(std::lround(b.HalfTop * s * 0.9)), b.Top + 2, lean).X,
                b.Top + 2);
      c->LineTo(At(kCentreX + static_cast<Integer>(std::lround(b.HalfBottom * s * 0.9)), b.Bottom - 2, lean).X,
                b.Bottom - 2);
    }
  }
  c->Brush()->SetColor(kTipColor);
  c->Polygon({At(kCentreX - 14, 176, lean), At(kCentreX + 14, 176, lean), At(kCentreX, kTipY, lean)});
}

// The mark in the upper left corner, in the box from (4, 4) to (32, 32).
void DrawMark(TCanvas* c, Integer cls) {
  c->Pen()->SetColor(kTopMarkColors[cls]);
  c->Pen()->SetWidth(4);
  c->Brush()->SetStyle(bsClear);
  switch (cls) {
    case 0:
      c->Ellipse(4, 4, 32, 32);
      c->Ellipse(11, 11, 25, 25);
      break;
    case 1:
      c->Ellipse(4, 4, 32, 32);
      break;
    case 2:
      c->Polygon({Point(18, 4), Point(32, 30), Point(4, 30)});
      break;
    default:
      c->MoveTo(6, 6);
      c->LineTo(30, 30);
      c->MoveTo(30, 6);
      c->LineTo(6, 30);
      break;
  }
  c->Brush()->SetStyle(bsSolid);
  c->Pen()->SetWidth(1);
}

std::unique_ptr<TBitmap> DrawFrame(Integer frame, Integer cls) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(kWidth, kHeight);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, kWidth, kHeight));
  // The top that failed leans and sways as it falls.
  const double lean = cls == 3 ? -0.10 - 0.03 * std::sin(frame * 0.8) : 0.0;
  DrawTop(c, frame, lean);
  if (cls >= 0 && cls <= 3) DrawMark(c, cls);
  return bmp;
}

}  // namespace

TPoint TopBandCentre(Integer Band) {
  const TBand& b = kBands[Band < 3 ? Band : 3];
  const Integer y = (b.Top + b.Bottom) / 2;
  // Between the stripes of frame 0 (at the centre and a quarter turn aside): a third of the way out.
  const Integer half = (b.HalfTop + b.HalfBottom) / 2;
  if (Band == 3) return Point(kCentreX - half / 2, y);
  if (Band == 4) return Point(kCentreX + half / 2, y);
  return Point(kCentreX - half / 3, y);
}

TPoint TopMarkPoint(Integer Class) {
  switch (Class) {
    case 0:
    case 1:
      return Point(18, 5);
    case 2:
      return Point(18, 29);
    default:
      return Point(8, 8);
  }
}

void DrawGuidePictures(const AnsiString& Folder) {
  for (const TGuidePicture& picture : kGuidePictures) {
    std::vector<std::unique_ptr<TBitmap>> frames;
    const Integer count = picture.Class == 4 ? 1 : kFrames;
    for (Integer f = 0; f < count; ++f) frames.push_back(DrawFrame(f, picture.Class));
    std::vector<const TBitmap*> pointers;
    for (const auto& f : frames) pointers.push_back(f.get());
    TGIFImage gif;
    gif.SetFrames(pointers, std::vector<Integer>(pointers.size(), kFrameMs), count == 1 ? -1 : 0);
    gif.SaveToFile(IncludeTrailingPathDelimiter(Folder) + picture.FileName);
  }
}
