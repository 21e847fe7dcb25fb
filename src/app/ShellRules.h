#pragma once
#include <QByteArray>
#include <QPoint>
#include <QString>

// Rules of the application shell that need no window: the maker's addresses,
// the start-up draw of the home page, pointer files and the row move of the
// file list.
namespace tessaly {

class FileListModel;

inline constexpr const char* kHomePageAddress = "https://quarnel.example/";
inline constexpr const char* kContactAddress = "https://quarnel.example/contact";

// The text of the "Help" box.
QString HelpText();

// The start-up draw: n = floor(r * 100) + 1 for a uniform r in [0, 1); the
// home page opens when n is 7, one start in a hundred.
bool HomePageDrawHits(double r);

// The hot spot stored in the first entry of a Windows cursor file (.cur);
// (-1, -1), meaning the image's centre, for anything else.
QPoint CursorHotSpot(const QByteArray& fileBytes);

// One row move step of the file list: the path of row `moving` (0-based)
// travels toward row `hover` one place per row crossed, trading texts with each
// row on the way whose text differs from its own (a row with the same text is
// passed over). Returns the row that holds the moving path afterwards; that is
// `moving` when nothing changed. Rows out of range change nothing.
int MoveRowAlong(FileListModel& list, int moving, int hover);

// Edge scrolling of a row move, decided by where the pointer stands in the
// list: in the top quarter of the visible rows' area the row above `hover` is
// to be made visible, in the bottom quarter the row below it. Returns that row
// (0-based), or -1 when nothing is to scroll (middle of the list, or no such
// row).
int EdgeScrollRow(int y, int viewportHeight, int hover, int rowCount);

}  // namespace tessaly
