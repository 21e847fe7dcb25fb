#pragma once
#include <QChar>
#include <QString>

// General routines shared by several parts of the program.
namespace tessaly {

// True when the date and time of last change of the named file or folder can
// be read; false on any failure (missing, malformed or empty name). Never throws.
bool PathExists(const QString& path);

// Collapses doubled separators in one left-to-right pass over non-overlapping
// pairs (so a run of three becomes two). A path that begins with a separator
// keeps exactly two leading separators when networkPaths is true (Windows
// network path) and exactly one otherwise (Linux).
QString NormalizePathWith(const QString& path, QChar separator, bool networkPaths);

// NormalizePathWith for this platform's native separator and rules.
QString NormalizePath(const QString& path);

// The part of path after its last native separator; path itself without one.
QString FileNameOfPath(const QString& path);

// The native separator: "/" on Linux, "\" on Windows.
QChar NativeSeparator();

// Application title from the product name: cut at the last blank at least once,
// until at most 40 characters remain. A name without a blank is its own title.
QString SetAppTitle(const QString& productName);

// The product name, caption of the main window.
inline const char* kProductName = "Tessaly";

}  // namespace tessaly
