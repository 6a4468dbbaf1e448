/*
 * Keeps a picture in two forms, the compressed bytes in FData and the decoded pixels in FBitmap,
 * and makes one from the other on demand. DIBNeeded decodes the bytes through libjpeg and
 * JPEGNeeded encodes the pixels; each returns at once when its form is already there. New content
 * in one form drops or replaces the other, so that stale data is not shown or saved. The
 * conversions run inside const methods, so asking for a width or saving may do the whole work and
 * may raise EInvalidGraphic.
 */
#include "platform/vcl/jpeg_image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/rtl/format.h"

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the codec
// routine that set the jump. Those routines hold only plain data across the jump.
struct TJpegError {
  // Must stay the first member: libjpeg hands back a pointer to pub, and the handlers cast it to
  // the whole TJpegError.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int code = 0;
  char text[JMSG_LENGTH_MAX] = {0};
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<TJpegError*>(cinfo->err);
  e->code = e->pub.msg_code;
  (*cinfo->err->format_message)(cinfo, e->text);
  // Code and text are stored before the jump, because the codec routine destroys cinfo on arrival.
  // The TJpegError belongs to that routine's caller and outlives it, so RaiseJpeg can still read
  // both.
  std::longjmp(e->jump, 1);
}

// Warnings are silent, except those that mean the data ended or broke off early: libjpeg would fill the
// rest with grey and call it a picture.
void EmitMessage(j_common_ptr cinfo, int level) {
  auto* e = reinterpret_cast<TJpegError*>(cinfo->err);
  // Levels of 0 and up are trace messages; warnings come as -1.
  if (level >= 0) return;
  if (e->pub.msg_code == JWRN_JPEG_EOF || e->pub.msg_code == JWRN_HIT_MARKER) ErrorExit(cinfo);
  ++e->pub.num_warnings;
}

void InitError(TJpegError& e) {
  // Fills in the whole handler table, so the two replacements have to follow it.
  jpeg_std_error(&e.pub);
  e.pub.error_exit = ErrorExit;
  e.pub.emit_message = EmitMessage;
}

[[noreturn]] void RaiseJpeg(const TJpegError& e) {
  throw EInvalidGraphic(Format(vcl_msg::SJPEGError, {e.code, AnsiString(e.text)}));
}

struct TDecoded {
  std::vector<Byte> rgb;  // width * 3 bytes a row, R G B (or one grey byte a pixel)
  int width = 0, height = 0, components = 0;
};

// Decodes data into out at 1/denom of its size. False means that libjpeg failed, with the reason
// in err; out may then be partly filled and is not to be used.
bool Decode(const std::vector<Byte>& data, bool gray, int denom, bool fast, bool smooth, TDecoded& out,
            TJpegError& err) {
  jpeg_decompress_struct cinfo;
  InitError(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  // jpeg_read_header sets the output defaults from the file, so these settings must come after it,
  // and before jpeg_start_decompress, which fixes them and computes the output size.
  cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(denom);
  cinfo.dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
  cinfo.do_fancy_upsampling = smooth ? TRUE : FALSE;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.components = cinfo.output_components;
  // Rows are packed without padding: 5 pixels of 3 components take 15 bytes, so row 2 starts at
  // byte 30.
  const size_t stride = static_cast<size_t>(out.width) * out.components;
  out.rgb.resize(stride * out.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.rgb.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Compresses packed rows, one grey byte or R G B for each pixel, into out. A false result leaves
// out as it was and the reason in err.
bool Encode(const std::vector<Byte>& rows, int width, int height, bool gray, int quality, bool progressive,
            std::vector<Byte>& out, TJpegError& err) {
  jpeg_compress_struct cinfo;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  InitError(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = gray ? 1 : 3;
  cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, which must be set first, and they overwrite quality and
  // scan settings, which must therefore follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * cinfo.input_components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<Byte*>(rows.data()) + stride * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Buffer and size are final once jpeg_finish_compress has flushed the output. libjpeg allocates
  // the buffer but leaves freeing it to the caller.
  out.assign(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return true;
}

// The divisor of width and height: jsQuarter gives 4, so a picture 200 wide decodes to 50. Values
// without a case mean full size.
int Denominator(TJPEGScale scale) {
  switch (scale) {
    case jsHalf: return 2;
    case jsQuarter: return 4;
    case jsEighth: return 8;
    default: return 1;
  }
}

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

// Drops the pixels so that the next use decodes them again. Without bytes in FData the pixels are
// the sole copy, so the setters check for bytes before they call this.
void TJPEGImage::FreeBitmap() const { FBitmap.reset(); }

bool TJPEGImage::Empty() const { return FData.empty() && (!FBitmap || FBitmap->Empty()); }

Integer TJPEGImage::Width() const {
  if (Empty()) return 0;
  // The size comes from the decoded pixels, so it follows the scale: a file 100 wide reports 50 at
  // jsHalf. The first call pays for a full decode.
  DIBNeeded();
  return FBitmap->Width();
}

Integer TJPEGImage::Height() const {
  if (Empty()) return 0;
  DIBNeeded();
  return FBitmap->Height();
}

void TJPEGImage::SetWidth(Integer) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(Integer) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

// Takes effect at the next encoding. Bytes that already exist keep their quality until Compress is
// called.
void TJPEGImage::SetCompressionQuality(TJPEGQualityRange Value) { FQuality = std::clamp(Value, 1, 100); }

// Settings that change how the bytes decode drop the decoded pixels (when there are bytes to decode again).
void TJPEGImage::SetGrayscale(bool Value) {
  if (Value == FGrayscale) return;
  FGrayscale = Value;
  if (!FData.empty()) FreeBitmap();
  Changed();
}

void TJPEGImage::SetPerformance(TJPEGPerformance Value) {
  if (Value == FPerformance) return;
  FPerformance = Value;
  if (!FData.empty()) FreeBitmap();
}

void TJPEGImage::SetScale(TJPEGScale Value) {
  if (Value == FScale) return;
  FScale = Value;
  if (!FData.empty()) FreeBitmap();
  Changed();
}

void TJPEGImage::DIBNeeded() const {
  // Neither form present is not an error: FBitmap stays null, so callers test Empty first or check
  // the pointer afterwards.
  if (FBitmap || FData.empty()) return;
  TDecoded decoded;
  TJpegError err;
  if (!Decode(FData, FGrayscale, Denominator(FScale), FPerformance == jpBestSpeed, FSmoothing, decoded, err))
    RaiseJpeg(err);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(decoded.width, decoded.height);
  for (int y = 0; y < decoded.height; ++y) {
    Byte* row = bitmap->ScanLine(y);
    const Byte* in = decoded.rgb.data() + static_cast<size_t>(y) * decoded.width * decoded.components;
    for (int x = 0; x < decoded.width; ++x) {
      const Byte r = in[x * decoded.components];
      // A grey decode has one byte a pixel, which is repeated in all three channels.
      const Byte g = decoded.components == 1 ? r : in[x * 3 + 1];
      const Byte b = decoded.components == 1 ? r : in[x * 3 + 2];
      // A pf24bit row stores blue first, the reverse of libjpeg's order.
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
  // Set last, so a failed decode leaves FBitmap null and the next call tries again.
  FBitmap = std::move(bitmap);
}

void TJPEGImage::JPEGNeeded() const {
  // Existing bytes are kept, so a loaded file is saved as it came, without a second lossy
  // encoding.
  if (!FData.empty() || !FBitmap || FBitmap->Empty()) return;
  const QImage& img = FBitmap->Image();
  const int w = img.width(), h = img.height();
  const int comps = FGrayscale ? 1 : 3;
  std::vector<Byte> rows(static_cast<size_t>(w) * h * comps);
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    Byte* out = rows.data() + static_cast<size_t>(y) * w * comps;
    for (int x = 0; x < w; ++x) {
      if (FGrayscale) {
        out[x] = static_cast<Byte>(qGray(in[x]));
      } else {
        out[3 * x] = static_cast<Byte>(qRed(in[x]));
        out[3 * x + 1] = static_cast<Byte>(qGreen(in[x]));
        out[3 * x + 2] = static_cast<Byte>(qBlue(in[x]));
      }
    }
  }
  std::vector<Byte> data;
  TJpegError err;
  if (!Encode(rows, w, h, FGrayscale, FQuality, FProgressive, data, err)) RaiseJpeg(err);
  // FData changes only after a successful encoding; a failure raises before this and leaves it
  // empty.
  FData.swap(data);
}

void TJPEGImage::Compress() {
  // The pixels must exist before FData is cleared below, since the new bytes are made from them.
  if (!FBitmap) DIBNeeded();
  if (!FBitmap || FBitmap->Empty()) return;
  // Encoding anew at the quality now set, also when bytes of another quality exist.
  FData.clear();
  JPEGNeeded();
  Changed();
}

void TJPEGImage::LoadFromStream(TStream* Stream) {
  const Int64 rest = Stream->Size() - Stream->Position();
  // Takes the rest of the stream, from 1 byte up to 2^30 (1 GiB), which also keeps the length
  // within the Integer that ReadBuffer gets.
  if (rest <= 0 || rest > (Int64{1} << 30)) throw EInvalidGraphic(vcl_msg::SInvalidImage);
  std::vector<Byte> data(static_cast<size_t>(rest));
  Stream->ReadBuffer(data.data(), static_cast<Integer>(rest));
  std::vector<Byte> oldData;
  // The stream has been read by now, so a read error leaves the old picture alone. Both old forms
  // are set aside, and FBitmap must be null or DIBNeeded would return without decoding the new
  // bytes.
  oldData.swap(FData);
  std::unique_ptr<TBitmap> oldBitmap = std::move(FBitmap);
  FData = std::move(data);
  try {
    DIBNeeded();
  } catch (...) {
    // Bytes that do not decode put the old picture back, and the error goes on to the caller.
    // Changed is then not called.
    FData.swap(oldData);
    FBitmap = std::move(oldBitmap);
    throw;
  }
  Changed();
}

void TJPEGImage::SaveToStream(TStream* Stream) const {
  JPEGNeeded();
  if (!FData.empty()) Stream->WriteBuffer(FData.data(), static_cast<Integer>(FData.size()));
}

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect) const {
  if (Empty()) return;
  DIBNeeded();
  FBitmap->Draw(ACanvas, Rect);
}

void TJPEGImage::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    FData.clear();
    FreeBitmap();
    Changed();
    return;
  }
  if (const auto* j = dynamic_cast<const TJPEGImage*>(Source)) {
    // Without this check, the reset below would destroy the pixels that are about to be copied.
    if (j == this) return;
    FData = j->FData;
    FBitmap.reset();
    // Both forms are copied as they are, so the copy need not decode again what the source has
    // decoded.
    if (j->FBitmap) {
      FBitmap = std::make_unique<TBitmap>();
      FBitmap->Assign(j->FBitmap.get());
    }
    FQuality = j->FQuality;
    FGrayscale = j->FGrayscale;
    FProgressive = j->FProgressive;
    FPerformance = j->FPerformance;
    FScale = j->FScale;
    FPixelFormat = j->FPixelFormat;
    FSmoothing = j->FSmoothing;
    Changed();
    return;
  }
  if (const auto* b = dynamic_cast<const TBitmap*>(Source)) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(b);
    bitmap->SetPixelFormat(pf24bit);
    FBitmap = std::move(bitmap);
    // The old bytes belong to the previous picture. With them gone, JPEGNeeded encodes the new
    // pixels when they are first saved.
    FData.clear();
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TJPEGImage::AssignTo(TPersistent* Dest) const {
  if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
    if (Empty()) {
      // An empty picture empties the target too, rather than leaving its old content.
      b->Assign(nullptr);
      return;
    }
    DIBNeeded();
    b->Assign(FBitmap.get());
    return;
  }
  TGraphic::AssignTo(Dest);
}
