#pragma once
#include <QString>

// The row filters over either list: remove the rows whose first cell does, or
// does not, contain a text, case ignored.
namespace tessaly {

class FileListModel;
class ResultModel;

// Removes every row whose first cell contains x, case ignored: both sides
// lower-cased by the search's one lower-casing (LowerCase); an empty cell
// contains no x. All rows are tested first, then the marked ones are removed
// (see the models' RemoveRowsAt); the rows that stay keep their order and
// checked flags. The result list's "Line" cells are never looked at.
void RemoveRowsContaining(FileListModel& list, const QString& x);
void RemoveRowsContaining(ResultModel& list, const QString& x);

// As RemoveRowsContaining, for the rows whose first cell does not contain x.
void RemoveRowsNotContaining(FileListModel& list, const QString& x);
void RemoveRowsNotContaining(ResultModel& list, const QString& x);

// The result list's rows by the phrase that made them (ResultModel::PhraseOf),
// a phrase being known by its text: the same text in several runs is one
// phrase. RemoveRowsOfPhrase removes every row made by a phrase of that text;
// KeepRowsOfPhrase removes every other row (those of other phrases and those
// that name none). Same removal as the filters above.
void RemoveRowsOfPhrase(ResultModel& list, const QString& phrase);
void KeepRowsOfPhrase(ResultModel& list, const QString& phrase);

}  // namespace tessaly
