#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "search/FastSearch.h"

namespace tessaly {

// One hit, as it is handed to the result list and read back from it.
struct ResultRow {
  QString path;
  qint64 line = 0;       // 1-based line number; 0 = no "Line" cell (whole-file mode)
  bool checked = false;  // set only by the user, through the row's check box
  int phrase = -1;       // the phrase that made the row (see PhraseOf); -1 = none recorded
};

// The result list: "Results", or "Results" and "Line" when line numbers are on.
//
// Rows are stored in 16 bytes each (an index into a table of the paths that
// gave rows, the line number, the phrase and the checked flag), in a deque,
// so ten million rows cost 160 MB and growing the list never copies it.
class ResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Drops every row and lays out the columns anew.
  void RebuildColumns(bool withLineColumn);
  bool HasLineColumn() const { return lineColumn_; }

  // Appends rows at the end in one model operation.
  void AppendRows(const std::vector<ResultRow>& rows);
  void AppendRow(const QString& path, qint64 line = 0);

  // A search run's phrases: they get numbers of their own in the list's
  // phrase table, first + j for phrase j, which AppendFileHits records.
  struct SearchPhrases {
    QStringList phrases;  // line mode: the search box's lines; whole-file mode: the whole text
    bool lineMode = false;
    bool matchCase = false;
    int codePage = kWindows1252;  // the page files without a mark were read in
    bool insideDocuments = false;  // documents were searched in their text
  };
  int AddPhrases(SearchPhrases phrases);
  // The rows of several files in one model operation: each file's hits in
  // order, with the phrase of each group (firstPhrase from AddPhrases).
  struct FileRows {
    QString path;
    const FileHits* hits = nullptr;
  };
  void AppendFileHits(const std::vector<FileRows>& files, int firstPhrase);

  void Clear();
  // Removes the given 0-based rows (ascending). A few runs of rows are
  // removed one model operation each, from the last; when that would move
  // too many rows, the kept rows are laid out anew in one reset instead.
  void RemoveRowsAt(const std::vector<int>& ascending);

  ResultRow Row(int i) const;
  const QString& PathOf(int row) const { return paths_[rows_.at(size_t(row)).path]; }
  qint64 LineOf(int row) const { return rows_.at(size_t(row)).line; }
  bool IsChecked(int row) const { return rows_.at(size_t(row)).flags & kChecked; }
  // The phrase that made the row: an index for PhraseText and PhraseSearch,
  // or -1 when none was recorded (rows not made by a search).
  int PhraseOf(int row) const { return int(rows_.at(size_t(row)).flags & kPhraseMask) - 1; }
  QString PhraseText(int phrase) const;
  // The search that a phrase belongs to (its phrases, mode and case rule),
  // and the phrase's place among that search's phrases.
  const SearchPhrases& PhraseSearch(int phrase) const;
  int PlaceInSearch(int phrase) const;

  // Every row, copied: for small lists and tests; a long list is read row by
  // row (PathOf, LineOf, IsChecked) or path by path (ForEachPath).
  std::vector<ResultRow> Rows() const;

  // The table of paths that rows refer to: callers that work out something
  // per path (a filter, an encoding) do it once per entry, not per row.
  // An entry may no longer have rows (after a filter).
  qsizetype PathCount() const { return qsizetype(paths_.size()); }
  const QString& PathAt(qsizetype pathIndex) const { return paths_[size_t(pathIndex)]; }
  quint32 PathIndexOf(int row) const { return rows_.at(size_t(row)).path; }

  QString ColumnTitle(int column) const;
  // Text of cell (row, column): the path, or the line number ("" when unset).
  QString CellText(int row, int column) const;
  void SetChecked(int row, bool checked);
  // Sets the checked flag of every row, or of the given 0-based rows
  // (ascending), with one change signal per run of consecutive rows.
  void SetAllChecked(bool checked);
  void SetCheckedRows(const std::vector<int>& ascendingRows, bool checked);

 private:
  static constexpr quint32 kChecked = 0x8000'0000u;
  static constexpr quint32 kPhraseMask = 0x7FFF'FFFFu;
  struct StoredRow {
    quint32 path;   // index into paths_
    quint32 flags;  // kChecked | (phrase + 1)
    qint64 line;
  };
  static_assert(sizeof(StoredRow) == 16);

  static void SetCheckedFlag(quint32& flags, bool checked) { flags = checked ? (flags | kChecked) : (flags & ~kChecked); }
  quint32 PathIndex(const QString& path);
  void ResetRows(std::deque<StoredRow> rows);

  std::deque<StoredRow> rows_;
  // Paths of the rows; a path is added when a row of a new file arrives, so
  // many rows of one file share one entry. Cleared with the rows.
  std::vector<QString> paths_;
  // Phrases of the searches whose rows were appended, each under its first
  // number (the phrase numbers of a search are consecutive).
  std::vector<std::pair<int, SearchPhrases>> searches_;
  int phraseCount_ = 0;
  bool lineColumn_ = false;
};

}  // namespace tessaly
