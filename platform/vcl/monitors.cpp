/*
 * Converts Qt's current screen list into rectangles with exclusive right and bottom edges.
 */
#include "platform/vcl/monitors.h"

#include <QGuiApplication>
#include <QScreen>

std::vector<TRect> MonitorRects() {
  std::vector<TRect> rects;
  if (QGuiApplication::instance() == nullptr) return rects;
  const QScreen* primary = QGuiApplication::primaryScreen();
  auto add = [&rects](const QScreen* Screen) {
    const QRect g = Screen->geometry();
    // QRect::right() is left + width - 1, so the edges come from the size: 1920 pixels from 0 give
    // 1920, not 1919.
    rects.push_back(Rect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height()));
  };
  if (primary != nullptr) add(primary);
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) add(screen);
  }
  return rects;
}
