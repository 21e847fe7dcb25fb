// The clipboard table on arbitrary rows: every checked row gives exactly its
// path, the padding to the widest path of all rows, and (with line numbers
// shown) a tab and its line cell, then CR LF.
#include <QString>

#include "results/ClipboardTable.h"
#include "search/ResultModel.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: the layout; then rows separated by '\n', each led by a flag
  // byte (bit 0 checked, bits 1-7 a line number, 0 = none).
  const bool lineColumn = data[0] & 1;
  ResultModel model;
  model.RebuildColumns(lineColumn);
  std::vector<ResultRow> rows;
  const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  for (const QByteArray& part : body.split('\n')) {
    if (part.isEmpty()) continue;
    const uchar flags = uchar(part[0]);
    rows.push_back({QString::fromUtf8(part.mid(1)), flags >> 1, bool(flags & 1)});
  }
  model.AppendRows(rows);

  qsizetype w0 = 0;
  for (const ResultRow& r : rows) w0 = std::max(w0, r.path.size());
  QString expected;
  for (int i = 0; i < model.rowCount(); ++i) {
    if (!model.Row(i).checked) continue;
    const QString path = model.CellText(i, 0);
    expected += path;
    if (lineColumn) expected += QString(w0 - path.size(), u' ') + u'\t' + model.CellText(i, 1);
    expected += QStringLiteral("\r\n");
  }
  FUZZ_CHECK(ClipboardTableText(model) == expected);
  return 0;
}
