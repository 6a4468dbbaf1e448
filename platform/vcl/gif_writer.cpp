/*
 * Encodes equally sized images as a GIF in memory through giflib. EncodeGif first turns each image
 * into palette indexes with a colour map of its own, then writes the screen descriptor, the
 * optional loop extension and, per frame, a control block, a descriptor and the pixel rows. giflib
 * needs the calls in that order and hands its bytes to a callback that appends them to the result.
 * Failures surface as EInvalidGraphic.
 */
#include "platform/vcl/gif_writer.h"

#include <gif_lib.h>

#include <map>
#include <memory>

#include "platform/vcl/graphics.h"

namespace {

// GIF pixels are either opaque or transparent: alpha 127 becomes transparent, while 128 becomes
// opaque and loses its alpha.
constexpr int kTransparentAlpha = 128;

// giflib's write callback. UserData is the vector given to EGifOpen, and returning less than
// length would count as a write error.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<Byte>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Closes the handle when an exception unwinds EncodeGif; the result is ignored because another
// error is already on its way.
struct TGifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

struct TMapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

void Check(int result, const char* what) {
  if (result == GIF_ERROR) throw EInvalidGraphic(AnsiString("Cannot write GIF: ") + what);
}

// One frame as palette indexes and its colour map.
struct TIndexedFrame {
  std::vector<GifByteType> Pixels;
  std::unique_ptr<ColorMapObject, TMapFreer> Map;
  int Transparent = NO_TRANSPARENT_COLOR;
};

TIndexedFrame IndexFrame(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  TIndexedFrame frame;
  frame.Pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  // Exact colours while they fit, with one place kept for the transparent colour.
  std::map<QRgb, int> colours;
  bool transparent = false;
  bool exact = true;
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (qAlpha(row[x]) < kTransparentAlpha) {
        transparent = true;
      } else if (exact && !colours.count(row[x] & 0xFFFFFF)) {
        // A 256th opaque colour ends exact mode, even in an image without transparency, as 255
        // colours and the transparent one fill the table. The scan goes on, since it must still
        // find transparent pixels.
        if (colours.size() == 255) {
          exact = false;
        } else {
          colours.emplace(row[x] & 0xFFFFFF, 0);
        }
      }
    }
  }
  std::vector<GifColorType> palette;
  if (exact) {
    for (auto& [rgb, index] : colours) {
      index = static_cast<int>(palette.size());
      palette.push_back({static_cast<GifByteType>(qRed(rgb)), static_cast<GifByteType>(qGreen(rgb)),
                         static_cast<GifByteType>(qBlue(rgb))});
    }
  } else {
    // Fixed palette of 6 x 7 x 6 = 252 colours. The nesting order must match the index formula
    // used for the pixels below; a transparent colour then gets index 252.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 7; ++g)
        for (int b = 0; b < 6; ++b)
          palette.push_back({static_cast<GifByteType>(r * 255 / 5), static_cast<GifByteType>(g * 255 / 6),
                             static_cast<GifByteType>(b * 255 / 5)});
  }
  if (transparent) {
    frame.Transparent = static_cast<int>(palette.size());
    palette.push_back({0, 0, 0});
  }
  // A colour map's size must be a power of two, so the palette is padded with black: 5 colours and
  // the transparent one make 6, stored as 8.
  int size = 2;
  while (size < static_cast<int>(palette.size())) size *= 2;
  palette.resize(static_cast<size_t>(size), GifColorType{0, 0, 0});
  frame.Map.reset(GifMakeMapObject(size, palette.data()));
  if (!frame.Map) throw EInvalidGraphic("Cannot write GIF: no colour map");
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    GifByteType* out = frame.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) {
      if (qAlpha(row[x]) < kTransparentAlpha) {
        out[x] = static_cast<GifByteType>(frame.Transparent);
      } else if (exact) {
        out[x] = static_cast<GifByteType>(colours.at(row[x] & 0xFFFFFF));
      } else {
        // Rounds each channel to its nearest level: red 25 gives 0 and red 26 gives 1. Pure red
        // becomes (5 * 7 + 0) * 6 + 0 = 210.
        const int r = (qRed(row[x]) * 5 + 127) / 255, g = (qGreen(row[x]) * 6 + 127) / 255,
                  b = (qBlue(row[x]) * 5 + 127) / 255;
        out[x] = static_cast<GifByteType>((r * 7 + g) * 6 + b);
      }
    }
  }
  return frame;
}

}  // namespace

std::vector<Byte> EncodeGif(const std::vector<QImage>& Frames, const std::vector<Integer>& DelaysMs,
                            Integer LoopCount) {
  if (Frames.empty()) throw EInvalidGraphic("Cannot write GIF: no frame");
  const int w = Frames[0].width(), h = Frames[0].height();
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) throw EInvalidGraphic(vcl_msg::SInvalidImageSize);
  for (const QImage& f : Frames) {
    if (f.width() != w || f.height() != h) throw EInvalidGraphic("Cannot write GIF: frames differ in size");
  }
  std::vector<Byte> out;
  int error = 0;
  std::unique_ptr<GifFileType, TGifCloser> gif(EGifOpen(&out, WriteToVector, &error));
  if (!gif) throw EInvalidGraphic("Cannot write GIF: giflib did not open");
  // Extensions need GIF89, and the version goes out with the screen descriptor, so it is chosen
  // first.
  EGifSetGifVersion(gif.get(), true);
  std::vector<TIndexedFrame> frames;
  for (const QImage& f : Frames) frames.push_back(IndexFrame(f));
  // The first frame's colours serve as the global map; each frame carries its own as well.
  Check(EGifPutScreenDesc(gif.get(), w, h, 8, 0, frames[0].Map.get()), "screen");
  if (LoopCount >= 0) {
    static const GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The count is stored low byte first: 300 becomes 44, 1. A negative LoopCount writes no
    // extension.
    const GifByteType loop[] = {1, static_cast<GifByteType>(LoopCount & 0xFF),
                                static_cast<GifByteType>((LoopCount >> 8) & 0xFF)};
    Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE), "loop");
    Check(EGifPutExtensionBlock(gif.get(), sizeof kNetscape, kNetscape), "loop");
    Check(EGifPutExtensionBlock(gif.get(), sizeof loop, loop), "loop");
    Check(EGifPutExtensionTrailer(gif.get()), "loop");
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    GraphicsControlBlock control{};
    // Clears each frame before the next, so that earlier pixels do not show through transparent
    // ones.
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    // Milliseconds become hundredths of a second, rounded: 44 gives 4, 45 gives 5. A frame without
    // a delay gets 0.
    control.DelayTime = i < DelaysMs.size() ? (DelaysMs[i] + 5) / 10 : 0;
    control.TransparentColor = frames[i].Transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), "frame");
    Check(EGifPutImageDesc(gif.get(), 0, 0, w, h, false, frames[i].Map.get()), "frame");
    for (int y = 0; y < h; ++y) {
      Check(EGifPutLine(gif.get(), frames[i].Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w), w),
            "pixels");
    }
  }
  // Closing writes the trailer, so it happens before out is returned and its failure is reported.
  // release comes first so that the deleter does not close the handle again.
  GifFileType* done = gif.release();
  if (EGifCloseFile(done, &error) == GIF_ERROR) throw EInvalidGraphic("Cannot write GIF: giflib did not close");
  return out;
}
