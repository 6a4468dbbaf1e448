/*
 * Loads, holds, converts and saves raster pictures. TRasterGraphic keeps the decoded image beside
 * the encoded bytes it was read from; saving writes those bytes back unchanged, and setting a new
 * image drops them so that the next save encodes afresh. TGIFImage decodes its frames from the
 * bytes on the first query and caches them until the picture changes. TPicture owns one graphic,
 * copies what is assigned to it and passes the graphic's change notifications on.
 */
#include "platform/vcl/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/gif_writer.h"
#include "platform/vcl/jpeg_image.h"

// ---- TRasterGraphic --------------------------------------------------------------------------------------

void TRasterGraphic::SetWidth(Integer) { throw EInvalidGraphicOperation("Cannot change the size of this picture"); }
void TRasterGraphic::SetHeight(Integer) { throw EInvalidGraphicOperation("Cannot change the size of this picture"); }

void TRasterGraphic::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    FImage = QImage();
    FData.clear();
    Changed();
    return;
  }
  if (const auto* r = dynamic_cast<const TRasterGraphic*>(Source)) {
    if (r == this) return;
    FImage = r->FImage;
    // The bytes only make sense to a picture of the same kind.
    FData = std::string(r->FormatName()) == FormatName() ? r->FData : std::vector<Byte>();
    Changed();
    return;
  }
  if (const auto* b = dynamic_cast<const TBitmap*>(Source)) {
    SetImage(b->Image());
    return;
  }
  TGraphic::Assign(Source);
}

void TRasterGraphic::SetImage(const QImage& Value) {
  FImage = Value.convertToFormat(QImage::Format_ARGB32);
  // Old bytes left here would be saved in place of the new image.
  FData.clear();
  Changed();
}

void TRasterGraphic::LoadFromStream(TStream* Stream) {
  // Everything from the current position to the end belongs to the picture. An exhausted stream,
  // or more than 1 GiB, is refused before memory is allocated.
  const Int64 rest = Stream->Size() - Stream->Position();
  if (rest <= 0 || rest > (Int64{1} << 30)) throw EInvalidGraphic(InvalidMessage());
  std::vector<Byte> data(static_cast<size_t>(rest));
  Stream->ReadBuffer(data.data(), static_cast<Integer>(rest));
  // This constructor makes a deep copy, so data can be handed to FData afterwards.
  QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, FormatName());
  // An icon file holds several sizes: the largest is the picture.
  int best = 0;
  if (std::string(FormatName()) == "ico") {
    int bestArea = -1;
    for (int i = 0; i < reader.imageCount(); ++i) {
      if (!reader.jumpToImage(i)) break;
      const QSize s = reader.size();
      // The strict comparison keeps the first of equal sizes: 16x16, 32x32, 32x32 selects index 1.
      if (s.width() * s.height() > bestArea) {
        bestArea = s.width() * s.height();
        best = i;
      }
    }
    // The scan leaves the reader on another entry, so it has to go back before reading.
    reader.jumpToImage(best);
  }
  QImage image;
  // Nothing is stored until decoding has succeeded, so a failed load leaves the previous picture
  // in place.
  if (!reader.read(&image) || image.isNull()) throw EInvalidGraphic(InvalidMessage());
  FImage = image.convertToFormat(QImage::Format_ARGB32);
  FData.swap(data);
  Changed();
}

void TRasterGraphic::SaveToStream(TStream* Stream) const {
  if (Empty()) return;
  if (!FData.empty()) {
    // Writing the original bytes avoids a second lossy compression and keeps what the decoded
    // image lacks, such as further GIF frames.
    Stream->WriteBuffer(FData.data(), static_cast<Integer>(FData.size()));
    return;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, FormatName());
  // Qt has no GIF writer; such a picture goes out as PNG rather than not at all.
  if (!writer.canWrite()) {
    buffer.seek(0);
    QImageWriter png(&buffer, "png");
    png.write(FImage);
  } else {
    writer.write(FImage);
  }
  Stream->WriteBuffer(bytes.constData(), static_cast<Integer>(bytes.size()));
}

void TRasterGraphic::Draw(TCanvas* ACanvas, const TRect& Rect) const {
  if (Empty() || ACanvas == nullptr) return;
  ACanvas->DrawImage(Rect, FImage);
}

// The caches are reset before the base call, so a listener it notifies that asks for frames gets
// those of the new picture.
void TGIFImage::Changed() {
  FFramesRead = false;
  FFrames.clear();
  FDelays.clear();
  FLoopCount = -1;
  TRasterGraphic::Changed();
}

void TGIFImage::ReadFrames() const {
  if (FFramesRead) return;
  // Set before decoding, so an empty or damaged picture is not tried again on each query; Changed
  // clears it.
  FFramesRead = true;
  if (Empty()) return;
  if (!Data().empty()) {
    QByteArray bytes(reinterpret_cast<const char*>(Data().data()), static_cast<int>(Data().size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    // Qt counts -1 for a file that repeats for ever and 0 for one without the extension.
    const int loops = reader.loopCount();
    // The stored value is 0 for endless, -1 for no repetition, otherwise the count: Qt's -1, 0 and
    // 3 become 0, -1 and 3.
    FLoopCount = loops < 0 ? 0 : loops == 0 ? -1 : loops;
    QImage frame;
    while (reader.read(&frame) && !frame.isNull()) {
      FFrames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
      const int delay = reader.nextImageDelay();
      // Delays under 20 ms are replaced: 10 becomes 100, while 20 stays.
      FDelays.push_back(delay < 20 ? 100 : delay);
    }
  }
  // A damaged animation still shows the picture it was loaded with.
  if (FFrames.empty()) {
    FFrames.push_back(Image());
    FDelays.push_back(100);
  }
}

void TGIFImage::SetFrames(const std::vector<const TBitmap*>& Frames, const std::vector<Integer>& DelaysMs,
                          Integer LoopCount) {
  std::vector<QImage> images;
  // Frame pointers must not be null; they are used without a check.
  for (const TBitmap* frame : Frames) images.push_back(frame->Image());
  const std::vector<Byte> bytes = EncodeGif(images, DelaysMs, LoopCount);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  // LoadFromStream reads from the position onward, so without the rewind it would find nothing
  // left and throw.
  stream.SetPosition(0);
  LoadFromStream(&stream);
}

void TGIFImage::SaveToStream(TStream* Stream) const {
  // The base class would write PNG when Qt cannot write GIF, so a picture without stored bytes is
  // encoded below as a single frame.
  if (Empty() || !Data().empty()) {
    TRasterGraphic::SaveToStream(Stream);
    return;
  }
  const std::vector<Byte> bytes = EncodeGif({Image()}, {0}, -1);
  Stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

Integer TGIFImage::FrameCount() const {
  ReadFrames();
  return static_cast<Integer>(FFrames.size());
}

const QImage& TGIFImage::Frame(Integer Index) const {
  ReadFrames();
  // A bad index throws std::out_of_range, a negative one too because the cast makes it huge. The
  // reference lasts only until the picture changes.
  return FFrames.at(static_cast<size_t>(Index));
}

Integer TGIFImage::FrameDelay(Integer Index) const {
  ReadFrames();
  return FDelays.at(static_cast<size_t>(Index));
}

bool TGIFImage::Looping() const {
  ReadFrames();
  return FLoopCount >= 0;
}

Integer TGIFImage::LoopCount() const {
  ReadFrames();
  // Returns 0 both for endless repetition and for none, so Looping() is needed to tell them apart.
  return FLoopCount < 0 ? 0 : FLoopCount;
}

// ---- TPicture --------------------------------------------------------------------------------------------

TGraphic* NewGraphicForExtension(const AnsiString& Ext) {
  // Expects the extension with its dot, in either case. The caller owns the result, which is null
  // for an unknown extension.
  const AnsiString e = LowerCase(Ext);
  if (e == ".bmp" || e == ".dib") return new TBitmap;
  if (e == ".jpg" || e == ".jpeg" || e == ".jpe" || e == ".jfif") return new TJPEGImage;
  if (e == ".gif") return new TGIFImage;
  if (e == ".png") return new TPngImage;
  if (e == ".ico") return new TIcon;
  return nullptr;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::Take(std::unique_ptr<TGraphic> Graphic) {
  // The previous graphic is destroyed here, so pointers to it obtained earlier become invalid.
  FGraphic = std::move(Graphic);
  if (FGraphic) FGraphic->OnChange = [this](TObject*) { Changed(); };
  Changed();
}

void TPicture::SetGraphic(const TGraphic* Value) {
  // Assigning the graphic already held does nothing, whereas null goes on to Take and still
  // reports a change.
  if (Value == FGraphic.get() && Value != nullptr) return;
  if (Value == nullptr) {
    Take(nullptr);
    return;
  }
  // The copy keeps the kind of the source; a bitmap stands in when the source cannot create its
  // own kind.
  std::unique_ptr<TGraphic> copy(Value->NewGraphic());
  if (!copy) copy.reset(new TBitmap);
  copy->Assign(Value);
  Take(std::move(copy));
}

void TPicture::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    SetGraphic(nullptr);
  } else if (const auto* p = dynamic_cast<const TPicture*>(Source)) {
    if (p != this) SetGraphic(p->Graphic());
  } else if (const auto* g = dynamic_cast<const TGraphic*>(Source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(Source);
  }
}

TBitmap* TPicture::Bitmap() {
  if (auto* b = dynamic_cast<TBitmap*>(FGraphic.get())) return b;
  // A graphic of another kind is discarded, not converted: the caller gets a new TBitmap.
  Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

TIcon* TPicture::Icon() {
  if (auto* i = dynamic_cast<TIcon*>(FGraphic.get())) return i;
  Take(std::make_unique<TIcon>());
  return static_cast<TIcon*>(FGraphic.get());
}

void TPicture::LoadFromFile(const AnsiString& FileName) {
  const AnsiString ext = ExtractFileExt(FileName);
  std::unique_ptr<TGraphic> graphic(NewGraphicForExtension(ext));
  // The message shows the extension without its dot, ".xyz" as "xyz"; the empty case is kept apart
  // because substr(1) would throw on it.
  if (!graphic) throw EInvalidGraphic(Format(vcl_msg::SUnknownExtension, {ext.empty() ? ext : ext.substr(1)}));
  // Loading finishes before Take, so a failure keeps the current graphic and a success is reported
  // once.
  graphic->LoadFromFile(FileName);
  Take(std::move(graphic));
}

void TPicture::SaveToFile(const AnsiString& FileName) const {
  // With no graphic held, no file is written and no error is raised.
  if (FGraphic) FGraphic->SaveToFile(FileName);
}
