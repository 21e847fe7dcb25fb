#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "filelist/AddFolder.h"

class QMimeData;

// Files and folders dropped onto the file list from a file manager.
namespace tessaly {

// The paths of a dragged file list (text/uri-list), native, in the order of
// the data. Empty when the data is no such list, or when any entry is not a
// local file: only lists of local files are accepted.
QStringList DroppedLocalPaths(const QMimeData* data);

// Adds the dropped paths in their order. A folder (also one reached through a
// link) is collected with GetSubDirectories2016 and its files of every
// extension added as the folder scan adds them; anything else becomes one
// row holding the path unchanged, also a path that names nothing or cannot
// be read (missing, no rights, a link loop, a name that is not UTF-8): the
// search then says why it cannot read it, where a skipped path would vanish
// without a word. Rows go to sink in batches, in order; onListError receives
// the failure of a folder whose files cannot be listed; hooks.nameSkipped
// counts the names inside dropped folders that cannot be carried.
void AddDroppedPaths(const QStringList& paths, const ScanHooks& hooks,
                     const std::function<void(const QStringList& rows)>& sink,
                     const std::function<void(const QString& description)>& onListError);

}  // namespace tessaly
