#pragma once
#include <QAbstractItemModel>
#include <QDialog>
#include <QString>
#include <QStringList>

#include "results/PhraseDetails.h"

class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStringListModel;
class QTableWidget;
class QTreeView;

namespace tessaly {

class RunReport;

// A text from the user or a file as a tool tip: escaped, so that it shows as
// it is and never as markup.
QString PlainToolTip(const QString& text);

// The summary per phrase as a two-level model: each phrase of the run (those
// found nowhere first), under it the files it was found in. Columns:
// phrase or file, files with a hit, rows, and the file's line numbers (line
// mode). Rows are made when a view asks for them: nothing is kept per file
// or per line, so 10,000 phrases over a million rows cost no more than the
// run's report already holds.
class PhraseSummaryModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  using QAbstractItemModel::QAbstractItemModel;
  void SetDetails(const PhraseDetails* details);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Where an index points: the summary line (a phrase) and the file under
  // it (-1 for the phrase's own row); line -1 for no index.
  struct Place {
    qsizetype line = -1;
    qsizetype file = -1;
  };
  Place PlaceOf(const QModelIndex& index) const;

  // The line numbers as the "Lines" cell shows them: the first ones, then
  // how many there are in all.
  static QString LineList(std::span<const qint64> lines);

 private:
  const PhraseDetails* details_ = nullptr;
};

// "Phrase Summary...": the phrases of the last run (phrase, files with a
// hit, rows), the phrases found nowhere first and marked, each opening to
// the files it was found in. Its texts come from RunReportText and
// PhraseDetails; the window handles the buttons and the menu (seams).
class PhraseSummaryDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PhraseSummaryDialog(QWidget* parent = nullptr);
  ~PhraseSummaryDialog() override;
  // Shows report as it stands now.
  void Fill(const RunReport& report);
  // The table as tab-separated text, as filled.
  const QString& TableText() const { return tableText_; }
  // The phrases and their files, as filled.
  const PhraseDetails& Details() const { return details_; }
  // The first phrase (a phrase found nowhere, if any) in view and current.
  void ScrollToTop();
  // The current phrase or file (line -1 when none).
  PhraseSummaryModel::Place CurrentPlace() const;
  // The right-click menu for the current place; the caller owns it.
  QMenu* ContextMenu();

  QLabel* Headline() const { return headline_; }
  QTreeView* Table() const { return table_; }
  PhraseSummaryModel* Model() const { return model_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* CopyDetailsButton() const { return copyDetails_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* SaveDetailsButton() const { return saveDetails_; }
  QPushButton* SaveWorkbookButton() const { return saveWorkbook_; }

 signals:
  void CopyClicked();
  void SaveClicked();
  void CopyDetailsClicked();
  void SaveDetailsClicked();
  void SaveWorkbookClicked();
  // F3 (or the menu): the hit pane on the current phrase or file.
  void HitLinesWanted();
  void KeepRowsWanted(const QString& phrase);
  void RemoveRowsWanted(const QString& phrase);

 private:
  QLabel* headline_;
  QTreeView* table_;
  PhraseSummaryModel* model_;
  QPushButton* copy_;
  QPushButton* copyDetails_;
  QPushButton* save_;
  QPushButton* saveDetails_;
  QPushButton* saveWorkbook_;
  QString tableText_;
  PhraseDetails details_;
};

// "Files Without Hits...": the files of the last run's list that were
// searched and gave no row, in list order, and apart from them the files
// that could not be read, with the reader's reason, the documents whose text
// could not be searched (or only in part), with theirs, and the binary files
// searched as bytes that gave no row.
class FilesWithoutHitsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit FilesWithoutHitsDialog(QWidget* parent = nullptr);
  void Fill(const RunReport& report);
  // The files without hits, as filled.
  const QStringList& Paths() const { return paths_; }

  QLabel* Headline() const { return headline_; }
  QListView* List() const { return list_; }
  QTableWidget* Unreadable() const { return unreadable_; }
  QTableWidget* Documents() const { return documents_; }
  QTableWidget* Binary() const { return binary_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* UseButton() const { return use_; }

 signals:
  void CopyClicked();
  void UseClicked();

 private:
  QLabel* headline_;
  QLabel* listTitle_;
  QListView* list_;
  QStringListModel* model_;
  QLabel* unreadableTitle_;
  QTableWidget* unreadable_;
  QLabel* documentsTitle_;
  QTableWidget* documents_;
  QLabel* binaryTitle_;
  QTableWidget* binary_;
  QPushButton* copy_;
  QPushButton* use_;
  QStringList paths_;
};

}  // namespace tessaly
