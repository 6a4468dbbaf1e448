// Helpers the widget layer's tests share.
#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QWidget>

#include "platform/rtl/strings.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/qt_text.h"

// The colour of one pixel of a bitmap.
inline TColor PixelAt(const TBitmap& Bitmap, int X, int Y) {
  return QColorToColor(Bitmap.Image().pixelColor(X, Y));
}

// What an input method hands the focused widget when the user commits a composition.
inline void Commit(QWidget* Widget, const AnsiString& Text) {
  QInputMethodEvent event;
  event.setCommitString(ToQString(Text));
  QApplication::sendEvent(Widget, &event);
}
