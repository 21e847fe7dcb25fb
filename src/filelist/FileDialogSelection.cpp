#include "filelist/FileDialogSelection.h"

#include <QDir>

#include "common/Main.h"

namespace tessaly {

namespace {

// The folder part of a native path: everything before its last separator, or
// the separator itself when that is the first character (the root).
QString FolderOf(const QString& path, QChar sep) {
  const qsizetype cut = path.lastIndexOf(sep);
  if (cut < 0) return QString();
  if (cut == 0) return QString(sep);
#ifdef Q_OS_WIN
  if (cut == 2 && path[1] == u':') return path.left(3);  // "C:\"
#endif
  return path.left(cut);
}

// Whether folder holds path (or is it), compared part by part.
bool Holds(const QString& folder, const QString& path, QChar sep) {
  return path.startsWith(folder) &&
         (path.size() == folder.size() || folder.endsWith(sep) || path[folder.size()] == sep);
}

// The nearest folder that holds both a and b.
QString CommonFolder(const QString& a, const QString& b, QChar sep) {
  if (Holds(a, b, sep)) return a;
  if (Holds(b, a, sep)) return b;
  qsizetype i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return FolderOf(a.left(i), sep);
}

}  // namespace

QStringList SelectionParts(const QStringList& picked) {
  if (picked.isEmpty()) return {};
  const QChar sep = NativeSeparator();
  QStringList paths;
  paths.reserve(picked.size());
  for (const QString& p : picked) paths << QDir::toNativeSeparators(p);
  if (paths.size() == 1) return paths;

  QString folder = FolderOf(paths[0], sep);
  for (qsizetype i = 1; i < paths.size(); ++i) folder = CommonFolder(folder, FolderOf(paths[i], sep), sep);
  QStringList parts{folder};
  const qsizetype skip = folder.isEmpty() ? 0 : folder.size() + (folder.endsWith(sep) ? 0 : 1);
  for (const QString& p : paths) parts << p.mid(skip);
  return parts;
}

qsizetype SelectionBufferChars(const QStringList& parts) {
  if (parts.isEmpty()) return 0;
  qsizetype chars = 1;  // the final NUL
  for (const QString& part : parts) chars += part.size() + 1;
  return chars;
}

bool SelectionFitsNameBuffer(const QStringList& parts) {
  return SelectionBufferChars(parts) <= kDialogNameBufferChars;
}

QString JoinedSelectionPath(const QStringList& parts, qsizetype i) {
  // No common folder: the name is the whole pick (a separator in front would
  // make "C:\a.txt" a network path).
  if (parts[0].isEmpty()) return parts[i];
  return NormalizePath(parts[0] + NativeSeparator() + parts[i]);
}

}  // namespace tessaly
