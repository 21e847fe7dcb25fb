/*
 * Reads a file's hit lines on one worker thread and shows them in a read-only, unwrapped,
 * fixed-font text with a line-number margin beside it. ShowRow raises latest_, stores that id in
 * the shared atomic wanted_, and queues the reading; the worker gives up once wanted_ holds
 * another id and otherwise posts its answer to Display, which also drops answers whose id is no
 * longer latest_. Display turns each line into one text block, then lays backgrounds over hit
 * lines, cut markers and phrase matches and brings the first hit into view. ShowMessage and the
 * destructor change wanted_ so that readings still going stop.
 */
#include "app/HitLinesPane.h"

#include <QFontDatabase>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tessaly {

namespace {

// Backgrounds, in order: a hit line whose file read as expected, a hit line whose file changed, a
// hit's own text, another phrase's match, and the cut markers.
const QColor kHitLineFine(255, 246, 213);
const QColor kHitLineChanged(255, 224, 224);
const QColor kRowHit(255, 213, 79);
const QColor kOtherPhrase(200, 230, 255);
const QColor kCutMark(225, 225, 225);

// The locale is fixed, so 12345 always reads "[12,345 characters cut]"; Display measures this same
// text to find the trailing marker.
QString CutText(qint64 units) {
  return QStringLiteral("[%1 characters cut]").arg(QLocale(QLocale::English).toString(units));
}

}  // namespace

// ---------------------------------------------------------------- the text and its margin

class LineNumberMargin : public QWidget {
 public:
  explicit LineNumberMargin(HitLinesText* text) : QWidget(text), text_(text) {}
  QSize sizeHint() const override { return {text_->MarginWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { text_->PaintMargin(event); }

 private:
  HitLinesText* text_;
};

HitLinesText::HitLinesText(QWidget* parent) : QPlainTextEdit(parent), margin_(new LineNumberMargin(this)) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // On a scroll (dy not zero) the margin moves by the same amount; otherwise only the strip the
  // text repainted is repainted in the margin.
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (dy) margin_->scroll(0, dy);
    else margin_->update(0, rect.y(), margin_->width(), rect.height());
  });
  setViewportMargins(MarginWidth(), 0, 0, 0);
}

// numbers_[i] is the file line number drawn beside block i; the margin is resized because its
// width depends on the numbers.
void HitLinesText::SetLineNumbers(std::vector<qint64> numbers) {
  numbers_ = std::move(numbers);
  setViewportMargins(MarginWidth(), 0, 0, 0);
  margin_->update();
}

// The last number is taken as the widest, with one digit at least: a last number of 1500 gives the
// advance of "1500" plus 12 pixels.
int HitLinesText::MarginWidth() const {
  const qint64 most = numbers_.empty() ? 9 : std::max<qint64>(9, numbers_.back());
  return 12 + fontMetrics().horizontalAdvance(QString::number(most));
}

void HitLinesText::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  // The margin sits over the contents' left strip at full height; the viewport margin set earlier
  // keeps the text clear of it.
  margin_->setGeometry(area.left(), area.top(), MarginWidth(), area.height());
}

void HitLinesText::PaintMargin(QPaintEvent* event) {
  QPainter painter(margin_);
  painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
  painter.setPen(palette().color(QPalette::PlaceholderText));
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  // Block tops are in viewport coordinates, the margin's own; the walk stops below the damaged
  // area and draws only blocks that have a number, right-aligned 6 pixels from the edge.
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    const size_t n = size_t(block.blockNumber());
    if (block.isVisible() && n < numbers_.size() && top + height >= event->rect().top()) {
      painter.drawText(0, top, margin_->width() - 6, fontMetrics().height(), Qt::AlignRight,
                       QString::number(numbers_[n]));
    }
    top += height;
    block = block.next();
  }
}

// ---------------------------------------------------------------- the pane

HitLinesPane::HitLinesPane(QWidget* parent)
    : QWidget(parent, Qt::Tool),
      status_(new QLabel(this)),
      text_(new HitLinesText(this)),
      context_(new QSpinBox(this)),
      wanted_(std::make_shared<std::atomic<quint64>>(0)) {
  setObjectName(QStringLiteral("HitLinesPane"));
  setWindowTitle(QStringLiteral("Hit Lines"));
  // One thread: readings run one after another, so a stale one still running delays the next.
  pool_.setMaxThreadCount(1);
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  context_->setRange(0, kMaxHitContext);
  context_->setValue(kDefaultHitContext);
  auto* label = new QLabel(QStringLiteral("Lines around the hit:"), this);
  label->setBuddy(context_);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(label);
  bottom->addWidget(context_);
  bottom->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(text_, 1);
  layout->addLayout(bottom);
  resize(760, 300);
  connect(context_, &QSpinBox::valueChanged, this, &HitLinesPane::ContextChanged);
}

// Readings still going are abandoned at their next block; none outlives the
// pane (its answer would be posted to it).
HitLinesPane::~HitLinesPane() {
  wanted_->store(0);
  pool_.waitForDone();
}

int HitLinesPane::Context() const { return context_->value(); }

void HitLinesPane::SetContext(int lines) {
  // Setting the value from code does not call ContextChanged.
  const QSignalBlocker quiet(context_);
  context_->setValue(lines);
}

void HitLinesPane::ShowRow(HitLinesRequest request, const QString& title) {
  // The id ties the answer to this request; the lambda holds its own pointer to the atomic, so the
  // atomic stays alive while the worker runs.
  const quint64 id = ++latest_;
  wanted_->store(id);
  reading_ = true;
  title_ = title;
  status_->setText(title + QStringLiteral("\nReading..."));
  request.context = Context();
  pool_.start([this, request = std::move(request), id, wanted = wanted_] {
    if (wanted->load() != id) return;  // a later request came first
    // ReadHitLines is given a check it can use to stop early once a later request replaces this
    // one.
    HitLines answer = ReadHitLines(request, [&] { return wanted->load() == id; });
    if (wanted->load() != id) return;
    // Display checks the id again: a request or message may come between posting and delivery.
    QMetaObject::invokeMethod(
        this, [this, answer = std::move(answer), id] { Display(answer, id); }, Qt::QueuedConnection);
  });
}

void HitLinesPane::ShowMessage(const QString& message) {
  // A new id makes any reading in flight stale: the worker stops at its next check and Display
  // drops what it posts.
  wanted_->store(++latest_);
  reading_ = false;
  answer_ = {};
  status_->setStyleSheet(QString());
  status_->setText(message);
  text_->setPlainText(QString());
  text_->SetLineNumbers({});
  text_->setExtraSelections({});
  emit Shown();
}

// textStart receives where the line's own text begins, after a "[n characters cut] " prefix; the
// replacements below keep the length, so mark offsets from the file still land on the same
// characters.
QString HitLinesPane::DisplayLine(const HitLine& line, qsizetype* textStart) {
  QString out;
  if (line.cutBefore > 0) out += CutText(line.cutBefore) + QLatin1Char(' ');
  if (textStart) *textStart = out.size();
  const qsizetype at = out.size();
  out += line.text;
  // One unit for one unit: a control character as its picture, and the
  // characters a text document would take as breaks or objects as
  // replacement characters.
  for (qsizetype i = at; i < out.size(); ++i) {
    const char16_t c = out[i].unicode();
    // For example 0x01 becomes U+2401, its picture; a tab stays as it is.
    if (c < 0x20 && c != u'\t') out[i] = QChar(char16_t(0x2400 + c));
    else if (c == 0x7F) out[i] = QChar(char16_t(0x2421));
    else if (c == 0x85 || c == 0x2028 || c == 0x2029) out[i] = QChar(char16_t(0x2424));
    else if (c == 0xFFFC || c == 0xFDD0 || c == 0xFDD1) out[i] = QChar(QChar::ReplacementCharacter);
  }
  if (line.cutAfter > 0) out += QLatin1Char(' ') + CutText(line.cutAfter);
  return out;
}

void HitLinesPane::Display(const HitLines& answer, quint64 request) {
  if (request != latest_) return;  // a later request is under way
  reading_ = false;
  answer_ = answer;
  QString status = title_ + QLatin1Char('\n');
  switch (answer.status) {
    case HitStatus::Fine:
      status += answer.reading.isEmpty()
                    ? QStringLiteral("Read as %1.").arg(EncodingText({answer.encoding, 0, answer.codePage}))
                    : answer.reading + QLatin1Char('.');
      if (std::any_of(answer.lines.begin(), answer.lines.end(),
                      [](const HitLine& l) { return l.cutBefore > 0 || l.cutAfter > 0; }))
        status += QStringLiteral(" Long lines are cut for display: \"characters cut\" marks what is left out.");
      break;
    case HitStatus::Changed: status += answer.reason; break;
    case HitStatus::Unreadable:
      status += QStringLiteral("The file is gone or cannot be read: ") + answer.reason;
      break;
  }
  status_->setStyleSheet(answer.status == HitStatus::Fine ? QString() : QStringLiteral("color: #a00000;"));
  status_->setText(status);

  QStringList shown;
  std::vector<qsizetype> starts;
  std::vector<qint64> numbers;
  // Lines are joined by line breaks, so block i is line i; starts and numbers run in step with the
  // blocks.
  for (const HitLine& line : answer.lines) {
    qsizetype start = 0;
    shown << DisplayLine(line, &start);
    starts.push_back(start);
    numbers.push_back(line.number);
  }
  text_->setPlainText(shown.join(QLatin1Char('\n')));
  text_->SetLineNumbers(std::move(numbers));

  QList<QTextEdit::ExtraSelection> marks;
  QTextCursor first;
  auto mark = [&](int position, int length, const QTextCharFormat& format) {
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(text_->document());
    selection.cursor.setPosition(position);
    selection.cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    selection.format = format;
    marks << selection;
    return selection.cursor;
  };
  QTextBlock block = text_->document()->firstBlock();
  for (size_t i = 0; i < answer.lines.size() && block.isValid(); ++i, block = block.next()) {
    const HitLine& line = answer.lines[i];
    const int base = block.position();
    if (line.hitLine) {
      QTextEdit::ExtraSelection whole;
      whole.cursor = QTextCursor(block);
      whole.format.setBackground(answer.status == HitStatus::Fine ? kHitLineFine : kHitLineChanged);
      whole.format.setProperty(QTextFormat::FullWidthSelection, true);
      // Prepended, so the full-width line background is drawn beneath the character marks.
      marks.prepend(whole);
      // first starts as the first hit line's start and is refined by a hit mark in that block.
      if (first.isNull()) first = QTextCursor(block);
    }
    QTextCharFormat cut;
    cut.setBackground(kCutMark);
    cut.setFontItalic(true);
    // The prefix length without its trailing space: a prefix "[12,345 characters cut] " gives
    // starts[i] of 24 and a mark of 23.
    if (line.cutBefore > 0) mark(base, int(starts[i]) - 1, cut);
    if (line.cutAfter > 0) {
      // block.length() counts the block's end, so end is the position after its last character and
      // the suffix is the last length characters.
      const int end = base + block.length() - 1;
      const int length = int(CutText(line.cutAfter).size());
      mark(end - length, length, cut);
    }
    for (const HitMark& m : line.marks) {
      QTextCharFormat format;
      format.setBackground(m.hit ? kRowHit : kOtherPhrase);
      const QTextCursor at = mark(base + int(starts[i] + m.start), int(m.length), format);
      // A hit mark replaces first only while first still points at its block's start, so the
      // earliest hit mark of the first hit line wins.
      if (m.hit && (first.isNull() || first.position() == block.position())) first = at;
    }
  }
  text_->setExtraSelections(marks);
  // The hit in view: its line in the middle, its marked text within the width.
  if (!first.isNull()) {
    QTextCursor caret(text_->document());
    // Placing the caret at the mark's end and then its start scrolls sideways so the marked text
    // is within the width where it fits; centerCursor then centres the line.
    caret.setPosition(first.selectionEnd());
    text_->setTextCursor(caret);
    caret.setPosition(first.selectionStart());
    text_->setTextCursor(caret);
    text_->centerCursor();
  }
  emit Shown();
}

}  // namespace tessaly
