#pragma once
#include <QString>
#include <QStringList>

namespace tessaly {

// Names (not paths) of the files directly in folder that match the wildcard
// pattern, hidden files included, folders left out, in the platform's listing
// order. "*.*" matches every name, with or without a point. Empty when the
// folder is missing or holds no match.
QStringList ListFilesInFolder(const QString& folder, const QString& pattern);

}  // namespace tessaly
