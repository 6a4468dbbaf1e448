// TImageList, a numbered row of equal-sized small pictures (tool buttons, tree and list icons) with their
// transparency, drawn by index onto a canvas. The list owns copies of what is added; it is a component, so
// its owner frees it. Main thread.
#pragma once

#include <vector>

#include <QImage>

#include "platform/rtl/classes.h"
#include "platform/vcl/bitmap.h"

class TImageList : public TComponent {
 public:
  // 16 x 16 pictures, masked.
  explicit TImageList(TComponent* AOwner);
  AnsiString ClassName() const override { return "TImageList"; }
  void Assign(const TPersistent* Source) override;

  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  // Changing the size empties the list, as its pictures no longer fit. Sizes below 1 raise EInvalidGraphic.
  void SetWidth(Integer Value);
  void SetHeight(Integer Value);
  Integer Count() const { return static_cast<Integer>(FImages.size()); }
  // When false, pictures are drawn without their transparency.
  bool Masked() const { return FMasked; }
  void SetMasked(bool Value) { FMasked = Value; }
  // The colour drawn under transparent parts; clNone lets the ground show.
  TColor BkColor() const { return FBkColor; }
  void SetBkColor(TColor Value) { FBkColor = Value; }

  // Image is cut into pieces Width wide (a strip of several pictures adds each one; a narrow or short one is
  // padded with transparency). Mask pixels that are white mark the transparent parts; no mask, none.
  // Returns the index of the first picture added, -1 when Image is empty.
  Integer Add(const TBitmap* Image, const TBitmap* Mask);
  // As Add, with the pixels of MaskColor transparent (clDefault: the colour of the bottom-left pixel).
  Integer AddMasked(const TBitmap* Image, TColor MaskColor);
  // Raises EInvalidGraphicOperation "Invalid ImageList Index" for an index outside 0..Count-1.
  void Delete(Integer Index);
  void Clear();

  // Nothing is drawn for an index outside 0..Count-1. A disabled picture is drawn greyed.
  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, bool Enabled = true) const;
  // Image becomes Width x Height with the picture drawn on it over BkColor (or white); false for a bad
  // index.
  bool GetBitmap(Integer Index, TBitmap* Image) const;

  TNotifyEvent OnChange;

 private:
  Integer AddPieces(const QImage& Argb);
  void Changed();

  Integer FWidth = 16;
  Integer FHeight = 16;
  bool FMasked = true;
  TColor FBkColor = clNone;
  std::vector<QImage> FImages;  // ARGB32, Width x Height
};
