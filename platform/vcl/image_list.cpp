/*
 * Stores each picture as its own ARGB32 QImage of the list's size, and turns strips, mask bitmaps
 * and colour keys into that form. Add and AddMasked write transparency as zero pixels into a
 * converted image, then AddPieces cuts it up, appends the pieces and fires OnChange. Draw works on
 * a copy of the stored picture, and GetBitmap is Draw onto a ground it paints first.
 */
#include "platform/vcl/image_list.h"

#include <QPainter>

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

void TImageList::Changed() {
  if (OnChange) OnChange(this);
}

void TImageList::Assign(const TPersistent* Source) {
  if (const auto* l = dynamic_cast<const TImageList*>(Source)) {
    FWidth = l->FWidth;
    FHeight = l->FHeight;
    FMasked = l->FMasked;
    FBkColor = l->FBkColor;
    // QImage shares its pixels until one side writes, so this copy is cheap and the two lists
    // still stay independent.
    FImages = l->FImages;
    Changed();
    return;
  }
  TComponent::Assign(Source);
}

void TImageList::SetWidth(Integer Value) {
  if (Value < 1) throw EInvalidGraphic(vcl_msg::SInvalidImageSize);
  if (Value == FWidth) return;
  // The new size is set before Clear, so an OnChange handler already sees it. Clear is silent on
  // an empty list, and so is resizing one.
  FWidth = Value;
  Clear();
}

void TImageList::SetHeight(Integer Value) {
  if (Value < 1) throw EInvalidGraphic(vcl_msg::SInvalidImageSize);
  if (Value == FHeight) return;
  FHeight = Value;
  Clear();
}

Integer TImageList::AddPieces(const QImage& Argb) {
  if (Argb.isNull()) return -1;
  const Integer first = Count();
  // Whole pieces count: a strip 40 wide in a list 16 wide gives 40 / 16 = 2 pictures and its last
  // 8 columns are dropped, while one 10 wide still gives 1.
  const int pieces = std::max(1, Argb.width() / FWidth);
  for (int i = 0; i < pieces; ++i) {
    QImage piece(FWidth, FHeight, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, and the part that a small image does not cover must
    // come out transparent.
    piece.fill(Qt::transparent);
    QPainter p(&piece);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), Argb, QRect(i * FWidth, 0, FWidth, FHeight));
    p.end();
    FImages.push_back(piece);
  }
  Changed();
  return first;
}

Integer TImageList::Add(const TBitmap* Image, const TBitmap* Mask) {
  if (Image == nullptr || Image->Empty()) return -1;
  QImage argb = Image->Image().convertToFormat(QImage::Format_ARGB32);
  if (Mask != nullptr && !Mask->Empty()) {
    const QImage& mask = Mask->Image();
    for (int y = 0; y < argb.height() && y < mask.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
      const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      // Grey 128 and above counts as white, so 127 keeps the pixel. Pixels beyond the edge of a
      // smaller mask stay as they are.
      for (int x = 0; x < argb.width() && x < mask.width(); ++x)
        if (qGray(m[x]) >= 128) line[x] = 0;
    }
  }
  return AddPieces(argb);
}

Integer TImageList::AddMasked(const TBitmap* Image, TColor MaskColor) {
  if (Image == nullptr || Image->Empty()) return -1;
  QImage argb = Image->Image().convertToFormat(QImage::Format_ARGB32);
  if (MaskColor == clDefault) MaskColor = QColorToColor(QColor(argb.pixel(0, argb.height() - 1)));
  if (MaskColor != clNone) {
    // The alpha byte is masked off on both sides, so a pixel matches by its colour alone.
    const QRgb key = ColorToQColor(MaskColor).rgb() & 0xFFFFFFu;
    for (int y = 0; y < argb.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
      for (int x = 0; x < argb.width(); ++x)
        if ((line[x] & 0xFFFFFFu) == key) line[x] = 0;
    }
  }
  return AddPieces(argb);
}

void TImageList::Delete(Integer Index) {
  if (Index < 0 || Index >= Count()) throw EInvalidGraphicOperation(vcl_msg::SImageIndexError);
  FImages.erase(FImages.begin() + Index);
  Changed();
}

void TImageList::Clear() {
  if (FImages.empty()) return;
  FImages.clear();
  Changed();
}

void TImageList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, bool Enabled) const {
  if (Canvas == nullptr || Index < 0 || Index >= Count()) return;
  QImage img = FImages[static_cast<size_t>(Index)];
  if (!Enabled) {
    // Greyed: every visible pixel takes a light grey of its own brightness.
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        if (qAlpha(line[x]) == 0) continue;
        // The upper half of the range keeps the contrast but lightens it: black gives 128, 200
        // gives 228 and 255 stays 255. Writing through scanLine detaches img, so the stored
        // picture keeps its colours.
        const int g = 128 + qGray(line[x]) / 2;
        line[x] = qRgba(g, g, g, qAlpha(line[x]));
      }
    }
  }
  // Flattened onto a solid ground when transparency is off or a ground colour is set; otherwise
  // img goes to the canvas with its alpha.
  if (!FMasked || FBkColor != clNone) {
    QImage solid(img.size(), QImage::Format_ARGB32);
    solid.fill(FBkColor != clNone ? ColorToQColor(FBkColor) : QColor(Qt::white));
    QPainter p(&solid);
    if (FMasked) {
      p.drawImage(0, 0, img);
    } else {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      // RGB32 ignores alpha, so a transparent pixel, stored as 0, turns opaque black here and
      // hides the ground colour.
      p.drawImage(0, 0, img.convertToFormat(QImage::Format_RGB32));
    }
    p.end();
    img = solid;
  }
  Canvas->DrawImage(Bounds(X, Y, FWidth, FHeight), img);
}

bool TImageList::GetBitmap(Integer Index, TBitmap* Image) const {
  if (Image == nullptr || Index < 0 || Index >= Count()) return false;
  Image->SetSize(0, 0);
  Image->SetSize(FWidth, FHeight);
  // With clNone, Draw leaves the transparent parts to whatever is on the canvas, so the ground has
  // to be there before it.
  Image->Canvas()->Brush()->SetColor(FBkColor != clNone ? FBkColor : clWhite);
  Image->Canvas()->FillRect(Rect(0, 0, FWidth, FHeight));
  Draw(Image->Canvas(), 0, 0, Index);
  return true;
}
