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
class LabelledProgressBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessaly
