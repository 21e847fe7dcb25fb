#include "app/Controls.h"

#include <QPainter>
#include <algorithm>
#include <QStyleOptionGroupBox>
#include <QStyleOptionProgressBar>
#include <QStylePainter>

namespace tessaly {

void PlainFrame::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
  // The title stands above the box, not on its line.
  const QRect title = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
  if (!title.isEmpty()) frame.setTop(std::max(frame.top(), title.bottom() + 2));
  painter.setPen(palette().color(QPalette::Mid));
  painter.setBrush(palette().color(QPalette::Window));
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  // The title (and a check box, were there one) as the style draws them.
  option.subControls &= ~QStyle::SC_GroupBoxFrame;
  painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

void LabelledProgressBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  const QString text = option.text;
  option.textVisible = false;
  painter.drawControl(QStyle::CE_ProgressBar, option);
  if (!isTextVisible() || text.isEmpty()) return;

  const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
  const double span = double(maximum()) - minimum();
  const double part = span > 0 ? (double(value()) - minimum()) / span : 0.0;
  int filled = int(contents.width() * std::clamp(part, 0.0, 1.0));
  QRect fill(contents.left(), rect().top(), filled, rect().height());
  if (layoutDirection() == Qt::RightToLeft || invertedAppearance())
    fill.moveRight(contents.right());
  const QRect textRect = style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, this);
  const int flags = int(Qt::AlignCenter | Qt::TextSingleLine);
  // The part past the fill in the text colour, the part over it in the
  // highlighted-text colour.
  painter.save();
  painter.setClipRegion(QRegion(rect()).subtracted(fill));
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(textRect, flags, text);
  painter.restore();
  if (!fill.isEmpty()) {
    painter.setClipRect(fill);
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(textRect, flags, text);
  }
}

}  // namespace tessaly
