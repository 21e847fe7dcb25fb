#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QListView;
class QPushButton;
class QStringListModel;
class QTableWidget;

namespace tessaly {

class RunReport;

// "Phrase Summary...": a table of the last run's phrases (phrase, files with
// a hit, rows), the phrases found nowhere first and marked. Its texts come
// from RunReportText; the window handles "Copy" and "Save As..." (seams).
class PhraseSummaryDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PhraseSummaryDialog(QWidget* parent = nullptr);
  // Shows report as it stands now.
  void Fill(const RunReport& report);
  // The table as tab-separated text, as filled.
  const QString& TableText() const { return tableText_; }

  QLabel* Headline() const { return headline_; }
  QTableWidget* Table() const { return table_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* SaveButton() const { return save_; }

 signals:
  void CopyClicked();
  void SaveClicked();

 private:
  QLabel* headline_;
  QTableWidget* table_;
  QPushButton* copy_;
  QPushButton* save_;
  QString tableText_;
};

// "Files Without Hits...": the files of the last run's list that were
// searched and gave no row, in list order, and apart from them the files
// that could not be read, with the reader's reason.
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
  QPushButton* copy_;
  QPushButton* use_;
  QStringList paths_;
};

}  // namespace tessaly
