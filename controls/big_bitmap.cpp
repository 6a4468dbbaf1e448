/*
 * Holds a picture too large for one bitmap as a stack of horizontal sections, top section first,
 * each within a byte limit. All sections but the last have the same number of rows, and both the
 * row lookup and the canvas origins depend on that. New pixels are built as a separate list of
 * sections and then handed to TakeSections, so a load that fails before that point leaves the old
 * picture as it was. The canvas repeats an operation on every section with its origin shifted,
 * while ordinary bitmaps and the clipboard are reached through a BMP image that LoadFromStream and
 * SaveToStream read and write.
 */
#include "controls/big_bitmap.h"

#include <algorithm>
#include <cstring>

#include "controls/dib_utils.h"
#include "controls/shifted_stream.h"
#include "platform/vcl/clipboard.h"

namespace {

// Writes the low byte first whatever the machine's own byte order, as the BMP format wants it.
void PutWord(Byte* p, Word v) {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
}
void PutCardinal(Byte* p, Cardinal v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

bool Indexed(TBBPixelFormat f) { return f != bb24bit; }

TBBPixelFormat FormatOfBits(Integer bits) {
  switch (bits) {
    case 1: return bb1bit;
    case 4: return bb4bit;
    case 8: return bb8bit;
    // LoadFromStream turns 16 and 32 bits into 24 before it asks, so those depths end up here as
    // 24.
    default: return bb24bit;
  }
}

std::vector<TColor> ColorsOfPalette(HPALETTE palette) {
  std::vector<TColor> colors;
  for (const TPaletteEntry& e : GetPaletteEntries(palette)) colors.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
  return colors;
}

// The rows one section holds for a picture of this stride; 0 when one row is already too wide.
Int64 SectionRows(Int64 stride, Int64 height) {
  if (stride <= 0 || stride > kMaxSectionBytes) return 0;
  return std::min<Int64>(height, kMaxSectionBytes / stride);
}

// New sections of a picture; Bits (when given) holds its rows at Stride each, bottom row first when
// BottomUp. Without Bits every section is filled with its canvas's brush.
TBitmapArray BuildSections(Integer Width, Integer Height, TBBPixelFormat Format, const std::vector<TColor>* Colors,
                           const Byte* Bits, Int64 Stride, bool BottomUp) {
  const Int64 rows = SectionRows(Stride, Height);
  TBitmapArray sections;
  // Both callers refuse a stride over the limit and skip a width or height of 0 beforehand; with
  // rows at 0 this loop would never advance. Were the limit 1000 bytes, a stride of 300 would give
  // 3 rows a section, and a height of 10 sections of 3, 3, 3 and 1 rows.
  for (Int64 first = 0; first < Height; first += rows) {
    const Integer count = static_cast<Integer>(std::min<Int64>(rows, Height - first));
    auto section = std::make_unique<TBitmap>();
    section->SetPixelFormat(BBPixelFormatToPixelFormat(Format));
    section->SetSize(Width, count);
    if (Colors != nullptr && Indexed(Format)) section->SetColorTable(*Colors);
    if (Bits == nullptr) {
      section->Canvas()->FillRect(Rect(0, 0, Width, count));
    } else {
      for (Integer v = 0; v < count; ++v) {
        const Int64 r = first + v;
        // In a bottom-up block of 10 rows, picture row 3 is found at row 10 - 1 - 3 = 6.
        const Int64 from = (BottomUp ? Height - 1 - r : r) * Stride;
        std::memcpy(section->ScanLine(v), Bits + from, static_cast<size_t>(Stride));
      }
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

}  // namespace

TPixelFormat BBPixelFormatToPixelFormat(TBBPixelFormat Format) {
  switch (Format) {
    case bb1bit: return pf1bit;
    case bb4bit: return pf4bit;
    case bb8bit: return pf8bit;
    case bb24bit: return pf24bit;
  }
  throw EBigBitmapError(bigbmp_msg::SToPixelFormat);
}

// A format without one of the four counterparts throws; it is not replaced by a near one.
TBBPixelFormat PixelFormatToBBPixelFormat(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return bb1bit;
    case pf4bit: return bb4bit;
    case pf8bit: return bb8bit;
    case pf24bit: return bb24bit;
    default: throw EBigBitmapError(bigbmp_msg::SFromPixelFormat);
  }
}

// ---- TBigBitmapCanvas ------------------------------------------------------------------------------------

TBigBitmapCanvas::TBigBitmapCanvas(TBigBitmap* Owner)
    : FOwner(Owner), FFont(new TFont), FBrush(new TBrush), FPen(new TPen) {}

TBigBitmapCanvas::~TBigBitmapCanvas() {
  FPen.reset();
  FBrush.reset();
  FFont.reset();
}

// Gives every section the shared drawing tools and an origin that lets it be addressed in picture
// coordinates. With 100 rows a section, section 2 gets origin 200, so picture row 250 lands on its
// row 50. The origins stay shifted until RestoreOrigins, so each call needs one to follow.
void TBigBitmapCanvas::PrepareSections() {
  const TBitmapArray& sections = FOwner->FSections;
  if (sections.empty()) return;
  const Integer rows = sections.front()->Height();
  for (size_t i = 0; i < sections.size(); ++i) {
    TCanvas* c = sections[i]->Canvas();
    c->SetFont(FFont.get());
    c->SetBrush(FBrush.get());
    c->SetPen(FPen.get());
    c->SetCopyMode(FCopyMode);
    c->SetWindowOrg(Point(0, static_cast<Integer>(i) * rows));
  }
}

void TBigBitmapCanvas::RestoreOrigins() {
  for (const auto& section : FOwner->FSections) section->Canvas()->SetWindowOrg(Point(0, 0));
}

void TBigBitmapCanvas::DrawGraphic(Integer X, Integer Y, const TGraphic* Graphic) {
  PrepareSections();
  try {
    // The whole graphic is drawn into each section at the same picture position; the section's
    // edges cut it down to its own part.
    for (const auto& section : FOwner->FSections) section->Canvas()->Draw(X, Y, Graphic);
  } catch (...) {
    // The origins go back even on failure, or later work in section coordinates would land in the
    // wrong rows.
    RestoreOrigins();
    throw;
  }
  RestoreOrigins();
  FOwner->SignalChange();
}

void TBigBitmapCanvas::MoveTo(Integer X, Integer Y) {
  PrepareSections();
  for (const auto& section : FOwner->FSections) section->Canvas()->MoveTo(X, Y);
  RestoreOrigins();
}

// ---- TBigBitmap ------------------------------------------------------------------------------------------

TBigBitmap::TBigBitmap() : FCanvas(new TBigBitmapCanvas(this)) {}

TBigBitmap::~TBigBitmap() {
  FCanvas.reset();
  FSections.clear();
  FreePalette();
}

// The handle is a cache built by Palette(), which is why a const method may drop it; 0 means none,
// and the next Palette() call builds it again.
void TBigBitmap::FreePalette() const {
  if (FPalette != 0) DeletePalette(FPalette);
  FPalette = 0;
}

// The first section stands for all of them, as only the last can be shorter. The result is 0
// without sections, so check for that before dividing by it.
Integer TBigBitmap::RowsPerSection() const { return FSections.empty() ? 0 : FSections.front()->Height(); }

// Replaces the sections, the size and the format together so that they agree, and drops the cached
// palette, which described the old colours.
void TBigBitmap::TakeSections(TBitmapArray Sections, Integer AWidth, Integer AHeight, TBBPixelFormat AFormat) {
  FSections = std::move(Sections);
  FWidth = AWidth;
  FHeight = AHeight;
  FPixelFormat = AFormat;
  FreePalette();
  SetModified(true);
  Changed();
}

Integer TBigBitmap::GetPixelBits(TBBPixelFormat Format) {
  switch (Format) {
    case bb1bit: return 1;
    case bb4bit: return 4;
    case bb8bit: return 8;
    case bb24bit: return 24;
  }
  throw EBigBitmapError(bigbmp_msg::SPixelBits);
}

// Starts a new blank picture; the old pixels are not carried over. The checks come before anything
// is built, so a refused size changes nothing. A width or height of 0 is allowed and gives a
// picture without sections.
void TBigBitmap::SetBitmaps(Integer AWidth, Integer AHeight, TBBPixelFormat AFormat) {
  if (AWidth < 0) throw EBigBitmapError(bigbmp_msg::SNegativeWidth);
  if (AHeight < 0) throw EBigBitmapError(bigbmp_msg::SNegativeHeight);
  // Rows are padded to whole groups of four bytes: 10 pixels at 24 bits need 30 bytes and take 32.
  const Int64 stride = DIBStride(AWidth, GetPixelBits(AFormat));
  BBPixelFormatToPixelFormat(AFormat);
  if (stride > kMaxSectionBytes) throw EBigBitmapError(bigbmp_msg::SSetTooBig);
  TBitmapArray sections;
  if (AWidth != 0 && AHeight != 0) sections = BuildSections(AWidth, AHeight, AFormat, nullptr, nullptr, stride, false);
  TakeSections(std::move(sections), AWidth, AHeight, AFormat);
  if (!FSections.empty()) FCanvas->MoveTo(0, 0);
}

// Built on first use from the first section's colours, which the other sections share. The handle
// stays the picture's own and is deleted when the palette or the sections are replaced, so a
// caller must not keep or delete it.
HPALETTE TBigBitmap::Palette() const {
  if (FPalette == 0 && !FSections.empty()) {
    std::vector<TPaletteEntry> entries;
    for (TColor c : FSections.front()->ColorTable()) {
      TPaletteEntry e;
      e.peRed = static_cast<Byte>(GetRValue(c));
      e.peGreen = static_cast<Byte>(GetGValue(c));
      e.peBlue = static_cast<Byte>(GetBValue(c));
      entries.push_back(e);
    }
    FPalette = CreatePalette(entries);
  }
  return FPalette;
}

// Takes over the handle: the colours are read first, then it is deleted. If it is the picture's
// own cached palette, only FreePalette deletes it, so it is not deleted twice.
void TBigBitmap::SetPalette(HPALETTE Palette) {
  const std::vector<TColor> colors = ColorsOfPalette(Palette);
  if (Palette != FPalette) DeletePalette(Palette);
  FreePalette();
  for (const auto& section : FSections) section->SetColorTable(colors);
  SetModified(true);
  Changed();
}

Byte* TBigBitmap::GetScanline(Integer Row) {
  if (FSections.empty()) throw EBigBitmapError(bigbmp_msg::SNoBitmaps);
  if (Row < 0 || Row >= FHeight) throw EBigBitmapError(bigbmp_msg::SRowRange);
  const Integer rows = RowsPerSection();
  // With 100 rows a section, row 250 is row 50 of section 2. Rows on either side of a section
  // border are not neighbours in memory, so a caller must ask again for each row instead of
  // stepping by the stride.
  return FSections[static_cast<size_t>(Row / rows)]->ScanLine(Row % rows);
}

void TBigBitmap::LoadFromStream(TStream* Stream) {
  TSepDIB dib;
  LoadDIBFromStream(dib, Stream);
  // After these conversions the rows are uncompressed and of a depth that a section can hold.
  if (dib.Header.biBitCount == 16 || dib.Header.biBitCount == 32) {
    ConvertBitFieldsTo24Bit(dib, dib);
  } else if (dib.Header.biCompression == BI_RLE4) {
    Convert4BitRLETo4BitRGB(dib, dib);
  } else if (dib.Header.biCompression == BI_RLE8) {
    Convert8BitRLETo8BitRGB(dib, dib);
  }
  const TBitmapInfoHeader& h = dib.Header;
  const Int64 stride = DIBStride(h.biWidth, h.biBitCount);
  if (stride > kMaxSectionBytes) throw EBigBitmapError(bigbmp_msg::SLoadTooBig);
  // A negative height marks rows stored top first. It is negated in 64 bits because -2147483648
  // has no positive 32-bit counterpart; the next check then refuses 2147483648.
  const Int64 height = h.biHeight < 0 ? -Int64{h.biHeight} : Int64{h.biHeight};
  if (height > 0x7FFFFFFF) throw EDIBUtilsError(dib_msg::SBitmapSize);
  // BuildSections copies stride * height bytes without looking at the size of the block, so a
  // short one must be stopped here.
  if (static_cast<Int64>(dib.Bits.size()) < stride * height) throw EDIBUtilsError(dib_msg::SShortBits);
  const TBBPixelFormat format = FormatOfBits(h.biBitCount);
  const HPALETTE palette = CreateDIBPalette(dib);
  const std::vector<TColor> colors = ColorsOfPalette(palette);
  DeletePalette(palette);
  TBitmapArray sections;
  if (h.biWidth != 0 && height != 0)
    sections = BuildSections(h.biWidth, static_cast<Integer>(height), format, &colors, dib.Bits.data(), stride,
                             h.biHeight > 0);
  TakeSections(std::move(sections), h.biWidth, static_cast<Integer>(height), format);
}

// Writes a BMP image with rows bottom first. An empty picture writes nothing at all, which
// AssignTo relies on.
void TBigBitmap::SaveToStream(TStream* Stream) const {
  if (Empty()) return;
  const std::vector<TColor> colors = FSections.front()->ColorTable();
  const Cardinal c = static_cast<Cardinal>(std::min<size_t>(colors.size(), 256));
  const Int64 stride = DIBStride(FWidth, GetPixelBits(FPixelFormat));
  std::vector<Byte> head(54 + 4 * c, 0);
  head[0] = 'B';
  head[1] = 'M';
  // For 10 x 10 pixels at 8 bits with 256 colours the stride is 12, the pixels start at 54 + 1024
  // = 1078 and the file has 1078 + 120 = 1198 bytes. Fields not set here stay 0, which for the
  // compression means plain rows.
  PutCardinal(&head[2], static_cast<Cardinal>(54 + 4 * c + stride * FHeight));
  PutCardinal(&head[10], 54 + 4 * c);
  PutCardinal(&head[14], 40);
  PutCardinal(&head[18], static_cast<Cardinal>(FWidth));
  PutCardinal(&head[22], static_cast<Cardinal>(FHeight));
  PutWord(&head[26], 1);
  PutWord(&head[28], static_cast<Word>(GetPixelBits(FPixelFormat)));
  PutCardinal(&head[46], c);
  for (Cardinal i = 0; i < c; ++i) {
    Byte* e = &head[54 + 4 * i];
    e[0] = static_cast<Byte>(GetBValue(colors[i]));
    e[1] = static_cast<Byte>(GetGValue(colors[i]));
    e[2] = static_cast<Byte>(GetRValue(colors[i]));
  }
  Stream->WriteBuffer(head.data(), static_cast<Integer>(head.size()));
  std::vector<Byte> block;
  // The height in the header is positive, so the bottom row comes first: the sections are taken
  // last to first, and the rows within each are turned over too. In a section of 3 rows, row 2
  // goes to offset 0.
  for (auto it = FSections.rbegin(); it != FSections.rend(); ++it) {
    const TBitmap& section = **it;
    const Integer rows = section.Height();
    block.resize(static_cast<size_t>(stride * rows));
    for (Integer v = 0; v < rows; ++v)
      std::memcpy(block.data() + static_cast<size_t>((rows - 1 - v) * stride), section.ScanLine(v),
                  static_cast<size_t>(stride));
    Stream->WriteBuffer(block.data(), static_cast<Integer>(block.size()));
  }
}

void TBigBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) const {
  if (Empty() || ACanvas == nullptr || Rect.Right == Rect.Left || Rect.Bottom == Rect.Top) return;
  FCanvas->PrepareSections();
  const Int64 span = Rect.Bottom - Rect.Top;
  Int64 y0 = 0;
  for (const auto& section : FSections) {
    const Int64 y1 = y0 + section->Height();
    // Both edges come from the same formula, so one band ends exactly where the next begins,
    // whatever the rounding. Sections of 100, 100 and 50 rows drawn 125 high from 0 give 0 to 50,
    // 50 to 100 and 100 to 125.
    const TRect band{Rect.Left, static_cast<Integer>(Rect.Top + y0 * span / FHeight), Rect.Right,
                     static_cast<Integer>(Rect.Top + y1 * span / FHeight)};
    ACanvas->StretchDraw(band, section.get());
    y0 = y1;
  }
  FCanvas->RestoreOrigins();
}

void TBigBitmap::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    SetWidth(0);
    SetHeight(0);
    return;
  }
  if (const auto* big = dynamic_cast<const TBigBitmap*>(Source)) {
    // Assigning the picture to itself would only copy every section and report a change that did
    // not happen.
    if (big == this) return;
    TBitmapArray copies;
    for (const auto& section : big->FSections) {
      auto copy = std::make_unique<TBitmap>();
      copy->Assign(section.get());
      copies.push_back(std::move(copy));
    }
    TakeSections(std::move(copies), big->FWidth, big->FHeight, big->FPixelFormat);
    return;
  }
  if (const auto* clipboard = dynamic_cast<const TClipboard*>(Source)) {
    // The clipboard's picture as the CF_DIB block it offers: its BMP image without the file header.
    TBitmap picture;
    picture.Assign(clipboard);
    TMemoryStream image;
    picture.SaveToStream(&image);
    const Int64 size = image.Size() - 14;
    // Without a picture image the size is -14; it is raised to 0 because the cast would make a
    // huge number of it.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<size_t>(std::max<Int64>(size, 0)));
    if (size > 0 && block != 0) {
      std::memcpy(GlobalLock(block), static_cast<Byte*>(image.Memory()) + 14, static_cast<size_t>(size));
      GlobalUnlock(block);
    }
    try {
      LoadFromClipboardFormat(CF_DIB, block, 0);
    } catch (...) {
      // The load only reads the block and does not free it, so it is freed here on failure as well
      // as after success.
      GlobalFree(block);
      throw;
    }
    GlobalFree(block);
    return;
  }
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    TMemoryStream image;
    bitmap->SaveToStream(&image);
    // Saving leaves the position at the end, and the load reads from the current position.
    image.SetPosition(0);
    LoadFromStream(&image);
    return;
  }
  TGraphic::Assign(Source);
}

void TBigBitmap::AssignTo(TPersistent* Dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    TMemoryStream image;
    SaveToStream(&image);
    image.SetPosition(0);
    if (image.Size() == 0)
      bitmap->Assign(nullptr);
    else
      bitmap->LoadFromStream(&image);
    return;
  }
  TGraphic::AssignTo(Dest);
}

// Reads a block that starts at the info header by putting a made-up file header in front, so that
// LoadFromStream can do the rest. The block stays the caller's and is unlocked on every way out.
void TBigBitmap::LoadFromClipboardFormat(Word AFormat, HGLOBAL AData, HPALETTE /*APalette*/) {
  if (AFormat != CF_DIB) throw EInvalidGraphic(bigbmp_msg::SClipboardFormat);
  const size_t size = GlobalSize(AData);
  // At least 12 bytes are needed for the smallest header. The upper limit leaves room for the 14
  // added bytes: 2147483632 + 14 still fits a signed 32-bit size.
  if (size <= 11 || size > 0x7FFFFFF0u) throw EInvalidGraphic(bigbmp_msg::SClipboardBlock);
  auto* memory = static_cast<Byte*>(GlobalLock(AData));
  if (memory == nullptr) throw EInvalidGraphic(bigbmp_msg::SClipboardBlock);
  try {
    const Cardinal headerSize = DIBReadCardinal(memory);
    Int64 table = 0;
    if (headerSize >= 40) {
      if (size < 40) throw EInvalidGraphic(bigbmp_msg::SClipboardBlock);
      const Integer bits = DIBReadWord(memory + 12) * DIBReadWord(memory + 14);
      const Cardinal compression = DIBReadCardinal(memory + 16);
      const Cardinal used = DIBReadCardinal(memory + 32);
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw EInvalidGraphic(bigbmp_msg::SClipboardFormat);
      // Only after a header of exactly 40 bytes do the three colour masks follow separately;
      // longer headers hold them inside.
      if (headerSize == 40 && compression == BI_BITFIELDS) table += 12;
      if (used != 0)
        table += Int64{used} * 4;
      else
        table += Int64{ColorCountOfBits(bits)} * 4;
    } else if (headerSize == 12) {
      const Integer bits = DIBReadWord(memory + 8) * DIBReadWord(memory + 10);
      if (bits != 1 && bits != 4 && bits != 8 && bits != 24) throw EInvalidGraphic(bigbmp_msg::SClipboardFormat);
      // This older header has colours of three bytes, without the fourth filler byte.
      table = Int64{ColorCountOfBits(bits)} * 3;
    } else {
      throw EInvalidGraphic(bigbmp_msg::SClipboardFormat);
    }
    Byte fileHeader[14] = {'B', 'M'};
    PutCardinal(fileHeader + 2, static_cast<Cardinal>(size + 14));
    // The pixels start after both headers and the colours: with a 40-byte header and 16 colours
    // used, at 14 + 40 + 64 = 118. The sum is kept in 64 bits and capped, since a very large
    // colour count would otherwise wrap round to a small offset.
    PutCardinal(fileHeader + 10, static_cast<Cardinal>(std::min<Int64>(14 + Int64{headerSize} + table, 0xFFFFFFFF)));
    TShiftedMemoryStream stream(fileHeader, 14, memory, static_cast<Integer>(size));
    LoadFromStream(&stream);
  } catch (...) {
    GlobalUnlock(AData);
    throw;
  }
  GlobalUnlock(AData);
}

// On success the caller owns the block in AData. An empty picture gives no block, and AData stays
// 0.
void TBigBitmap::SaveToClipboardFormat(Word& AFormat, HGLOBAL& AData, HPALETTE& APalette) const {
  AFormat = CF_DIB;
  APalette = 0;
  AData = 0;
  if (Empty()) return;
  const Int64 colors = std::min<Int64>(static_cast<Int64>(FSections.front()->ColorTable().size()), 256);
  // This must match what SaveToStream writes less its 14-byte file header, including the limit of
  // 256 colours: 40 + 1024 + 120 = 1184 for the 10 x 10 picture at 8 bits.
  const Int64 size = 40 + 4 * colors + DIBStride(FWidth, GetPixelBits(FPixelFormat)) * FHeight;
  if (size > 0x7FFFFFF0) throw EBigBitmapError(bigbmp_msg::SAllocate);
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<size_t>(size));
  if (memory == 0) throw EBigBitmapError(bigbmp_msg::SAllocate);
  void* bytes = GlobalLock(memory);
  if (bytes == nullptr) {
    GlobalFree(memory);
    throw EBigBitmapError(bigbmp_msg::SLock);
  }
  try {
    // Catches the file header, which a clipboard block does not have; it is thrown away.
    Byte scratch[14];
    TShiftedMemoryStream stream(scratch, 14, bytes, static_cast<Integer>(size));
    SaveToStream(&stream);
  } catch (...) {
    GlobalUnlock(memory);
    GlobalFree(memory);
    throw;
  }
  GlobalUnlock(memory);
  // Handed out only once the block is complete, so a failure never leaves the caller with a freed
  // handle.
  AData = memory;
}
