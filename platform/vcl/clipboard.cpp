/*
 * Wraps Qt's system clipboard in one shared object for text and bitmaps. Reads and writes go
 * straight to QClipboard and no content is kept here, so a read shows what is on the clipboard at
 * that moment. A change signalled by Qt runs through Changed, first to OnChange and then to the
 * listeners. Clipboard() makes the object on its first call, which needs the application object to
 * exist.
 */
#include "platform/vcl/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QObject>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/qt_text.h"

namespace {

QClipboard* System() { return QGuiApplication::clipboard(); }

}  // namespace

TClipboard::TClipboard() {
  // A plain QObject carries the connection, so that it ends with the clipboard object.
  FConnection = new QObject;
  QObject::connect(System(), &QClipboard::dataChanged, FConnection, [this] { Changed(); });
}

TClipboard::~TClipboard() { delete FConnection; }

void TClipboard::Changed() {
  if (OnChange) OnChange(this);
  // A copy: a listener may remove itself while it runs.
  const std::map<int, TNotifyEvent> listeners = FListeners;
  // Listeners run in the order of their ids. One that is removed during the round still gets this
  // call, because the copy holds it.
  for (const auto& l : listeners)
    if (l.second) l.second(this);
}

int TClipboard::AddChangeListener(TNotifyEvent Listener) {
  // Ids only count up, so an old id does not come to mean a newer listener.
  const int id = FNextId++;
  FListeners[id] = std::move(Listener);
  return id;
}

void TClipboard::RemoveChangeListener(int Id) { FListeners.erase(Id); }

AnsiString TClipboard::AsText() const {
  const QMimeData* data = System()->mimeData();
  if (data == nullptr || !data->hasText()) return AnsiString();
  return FromQString(data->text());
}

void TClipboard::SetAsText(const AnsiString& Value) { System()->setText(ToQString(Value)); }

bool TClipboard::HasFormat(Word Format) const {
  const QMimeData* data = System()->mimeData();
  if (data == nullptr) return false;
  switch (Format) {
    case CF_TEXT:
    case CF_UNICODETEXT: return data->hasText();
    case CF_BITMAP:
    case CF_DIB: return data->hasImage();
    default: return false;
  }
}

void TClipboard::Clear() { System()->clear(); }

void TClipboard::Assign(const TPersistent* Source) {
  const TGraphic* graphic = dynamic_cast<const TGraphic*>(Source);
  if (const auto* p = dynamic_cast<const TPicture*>(Source)) graphic = p->Graphic();
  if (graphic == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // The graphic goes through a bitmap whatever its kind, because the clipboard is given a plain
  // image.
  TBitmap bmp;
  bmp.Assign(graphic);
  System()->setImage(bmp.Image());
}

void TClipboard::AssignTo(TPersistent* Dest) const {
  TBitmap* bmp = dynamic_cast<TBitmap*>(Dest);
  if (auto* p = dynamic_cast<TPicture*>(Dest)) bmp = p->Bitmap();
  if (bmp == nullptr) {
    TPersistent::AssignTo(Dest);
    return;
  }
  const QImage image = System()->image();
  if (image.isNull()) {
    bmp->Assign(nullptr);
  } else {
    bmp->SetImage(image);
  }
}

TClipboard* Clipboard() {
  static TClipboard* clipboard = nullptr;
  if (clipboard == nullptr) {
    clipboard = new TClipboard;
    // Freed with the application, before Qt's own clipboard goes.
    QObject::connect(qApp, &QObject::destroyed, [] {
      delete clipboard;
      // Cleared so that the pointer does not outlive the object.
      clipboard = nullptr;
    });
  }
  return clipboard;
}
