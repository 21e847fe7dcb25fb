/*
 * Turns a drop from a file manager into rows of the file list. DroppedLocalPaths takes the dropped
 * URLs as native paths, and AddDroppedPaths walks them in order. A folder is expanded with
 * GetSubDirectories2016 and then AddFilesOfFolders, while any other path is collected and handed
 * to sink as it is.
 */
#include "filelist/DropFiles.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "common/Main.h"

namespace tessaly {

QStringList DroppedLocalPaths(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  QStringList paths;
  paths.reserve(urls.size());
  for (const QUrl& url : urls) {
    // A single URL that is not local rejects the whole drop, not only that entry.
    if (!url.isLocalFile()) return {};
    paths << QDir::toNativeSeparators(url.toLocalFile());
  }
  return paths;
}

namespace {

bool IsFolder(const QString& path) {
  // Any path whose status cannot be read counts as a file. status follows links, so a link to a
  // folder counts as a folder.
  if (path.isEmpty() || path.contains(QChar(0))) return false;
  std::error_code ec;
#ifdef Q_OS_WIN
  const std::filesystem::file_status st = std::filesystem::status(path.toStdWString(), ec);
#else
  const QByteArray bytes = QFile::encodeName(path);
  const std::filesystem::file_status st = std::filesystem::status(std::string(bytes.constData(), size_t(bytes.size())), ec);
#endif
  return !ec && st.type() == std::filesystem::file_type::directory;
}

}  // namespace

void AddDroppedPaths(const QStringList& paths, const ScanHooks& hooks,
                     const std::function<void(const QStringList&)>& sink,
                     const std::function<void(const QString&)>& onListError) {
  QStringList files;  // consecutive dropped files, appended together
  auto flush = [&] {
    if (files.isEmpty()) return;
    sink(files);
    files.clear();
  };
  for (const QString& p : paths) {
    if (!IsFolder(p)) {
      files << p;
      continue;
    }
    // Pending files go out before the folder's files so rows keep the drop order: for a.txt, dir,
    // b.txt, sink gets a.txt, then dir's files, then b.txt.
    flush();
    // GetSubDirectories2016 expects each entry to end in a separator.
    QStringList folders{p + NativeSeparator()};
    GetSubDirectories2016(folders, true, hooks);
    AddFilesOfFolders(folders, QStringLiteral("*.*"), sink, onListError, hooks.nameSkipped);
  }
  flush();
}

}  // namespace tessaly
