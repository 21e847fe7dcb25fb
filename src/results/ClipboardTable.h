#pragma once
#include <QString>

// The clipboard text table of the checked result rows.
namespace tessaly {

class ResultModel;

// One line per checked row, in list order, no header. Each cell but the last
// is padded with spaces to its column's width (the longest cell of that
// column over all rows, checked or not, in UTF-16 code units) and followed by
// a tab; the last cell stands bare, so a line ends in its last cell's text,
// or in the tab before an empty last cell. Every line ends with CR LF. No
// checked row gives an empty text.
QString ClipboardTableText(const ResultModel& list);

}  // namespace tessaly
