/*
 * Backs the result list with compact rows, each holding an index into a path table, a line and a
 * flags word that packs the checked bit with phrase + 1. Rows enter through AppendRows or
 * AppendFileHits, which share paths through PathIndex and send one insert notification per batch;
 * removals and resets run under the matching model signals. Phrase numbers lead back to their
 * search through searches_, which is sorted by first number and searched by binary search.
 */
#include "search/ResultModel.h"

#include "common/Error.h"
#include "common/RowRuns.h"

namespace tessaly {

// A flat table: only the invisible root has rows.
int ResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : (lineColumn_ ? 2 : 1);
}

// Throws for a row outside the list, naming it 1-based. Any column but 0 gives the line, or an
// empty text when the line is 0.
QString ResultModel::CellText(int row, int column) const {
  if (row < 0 || size_t(row) >= rows_.size())
    throw TessalyError(QStringLiteral("Invalid row number %1 in the result list").arg(row + 1));
  const StoredRow& r = rows_[size_t(row)];
  if (column == 0) return paths_[r.path];
  return r.line > 0 ? QString::number(r.line) : QString();
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
  // No tool tip of its own: the list's hint shows over the rows too.
  if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
  if (role == Qt::CheckStateRole && index.column() == 0) return IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
  return {};
}

bool ResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::CheckStateRole || index.column() != 0) return false;
  // Any value other than Qt::Checked, partial included, unchecks the row.
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

void ResultModel::SetChecked(int row, bool checked) {
  // at() throws on a bad row before any signal is sent.
  SetCheckedFlag(rows_.at(size_t(row)).flags, checked);
  const QModelIndex at = index(row, 0);
  emit dataChanged(at, at, {Qt::CheckStateRole});
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QString ResultModel::ColumnTitle(int column) const {
  return column == 0 ? QStringLiteral("Results") : QStringLiteral("Line");
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Titles only sections that exist, so "Line" appears only while the line column is on.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount())
    return ColumnTitle(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

void ResultModel::RebuildColumns(bool withLineColumn) {
  // A reset, since the column count may change; searches_ and phraseCount_ are kept.
  beginResetModel();
  rows_ = {};
  paths_ = {};
  lineColumn_ = withLineColumn;
  endResetModel();
}

quint32 ResultModel::PathIndex(const QString& path) {
  // Rows come file by file, so a new row's path is the last one or new.
  if (paths_.empty() || paths_.back() != path) paths_.push_back(path);
  // A path that comes back after another file gets a second entry.
  return quint32(paths_.size() - 1);
}

void ResultModel::AppendRows(const std::vector<ResultRow>& rows) {
  if (rows.empty()) return;
  const int first = int(rows_.size());
  // One insert covers the whole batch: three rows added to five are rows 5 to 7.
  beginInsertRows({}, first, first + int(rows.size()) - 1);
  // phrase + 1 turns -1 into a flags value of 0, which reads back as -1.
  for (const ResultRow& r : rows)
    rows_.push_back({PathIndex(r.path), (r.checked ? kChecked : 0u) | quint32(r.phrase + 1), r.line});
  endInsertRows();
}

void ResultModel::AppendRow(const QString& path, qint64 line) { AppendRows({ResultRow{path, line, false}}); }

int ResultModel::AddPhrases(SearchPhrases phrases) {
  const int first = phraseCount_;
  // Numbers only grow, so searches_ stays sorted by first: searches of 3 and then 2 phrases start
  // at 0 and 3.
  phraseCount_ += int(phrases.phrases.size());
  searches_.emplace_back(first, std::move(phrases));
  return first;
}

const ResultModel::SearchPhrases& ResultModel::PhraseSearch(int phrase) const {
  // The last search that starts at or before phrase holds it.
  auto it = std::upper_bound(searches_.begin(), searches_.end(), phrase,
                             [](int p, const auto& search) { return p < search.first; });
  // upper_bound finds the first search that starts after phrase, and the one before it holds the
  // phrase. With searches at 0 and 3, phrase 4 falls in the search at 3. Only negative numbers, or
  // no search at or before phrase, throw.
  if (phrase < 0 || it == searches_.begin()) throw TessalyError(QStringLiteral("No phrase %1").arg(phrase));
  return std::prev(it)->second;
}

int ResultModel::PlaceInSearch(int phrase) const {
  auto it = std::upper_bound(searches_.begin(), searches_.end(), phrase,
                             [](int p, const auto& search) { return p < search.first; });
  if (phrase < 0 || it == searches_.begin()) throw TessalyError(QStringLiteral("No phrase %1").arg(phrase));
  // Phrase 4 in the search that starts at 3 is its phrase 1.
  return phrase - std::prev(it)->first;
}

QString ResultModel::PhraseText(int phrase) const {
  auto it = std::upper_bound(searches_.begin(), searches_.end(), phrase,
                             [](int p, const auto& search) { return p < search.first; });
  // Unlike PhraseSearch, an unknown number gives an empty text, and value() also gives one for a
  // place past the search's phrases.
  if (phrase < 0 || it == searches_.begin()) return {};
  const auto& [first, search] = *std::prev(it);
  return search.phrases.value(phrase - first);
}

void ResultModel::AppendFileHits(const std::vector<FileRows>& files, int firstPhrase) {
  size_t total = 0;
  // Counting first lets one insert notification cover every file.
  for (const FileRows& f : files) total += f.hits->lines.size();
  if (total == 0) return;
  const int first = int(rows_.size());
  beginInsertRows({}, first, first + int(total) - 1);
  for (const FileRows& f : files) {
    // A file without lines adds no path entry.
    if (f.hits->lines.empty()) continue;
    const quint32 path = PathIndex(f.path);
    size_t at = 0;
    for (const PhraseGroup& g : f.hits->groups) {
      // Each group owns the next g.rows lines, all unchecked, under phrase firstPhrase + g.phrase.
      const quint32 flags = quint32(firstPhrase + g.phrase + 1);
      for (qsizetype k = 0; k < g.rows; ++k) rows_.push_back({path, flags, f.hits->lines[at++]});
    }
    // Hits beyond the groups (none from the engines) keep no phrase.
    for (; at < f.hits->lines.size(); ++at) rows_.push_back({path, 0u, f.hits->lines[at]});
  }
  endInsertRows();
}

void ResultModel::Clear() {
  // No reset when the list is already empty; columns and phrases stay.
  if (rows_.empty()) return;
  beginResetModel();
  rows_ = {};
  paths_ = {};
  endResetModel();
}

void ResultModel::ResetRows(std::deque<StoredRow> rows) {
  // paths_ is kept, because the new rows still index into it.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void ResultModel::RemoveRowsAt(const std::vector<int>& ascending) {
  if (ascending.empty()) return;
  if (RemoveRunByRun(ascending, rows_.size())) {
    // Each run from first to last is erased inclusively. Going from the last run leaves the row
    // numbers of earlier runs unchanged: for rows 2, 3 and 7, row 7 goes first, then rows 2 to 3.
    ForEachRunFromLast(ascending, [this](int first, int last) {
      beginRemoveRows({}, first, last);
      rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
      endRemoveRows();
    });
    return;
  }
  std::deque<StoredRow> kept;
  size_t next = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    // Walks the rows and the removal list together, dropping a row when it is the next number to
    // remove.
    if (next < ascending.size() && size_t(ascending[next]) == i) ++next;
    else kept.push_back(rows_[i]);
  }
  ResetRows(std::move(kept));
}

ResultRow ResultModel::Row(int i) const {
  const StoredRow& r = rows_.at(size_t(i));
  return {paths_[r.path], r.line, bool(r.flags & kChecked), int(r.flags & kPhraseMask) - 1};
}

std::vector<ResultRow> ResultModel::Rows() const {
  std::vector<ResultRow> all;
  all.reserve(rows_.size());
  for (int i = 0; i < int(rows_.size()); ++i) all.push_back(Row(i));
  return all;
}

}  // namespace tessaly

namespace tessaly {

void ResultModel::SetAllChecked(bool checked) {
  if (rows_.empty()) return;
  for (StoredRow& r : rows_) SetCheckedFlag(r.flags, checked);
  emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, 0), {Qt::CheckStateRole});
}

void ResultModel::SetCheckedRows(const std::vector<int>& ascendingRows, bool checked) {
  // Because the input is ascending, checking its two ends bounds every row.
  if (!ascendingRows.empty() && (ascendingRows.front() < 0 || size_t(ascendingRows.back()) >= rows_.size()))
    throw TessalyError(QStringLiteral("Invalid row number in the result list"));
  size_t begin = 0;
  while (begin < ascendingRows.size()) {
    // Extends end over consecutive numbers: rows 1, 2, 3 and 7 send one signal for 1 to 3, then
    // one for 7.
    size_t end = begin + 1;
    while (end < ascendingRows.size() && ascendingRows[end] == ascendingRows[end - 1] + 1) ++end;
    const int first = ascendingRows[begin], last = ascendingRows[end - 1];
    for (int row = first; row <= last; ++row) SetCheckedFlag(rows_[size_t(row)].flags, checked);
    emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole});
    begin = end;
  }
}

}  // namespace tessaly
