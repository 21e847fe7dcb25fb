#pragma once
#include <QString>
#include <functional>
#include <vector>

// The row filters over either list: remove the rows whose first cell does, or
// does not, contain a text, case ignored.
namespace tessaly {

class FileListModel;
class ResultModel;

// The 0-based numbers (ascending) of the rows among count whose text, read
// through textOf, contains x (containing true) or does not (containing
// false). Containment ignores case (QString::toLower on both sides); an empty
// text contains no x. Every row is tested before anything is returned.
std::vector<int> MarkRows(int count, const std::function<QString(int)>& textOf, const QString& x,
                          bool containing);

// Removes every row whose first cell contains x, case ignored. All rows are
// tested first, then the marked ones are removed, one model operation per run
// of consecutive rows (a list cut into more than a thousand runs is reset to
// its kept rows instead); the rows that stay keep their order and checked
// flags. The result list's "Line" cells are never looked at.
void RemoveRowsContaining(FileListModel& list, const QString& x);
void RemoveRowsContaining(ResultModel& list, const QString& x);

// As RemoveRowsContaining, for the rows whose first cell does not contain x.
void RemoveRowsNotContaining(FileListModel& list, const QString& x);
void RemoveRowsNotContaining(ResultModel& list, const QString& x);

}  // namespace tessaly
