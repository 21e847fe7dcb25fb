#pragma once
#include <QPlainTextEdit>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "search/HitLines.h"

class QLabel;
class QSpinBox;

namespace tessaly {

// The text of a hit: plain text (nothing from a file is ever taken as rich
// text), one block per line, the file's line numbers in a margin.
class HitLinesText : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit HitLinesText(QWidget* parent = nullptr);
  // The file's number of each block.
  void SetLineNumbers(std::vector<qint64> numbers);
  const std::vector<qint64>& LineNumbers() const { return numbers_; }
  int MarginWidth() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class LineNumberMargin;
  void PaintMargin(QPaintEvent* event);
  QWidget* margin_;
  std::vector<qint64> numbers_;
};

// "Show Hit Lines": a window of its own beside the main window that shows
// the selected result row's line with the lines around it, read from the
// file when the row is selected. The reading runs on a thread of the pane's
// own; only the answer to the latest request is shown, and older readings
// are abandoned between blocks, so a huge file never holds the window.
class HitLinesPane : public QWidget {
  Q_OBJECT
 public:
  explicit HitLinesPane(QWidget* parent = nullptr);
  ~HitLinesPane() override;

  // Reads the request's file and shows the answer once it comes (Shown).
  // title: how the row is named above the lines.
  void ShowRow(HitLinesRequest request, const QString& title);
  // Shows a message and no lines (no row selected).
  void ShowMessage(const QString& message);

  int Context() const;
  void SetContext(int lines);
  // A reading is under way.
  bool Reading() const { return reading_; }
  QLabel* StatusLabel() const { return status_; }
  HitLinesText* Text() const { return text_; }
  QSpinBox* ContextBox() const { return context_; }
  // The last answer shown.
  const HitLines& Answer() const { return answer_; }

  // What a shown line looks like: the text with control characters as their
  // visible pictures (one unit each, so marks keep their places), with the
  // cut marks around it. textStart: where the line's text begins.
  static QString DisplayLine(const HitLine& line, qsizetype* textStart = nullptr);

 signals:
  // An answer (or a message) is on display.
  void Shown();
  // The user changed the number of lines around the hit.
  void ContextChanged(int lines);

 private:
  void Display(const HitLines& answer, quint64 request);

  QLabel* status_;
  HitLinesText* text_;
  QSpinBox* context_;
  QThreadPool pool_;                 // one thread: one reading at a time
  quint64 latest_ = 0;               // number of the latest request
  std::shared_ptr<std::atomic<quint64>> wanted_;  // read by the readings: the request still wanted
  bool reading_ = false;
  QString title_;
  HitLines answer_;
};

}  // namespace tessaly
