#include "filelist/AddFolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "common/Error.h"
#include "common/Main.h"

namespace tessaly {

namespace {

namespace fs = std::filesystem;

// Rows are handed to the sink in batches of this size, so a big tree costs a
// few model insertions rather than one per file.
constexpr qsizetype kRowBatch = 4096;

void Yield(const ScanHooks& hooks) {
  if (hooks.processEvents) hooks.processEvents();
}

void Report(const ScanHooks& hooks, const QString& description, int step) {
  if (hooks.reportError) hooks.reportError(description, step);
}

fs::path FsPath(const QString& path) {
#ifdef Q_OS_WIN
  return fs::path(path.toStdWString());
#else
  const QByteArray bytes = QFile::encodeName(path);
  return fs::path(std::string(bytes.constData(), size_t(bytes.size())));
#endif
}

// The name of a listed entry, or nothing when the system code page cannot
// carry it unchanged (invalid UTF-8 on Linux): a path built from the decoded
// name would name another file or none.
std::optional<QString> EntryName(const fs::directory_entry& entry) {
  const auto& full = entry.path().native();
  const auto cut = full.find_last_of(fs::path::preferred_separator);
  const auto name = cut == full.npos ? full : full.substr(cut + 1);
#ifdef Q_OS_WIN
  return QString::fromStdWString(name);
#else
  const QByteArrayView bytes(name.data(), qsizetype(name.size()));
  QString decoded = QString::fromLocal8Bit(bytes);  // what QFile::decodeName does
  if (decoded.contains(QChar::ReplacementCharacter) && QFile::encodeName(decoded) != bytes) return std::nullopt;
  return decoded;
#endif
}

QString ErrorText(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    return QStringLiteral("Path not found");
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
    return QStringLiteral("Permission denied");
  return QString::fromLocal8Bit(ec.message());
}

bool IsPermissionFailure(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// Missing rights (the classic error 70) or a folder that is gone (76): the
// folder is dropped from the set without a message.
bool IsSkippedListingFailure(const std::error_code& ec) {
  return IsPermissionFailure(ec) || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Windows keeps hidden system folders (such as the junctions of old profile
// folders, which loop) out of the scan; Linux has no system attribute.
bool IsHiddenSystemFolder(const QString& path) {
#ifdef Q_OS_WIN
  if (QDir(path).isRoot()) return false;
  const DWORD a = GetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD value = a & 0x0C37;  // the bits the file-system component reports
  return value == 22 || value == 1046;
#else
  Q_UNUSED(path);
  return false;
#endif
}

// Files that are exactly hidden and archive are left out on Windows.
bool IsHiddenArchiveFile(const QString& path) {
#ifdef Q_OS_WIN
  const DWORD a = GetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
  return a != INVALID_FILE_ATTRIBUTES && (a & 0x0C37) == 34;
#else
  Q_UNUSED(path);
  return false;
#endif
}

// What makes two folder paths the same folder: device and inode. Windows has
// no cheap equivalent here; there the length guard alone ends link loops.
struct FolderId {
  quint64 dev = 0, ino = 0;
  bool operator==(const FolderId&) const = default;
};
size_t qHash(const FolderId& id, size_t seed = 0) { return qHashMulti(seed, id.dev, id.ino); }

struct Node {
  std::optional<FolderId> id;
  QString parent;  // path of the folder this one was found in; "" for a starting entry
};

// State of one collection, shared by its levels.
struct Scan {
  const ScanHooks& hooks;
  QHash<QString, Node> nodes;  // every folder taken into the set, by its path there
  QSet<FolderId> taken;        // identities of those folders
};

// Opens path as a folder: fails when it is missing or not a folder.
std::optional<FolderId> OpenFolder(const QString& path, std::error_code& ec) {
#ifdef Q_OS_WIN
  ec.clear();
  if (!fs::is_directory(FsPath(path), ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  return std::nullopt;
#else
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    ec = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  if (!S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::not_a_directory);
    return std::nullopt;
  }
  ec.clear();
  return FolderId{quint64(st.st_dev), quint64(st.st_ino)};
#endif
}

// True when id is the folder at path or one of the folders it was found in.
bool IsOnChain(const Scan& scan, const QString& path, const FolderId& id) {
  QString at = path;
  while (!at.isEmpty()) {
    const auto node = scan.nodes.constFind(at);
    if (node == scan.nodes.cend()) return false;
    if (node->id == id) return true;
    at = node->parent;
  }
  return false;
}

// A subfolder met in a listing, before it is taken.
struct Candidate {
  QString path;
  std::optional<FolderId> id;  // none on Windows, or when it went away meanwhile
  bool link = false;
};

// Appends to found the candidates (the subfolders of parent, in listing
// order) that join the set. A subfolder that is (through a link) parent
// itself or a folder above it is left out: following it would repeat the
// same files at ever longer paths. A link to a folder already in the set is
// left out too: it would list those files twice, and links between folders
// (as package managers make them) can multiply a tree. Folders reached
// without a link are always taken, and claim their place before the links
// beside them.
void TakeSubfolders(Scan& scan, const QString& parent, const std::vector<Candidate>& candidates,
                    QStringList& found) {
  for (const Candidate& c : candidates)
    if (c.id && !c.link) scan.taken.insert(*c.id);
  for (const Candidate& c : candidates) {
    if (c.id) {
      if (IsOnChain(scan, parent, *c.id)) continue;
      if (c.link) {
        if (scan.taken.contains(*c.id)) continue;
        scan.taken.insert(*c.id);
      }
    }
    scan.nodes.insert(c.path, Node{c.id, parent});
    found.append(c.path);  // one that went away is reported and dropped at its own visit
  }
}

// Steps 114 to 136 for one folder: appends its accepted subfolders to found.
// Returns true when the folder is to be removed from the set.
bool ListSubfolders(Scan& scan, const QString& folder, QStringList& found) {
  std::vector<Candidate> candidates;
  std::error_code ec;
  fs::directory_iterator it(FsPath(folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {  // 116
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;  // links are followed; broken ones are no folders
    Yield(scan.hooks);                            // 118
    const std::optional<QString> name = EntryName(*it);  // 120
    if (!name || name->size() >= 260 || HasOddChars(*name) || name->contains(u'?') ||  // 122-126
        *name == QLatin1String(".") || *name == QLatin1String(".."))                   // 128
      continue;
    Candidate c;
    c.path = folder + *name + NativeSeparator();  // 130
    std::error_code openError;
    c.id = OpenFolder(c.path, openError);
    c.link = it->is_symlink(typeError);
    candidates.push_back(std::move(c));  // 132
  }
  TakeSubfolders(scan, folder, candidates, found);
  if (!ec) return false;
  if (IsSkippedListingFailure(ec)) return true;  // 136-146
  Report(scan.hooks, ErrorText(ec) + QStringLiteral(": ") + folder, 116);
  return false;
}

void Collect(Scan& scan, QStringList& folders, bool recurse) {
  QStringList found;  // 104
  QStringList kept;
  kept.reserve(folders.size());
  for (const QString& folder : folders) {  // 106
    bool removed = false;
    if (folder.size() < kMaxFolderPathChars) {  // 108
      std::error_code ec;
      const std::optional<FolderId> id = OpenFolder(folder, ec);  // 110
      // A folder without rights is dropped without a message below, when its
      // listing fails the same way; one that is gone is reported here.
      if (ec && !IsPermissionFailure(ec)) Report(scan.hooks, ErrorText(ec) + QStringLiteral(": ") + folder, 110);
      if (id && !scan.nodes.contains(folder)) {
        scan.nodes.insert(folder, Node{id, QString()});
        scan.taken.insert(*id);
      }
      Yield(scan.hooks);                                                          // 112
      if (!IsHiddenSystemFolder(folder)) removed = ListSubfolders(scan, folder, found);  // 114
    }
    if (!removed) kept.append(folder);
  }
  folders = std::move(kept);
  if (recurse && !found.isEmpty()) Collect(scan, found, true);  // 148
  for (const QString& folder : found) {                         // 150
    Yield(scan.hooks);                                          // 152
    if (!IsHiddenSystemFolder(folder)) folders.append(folder);  // 154-156
  }
}

// Wildcard match over lower-cased text: "*" any run, "?" any one character.
bool Glob(QStringView name, QStringView pattern) {
  qsizetype n = 0, p = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

QString BrowseForFolder(const std::function<QString(const QString&, const QString&)>& browse, const QString& title,
                        const QString& start) {
  const QString chosen = browse(title, start);
  return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
}

void GetSubDirectories2016(QStringList& folders, bool recurse, const ScanHooks& hooks) {
  Scan scan{hooks, {}, {}};
  Collect(scan, folders, recurse);
}

bool HasOddChars(const QString& name) {
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    if (u < 32 || (u >= 127 && u <= 159) || u == u'?') return true;
  }
  return false;
}

bool MatchesWildcard(const QString& name, const QString& pattern) {
  if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) return true;
  const QStringView tail = QStringView(pattern).mid(1);
  if (pattern.startsWith(u'*') && !tail.contains(u'*') && !tail.contains(u'?'))
    return name.endsWith(tail, Qt::CaseInsensitive);
  return Glob(name.toLower(), pattern.toLower());
}

bool FileOpenable(const QString& path) {
  if (path.isEmpty() || path.contains(QChar(0))) return false;
#ifdef Q_OS_WIN
  std::error_code ec;
  return fs::is_regular_file(FsPath(path), ec);
#else
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

QStringList ListFilesInFolder(const QString& folder, const QString& pattern) {
  const QString dir = folder.endsWith(NativeSeparator()) ? folder : folder + NativeSeparator();
  QStringList names;
  std::error_code ec;
  fs::directory_iterator it(FsPath(dir), ec);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return names;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::optional<QString> name = EntryName(*it);
    if (name && MatchesWildcard(*name, pattern) && FileOpenable(dir + *name)) names.append(*name);
  }
  if (ec) throw TessalyError(ErrorText(ec) + QStringLiteral(": ") + dir);
  return names;
}

void AddFilesOfFolders(const QStringList& folders, const QString& pattern,
                       const std::function<void(const QStringList&)>& sink,
                       const std::function<void(const QString&)>& onListError) {
  const QChar sep = NativeSeparator();
  QStringList batch;
  for (const QString& entry : folders) {  // 114
    if (entry.isEmpty()) continue;
    const QString folder = entry.chopped(1);  // 116: without its trailing separator
    QStringList names;
    try {
      names = ListFilesInFolder(folder, pattern);  // 118
    } catch (const TessalyError& e) {
      onListError(e.description());
      continue;
    }
    for (const QString& name : names) {  // 120
      if (name.startsWith(u'~')) continue;  // 122
      const QString path = folder + sep + name;  // 124
      if (FileOpenable(path) && !IsHiddenArchiveFile(path)) batch.append(NormalizePath(path));  // 126
      if (batch.size() >= kRowBatch) {
        sink(batch);
        batch.clear();
      }
    }
  }
  if (!batch.isEmpty()) sink(batch);
}

}  // namespace tessaly
