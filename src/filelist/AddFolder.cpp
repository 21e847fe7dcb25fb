#include "filelist/AddFolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX  // MSVC's windows.h would make min and max macros
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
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

void PumpEvents(const ScanHooks& hooks) {
  if (hooks.processEvents) hooks.processEvents();
}

void Report(const ScanHooks& hooks, const QString& description, int step) {
  if (hooks.reportError) hooks.reportError(description, step);
}

#ifdef Q_OS_WIN
fs::path FsPath(const QString& path) { return fs::path(path.toStdWString()); }
#endif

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
bool IsHiddenArchiveFile(const QString& dir, QStringView name) {
#ifdef Q_OS_WIN
  const QString path = QDir::toNativeSeparators(dir + name.toString());
  const DWORD a = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
  return a != INVALID_FILE_ATTRIBUTES && (a & 0x0C37) == 34;
#else
  Q_UNUSED(dir);
  Q_UNUSED(name);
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

// Reads one folder's entries in the platform's listing order, "." and ".."
// left out. On Linux it reads with readdir and takes each entry's type from
// the listing, asking stat only for links and entries of unknown type:
// std::filesystem's iterator builds a parsed path per entry, which doubles
// the time of a scan.
class FolderReader {
 public:
  enum class Type { Folder, File, Other };

  explicit FolderReader(const QString& folder) {
#ifdef Q_OS_WIN
    it_ = fs::directory_iterator(FsPath(folder), error_);
#else
    dir_ = ::opendir(QFile::encodeName(folder).constData());  // a FIFO fails here, unopened
    if (!dir_) error_ = std::error_code(errno, std::generic_category());
#endif
  }
  ~FolderReader() {
#ifndef Q_OS_WIN
    if (dir_) ::closedir(dir_);
#endif
  }
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // The failure of the listing, if any: at the start or on the way.
  const std::error_code& error() const { return error_; }

  // Moves to the next entry; false at the end or on a failure.
  bool Next() {
#ifdef Q_OS_WIN
    if (error_) return false;
    if (started_) it_.increment(error_);
    started_ = true;
    return !error_ && it_ != fs::directory_iterator();
#else
    if (!dir_) return false;
    for (;;) {
      errno = 0;
      entry_ = ::readdir(dir_);
      if (!entry_) {
        if (errno != 0) error_ = std::error_code(errno, std::generic_category());
        return false;
      }
      const char* n = entry_->d_name;
      if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))) return true;
    }
#endif
  }

  // Appends the entry's name to out and returns true; returns false and
  // leaves out as it was when the system code page cannot carry the name
  // unchanged (invalid UTF-8 on Linux): a path built from the decoded name
  // would name another file or none.
  bool AppendName(QString& out) const {
#ifdef Q_OS_WIN
    out += QString::fromStdWString(it_->path().filename().native());
    return true;
#else
    // What QFile::decodeName does on Linux, decoded in place: UTF-8 never
    // gives more UTF-16 units than it has bytes.
    const QByteArrayView bytes = NameBytes();
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    const QChar* end = decoder_.appendToBuffer(out.data() + start, bytes);
    out.truncate(end - out.constData());
    const QStringView added = QStringView(out).sliced(start);
    if (added.contains(QChar::ReplacementCharacter) && QFile::encodeName(added.toString()) != bytes) {
      out.truncate(start);
      return false;
    }
    return true;
#endif
  }

  // The name with what cannot be decoded replaced, for matching only.
  QString LossyName() const {
#ifdef Q_OS_WIN
    return QString::fromStdWString(it_->path().filename().native());
#else
    return QString::fromUtf8(NameBytes());
#endif
  }

  std::optional<QString> Name() const {
    QString name;
    if (!AppendName(name)) return std::nullopt;
    return name;
  }

#ifndef Q_OS_WIN
  // Whether the folder can be entered (its entries' metadata read): one
  // check per folder, made at the first entry that needs it.
  bool CanBeEntered() const {
    if (!entered_) {
      struct stat st {};
      entered_ = ::fstatat(::dirfd(dir_), ".", &st, 0) == 0;
    }
    return *entered_;
  }

  QByteArrayView NameBytes() const { return QByteArrayView(entry_->d_name, qsizetype(std::strlen(entry_->d_name))); }
#endif

  // The entry's type, links followed: a broken link, a link loop or an entry
  // whose metadata cannot be read is Other, as are FIFOs, sockets and devices.
  Type TypeFollowingLinks() const {
#ifdef Q_OS_WIN
    std::error_code ec;
    if (it_->is_directory(ec)) return Type::Folder;
    return it_->is_regular_file(ec) ? Type::File : Type::Other;
#else
    switch (entry_->d_type) {
      case DT_DIR: return Type::Folder;
      // The listing names a file even in a folder that can be read but not
      // entered; no metadata can be read there, so no file is openable.
      case DT_REG: return CanBeEntered() ? Type::File : Type::Other;
      case DT_LNK:
      case DT_UNKNOWN: {
        struct stat st {};
        if (::fstatat(::dirfd(dir_), entry_->d_name, &st, 0) != 0) return Type::Other;
        if (S_ISDIR(st.st_mode)) return Type::Folder;
        return S_ISREG(st.st_mode) ? Type::File : Type::Other;
      }
      default: return Type::Other;
    }
#endif
  }

  bool IsLink() const {
#ifdef Q_OS_WIN
    std::error_code ec;
    return it_->is_symlink(ec);
#else
    if (entry_->d_type != DT_UNKNOWN) return entry_->d_type == DT_LNK;
    struct stat st {};
    return ::fstatat(::dirfd(dir_), entry_->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
#endif
  }

  // The identity of the folder the entry names (links followed).
  std::optional<FolderId> Id() const {
#ifdef Q_OS_WIN
    return std::nullopt;
#else
    struct stat st {};
    if (::fstatat(::dirfd(dir_), entry_->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return FolderId{quint64(st.st_dev), quint64(st.st_ino)};
#endif
  }

 private:
#ifdef Q_OS_WIN
  fs::directory_iterator it_;
  bool started_ = false;
#else
  DIR* dir_ = nullptr;
  const dirent* entry_ = nullptr;
  mutable std::optional<bool> entered_;
  // Stateless: each name is decoded on its own; a leading U+FEFF is kept.
  mutable QStringDecoder decoder_{QStringConverter::Utf8,
                                  QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
#endif
  std::error_code error_;
};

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
  FolderReader reader(folder);
  while (reader.Next()) {  // 116
    if (reader.TypeFollowingLinks() != FolderReader::Type::Folder) continue;
    PumpEvents(scan.hooks);                                     // 118
    const std::optional<QString> name = reader.Name();     // 120
    if (!name && scan.hooks.nameSkipped) scan.hooks.nameSkipped();
    if (!name || name->size() >= 260 || HasOddChars(*name) || name->contains(u'?'))  // 122-128
      continue;
    Candidate c;
    c.path = folder + *name + NativeSeparator();  // 130
    c.id = reader.Id();
    c.link = reader.IsLink();
    candidates.push_back(std::move(c));  // 132
  }
  TakeSubfolders(scan, folder, candidates, found);
  const std::error_code& ec = reader.error();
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
      PumpEvents(scan.hooks);                                                          // 112
      if (!IsHiddenSystemFolder(folder)) removed = ListSubfolders(scan, folder, found);  // 114
    }
    if (!removed) kept.append(folder);
  }
  folders = std::move(kept);
  if (recurse && !found.isEmpty()) Collect(scan, found, true);  // 148
  for (const QString& folder : found) {                         // 150
    PumpEvents(scan.hooks);                                          // 152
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

bool MatchesEverything(QStringView pattern) { return pattern == u"*.*" || pattern == u"*"; }

bool Matches(QStringView name, QStringView pattern) {
  if (MatchesEverything(pattern)) return true;
  const QStringView tail = pattern.mid(1);
  if (pattern.startsWith(u'*') && !tail.contains(u'*') && !tail.contains(u'?'))
    return name.endsWith(tail, Qt::CaseInsensitive);
  return Glob(name.toString().toLower(), pattern.toString().toLower());
}

// The listing of ListFilesInFolder, each name appended to out with prefix in
// front. For the scan's rows (rows = true) it also applies the tests of
// steps 122 and 126: names beginning with "~" and, on Windows, files that
// are exactly hidden and archive are left out. Each entry is built in one
// allocation, as a big tree makes this the hot loop of the scan. Throws
// TessalyError when the folder exists but cannot be listed, before anything
// of that folder reaches out. nameSkipped is called for each file that
// passes every test but has a name the system cannot carry.
bool MatchesAny(QStringView name, const QStringList& patterns) {
  for (const QString& pattern : patterns)
    if (Matches(name, pattern)) return true;
  return false;
}

void ListFiles(const QString& folder, const QStringList& patterns, const QString& prefix, bool rows,
               QStringList& out, const std::function<void()>& nameSkipped = {}) {
  const QString dir = folder.endsWith(NativeSeparator()) ? folder : folder + NativeSeparator();
  QStringList found;
  const bool everything = std::any_of(patterns.begin(), patterns.end(), [](const QString& p) { return MatchesEverything(p); });
  FolderReader reader(dir);
  while (reader.Next()) {
    QString entry;
#ifdef Q_OS_WIN
    entry = prefix;
#else
    if (rows && reader.NameBytes().startsWith('~')) continue;  // 122, before the work of decoding
    entry.reserve(prefix.size() + reader.NameBytes().size());
    entry.append(prefix);
#endif
    if (!reader.AppendName(entry)) {
      if (nameSkipped && (everything || MatchesAny(reader.LossyName(), patterns)) &&
          reader.TypeFollowingLinks() == FolderReader::Type::File)
        nameSkipped();
      continue;
    }
    const QStringView name = QStringView(entry).sliced(prefix.size());
    if (rows && name.startsWith(u'~')) continue;  // 122
    if (!everything && !MatchesAny(name, patterns)) continue;
    // FileOpenable's test, with the type the listing already gives.
    if (reader.TypeFollowingLinks() != FolderReader::Type::File) continue;
    if (rows && IsHiddenArchiveFile(dir, name)) continue;  // 126
    found.append(std::move(entry));
  }
  const std::error_code& ec = reader.error();
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return;
  if (ec) throw TessalyError(ErrorText(ec) + QStringLiteral(": ") + dir);
  out.append(std::move(found));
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

QString SkippedNamesText(qsizetype count) {
  return count == 1 ? QStringLiteral("1 file or folder was left out: its name is not valid UTF-8, so no path can "
                                     "name it. Rename it to add it.")
                    : QStringLiteral("%1 files or folders were left out: their names are not valid UTF-8, so no "
                                     "path can name them. Rename them to add them.")
                          .arg(count);
}

bool HasOddChars(const QString& name) {
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    if (u < 32 || (u >= 127 && u <= 159) || u == u'?') return true;
  }
  return false;
}

bool MatchesWildcard(const QString& name, const QString& pattern) { return Matches(name, pattern); }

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
  QStringList names;
  ListFiles(folder, QStringList{pattern}, QString(), false, names);
  return names;
}

QStringList ExtensionPatterns(const QString& answer) {
  static const QRegularExpression separators(QStringLiteral("[;,]"));
  if (!answer.contains(separators)) return {QStringLiteral("*.") + answer};
  QStringList patterns;
  QStringList seen;
  for (const QString& part : answer.split(separators)) {
    const QString ext = part.trimmed();
    if (ext.isEmpty() || seen.contains(ext, Qt::CaseInsensitive)) continue;
    seen << ext;
    patterns << QStringLiteral("*.") + ext;
  }
  return patterns;
}

void AddFilesOfFolders(const QStringList& folders, const QString& pattern,
                       const std::function<void(const QStringList&)>& sink,
                       const std::function<void(const QString&)>& onListError,
                       const std::function<void()>& nameSkipped) {
  AddFilesOfFolders(folders, QStringList{pattern}, sink, onListError, nameSkipped);
}

void AddFilesOfFolders(const QStringList& folders, const QStringList& patterns,
                       const std::function<void(const QStringList&)>& sink,
                       const std::function<void(const QString&)>& onListError,
                       const std::function<void()>& nameSkipped) {
  const QChar sep = NativeSeparator();
  QStringList batch;
  for (const QString& entry : folders) {  // 114
    if (entry.isEmpty()) continue;
    const QString folder = entry.chopped(1);  // 116: without its trailing separator
    // 124: a name holds no separator, so normalising folder + separator +
    // name is normalising folder + separator, once per folder.
    try {
      ListFiles(folder, patterns, NormalizePath(folder + sep), true, batch, nameSkipped);  // 118 to 128
    } catch (const TessalyError& e) {
      onListError(e.description());
      continue;
    }
    if (batch.size() >= kRowBatch) {
      sink(batch);
      batch.clear();
    }
  }
  if (!batch.isEmpty()) sink(batch);
}

}  // namespace tessaly
