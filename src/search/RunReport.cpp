/*
 * Gathers what a search run delivered, in list order. Start resets every count and sizes the
 * per-file and per-phrase tables from the paths and the query's phrases. Add folds each
 * FileOutcome into those counts, a per-file state and the shared Hits table, and Finish records
 * how the run ended. The per-file states later answer which files gave no row. Add ignores indexes
 * outside the table Start sized, so Start must come first.
 */
#include "search/RunReport.h"

#include "search/Search.h"

namespace tessaly {

QStringList QueryPhrases(const SearchQuery& query) {
  return query.lineMode ? SplitPhrases(query.searchText) : QStringList{query.searchText};
}

void RunReport::Start(const QStringList& paths, const SearchQuery& query) {
  *this = RunReport();
  started_ = true;
  paths_ = paths;
  query_ = query;
  phrases_ = QueryPhrases(query);
  files_.assign(size_t(paths.size()), FileState::NotSearched);
  perPhrase_.assign(size_t(phrases_.size()), {});
  hits_ = std::make_shared<Hits>();  // reports of the last run keep theirs
  hits_->lineMode = query.lineMode;
  hits_->byPhrase.resize(size_t(phrases_.size()));
}

void RunReport::Add(const FileOutcome& outcome) {
  // Out-of-range indexes are dropped before searched_ is counted.
  if (outcome.index < 0 || size_t(outcome.index) >= files_.size()) return;
  ++searched_;
  FileState& state = files_[size_t(outcome.index)];
  if (outcome.failed) {
    state = FileState::Failed;
    unreadable_.push_back({outcome.index, outcome.error});
    return;
  }
  const SourceInfo& source = outcome.source;
  if (source.problem != SourceInfo::Problem::None)
    documentProblems_.push_back({outcome.index, source.problem, source.reason});
  if (source.kind == ContentKind::Binary) ++binaryFiles_;
  // A hit outranks everything else, and an unextracted document outranks a binary file, so each
  // file lands in exactly one of the lists built from files_.
  state = !outcome.hits.empty()                                  ? FileState::Hit
          : source.problem == SourceInfo::Problem::NotExtracted ? FileState::NotExtracted
          : source.kind == ContentKind::Binary                  ? FileState::BinaryNoHit
                                                                : FileState::NoHit;
  if (outcome.hits.empty()) return;
  ++withHits_;
  rows_ += qsizetype(outcome.hits.size());
  Hits& hits = *hits_;
  const std::vector<qint64>& lines = outcome.hits.lines;
  // at walks outcome.hits.lines group by group; it advances before the validity test, so a skipped
  // group still moves later groups to their own rows.
  qsizetype at = 0;
  for (const PhraseGroup& g : outcome.hits.groups) {
    const qsizetype first = at;
    at += g.rows;
    if (g.phrase < 0 || size_t(g.phrase) >= perPhrase_.size() || g.rows <= 0) continue;
    ++perPhrase_[size_t(g.phrase)].files;
    perPhrase_[size_t(g.phrase)].rows += g.rows;
    Hits::Group group{outcome.index, qsizetype(hits.lines.size()), g.rows};
    if (hits.lineMode) {
      // Copies only lines that exist, and group.rows then counts what was copied. For example,
      // first 2, at 5 and four lines copy entries 2 and 3, so rows becomes 2.
      const qsizetype end = std::min(at, qsizetype(lines.size()));
      if (first < end) hits.lines.insert(hits.lines.end(), lines.begin() + first, lines.begin() + end);
      group.rows = qsizetype(hits.lines.size()) - group.firstLine;
    }
    // byPhrase stores the group's position in groups, not the group itself.
    hits.byPhrase[size_t(g.phrase)].push_back(quint32(hits.groups.size()));
    hits.groups.push_back(group);
  }
}

void RunReport::Finish(bool stopped, double seconds) {
  finished_ = true;
  stopped_ = stopped;
  seconds_ = seconds;
}

std::vector<qsizetype> RunReport::BinaryFilesWithoutHits() const {
  std::vector<qsizetype> out;
  for (size_t i = 0; i < files_.size(); ++i)
    if (files_[i] == FileState::BinaryNoHit) out.push_back(qsizetype(i));
  return out;
}

std::vector<qsizetype> RunReport::FilesWithoutHits() const {
  std::vector<qsizetype> out;
  for (size_t i = 0; i < files_.size(); ++i)
    if (files_[i] == FileState::NoHit) out.push_back(qsizetype(i));
  return out;
}

}  // namespace tessaly
