// The picture kinds Qt's image readers decode (PNG, GIF, icons) and TPicture, the holder a screen loads a
// picture file into without knowing its kind. A picture owns its one graphic and replaces it on each load or
// assignment; a graphic it hands out stays valid until then. Main thread.
#pragma once

#include <memory>
#include <vector>

#include <QImage>

#include "platform/vcl/bitmap.h"

// A picture decoded by Qt into an ARGB32 image. The bytes it was loaded from are kept and saved again
// unchanged; a picture set from an image is encoded in its own format when saved.
class TRasterGraphic : public TGraphic {
 public:
  AnsiString ClassName() const override { return "TRasterGraphic"; }
  void Assign(const TPersistent* Source) override;

  Integer Width() const override { return FImage.width(); }
  Integer Height() const override { return FImage.height(); }
  // The size comes from the file: EInvalidGraphicOperation.
  void SetWidth(Integer Value) override;
  void SetHeight(Integer Value) override;
  bool Empty() const override { return FImage.isNull(); }

  // The whole rest of the stream; data Qt cannot decode raise EInvalidGraphic and leave the picture.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) const override;
  // Drawn over what is there through its alpha channel.
  void Draw(TCanvas* ACanvas, const TRect& Rect) const override;

  const QImage& Image() const { return FImage; }
  void SetImage(const QImage& Value);
  // The bytes loaded (empty when set from an image): the GIF animator plays its frames from them.
  const std::vector<Byte>& Data() const { return FData; }

 protected:
  // Qt's name of the format ("png", "gif", "ico") and the message for data it cannot read.
  virtual const char* FormatName() const = 0;
  virtual const char* InvalidMessage() const { return vcl_msg::SInvalidImage; }

 private:
  QImage FImage;
  std::vector<Byte> FData;
};

class TPngImage : public TRasterGraphic {
 public:
  AnsiString ClassName() const override { return "TPngImage"; }
  TGraphic* NewGraphic() const override { return new TPngImage; }

 protected:
  const char* FormatName() const override { return "png"; }
};

// The first frame of a GIF as the picture. The frames of an animation are read from the file's bytes when
// first asked for, each as the file shows it (drawn over the frames before as its disposal says), with the
// time it stays; the loop extension tells whether the animation repeats. A picture set from an image or from
// frames is saved as GIF (gif_writer.h).
class TGIFImage : public TRasterGraphic {
 public:
  AnsiString ClassName() const override { return "TGIFImage"; }
  TGraphic* NewGraphic() const override { return new TGIFImage; }
  // Makes the picture the animation of Frames, frame i staying DelaysMs[i] milliseconds, repeated LoopCount
  // times (0 for ever, -1 without a loop extension), as a GIF file of them would load. EInvalidGraphic as
  // EncodeGif raises it; the picture is kept then.
  // REQUIRES: DelaysMs.size() == Frames.size().
  void SetFrames(const std::vector<const TBitmap*>& Frames, const std::vector<Integer>& DelaysMs, Integer LoopCount);
  void SaveToStream(TStream* Stream) const override;
  // 0 for an empty picture; a picture set from an image is one frame.
  Integer FrameCount() const;
  // The whole picture as frame Index shows it. REQUIRES: 0 <= Index < FrameCount().
  const QImage& Frame(Integer Index) const;
  // Milliseconds frame Index stays; a frame the file gives less than 20 ms stays 100 ms, as viewers show
  // such files. REQUIRES: 0 <= Index < FrameCount().
  Integer FrameDelay(Integer Index) const;
  // True when the file has a loop extension; LoopCount is its number of repeats, 0 for ever.
  bool Looping() const;
  Integer LoopCount() const;

 protected:
  const char* FormatName() const override { return "gif"; }
  // The frames are read again after a change.
  void Changed() override;

 private:
  void ReadFrames() const;

  mutable bool FFramesRead = false;
  mutable std::vector<QImage> FFrames;
  mutable std::vector<Integer> FDelays;
  mutable Integer FLoopCount = -1;  // -1: no loop extension
};

// An icon file's largest image; always drawn transparent.
class TIcon : public TRasterGraphic {
 public:
  TIcon() { TGraphic::SetTransparent(true); }
  AnsiString ClassName() const override { return "TIcon"; }
  TGraphic* NewGraphic() const override { return new TIcon; }
  void SetTransparent(bool) override {}

 protected:
  const char* FormatName() const override { return "ico"; }
  const char* InvalidMessage() const override { return vcl_msg::SInvalidIcon; }
};

class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  AnsiString ClassName() const override { return "TPicture"; }

  // From a picture or graphic a copy of its graphic; nullptr empties the picture.
  void Assign(const TPersistent* Source) override;

  // nullptr when empty.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Keeps a copy of Value (of the same class where it can make one, else a bitmap of it).
  void SetGraphic(const TGraphic* Value);
  // The graphic as a bitmap: any other kind is replaced by a new empty bitmap first.
  TBitmap* Bitmap();
  // The graphic as an icon: any other kind is replaced by a new empty icon first.
  TIcon* Icon();

  Integer Width() const { return FGraphic ? FGraphic->Width() : 0; }
  Integer Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // The kind by the extension (.bmp; .jpg, .jpeg, .jpe, .jfif; .gif; .png; .ico, any case). An unknown
  // extension or bad contents raise EInvalidGraphic, a missing file EFOpenError; the picture is kept then.
  void LoadFromFile(const AnsiString& FileName);
  // Writes the graphic in its own format; nothing when empty.
  void SaveToFile(const AnsiString& FileName) const;

  // Fired when the graphic is replaced or changes.
  TNotifyEvent OnChange;

 private:
  void Take(std::unique_ptr<TGraphic> Graphic);
  void Changed();

  std::unique_ptr<TGraphic> FGraphic;
};

// The graphic class for a file extension (".png"), nullptr when there is none: a new empty graphic.
TGraphic* NewGraphicForExtension(const AnsiString& Ext);
