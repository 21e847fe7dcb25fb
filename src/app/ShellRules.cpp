/*
 * Shell rules needing no window: the help text, the start-up draw, a cursor file's hot spot, and a
 * file-list row move's step and edge scrolling; only MoveRowAlong changes its argument.
 */
#include "app/ShellRules.h"

#include <QtEndian>
#include <cmath>

#include "filelist/FileListModel.h"

namespace tessaly {

QString HelpText() {
  return QStringLiteral("Questions? Please contact Team Quarnel at ") + QString::fromLatin1(kContactAddress);
}

bool HomePageDrawHits(double r) { return int(std::floor(r * 100.0)) + 1 == 7; }

QPoint CursorHotSpot(const QByteArray& bytes) {
  // ICONDIR (reserved 0, type 2 = cursor, count >= 1), then the first
  // ICONDIRENTRY, whose bytes 4..7 hold the hot spot's x and y.
  if (bytes.size() < 6 + 16) return {-1, -1};
  // A cursor file needs at least 22 bytes, a 6-byte header plus one 16-byte entry, so offsets 10
  // and 12 are that entry's bytes 4 and 6.
  const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
  if (qFromLittleEndian<quint16>(p) != 0 || qFromLittleEndian<quint16>(p + 2) != 2 ||
      qFromLittleEndian<quint16>(p + 4) == 0)
    return {-1, -1};
  return {qFromLittleEndian<quint16>(p + 10), qFromLittleEndian<quint16>(p + 12)};
}

int MoveRowAlong(FileListModel& list, int moving, int hover) {
  const int n = list.rowCount();
  if (moving < 0 || moving >= n || hover < 0 || hover >= n) return moving;
  if (moving == hover) return moving;
  const int step = hover > moving ? 1 : -1;
  // With texts A, A, B, moving 0 and hover 2, row 1 matches and is passed over, and row 2 trades,
  // giving B, A, A and returning 2.
  for (int row = moving + step;; row += step) {
    if (list.Text(row) != list.Text(moving)) {
      const QString carried = list.Text(moving);
      list.SetText(moving, list.Text(row));
      list.SetText(row, carried);
      moving = row;
    }
    if (row == hover) break;
  }
  return moving;
}

int EdgeScrollRow(int y, int viewportHeight, int hover, int rowCount) {
  // A height of 400 gives a band of 100, so y 50 with hover 3 returns 2, and y 350 returns 4.
  const int band = viewportHeight / 4;
  if (y < band) return hover >= 1 && hover < rowCount ? hover - 1 : -1;
  if (y >= viewportHeight - band) return hover >= 0 && hover + 1 < rowCount ? hover + 1 : -1;
  return -1;
}

}  // namespace tessaly
