/*
 * Shows a hint as rich text in Qt's tool tip, which the whole application shares. The component
 * remembers the text it showed and recognises its own balloon by comparing it with the current
 * tip.
 */
#include "platform/jvcl/balloon_hint.h"

#include <QToolTip>
#include <QWidget>

#include <limits>

#include "platform/vcl/controls.h"
#include "platform/vcl/qt_text.h"

namespace {

QString Html(const AnsiString& Text) {
  QString html = ToQString(Text).toHtmlEscaped();
  // Escaping comes first, or the tags added here would be escaped too. CR LF goes before the lone
  // LF so that no CR is left over.
  html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
  html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  return html;
}

}  // namespace

TJvBalloonHint::TJvBalloonHint(TComponent* AOwner) : TComponent(AOwner) {}

TJvBalloonHint::~TJvBalloonHint() { CancelHint(); }

void TJvBalloonHint::ActivateHint(TControl* Control, const AnsiString& Hint, const AnsiString& Header,
                                  Integer VisibleTime) {
  // Runs before the checks, so a call with nothing to show still removes the earlier balloon.
  CancelHint();
  if (Control == nullptr || (Hint.empty() && Header.empty())) return;
  QString text = QStringLiteral("<qt>");
  if (!Header.empty()) text += QStringLiteral("<b>") + Html(Header) + QStringLiteral("</b>");
  if (!Header.empty() && !Hint.empty()) text += QStringLiteral("<br>");
  text += Html(Hint) + QStringLiteral("</qt>");
  QWidget* widget = Control->Widget();
  const QPoint at = widget->mapToGlobal(QPoint(widget->width() / 2, widget->height()));
  QToolTip::showText(at, text, widget, QRect(), VisibleTime > 0 ? VisibleTime : std::numeric_limits<int>::max());
  FHint = Hint;
  FHeader = Header;
  FShownText = text.toStdString();
}

bool TJvBalloonHint::Active() const {
  return !FShownText.empty() && QToolTip::isVisible() && QToolTip::text().toStdString() == FShownText;
}

void TJvBalloonHint::CancelHint() {
  // Must precede the clearing, since Active() compares against FShownText. Another control's tip
  // is left alone.
  if (Active()) QToolTip::hideText();
  FShownText.clear();
  FHint.clear();
  FHeader.clear();
}
