#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The folder scan: collect a folder tree breadth-first, then list the files of
// every collected folder. Widget-free: the caller hands in how to keep the
// window alive and where the scan's own failures are shown.
namespace tessaly {

// Folder paths, the chosen folder included, count as too deep from this
// length on (with their trailing separator): they stay in the set but are not
// descended into. Together with the loop test below it keeps link loops finite.
inline constexpr qsizetype kMaxFolderPathChars = 260;

struct ScanHooks {
  // The yield: runs the window's pending events.
  std::function<void()> processEvents;
  // Shows a failure of GetSubDirectories2016 in the scan's own error box;
  // step is the number of the failing step. The scan goes on afterwards.
  std::function<void(const QString& description, int step)> reportError;
  // Called once for each subfolder or file left out because its name is
  // not valid in the system's encoding of names (bytes that are not UTF-8 on
  // Linux): no path could name it, so the caller can say how many there were.
  std::function<void()> nameSkipped;
};

// The plain message that tells, at the end of a scan, how many names were
// left out because they are not valid UTF-8 (count > 0).
QString SkippedNamesText(qsizetype count);

// The folder browser, opened at start ("" = its default place). Returns the
// chosen folder with native separators, or "" on Cancel. browse is the
// platform's dialog: (title, start) -> chosen path or "".
QString BrowseForFolder(const std::function<QString(const QString& title, const QString& start)>& browse,
                        const QString& title, const QString& start);

// Extends folders (each entry ends in a native separator) in place with
// every accepted folder below its entries, breadth-first: the entries
// themselves, then their subfolders (those of the first parent first, each
// parent's in the platform's listing order), then the next level, and so on.
// Recurse = false adds one level only.
// - Entries that cannot be listed because of missing rights or because they
//   are gone are removed; only one that is gone is reported (step 110).
// - A subfolder is left out, with everything below it, when its name is 260
//   characters or longer, HasOddChars, holds "?", cannot be written in the
//   system code page, or when it is (through a link) the same folder as its
//   parent or one of the parent's ancestors.
// - An entry whose path is kMaxFolderPathChars or longer stays but is not
//   descended into.
// - Hidden folders are scanned; on Windows a folder that is hidden and system
//   (and not a drive root) is not.
// hooks.processEvents runs once per folder visited, once per subfolder
// listed and once per folder added; other failures go to hooks.reportError.
void GetSubDirectories2016(QStringList& folders, bool recurse, const ScanHooks& hooks);

// True when name holds a control character (below 32, or 127 to 159) or "?".
// Every other character is accepted.
bool HasOddChars(const QString& name);

// The names (without folder) of the files directly in folder that match the
// wildcard pattern and pass FileOpenable's rule, in the platform's listing
// order; hidden files are included, folders are not. The type is the one the
// listing gives (Linux: the directory entry's type, stat only for links), so
// no file is opened or stat'ed one by one; a folder that can be listed but
// not entered (no file's metadata can be read there) gives no names, found
// by one check per folder. Names that the system code page
// cannot carry unchanged are left out, since no path built from them would
// name the file. A missing folder or no match gives no names. Throws
// TessalyError when the folder exists but cannot be listed.
QStringList ListFilesInFolder(const QString& folder, const QString& pattern);

// True when path names an existing regular file (directly or through a link)
// whose metadata can be read. The file is never opened: folders, FIFOs,
// sockets and devices are not openable files.
bool FileOpenable(const QString& path);

// The wildcard rule of the scan: "*" matches any run of characters, "?" any
// one character, case ignored; "*.*" matches every name, also one without a
// point.
bool MatchesWildcard(const QString& name, const QString& pattern);

// The folder scan's wildcard patterns for the extension prompt's answer: a
// single extension is used as typed ("txt" gives "*.txt", "*" gives "*.*");
// several, separated by ";" or "," ("txt;csv, log"), are each trimmed of
// spaces, empty ones ignored and repeats (case ignored) taken once. Empty
// when the answer names no extension (only separators and spaces).
QStringList ExtensionPatterns(const QString& answer);

// For each folder of the set, in order: the files that ListFilesInFolder gives
// for any of the patterns (each file once, in the listing's order), less those whose name begins with "~" and (on Windows) those
// whose attributes are exactly hidden and archive, each as the normalised
// folder + separator + name, handed to sink in batches of a few thousand, in
// that order. The listing's own openable test stands for the second one the
// scan would make on each path at once. onListError is called (with the
// failure) for a folder whose files cannot be listed; that folder adds
// nothing and the walk goes on. nameSkipped (if set) is called for each file
// that would have been added but for a name the system cannot carry.
void AddFilesOfFolders(const QStringList& folders, const QStringList& patterns,
                       const std::function<void(const QStringList& rows)>& sink,
                       const std::function<void(const QString& description)>& onListError,
                       const std::function<void()>& nameSkipped = {});
// The same for one pattern.
void AddFilesOfFolders(const QStringList& folders, const QString& pattern,
                       const std::function<void(const QStringList& rows)>& sink,
                       const std::function<void(const QString& description)>& onListError,
                       const std::function<void()>& nameSkipped = {});

}  // namespace tessaly
