#pragma once
#include <QGroupBox>
#include <QProgressBar>

namespace tessaly {

// A frame whose inside has the window's own colour (white, or the skin's
// button face) under any style: the frame is one line in the style's mid
// colour, where some styles would fill it with a grey panel.
class PlainFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A progress bar whose text reads over the filled part and over the empty
// part alike: the text colour over the empty part, the highlighted-text
// colour over the fill (some styles draw the whole text in one colour, white
// past the middle, so text that reaches past the fill vanished on white).
// The text is its format as it is: QProgressBar would put numbers in place
// of "%p", "%v" and "%m" and has no escape for "%", so a file name such as
// "100%p.txt" would change.
class LabelledProgressBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;
  QString text() const override { return format(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessaly
