/*
 * Builds two modeless report dialogs from a finished run. The phrase summary shows a two-level
 * tree through PhraseSummaryModel: phrase rows at the top and one child row per file under each.
 * Its cell data is read on demand from a PhraseDetails that the dialog owns and the model only
 * points to, so the model is detached before those details are replaced or destroyed. The
 * files-without-hits dialog fills a path list and three tables (unreadable files, documents not
 * searched whole, binary files) and hides each section that is empty. Text from files and phrases
 * is shown as plain text, and tool tips are escaped inside markup.
 */
#include "app/RunReportDialogs.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

#include "results/RunReportText.h"
#include "search/RunReport.h"

namespace tessaly {

namespace {

// A label that never renders markup, wraps long text and lets the user select the text to copy it.
QLabel* PlainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// autoDefault is off, so Enter does not press whichever of these buttons has the focus.
QPushButton* Button(const char* text, QWidget* parent, QHBoxLayout* row) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setAutoDefault(false);
  row->addWidget(button);
  return button;
}

// Read-only, whole-row selection and no row numbers. Rows are the font height plus 6 pixels, and
// the last column takes the spare width.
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

// The cell can be selected but never edited.
QTableWidgetItem* Item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

// A phrase as a table cell shows it: its line breaks (whole-file mode) as
// arrows, and a word for the empty phrase.
QString ShownPhrase(const QString& phrase) {
  // The empty phrase gets a word of its own, because an empty cell would show nothing.
  if (phrase.isEmpty()) return QStringLiteral("(empty phrase)");
  QString shown = phrase;
  // CRLF is replaced first, so it becomes one arrow and not two.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\u21B5"));
  shown.replace(QLatin1Char('\n'), QChar(0x21B5));
  shown.replace(QLatin1Char('\r'), QChar(0x21B5));
  return shown;
}

// Red text on a pale red ground marks a phrase found in no file.
const QColor kNowhereText(160, 0, 0);
const QColor kNowhereBack(255, 228, 228);
// At most this many line numbers are listed in a cell; the rest are only counted.
constexpr size_t kLinesShown = 20;

}  // namespace

// pre-wrap keeps the text's own spaces and line breaks in the tool tip.
QString PlainToolTip(const QString& text) {
  // Qt takes a tool tip that looks like markup as markup: this one always
  // is, with the text escaped inside it.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// ---------------------------------------------------------------- the summary's model

void PhraseSummaryModel::SetDetails(const PhraseDetails* details) {
  // The reset makes attached views drop every index before the pointer changes, so no view reads
  // through the old pointer.
  beginResetModel();
  details_ = details;
  endResetModel();
}

QModelIndex PhraseSummaryModel::index(int row, int column, const QModelIndex& parent) const {
  // hasIndex asks rowCount, so indexes exist only for rows that the details hold.
  if (!hasIndex(row, column, parent)) return {};
  // A phrase's row has id 0; a file's row the number of its phrase's line, plus one.
  return createIndex(row, column, parent.isValid() ? quintptr(parent.row()) + 1 : quintptr(0));
}

QModelIndex PhraseSummaryModel::parent(const QModelIndex& child) const {
  // A file row's parent is its phrase row, recovered from the id: id 4 gives phrase row 3 in
  // column 0.
  if (!child.isValid() || child.internalId() == 0) return {};
  return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int PhraseSummaryModel::rowCount(const QModelIndex& parent) const {
  if (!details_) return 0;
  if (!parent.isValid()) return int(details_->Lines().size());
  // Only column 0 of a phrase row has children, and file rows have none, so the tree is two levels
  // deep.
  if (parent.internalId() != 0 || parent.column() != 0) return 0;
  return int(details_->FileCount(parent.row()));
}

int PhraseSummaryModel::columnCount(const QModelIndex&) const { return 4; }

// A phrase row gives file -1. An invalid index, or one from another model, gives the default
// Place.
PhraseSummaryModel::Place PhraseSummaryModel::PlaceOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return {};
  if (index.internalId() == 0) return {index.row(), -1};
  return {qsizetype(index.internalId() - 1), index.row()};
}

// Worked example: 25 lines give the first 20 separated by commas, followed by ", ... (25 in all)".
QString PhraseSummaryModel::LineList(std::span<const qint64> lines) {
  QString text;
  for (size_t i = 0; i < lines.size() && i < kLinesShown; ++i) {
    if (i) text += QStringLiteral(", ");
    text += QString::number(lines[i]);
  }
  if (lines.size() > kLinesShown) text += QStringLiteral(", ... (%1 in all)").arg(lines.size());
  return text;
}

QVariant PhraseSummaryModel::data(const QModelIndex& index, int role) const {
  const Place place = PlaceOf(index);
  // A place whose phrase line is out of range, or a model with no details, gives no data for any
  // role.
  if (!details_ || place.line < 0 || size_t(place.line) >= details_->Lines().size()) return {};
  const PhraseSummaryLine& line = details_->Lines()[size_t(place.line)];
  const int column = index.column();
  if (place.file >= 0) {  // a file of the phrase
    const PhraseDetails::File file = details_->FileAt(place.line, place.file);
    switch (role) {
      case Qt::DisplayRole:
        if (column == 0) return file.path;
        if (column == 2) return QString::number(file.rows);
        if (column == 3) return LineList(file.lines);
        return {};
      case Qt::ToolTipRole:
        if (column == 0) return PlainToolTip(file.path);
        // The tool tip points to the full list only when the cell was cut short.
        if (column == 3 && file.lines.size() > kLinesShown)
          return QStringLiteral("%1 lines; \"Copy Details\" gives them all.").arg(file.lines.size());
        return {};
      case Qt::TextAlignmentRole:
        // The count columns are right-aligned on file rows too, so they line up with the phrase
        // rows above them.
        return column == 1 || column == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
      default: return {};
    }
  }
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case 0: return ShownPhrase(line.text);
        case 1: return QString::number(line.files);
        case 2: return QString::number(line.rows);
        default: return {};
      }
    case Qt::ToolTipRole:
      // A phrase found nowhere gets a second tool tip line saying so; its other columns show only
      // that note.
      if (column == 0) return PlainToolTip(line.nowhere() ? line.text + QStringLiteral("\nFound nowhere") : line.text);
      return line.nowhere() ? QVariant(QStringLiteral("Found nowhere")) : QVariant();
    case Qt::FontRole: {
      // A font is returned only when one is needed: bold for a phrase found nowhere, italic for
      // the empty phrase's own cell.
      if (!line.nowhere() && !(column == 0 && line.text.isEmpty())) return {};
      QFont font;
      font.setBold(line.nowhere());
      font.setItalic(column == 0 && line.text.isEmpty());
      return font;
    }
    case Qt::ForegroundRole: return line.nowhere() ? QVariant(kNowhereText) : QVariant();
    case Qt::BackgroundRole: return line.nowhere() ? QVariant(kNowhereBack) : QVariant();
    case Qt::TextAlignmentRole:
      return column == 1 || column == 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default: return {};
  }
}

QVariant PhraseSummaryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Four titles, one for each of the four columns that columnCount reports.
  static const char* const titles[] = {"Phrase / File", "Files with a hit", "Rows", "Lines"};
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
    return QString::fromLatin1(titles[section]);
  return {};
}

// ---------------------------------------------------------------- the summary

PhraseSummaryDialog::PhraseSummaryDialog(QWidget* parent)
    : QDialog(parent), headline_(PlainLabel(this)), table_(new QTreeView(this)), model_(new PhraseSummaryModel(this)) {
  setObjectName(QStringLiteral("PhraseSummaryDialog"));
  setWindowTitle(QStringLiteral("Phrase Summary"));
  // Modeless, so the main window stays usable while the summary is open.
  setModal(false);
  table_->setModel(model_);
  // Every row as high as the others: the view lays out none it does not show.
  table_->setUniformRowHeights(true);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setWordWrap(false);
  // The context menu comes from the lambda connected below rather than from actions on the widget.
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->header()->setStretchLastSection(true);
  table_->setColumnWidth(0, 400);
  table_->setTextElideMode(Qt::ElideMiddle);  // a long path keeps its file name in view
  auto* buttons = new QHBoxLayout;
  copy_ = Button("Copy", this, buttons);
  copyDetails_ = Button("Copy Details", this, buttons);
  save_ = Button("Save As...", this, buttons);
  saveDetails_ = Button("Save Details As...", this, buttons);
  saveWorkbook_ = Button("Save Details As Workbook...", this, buttons);
  buttons->addStretch();
  QPushButton* close = Button("Close", this, buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(headline_);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
  connect(copy_, &QPushButton::clicked, this, &PhraseSummaryDialog::CopyClicked);
  connect(save_, &QPushButton::clicked, this, &PhraseSummaryDialog::SaveClicked);
  connect(copyDetails_, &QPushButton::clicked, this, &PhraseSummaryDialog::CopyDetailsClicked);
  connect(saveDetails_, &QPushButton::clicked, this, &PhraseSummaryDialog::SaveDetailsClicked);
  connect(saveWorkbook_, &QPushButton::clicked, this, &PhraseSummaryDialog::SaveWorkbookClicked);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // F3 here: the hit pane on the current phrase or file.
  auto* hitLines = new QAction(QStringLiteral("Show Hit Lines"), this);
  hitLines->setShortcut(QKeySequence(Qt::Key_F3));
  // WindowShortcut makes F3 work wherever the focus is inside this dialog's window.
  hitLines->setShortcutContext(Qt::WindowShortcut);
  connect(hitLines, &QAction::triggered, this, &PhraseSummaryDialog::HitLinesWanted);
  addAction(hitLines);
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click first makes the clicked row current, so the menu's actions act on that row.
    const QModelIndex index = table_->indexAt(at);
    if (index.isValid()) table_->setCurrentIndex(index);
    // ContextMenu returns a fresh menu; the unique_ptr deletes it once exec returns.
    std::unique_ptr<QMenu> menu(ContextMenu());
    menu->exec(table_->viewport()->mapToGlobal(at));
  });
  resize(900, 460);
}

// The model lets go of the details before they go (they are destroyed
// before the view and the model, which are children).
PhraseSummaryDialog::~PhraseSummaryDialog() { model_->SetDetails(nullptr); }

void PhraseSummaryDialog::Fill(const RunReport& report) {
  // The headline and the copy text are taken from the report at once, so the Copy buttons never
  // see another report's text.
  headline_->setText(PhraseSummaryHeadline(report));
  tableText_ = PhraseSummaryTable(report);
  model_->SetDetails(nullptr);  // the view lets go of the old details first
  // details_ is reassigned only after the model has let go of it, and the model is pointed at it
  // again afterwards.
  details_ = PhraseDetails(report);
  model_->SetDetails(&details_);
  // The counts as wide as they need (measured on the rows in view), the
  // phrase as wide as it was, the lines take the rest.
  table_->resizeColumnToContents(1);
  table_->resizeColumnToContents(2);
  // The copy and save buttons are enabled only when the report holds a run.
  const bool any = report.HasRun();
  for (QPushButton* b : {copy_, copyDetails_, save_, saveDetails_, saveWorkbook_}) b->setEnabled(any);
}

void PhraseSummaryDialog::ScrollToTop() {
  table_->scrollToTop();
  // The first phrase row becomes current when there is one, so F3 and the menu have a place to act
  // on.
  if (model_->rowCount() > 0) table_->setCurrentIndex(model_->index(0, 0));
}

// Reads the current index of the tree, so it works for the menu and the shortcut alike.
PhraseSummaryModel::Place PhraseSummaryDialog::CurrentPlace() const {
  return model_->PlaceOf(table_->currentIndex());
}

QMenu* PhraseSummaryDialog::ContextMenu() {
  auto* menu = new QMenu(this);
  const PhraseSummaryModel::Place place = CurrentPlace();
  // A file row carries its phrase's line too, so the menu acts on that phrase from both phrase and
  // file rows.
  const bool onPhrase = place.line >= 0;
  const QString phrase = onPhrase ? details_.Lines()[size_t(place.line)].text : QString();
  QAction* hit = menu->addAction(QStringLiteral("Show Hit Lines"), this, &PhraseSummaryDialog::HitLinesWanted);
  hit->setShortcut(QKeySequence(Qt::Key_F3));
  hit->setEnabled(onPhrase);
  menu->addSeparator();
  // The phrase is captured by value, so the actions carry it without reading the table again.
  menu->addAction(QStringLiteral("Keep Rows of This Phrase"), this, [this, phrase] { emit KeepRowsWanted(phrase); })
      ->setEnabled(onPhrase);
  menu->addAction(QStringLiteral("Remove Rows of This Phrase"), this, [this, phrase] { emit RemoveRowsWanted(phrase); })
      ->setEnabled(onPhrase);
  return menu;
}

// The list gets three times the stretch of each table, so the files without hits take most of the
// height.
FilesWithoutHitsDialog::FilesWithoutHitsDialog(QWidget* parent)
    : QDialog(parent),
      headline_(PlainLabel(this)),
      listTitle_(PlainLabel(this)),
      list_(new QListView(this)),
      model_(new QStringListModel(this)),
      unreadableTitle_(PlainLabel(this)),
      unreadable_(MakeTable({QStringLiteral("File"), QStringLiteral("Reason")}, this)),
      documentsTitle_(PlainLabel(this)),
      documents_(MakeTable({QStringLiteral("File"), QStringLiteral("Reason")}, this)),
      binaryTitle_(PlainLabel(this)),
      binary_(MakeTable({QStringLiteral("File")}, this)) {
  setObjectName(QStringLiteral("FilesWithoutHitsDialog"));
  setWindowTitle(QStringLiteral("Files Without Hits"));
  setModal(false);
  list_->setModel(model_);
  // Uniform sizes let the list skip measuring each path when it lays out long lists.
  list_->setUniformItemSizes(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Extended selection lets the user pick several paths at once.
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
  layout->addWidget(documentsTitle_);
  layout->addWidget(documents_, 1);
  layout->addWidget(binaryTitle_);
  layout->addWidget(binary_, 1);
  layout->addLayout(buttons);
  connect(copy_, &QPushButton::clicked, this, &FilesWithoutHitsDialog::CopyClicked);
  connect(use_, &QPushButton::clicked, this, &FilesWithoutHitsDialog::UseClicked);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  resize(640, 480);
}

void FilesWithoutHitsDialog::Fill(const RunReport& report) {
  headline_->setText(FilesWithoutHitsHeadline(report));
  // paths_ is kept for the Copy and Use buttons, which are enabled only when it is not empty.
  paths_ = FilesWithoutHitsPaths(report);
  model_->setStringList(paths_);
  listTitle_->setText(QStringLiteral("Files searched without a hit (%1):").arg(paths_.size()));
  const auto& failed = report.UnreadableFiles();
  unreadableTitle_->setText(QStringLiteral("Files that could not be read (%1):").arg(failed.size()));
  unreadable_->setRowCount(int(failed.size()));
  for (int r = 0; r < int(failed.size()); ++r) {
    const RunReport::Unreadable& u = failed[size_t(r)];
    // u.index is a position in report.Paths(), giving the path of the file that failed.
    unreadable_->setItem(r, 0, Item(report.Paths()[u.index]));
    unreadable_->setItem(r, 1, Item(u.error));
  }
  unreadable_->resizeColumnToContents(0);
  // An empty section is hidden along with its title.
  unreadableTitle_->setVisible(!failed.empty());
  unreadable_->setVisible(!failed.empty());

  const auto& documents = report.DocumentProblems();
  documentsTitle_->setText(QStringLiteral("Documents not searched whole (%1):").arg(documents.size()));
  documents_->setRowCount(int(documents.size()));
  for (int r = 0; r < int(documents.size()); ++r) {
    const RunReport::DocumentProblem& d = documents[size_t(r)];
    // d.index is a position in report.Paths(), as for unreadable files.
    documents_->setItem(r, 0, Item(report.Paths()[d.index]));
    documents_->setItem(r, 1, Item(DocumentProblemText(d)));
  }
  documents_->resizeColumnToContents(0);
  documentsTitle_->setVisible(!documents.empty());
  documents_->setVisible(!documents.empty());

  const QStringList binary = BinaryFilesWithoutHitsPaths(report);
  binaryTitle_->setText(QStringLiteral("Searched as bytes: binary (%1):").arg(binary.size()));
  binary_->setRowCount(int(binary.size()));
  for (int r = 0; r < int(binary.size()); ++r) binary_->setItem(r, 0, Item(binary[r]));
  // The binary section is hidden when no binary file was searched without a hit.
  binaryTitle_->setVisible(!binary.isEmpty());
  binary_->setVisible(!binary.isEmpty());
  // With no paths to copy or use, both buttons are disabled.
  copy_->setEnabled(!paths_.isEmpty());
  use_->setEnabled(!paths_.isEmpty());
}

}  // namespace tessaly
