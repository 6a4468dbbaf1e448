// The mail program's picture routines: loading a picture file into an image, saving an image as JPEG,
// shrinking a meal photo by its file size before it goes into a week package, and remapping or resizing a
// bitmap pixel by pixel in its own pixel format. New bitmaps belong to the caller. Main thread only, like
// every picture.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/sys_types.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/ext_ctrls_misc.h"

// The photo sizes the user chooses among and the chosen one ("JpgYokoSizIdx", 3 = 400 unless set).
// ShrinkJpegFile aims at a file of about 0.8 x Current() x 100 bytes.
struct TJpegSizeTable {
  std::vector<Integer> Values{900, 700, 500, 400, 300, 200};
  Integer Index = 3;
  // The entry at Index, the nearest end when Index lies outside the table.
  Integer Current() const;
};
extern TJpegSizeTable JpegSizeTable;

// When the file exists, loads it into the image's picture (a file that is no picture of a known kind
// empties the picture instead) and answers whether the picture holds a graphic. A missing file answers
// false and empties the picture only when ClearIfMissing is set. Other failures (an unreadable file) pass on.
bool LoadPictureFile(TImage* Image, const AnsiString& FileName, bool ClearIfMissing);

// Only for a file name with the extension ".jpg" (any case): writes the image's graphic as a JPEG of that
// quality (1 to 100). False when nothing was written (another extension, or an empty picture).
bool SavePictureAsJpeg(TImage* Image, const AnsiString& FileName, Integer Quality);

// Loads the JPEG Source; when the file is larger than SizeLimit bytes, scales width and height by
// sqrt(0.8 x JpegSizeTable.Current() x 100 / file size), rounded (never below 1 pixel), through
// ResizeBitmap; writes the picture to Target as a JPEG in either case. A missing source raises EFOpenError,
// a damaged one EInvalidGraphic; Target is then left untouched.
void ShrinkJpegFile(const AnsiString& Source, const AnsiString& Target, Int64 SizeLimit);

// The source pixel that target pixel (X, Y) takes.
using TPixelMapping = std::function<TPoint(Integer X, Integer Y)>;

// A new bitmap of Width x Height in the source's pixel format with its colour table: each target pixel is
// copied from the source pixel the mapping names; a source pixel outside the source bitmap gives FillColor
// (1, 4 and 8 bits: its low bits as the index; 16 bits: its low word; 24 and 32 bits: its blue, green and
// red bytes). The mapping's own data travel in the function.
TBitmap* RemapBitmap(const TBitmap* Bitmap, Integer Width, Integer Height, const TPixelMapping& Mapping,
                     TColor FillColor);

// RemapBitmap with the nearest-neighbour mapping (x * source width / Width, y * source height / Height) and
// fill colour 0.
TBitmap* ResizeBitmap(const TBitmap* Bitmap, Integer Width, Integer Height);
