#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "search/SearchRun.h"

// What a search run gave, file by file and phrase by phrase: the counts the
// window shows after a run and the reports on the last run (which phrase hit
// how often, which files gave no row). Filled in list order as outcomes are
// delivered, so it describes exactly what reached the result list, also after
// a stop; later changes to the list (filters, clearing) do not change it.
namespace tessaly {

class RunReport {
 public:
  // A new run over paths; phrases are the query's (see QueryPhrases).
  void Start(const QStringList& paths, const SearchQuery& query);
  // The outcome of the next file in list order.
  void Add(const FileOutcome& outcome);
  // The run has ended: stopped early (after the last file added) or not.
  void Finish(bool stopped, double seconds);

  bool HasRun() const { return started_; }
  bool Running() const { return started_ && !finished_; }
  const QStringList& Paths() const { return paths_; }
  const QStringList& Phrases() const { return phrases_; }
  const SearchQuery& Query() const { return query_; }

  struct PhraseCount {
    qsizetype files = 0;  // files with at least one row of the phrase
    qsizetype rows = 0;
  };
  // One element per phrase, in phrase order.
  const std::vector<PhraseCount>& PerPhrase() const { return perPhrase_; }

  qsizetype FilesSearched() const { return searched_; }  // read or failed
  qsizetype FilesWithHits() const { return withHits_; }
  qsizetype Rows() const { return rows_; }
  double Seconds() const { return seconds_; }
  bool Stopped() const { return stopped_; }
  // Index (0-based) of the last file searched before the stop; -1 when none.
  qsizetype LastSearched() const { return searched_ - 1; }

  // Files that were read and gave no row, in list order (indexes into Paths).
  std::vector<qsizetype> FilesWithoutHits() const;
  struct Unreadable {
    qsizetype index = 0;
    QString error;
  };
  // Files that could not be read, in list order, with the reader's reason.
  const std::vector<Unreadable>& UnreadableFiles() const { return unreadable_; }

  // Documents whose text could not be extracted (no rows; not in
  // FilesWithoutHits) or passed the size limit (searched up to it), in list
  // order, with the reason.
  struct DocumentProblem {
    qsizetype index = 0;
    SourceInfo::Problem problem = SourceInfo::Problem::None;
    QString reason;
  };
  const std::vector<DocumentProblem>& DocumentProblems() const { return documentProblems_; }
  // Files that are neither text nor a known document, searched as bytes:
  // how many, and those that gave no row (not in FilesWithoutHits).
  qsizetype BinaryFiles() const { return binaryFiles_; }
  std::vector<qsizetype> BinaryFilesWithoutHits() const;
  // Which phrase gave which rows in which file. Only appended to while the
  // run goes on, and replaced (not changed) when the next run starts, so a
  // report made from it may keep it and read the part that was there.
  struct Hits {
    struct Group {
      qsizetype file = 0;       // index into Paths
      qsizetype firstLine = 0;  // line mode: where the group's rows begin in lines
      qsizetype rows = 0;
    };
    bool lineMode = false;
    std::vector<Group> groups;   // in list order
    std::vector<qint64> lines;   // line mode: the rows' line numbers, group by group
    std::vector<std::vector<quint32>> byPhrase;  // each phrase's groups, in list order
  };
  std::shared_ptr<const Hits> PhraseHits() const { return hits_; }

 private:
  enum class FileState : unsigned char { NotSearched, NoHit, Hit, Failed, NotExtracted, BinaryNoHit };

  bool started_ = false, finished_ = false, stopped_ = false;
  QStringList paths_, phrases_;
  SearchQuery query_;
  std::vector<FileState> files_;
  std::vector<PhraseCount> perPhrase_;
  std::vector<Unreadable> unreadable_;
  std::vector<DocumentProblem> documentProblems_;
  qsizetype binaryFiles_ = 0;
  std::shared_ptr<Hits> hits_ = std::make_shared<Hits>();
  qsizetype searched_ = 0, withHits_ = 0, rows_ = 0;
  double seconds_ = 0;
};

// The phrases of a query as rows name them: the search box's lines in line
// mode, the whole text as one phrase in whole-file mode.
QStringList QueryPhrases(const SearchQuery& query);

}  // namespace tessaly
