#include "app/RunReportDialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "results/RunReportText.h"
#include "search/RunReport.h"

namespace tessaly {

namespace {

QLabel* PlainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QPushButton* Button(const char* text, QWidget* parent, QHBoxLayout* row) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setAutoDefault(false);
  row->addWidget(button);
  return button;
}

QTableWidget* MakeTable(const QStringList& titles, QWidget* parent) {
  auto* table = new QTableWidget(0, int(titles.size()), parent);
  table->setHorizontalHeaderLabels(titles);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setWordWrap(false);
  return table;
}

QTableWidgetItem* Item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

// A phrase as a table cell shows it: its line breaks (whole-file mode) as
// arrows, and a word for the empty phrase.
QString ShownPhrase(const QString& phrase) {
  if (phrase.isEmpty()) return QStringLiteral("(empty phrase)");
  QString shown = phrase;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\u21B5"));
  shown.replace(QLatin1Char('\n'), QChar(0x21B5));
  shown.replace(QLatin1Char('\r'), QChar(0x21B5));
  return shown;
}

}  // namespace

PhraseSummaryDialog::PhraseSummaryDialog(QWidget* parent)
    : QDialog(parent),
      headline_(PlainLabel(this)),
      table_(MakeTable({QStringLiteral("Phrase"), QStringLiteral("Files with a hit"), QStringLiteral("Rows")}, this)) {
  setObjectName(QStringLiteral("PhraseSummaryDialog"));
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  setWindowTitle(QStringLiteral("Phrase Summary"));
  setModal(false);
  auto* buttons = new QHBoxLayout;
  copy_ = Button("Copy", this, buttons);
  save_ = Button("Save As...", this, buttons);
  buttons->addStretch();
  QPushButton* close = Button("Close", this, buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(headline_);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
  connect(copy_, &QPushButton::clicked, this, &PhraseSummaryDialog::CopyClicked);
  connect(save_, &QPushButton::clicked, this, &PhraseSummaryDialog::SaveClicked);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  resize(560, 420);
}

void PhraseSummaryDialog::Fill(const RunReport& report) {
  headline_->setText(PhraseSummaryHeadline(report));
  tableText_ = PhraseSummaryTable(report);
  const std::vector<PhraseSummaryLine> lines = PhraseSummaryLines(report);
  table_->setRowCount(int(lines.size()));
  QFont bold = table_->font();
  bold.setBold(true);
  for (int r = 0; r < int(lines.size()); ++r) {
    const PhraseSummaryLine& line = lines[size_t(r)];
    const QString cells[] = {ShownPhrase(line.text), QString::number(line.files), QString::number(line.rows)};
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = Item(cells[c]);
      if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (c == 0 && line.text.isEmpty()) {
        QFont italic = table_->font();
        italic.setItalic(true);
        item->setFont(italic);
      }
      if (line.nowhere()) {
        item->setFont(bold);
        item->setForeground(QColor(160, 0, 0));
        item->setBackground(QColor(255, 228, 228));
        item->setToolTip(QStringLiteral("Found nowhere"));
      } else if (c == 0) {
        item->setToolTip(line.text);
      }
      table_->setItem(r, c, item);
    }
  }
  // The counts as wide as they need (measured once, not at every layout),
  // the phrase takes the rest.
  table_->resizeColumnToContents(1);
  table_->resizeColumnToContents(2);
  copy_->setEnabled(report.HasRun());
  save_->setEnabled(report.HasRun());
}

FilesWithoutHitsDialog::FilesWithoutHitsDialog(QWidget* parent)
    : QDialog(parent),
      headline_(PlainLabel(this)),
      listTitle_(PlainLabel(this)),
      list_(new QListView(this)),
      model_(new QStringListModel(this)),
      unreadableTitle_(PlainLabel(this)),
      unreadable_(MakeTable({QStringLiteral("File"), QStringLiteral("Reason")}, this)) {
  setObjectName(QStringLiteral("FilesWithoutHitsDialog"));
  setWindowTitle(QStringLiteral("Files Without Hits"));
  setModal(false);
  list_->setModel(model_);
  list_->setUniformItemSizes(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* buttons = new QHBoxLayout;
  copy_ = Button("Copy", this, buttons);
  use_ = Button("Use As File List", this, buttons);
  buttons->addStretch();
  QPushButton* close = Button("Close", this, buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(headline_);
  layout->addWidget(listTitle_);
  layout->addWidget(list_, 3);
  layout->addWidget(unreadableTitle_);
  layout->addWidget(unreadable_, 1);
  layout->addLayout(buttons);
  connect(copy_, &QPushButton::clicked, this, &FilesWithoutHitsDialog::CopyClicked);
  connect(use_, &QPushButton::clicked, this, &FilesWithoutHitsDialog::UseClicked);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  resize(640, 480);
}

void FilesWithoutHitsDialog::Fill(const RunReport& report) {
  headline_->setText(FilesWithoutHitsHeadline(report));
  paths_ = FilesWithoutHitsPaths(report);
  model_->setStringList(paths_);
  listTitle_->setText(QStringLiteral("Files searched without a hit (%1):").arg(paths_.size()));
  const auto& failed = report.UnreadableFiles();
  unreadableTitle_->setText(QStringLiteral("Files that could not be read (%1):").arg(failed.size()));
  unreadable_->setRowCount(int(failed.size()));
  for (int r = 0; r < int(failed.size()); ++r) {
    const RunReport::Unreadable& u = failed[size_t(r)];
    unreadable_->setItem(r, 0, Item(report.Paths()[u.index]));
    unreadable_->setItem(r, 1, Item(u.error));
  }
  unreadable_->resizeColumnToContents(0);
  unreadableTitle_->setVisible(!failed.empty());
  unreadable_->setVisible(!failed.empty());
  copy_->setEnabled(!paths_.isEmpty());
  use_->setEnabled(!paths_.isEmpty());
}

}  // namespace tessaly
