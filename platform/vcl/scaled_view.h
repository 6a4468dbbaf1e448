// The view a form shows its whole layout through while its window is a little too small for it (see
// window_fit.h): the form's controls live in a content widget of the layout's size, which a graphics view
// filling the window shows scaled down. The window system maps input through the view, so the controls hear
// it in their own coordinates, and the content paints at its own size when the form's picture is taken.
// Only the form uses it (forms.cpp and window_fit_form.cpp). Main thread only.
#pragma once

#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QWidget>

#include "platform/rtl/sys_types.h"

class TScaledView {
 public:
  explicit TScaledView(QWidget* Window) : FContent(new QWidget), FView(new QGraphicsView(Window)) {
    FContent->setObjectName("ScaledContent");
    FView->setObjectName("ScaledView");
    FView->setFrameShape(QFrame::NoFrame);
    FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FView->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    FView->setScene(&FScene);
    FProxy = FScene.addWidget(FContent);
  }
  ~TScaledView() {
    delete FView;
    // The scene deletes the proxy, and the proxy the content.
  }
  TScaledView(const TScaledView&) = delete;
  TScaledView& operator=(const TScaledView&) = delete;

  QWidget* Content() const { return FContent; }
  QGraphicsView* View() const { return FView; }
  // The layout of Width x Height shown at Scale in a view of the window's client size.
  void Show(const QWidget* Window, Integer Width, Integer Height, double Scale) {
    FContent->setPalette(Window->palette());
    FContent->setAutoFillBackground(true);
    FContent->setFont(Window->font());
    FContent->resize(Width, Height);
    FProxy->setGeometry(QRectF(0, 0, Width, Height));
    FScene.setSceneRect(0, 0, Width, Height);
    FView->setBackgroundBrush(Window->palette().window());
    FView->setTransform(QTransform::fromScale(Scale, Scale));
    FView->setGeometry(0, 0, Window->width(), Window->height());
    FView->show();
    FView->lower();
  }

 private:
  QGraphicsScene FScene;
  QWidget* FContent;
  QGraphicsView* FView;
  QGraphicsProxyWidget* FProxy = nullptr;
};
