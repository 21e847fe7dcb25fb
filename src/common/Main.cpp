/*
 * Small path helpers: an existence test through file metadata, one-pass separator collapsing with
 * a platform-chosen lead, the last path component, and a title cut at blanks.
 */
#include "common/Main.h"

#include <QDir>
#include <QFileInfo>

namespace tessaly {

bool PathExists(const QString& path) {
  // An empty name, or one holding a NUL, cannot name a file, so it is refused before QFileInfo
  // sees it.
  if (path.isEmpty() || path.contains(QChar(0))) return false;
  const QFileInfo info(path);
  return info.exists() && info.lastModified().isValid();
}

namespace {
// Single pass: each pair of separators becomes one; the pass is not repeated.
QString CollapsePairs(QStringView text, QChar sep) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    out.append(text[i]);
    // Skipping the second of a pair makes the pairs non-overlapping: "///" gives "//", because the
    // third separator is copied as a new start.
    if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep) ++i;
  }
  return out;
}
}  // namespace

QString NormalizePathWith(const QString& path, QChar sep, bool networkPaths) {
  if (path.isEmpty() || path[0] != sep) return CollapsePairs(path, sep);
  qsizetype start = 1;
  while (start < path.size() && path[start] == sep) ++start;
  const QString lead = networkPaths ? QString(2, sep) : QString(1, sep);
  return lead + CollapsePairs(QStringView(path).mid(start), sep);
}

QChar NativeSeparator() { return QDir::separator(); }

QString NormalizePath(const QString& path) {
#ifdef Q_OS_WIN
  return NormalizePathWith(path, QLatin1Char('\\'), true);
#else
  return NormalizePathWith(path, QLatin1Char('/'), false);
#endif
}

QString FileNameOfPath(const QString& path) {
  const qsizetype cut = path.lastIndexOf(NativeSeparator());
  return cut < 0 ? path : path.mid(cut + 1);
}

QString SetAppTitle(const QString& productName) {
  QString title = productName;
  if (!title.contains(QLatin1Char(' '))) return title;
  do {
    const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
    if (blank < 0) break;
    // The loop always cuts at least once, so "Tessaly Pro" becomes "Tessaly" although it is short.
    title.truncate(blank);
  } while (title.size() > 40);
  return title;
}

}  // namespace tessaly
