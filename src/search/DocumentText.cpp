#include "search/DocumentText.h"

#include "search/ByteSearch.h"
#include "search/TextDecoder.h"
#include "search/XmlScanner.h"

#include <archive.h>
#include <archive_entry.h>
#include <isa-l/igzip_lib.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <QFile>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cctype>
#include <limits>
#include <string>
#include <string_view>
#include <cstring>
#include <mutex>

namespace tessaly {

bool IsCompressed(ContentKind kind) {
  return kind == ContentKind::Gzip || kind == ContentKind::Bzip2 || kind == ContentKind::Xz ||
         kind == ContentKind::Zstd;
}

bool IsExtracted(ContentKind kind) { return kind != ContentKind::Text && kind != ContentKind::Binary; }

QString DescribeContent(ContentKind kind) {
  switch (kind) {
    case ContentKind::Text: return QStringLiteral("Text file");
    case ContentKind::Binary: return QStringLiteral("Binary file, searched as bytes");
    case ContentKind::WordDocument: return QStringLiteral("Text of a Word document");
    case ContentKind::ExcelWorkbook: return QStringLiteral("Text of an Excel workbook");
    case ContentKind::PowerPointPresentation: return QStringLiteral("Text of a PowerPoint presentation");
    case ContentKind::OpenDocumentText: return QStringLiteral("Text of an OpenDocument text");
    case ContentKind::OpenDocumentSpreadsheet: return QStringLiteral("Text of an OpenDocument spreadsheet");
    case ContentKind::OpenDocumentPresentation: return QStringLiteral("Text of an OpenDocument presentation");
    case ContentKind::EncryptedOfficeDocument: return QStringLiteral("Encrypted Office document");
    case ContentKind::Pdf: return QStringLiteral("Text of a PDF");
    case ContentKind::Gzip: return QStringLiteral("Content of a gzip file");
    case ContentKind::Bzip2: return QStringLiteral("Content of a bzip2 file");
    case ContentKind::Xz: return QStringLiteral("Content of an xz file");
    case ContentKind::Zstd: return QStringLiteral("Content of a zstd file");
  }
  return {};
}

qint64 ExtractLimits::For(qint64 fileSize) const {
  const qint64 byRatio = fileSize > maxText / std::max<qint64>(ratio, 1) ? maxText : fileSize * ratio;
  // A file of a few bytes may still hold a little text (a tiny gzip file).
  return std::min(maxText, std::max<qint64>(byRatio, 64 * 1024));
}

namespace {

constexpr qsizetype kSniffBytes = 4096;
constexpr qsizetype kChunk = 64 * 1024;

QString MegabytesText(qint64 bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB"); }

// ---------------------------------------------------------------- archives

// One libarchive reader, closed with its owner.
class Archive {
 public:
  Archive() : a_(archive_read_new()) {
    if (!a_) throw TessalyError(QStringLiteral("Out of memory"));
  }
  ~Archive() { archive_read_free(a_); }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  archive* get() const { return a_; }

  void Open(const QString& path) {
#ifdef Q_OS_WIN
    const int r = archive_read_open_filename_w(a_, reinterpret_cast<const wchar_t*>(path.utf16()), 64 * 1024);
#else
    const int r = archive_read_open_filename(a_, QFile::encodeName(path).constData(), 64 * 1024);
#endif
    if (r != ARCHIVE_OK) throw DocumentError(Detail(QStringLiteral("The file is damaged or cannot be opened")));
  }
  QString Detail(const QString& what) const {
    const char* e = archive_error_string(a_);
    return e ? what + QStringLiteral(" (") + QString::fromUtf8(e) + QLatin1Char(')') : what;
  }

 private:
  archive* a_;
};

struct ZipMember {
  QString name;
  bool encrypted = false;
};

void OpenZip(Archive& zip, const QString& path) {
  archive_read_support_format_zip_seekable(zip.get());
  zip.Open(path);
}

std::vector<ZipMember> ListZip(const QString& path) {
  Archive zip;
  OpenZip(zip, path);
  std::vector<ZipMember> members;
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = archive_read_next_header(zip.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) throw DocumentError(zip.Detail(QStringLiteral("The document is damaged")));
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    members.push_back({QString::fromUtf8(name ? name : ""), archive_entry_is_encrypted(entry) != 0});
    if (members.size() > 100000) throw DocumentError(QStringLiteral("The document is damaged (too many parts)"));
  }
  return members;
}

// What the parts of one document may decompress to, shared by its parts,
// and the stop check.
struct Budget {
  qint64 inputLeft = 0;
  std::function<bool()> keepGoing;
  bool exceeded = false;
  bool stopped = false;
  bool Stop() {
    if (!stopped && keepGoing && !keepGoing()) stopped = true;
    return stopped || exceeded;
  }
};

// Where a deflated zip member lies, found through the central directory:
// only for the plain case (no zip64, one entry of that name, deflated, not
// encrypted, sizes that agree with libarchive's entry); otherwise none.
struct DeflatedMember {
  qint64 dataAt = -1;
  qint64 compressedSize = 0;
  qint64 size = 0;
  uint32_t crc = 0;
};

uint32_t Le16(const char* p) { return uint32_t(uchar(p[0])) | uint32_t(uchar(p[1])) << 8; }
uint32_t Le32(const char* p) { return Le16(p) | Le16(p + 2) << 16; }

DeflatedMember FindDeflatedMember(QFile& file, const QByteArray& name, qint64 entrySize) {
  const qint64 fileSize = file.size();
  const qint64 tail = std::min<qint64>(fileSize, 22 + 65535);
  if (tail < 22 || !file.seek(fileSize - tail)) return {};
  const QByteArray end = file.read(tail);
  if (end.size() != tail) return {};
  qsizetype eocd = -1;
  for (qsizetype i = end.size() - 22; i >= 0; --i) {
    if (Le32(end.constData() + i) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) return {};
  const char* e = end.constData() + eocd;
  const qint64 directorySize = Le32(e + 12), directoryAt = Le32(e + 16);
  // The directory right before its end record: nothing put before the zip.
  if (Le16(e + 10) == 0xFFFF || directorySize > (64 << 20) || directoryAt + directorySize != fileSize - tail + eocd ||
      !file.seek(directoryAt))
    return {};
  const QByteArray directory = file.read(directorySize);
  if (directory.size() != directorySize) return {};
  DeflatedMember found;
  uint32_t flags = 0;
  int matches = 0;
  for (qsizetype at = 0; at + 46 <= directory.size();) {
    const char* c = directory.constData() + at;
    if (Le32(c) != 0x02014b50) return {};
    const qsizetype nameSize = Le16(c + 28), extraSize = Le16(c + 30), commentSize = Le16(c + 32);
    if (at + 46 + nameSize > directory.size()) return {};
    if (QByteArrayView(c + 46, nameSize) == QByteArrayView(name)) {
      ++matches;
      flags = Le16(c + 8);
      const uint32_t method = Le16(c + 10);
      const qint64 compressed = Le32(c + 20), size = Le32(c + 24), localAt = Le32(c + 42);
      if ((flags & 1) || method != 8 || compressed == 0xFFFFFFFF || size == 0xFFFFFFFF || localAt == 0xFFFFFFFF ||
          size != entrySize)
        return {};
      found.compressedSize = compressed;
      found.size = size;
      found.crc = Le32(c + 16);
      found.dataAt = localAt;  // the local header, for now
    }
    at += 46 + nameSize + extraSize + commentSize;
  }
  if (matches != 1 || !file.seek(found.dataAt)) return {};
  // The local header as the directory has it (what libarchive checks).
  const QByteArray local = file.read(30 + name.size());
  if (local.size() != 30 + name.size()) return {};
  const char* l = local.constData();
  const uint32_t crc = Le32(l + 14), compressed = Le32(l + 18), size = Le32(l + 22);
  const bool described = crc == found.crc && compressed == uint32_t(found.compressedSize) && size == uint32_t(found.size);
  // Sizes and checksum after the data: the header may leave them 0.
  const bool later = (flags & 8) && (crc == 0 || crc == found.crc) &&
                     (compressed == 0 || compressed == uint32_t(found.compressedSize)) &&
                     (size == 0 || size == uint32_t(found.size));
  if (Le32(l) != 0x04034b50 || Le16(l + 6) != flags || Le16(l + 8) != 8 || !(described || later) ||
      Le16(l + 26) != uint32_t(name.size()) || !local.endsWith(name))
    return {};
  found.dataAt += 30 + Le16(local.constData() + 26) + Le16(local.constData() + 28);
  if (found.dataAt + found.compressedSize > fileSize || !file.seek(found.dataAt)) return {};
  return found;
}

// Streams one member of a zip file. A deflated member is inflated here
// through ISA-L, several times as fast as zlib inside libarchive; at any
// fault in that (damaged data, a wrong checksum or size) the member is read
// through libarchive from where it stands, so what is read stays the same
// and nothing libarchive refuses is taken.
class MemberStream {
 public:
  MemberStream(const QString& path, const QString& member, Budget& budget) : budget_(budget) {
    OpenZip(zip_, path);
    archive_entry* entry = nullptr;
    for (;;) {
      const int r = archive_read_next_header(zip_.get(), &entry);
      if (r == ARCHIVE_EOF) throw DocumentError(QStringLiteral("The document is damaged (") + member +
                                                QStringLiteral(" is missing)"));
      if (r < ARCHIVE_WARN) throw DocumentError(zip_.Detail(QStringLiteral("The document is damaged")));
      const char* name = archive_entry_pathname_utf8(entry);
      if (!name) name = archive_entry_pathname(entry);
      if (name && QString::fromUtf8(name) == member) break;
    }
    if (archive_entry_is_encrypted(entry)) throw DocumentError(QStringLiteral("The document is encrypted"));
    const QByteArray name = member.toUtf8();
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii && archive_entry_size_is_set(entry)) {
      file_.setFileName(path);
      if (file_.open(QIODevice::ReadOnly)) deflated_ = FindDeflatedMember(file_, name, archive_entry_size(entry));
      if (deflated_.dataAt >= 0) {
        state_ = std::make_unique<inflate_state>();
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP_NO_HDR;  // the CRC-32 of what comes out, as zip keeps it
        in_.resize(kChunk);
        inputLeft_ = deflated_.compressedSize;
      }
    }
  }
  // The next piece of the member; empty at its end or once the budget is
  // spent or the search stops.
  QByteArray Next() {
    if (budget_.Stop()) return {};
    // One buffer for every piece, once the caller lets go of the last.
    chunk_.resize(kChunk);
    qint64 r = state_ ? Inflate(chunk_.data(), chunk_.size()) : -1;
    if (r < 0) r = ReadArchive(chunk_.data(), chunk_.size());
    chunk_.truncate(qsizetype(r));
    given_ += r;
    budget_.inputLeft -= r;
    if (budget_.inputLeft < 0) budget_.exceeded = true;
    return chunk_;
  }

 private:
  // Fills out as archive_read_data does (all of it but at the end); -1
  // when inflating here fails, and from then on libarchive reads.
  qint64 Inflate(char* out, qint64 size) {
    qint64 got = 0;
    while (got < size && state_->block_state != ISAL_BLOCK_FINISH) {
      if (state_->avail_in == 0 && inputLeft_ > 0) {
        const qint64 n = file_.read(in_.data(), std::min<qint64>(inputLeft_, in_.size()));
        if (n <= 0) return Fall();
        inputLeft_ -= n;
        state_->next_in = reinterpret_cast<uint8_t*>(in_.data());
        state_->avail_in = uint32_t(n);
      }
      const uint32_t inBefore = state_->avail_in;
      state_->next_out = reinterpret_cast<uint8_t*>(out + got);
      state_->avail_out = uint32_t(size - got);
      if (isal_inflate(state_.get()) != ISAL_DECOMP_OK) return Fall();
      const qint64 produced = qint64(size - got) - state_->avail_out;
      if (produced == 0 && state_->avail_in == inBefore && state_->block_state != ISAL_BLOCK_FINISH) return Fall();
      got += produced;
    }
    // At the end: all of the data taken, the size and checksum right.
    if (state_->block_state == ISAL_BLOCK_FINISH &&
        (inputLeft_ != 0 || state_->avail_in != 0 || state_->crc != deflated_.crc || given_ + got != deflated_.size))
      return Fall();
    return got;
  }
  qint64 Fall() {
    state_.reset();
    file_.close();
    // libarchive reads on after what was given already.
    QByteArray skip(kChunk, Qt::Uninitialized);
    for (qint64 left = given_; left > 0;) {
      const qint64 n = ReadArchive(skip.data(), std::min<qint64>(left, skip.size()));
      if (n == 0) break;
      left -= n;
    }
    return -1;
  }
  qint64 ReadArchive(char* out, qint64 size) {
    const la_ssize_t r = archive_read_data(zip_.get(), out, size_t(size));
    if (r < 0) throw DocumentError(zip_.Detail(QStringLiteral("The document is damaged")));
    return r;
  }

  Archive zip_;
  Budget& budget_;
  QByteArray chunk_;
  qint64 given_ = 0;
  QFile file_;
  DeflatedMember deflated_;
  std::unique_ptr<inflate_state> state_;
  QByteArray in_;
  qint64 inputLeft_ = 0;
};

// ---------------------------------------------------------------- XML

// Namespaces, matched by the end of their URI so that both the transitional
// and the strict Office schemas are read.
enum class Ns { Other, Word, Sheet, Drawing, Compat, OdText, OdTable, OdOffice, OdStyle, OdDraw, OdPresentation };

// A name against a literal, inline (string_view's == became a call here,
// for each of the many elements of a part).
template <size_t N>
bool Named(std::string_view name, const char (&literal)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

Ns NsOf(std::string_view uri) {
  auto ends = [&](std::string_view tail) { return uri.size() >= tail.size() && uri.substr(uri.size() - tail.size()) == tail; };
  if (ends("wordprocessingml/2006/main") || ends("wordprocessingml/main")) return Ns::Word;
  if (ends("spreadsheetml/2006/main") || ends("spreadsheetml/main")) return Ns::Sheet;
  if (ends("drawingml/2006/main") || ends("drawingml/main")) return Ns::Drawing;
  if (ends("markup-compatibility/2006")) return Ns::Compat;
  constexpr std::string_view kOd = "urn:oasis:names:tc:opendocument:xmlns:";
  if (uri.substr(0, kOd.size()) == kOd) {
    const std::string_view rest = uri.substr(kOd.size());
    auto starts = [&](std::string_view head) { return rest.substr(0, head.size()) == head; };
    if (starts("text:")) return Ns::OdText;
    if (starts("table:")) return Ns::OdTable;
    if (starts("office:")) return Ns::OdOffice;
    if (starts("style:")) return Ns::OdStyle;
    if (starts("drawing:")) return Ns::OdDraw;
    if (starts("presentation:")) return Ns::OdPresentation;
  }
  return Ns::Other;
}

// One element's start or end as the handlers see it: its namespace, its
// local name and (at its start) its attributes.
class XmlElement {
 public:
  XmlElement(Ns ns, std::string_view name, const std::vector<XmlScanner::Attribute>* attributes)
      : ns_(ns), name_(name), attributes_(attributes) {}
  Ns ns() const { return ns_; }
  std::string_view name() const { return name_; }
  template <size_t N>
  bool Is(Ns ns, const char (&name)[N]) const {
    return ns_ == ns && Named(name_, name);
  }
  // The attribute of this local name (in namespace ns, or in none); empty
  // when absent.
  std::string_view Attribute(std::string_view local, Ns ns = Ns::Other) const {
    if (!attributes_) return {};
    for (const XmlScanner::Attribute& a : *attributes_)
      if (a.local.size() == local.size() && std::equal(local.begin(), local.end(), a.local.begin()) &&
          (a.uri.empty() ? ns == Ns::Other : NsOf(a.uri) == ns))
        return a.value;
    return {};
  }
  template <typename F>
  void ForEachAttribute(F&& f) const {
    if (attributes_)
      for (const XmlScanner::Attribute& a : *attributes_) f(a.local, a.value);
  }
  qint64 Number(std::string_view local, Ns ns, qint64 fallback) const {
    std::string_view v = Attribute(local, ns);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    qint64 n = 0;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
    return error == std::errc() && end != v.data() ? n : fallback;
  }

 private:
  Ns ns_;
  std::string_view name_;
  const std::vector<XmlScanner::Attribute>* attributes_;
};

// Where extracted lines go: UTF-8, a line feed after each. A line never
// holds a line break of its own.
class LineSink {
 public:
  explicit LineSink(QByteArray& out) : out_(&out) {}
  void Emit(std::string_view line) {
    // A part may hold bytes that are no UTF-8 (the reader passes them on):
    // they become U+FFFD, so the text is UTF-8 throughout.
    QByteArray repaired;
    if (!IsValidUtf8(line.data(), qsizetype(line.size()))) {
      repaired = QString::fromUtf8(line.data(), qsizetype(line.size())).toUtf8();
      line = std::string_view(repaired.constData(), size_t(repaired.size()));
    }
    auto has = [&](char c) { return std::memchr(line.data(), c, line.size()) != nullptr; };
    if (!has('\n') && !has('\r') && !has('\xE2')) {
      out_->append(line.data(), qsizetype(line.size()));
      out_->append('\n');
      return;
    }
    const qsizetype start = out_->size();
    out_->append(line.data(), qsizetype(line.size()));
    char* p = out_->data() + start;
    char* end = out_->data() + out_->size();
    char* w = p;
    for (char* r = p; r < end; ++r) {
      if (*r == '\n' || *r == '\r') {
        *w++ = ' ';
      } else if (*r == '\xE2' && end - r >= 3 && r[1] == '\x80' && (r[2] == '\xA8' || r[2] == '\xA9')) {
        *w++ = ' ';  // U+2028 LINE SEPARATOR, U+2029 PARAGRAPH SEPARATOR
        r += 2;
      } else {
        *w++ = *r;
      }
    }
    out_->truncate(w - out_->data());
    out_->append('\n');
  }
  void Retarget(QByteArray& out) { out_ = &out; }

 private:
  QByteArray* out_;
};

// Turns the elements and text of one kind of part into lines.
class PartHandler {
 public:
  virtual ~PartHandler() = default;
  virtual void Start(const XmlElement& e, LineSink& sink) = 0;
  virtual void End(const XmlElement& e, LineSink& sink) = 0;
  virtual void Text(std::string_view text) = 0;
};

// Parses an XML part pushed to it piece by piece, handing each element and
// piece of text to a handler (see XmlScanner: no document type, no entity
// but the predefined ones).
class XmlParser : private XmlScanner::Events {
 public:
  XmlParser(PartHandler& handler, LineSink& sink) : handler_(handler), sink_(sink) {}

  // Parses the next piece (last: the end of the part). With pauseAt set,
  // parsing pauses once *pauseAt holds that many bytes; Resume goes on.
  // False while paused.
  bool Feed(const QByteArray& piece, bool last, const QByteArray* pauseAt = nullptr, qsizetype pauseSize = 0) {
    pauseAt_ = pauseAt;
    pauseSize_ = pauseSize;
    return Checked([&] { return scanner_.Feed(std::string_view(piece.constData(), size_t(piece.size())), last); });
  }
  bool Resume() {
    return Checked([&] { return scanner_.Resume(); });
  }

 private:
  template <typename F>
  bool Checked(F&& f) {
    try {
      return f();
    } catch (const XmlScanner::Error& e) {
      if (e.refused()) throw DocumentError(QStringLiteral("The document is damaged (it declares entities)"));
      throw DocumentError(QStringLiteral("The document is damaged (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
    }
  }
  // The namespace of the element at hand, classified once per declaration.
  Ns NsCached(std::string_view uri) {
    const size_t id = scanner_.UriId();
    if (id != lastId_) {
      lastId_ = id;
      lastNs_ = uri.empty() ? Ns::Other : NsOf(uri);
    }
    return lastNs_;
  }
  void PauseIfFull() {
    if (pauseAt_ && pauseAt_->size() >= pauseSize_) {
      pauseAt_ = nullptr;
      scanner_.Pause();
    }
  }
  void Start(std::string_view uri, std::string_view local, const std::vector<XmlScanner::Attribute>& a) override {
    handler_.Start(XmlElement(NsCached(uri), local, &a), sink_);
    PauseIfFull();
  }
  void End(std::string_view uri, std::string_view local) override {
    handler_.End(XmlElement(NsCached(uri), local, nullptr), sink_);
    PauseIfFull();
  }
  void Text(std::string_view text) override { handler_.Text(text); }

  PartHandler& handler_;
  LineSink& sink_;
  XmlScanner scanner_{*this};
  size_t lastId_ = 0;
  Ns lastNs_ = Ns::Other;
  const QByteArray* pauseAt_ = nullptr;
  qsizetype pauseSize_ = 0;
};

// Streams one XML part of a zip through a handler.
class XmlPart {
 public:
  XmlPart(const QString& path, const QString& member, Budget& budget, PartHandler& handler, LineSink& sink)
      : stream_(path, member, budget), budget_(budget), parser_(handler, sink) {}
  // Parses on until out holds at least pauseSize bytes or the part ends;
  // false at its end (or once the budget is spent or the search stops).
  // Throws DocumentError on malformed XML.
  bool Next(const QByteArray& out, qsizetype pauseSize) {
    if (paused_) {
      paused_ = false;
      if (!parser_.Resume()) return paused_ = true;
      if (ended_) return false;
    }
    while (!ended_) {
      const QByteArray chunk = stream_.Next();
      if (chunk.isEmpty()) {
        ended_ = true;
        if (budget_.Stop()) return false;  // cut short: what was read stands
      }
      if (!parser_.Feed(chunk, ended_, &out, pauseSize)) return paused_ = true;
    }
    return false;
  }
  // Reads the whole part.
  void ReadAll() {
    QByteArray none;
    while (Next(none, std::numeric_limits<qsizetype>::max())) {
    }
  }

 private:
  MemberStream stream_;
  Budget& budget_;
  XmlParser parser_;
  bool ended_ = false;
  bool paused_ = false;
};

// Paragraphs may nest (a text box inside a paragraph): each open paragraph
// gathers its own text, and an inner one is emitted before its outer one.
class Paragraphs {
 public:
  void Open() { open_.emplace_back(); }
  void Close(LineSink& sink) {
    if (open_.empty()) return;
    sink.Emit(open_.back());
    open_.pop_back();
  }
  void Break(LineSink& sink) {
    if (open_.empty()) return;
    sink.Emit(open_.back());
    open_.back().clear();
  }
  void Add(std::string_view text) {
    if (!open_.empty()) open_.back() += text;
  }
  bool InOne() const { return !open_.empty(); }

 private:
  std::vector<std::string> open_;
};

// Skips a subtree (a compatibility fallback that repeats its choice).
class Skipper {
 public:
  bool Skipping() const { return depth_ > 0; }
  bool OnStart(bool begin) {
    if (depth_ > 0 || begin) {
      ++depth_;
      return true;
    }
    return false;
  }
  bool OnEnd() {
    if (depth_ == 0) return false;
    --depth_;
    return true;
  }

 private:
  int depth_ = 0;
};

// Paragraphs of runs: WordprocessingML (w:p, w:r, w:t) and DrawingML, the
// text of slides (a:p, a:r, a:t). A tab or a break counts inside a run only
// in Word, where a paragraph's properties also hold tab stops; a slide's
// a:br stands between runs.
class RunsHandler : public PartHandler {
 public:
  RunsHandler(Ns ns, bool inRunsOnly) : ns_(ns), inRunsOnly_(inRunsOnly) {}
  void Start(const XmlElement& e, LineSink& sink) override {
    if (skip_.OnStart(e.Is(Ns::Compat, "Fallback"))) return;
    if (e.ns() != ns_) return;
    const std::string_view n = e.name();
    const bool counts = runDepth_ > 0 || !inRunsOnly_;
    if (Named(n, "p")) paragraphs_.Open();
    else if (Named(n, "r")) ++runDepth_;
    else if (Named(n, "t")) inText_ = true;
    else if (Named(n, "tab") && counts) paragraphs_.Add("\t");
    else if ((Named(n, "br") || Named(n, "cr")) && counts) paragraphs_.Break(sink);
  }
  void End(const XmlElement& e, LineSink& sink) override {
    if (skip_.OnEnd()) return;
    if (e.ns() != ns_) return;
    const std::string_view n = e.name();
    if (Named(n, "p")) paragraphs_.Close(sink);
    else if (Named(n, "r")) --runDepth_;
    else if (Named(n, "t")) inText_ = false;
  }
  void Text(std::string_view text) override {
    if (inText_ && !skip_.Skipping()) paragraphs_.Add(text);
  }

 private:
  const Ns ns_;
  const bool inRunsOnly_;
  Paragraphs paragraphs_;
  Skipper skip_;
  int runDepth_ = 0;
  bool inText_ = false;
};

// Cells of a row: a gap before a cell keeps its TABs, as far as a sheet's
// columns go. The line is built as the cells come; a TAB inside a cell
// becomes a space, so that TABs only part cells.
class RowCells {
 public:
  void Clear() {
    line_.clear();
    count_ = 0;
    nonEmptyEnd_ = 0;
  }
  void Put(qsizetype column, std::string_view value) {
    if (column < count_ || column > kMaxColumns) column = count_;
    if (column > count_) {
      line_.append(size_t(column - count_ - (count_ == 0 ? 1 : 0)), '\t');
      count_ = column;
    }
    if (count_ > 0) line_ += '\t';
    ++count_;
    if (value.empty()) return;
    const size_t at = line_.size();
    line_ += value;
    if (value.find('\t') != std::string_view::npos) std::replace(line_.begin() + qsizetype(at), line_.end(), '\t', ' ');
    nonEmptyEnd_ = line_.size();
  }
  bool Empty() const { return nonEmptyEnd_ == 0; }
  // The row's line, up to its last cell with a value.
  std::string_view Joined() const { return std::string_view(line_).substr(0, nonEmptyEnd_); }
  qsizetype Count() const { return count_; }
  static constexpr qsizetype kMaxColumns = 16384;

 private:
  std::string line_;
  qsizetype count_ = 0;
  size_t nonEmptyEnd_ = 0;
};

// 0-based column of a cell reference such as "AB12"; -1 when it has none.
qsizetype ColumnOf(std::string_view ref) {
  qsizetype col = 0;
  size_t i = 0;
  for (; i < ref.size() && i < 4; ++i) {
    const char c = ref[i];
    if (c >= 'A' && c <= 'Z') col = col * 26 + (c - 'A' + 1);
    else break;
  }
  return i == 0 ? -1 : col - 1;
}

// A workbook's shared strings, one after another in one buffer: a sheet
// looks them up in any order, and apart they were a heap block each.
class SharedStrings {
 public:
  void Add(std::string_view s) {
    text_ += s;
    ends_.push_back(text_.size());
  }
  size_t size() const { return ends_.size(); }
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }

 private:
  std::string text_;
  std::vector<size_t> ends_;
};

class SharedStringsHandler : public PartHandler {
 public:
  explicit SharedStringsHandler(SharedStrings& strings, qint64& bytesLeft) : strings_(strings), left_(bytesLeft) {}
  void Start(const XmlElement& e, LineSink&) override {
    if (e.ns() != Ns::Sheet) return;
    if (Named(e.name(), "si")) current_.clear();
    else if (Named(e.name(), "rPh")) ++phonetic_;
    else if (Named(e.name(), "t")) inText_ = true;
  }
  void End(const XmlElement& e, LineSink&) override {
    if (e.ns() != Ns::Sheet) return;
    if (Named(e.name(), "si")) {
      strings_.Add(current_);
      current_.clear();
    }
    else if (Named(e.name(), "rPh")) --phonetic_;
    else if (Named(e.name(), "t")) inText_ = false;
  }
  void Text(std::string_view text) override {
    if (!inText_ || phonetic_ > 0) return;
    left_ -= qint64(text.size());
    if (left_ < 0) throw DocumentError(QStringLiteral("The workbook's shared strings pass the size limit"));
    current_ += text;
  }

 private:
  SharedStrings& strings_;
  qint64& left_;
  std::string current_;
  int phonetic_ = 0;
  bool inText_ = false;
};

// A sheet's rows: cells joined by TABs, shared strings resolved, numbers as
// the cell stores them.
class SheetHandler : public PartHandler {
 public:
  explicit SheetHandler(const SharedStrings& shared) : shared_(shared) {}
  void Start(const XmlElement& e, LineSink&) override {
    if (e.ns() != Ns::Sheet) return;
    const std::string_view n = e.name();
    if (Named(n, "row")) row_.Clear();
    else if (Named(n, "c")) {
      sharedString_ = e.Attribute("t") == "s";
      column_ = ColumnOf(e.Attribute("r"));
      value_.clear();
    } else if (Named(n, "v")) inValue_ = true;
    else if (Named(n, "rPh")) ++phonetic_;
    else if (Named(n, "t")) inValue_ = true;  // an inline string's text
  }
  void End(const XmlElement& e, LineSink& sink) override {
    if (e.ns() != Ns::Sheet) return;
    const std::string_view n = e.name();
    if (Named(n, "v") || Named(n, "t")) inValue_ = false;
    else if (Named(n, "rPh")) --phonetic_;
    else if (Named(n, "c")) {
      row_.Put(column_ < 0 ? row_.Count() : column_, sharedString_ ? SharedString(value_) : std::string_view(value_));
      value_.clear();
    } else if (Named(n, "row")) {
      if (!row_.Empty()) sink.Emit(row_.Joined());
    }
  }
  void Text(std::string_view text) override {
    if (inValue_ && phonetic_ == 0) value_ += text;
  }

 private:
  std::string_view SharedString(std::string_view index) const {
    // Mostly digits only.
    if (!index.empty() && index.size() <= 18) {
      qint64 i = 0;
      bool digits = true;
      for (const char c : index) {
        digits &= c >= '0' && c <= '9';
        i = i * 10 + (c - '0');
      }
      if (digits) return i < qint64(shared_.size()) ? shared_[size_t(i)] : std::string_view();
    }
    while (!index.empty() && std::isspace(uchar(index.front()))) index.remove_prefix(1);
    while (!index.empty() && std::isspace(uchar(index.back()))) index.remove_suffix(1);
    qint64 i = -1;
    const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), i);
    const bool ok = error == std::errc() && end == index.data() + index.size();
    return ok && i >= 0 && i < qint64(shared_.size()) ? shared_[size_t(i)] : std::string_view();
  }
  const SharedStrings& shared_;
  RowCells row_;
  std::string value_;
  qsizetype column_ = -1;
  int phonetic_ = 0;
  bool inValue_ = false;
  bool sharedString_ = false;
};

// OpenDocument content and styles. Notes and annotations go to a second
// sink (they follow the body); in styles only the headers and footers of
// the master pages are read.
class OpenDocumentHandler : public PartHandler {
 public:
  OpenDocumentHandler(ContentKind kind, bool styles, LineSink& deferred)
      : spreadsheet_(kind == ContentKind::OpenDocumentSpreadsheet), styles_(styles), deferred_(deferred) {}

  void Start(const XmlElement& e, LineSink& sink) override {
    const Ns ns = e.ns();
    const std::string_view n = e.name();
    if (skip_.OnStart((ns == Ns::OdPresentation && Named(n, "notes")) || (ns == Ns::OdText && Named(n, "note-citation"))))
      return;
    if (styles_ && ns == Ns::OdStyle && IsHeaderOrFooter(n)) ++headerDepth_;
    if (styles_ && headerDepth_ == 0) return;
    if ((ns == Ns::OdText && Named(n, "note")) || (ns == Ns::OdOffice && Named(n, "annotation"))) ++deferDepth_;
    if (spreadsheet_ && ns == Ns::OdTable) {
      if (Named(n, "table-row")) {
        row_.Clear();
        rowRepeat_ = std::clamp<qint64>(e.Number("number-rows-repeated", Ns::OdTable, 1), 1, 1000);
      } else if (Named(n, "table-cell") || Named(n, "covered-table-cell")) {
        ++cellDepth_;
        cell_.clear();
        cellRepeat_ = std::max<qint64>(1, e.Number("number-columns-repeated", Ns::OdTable, 1));
        const std::string_view type = e.Attribute("value-type", Ns::OdOffice);
        cellValue_ = Named(type, "float") || Named(type, "percentage") || Named(type, "currency")
                         ? std::string(e.Attribute("value", Ns::OdOffice))
                         : std::string();
      }
      return;
    }
    if (ns != Ns::OdText) return;
    if (Named(n, "p") || Named(n, "h")) {
      if (cellDepth_ > 0) {
        if (!cell_.empty()) cell_ += ' ';
      } else paragraphs_.Open();
    } else if (Named(n, "s")) {
      Add(std::string(size_t(std::clamp<qint64>(e.Number("c", Ns::OdText, 1), 1, 1024)), ' '));
    } else if (Named(n, "tab")) Add("\t");
    else if (Named(n, "line-break")) {
      if (cellDepth_ > 0) Add(" ");
      else paragraphs_.Break(Sink(sink));
    }
  }

  void End(const XmlElement& e, LineSink& sink) override {
    if (skip_.OnEnd()) return;
    const Ns ns = e.ns();
    const std::string_view n = e.name();
    if (styles_ && headerDepth_ == 0) return;
    if (spreadsheet_ && ns == Ns::OdTable) {
      if (Named(n, "table-cell") || Named(n, "covered-table-cell")) {
        --cellDepth_;
        const std::string value = cellValue_.empty() ? cell_ : cellValue_;
        // Repeated empty cells only matter before a later value.
        const qsizetype times = value.empty() ? std::min<qsizetype>(cellRepeat_, RowCells::kMaxColumns)
                                              : std::min<qsizetype>(cellRepeat_, 1024);
        for (qsizetype i = 0; i < times && row_.Count() <= RowCells::kMaxColumns; ++i) row_.Put(row_.Count(), value);
      } else if (Named(n, "table-row")) {
        if (!row_.Empty()) {
          const std::string_view line = row_.Joined();
          for (qsizetype i = 0; i < rowRepeat_; ++i) Sink(sink).Emit(line);
        }
      }
    } else if (ns == Ns::OdText && (Named(n, "p") || Named(n, "h")) && cellDepth_ == 0) {
      paragraphs_.Close(Sink(sink));
    }
    if ((ns == Ns::OdText && Named(n, "note")) || (ns == Ns::OdOffice && Named(n, "annotation"))) --deferDepth_;
    if (styles_ && ns == Ns::OdStyle && IsHeaderOrFooter(n)) --headerDepth_;
  }

  void Text(std::string_view text) override {
    if (skip_.Skipping() || (styles_ && headerDepth_ == 0)) return;
    Add(text);
  }

 private:
  static bool IsHeaderOrFooter(std::string_view n) {
    return n.substr(0, 6) == "header" || n.substr(0, 6) == "footer";
  }
  void Add(std::string_view text) {
    if (cellDepth_ > 0) cell_ += text;
    else paragraphs_.Add(text);
  }
  LineSink& Sink(LineSink& sink) { return deferDepth_ > 0 ? deferred_ : sink; }

  const bool spreadsheet_;
  const bool styles_;
  LineSink& deferred_;
  Paragraphs paragraphs_;
  Skipper skip_;
  RowCells row_;
  std::string cell_, cellValue_;
  qint64 cellRepeat_ = 1, rowRepeat_ = 1;
  int cellDepth_ = 0, deferDepth_ = 0, headerDepth_ = 0;
};

// ---------------------------------------------------------------- producers

// Gives a document's text piece by piece.
class TextProducer {
 public:
  virtual ~TextProducer() = default;
  // Appends the next piece of text to out; false when nothing is left.
  virtual bool Next(QByteArray& out) = 0;
  // The parts read so far decompressed past the limit.
  virtual bool Exceeded() const { return false; }
};

struct PartPlan {
  QString member;
  std::function<std::unique_ptr<PartHandler>()> handler;
};

// Reads the planned XML parts one after another.
class XmlPartsProducer : public TextProducer {
 public:
  XmlPartsProducer(QString path, std::vector<PartPlan> plan, Budget budget, QByteArray* deferred = nullptr)
      : path_(std::move(path)), plan_(std::move(plan)), budget_(std::move(budget)), deferred_(deferred) {}

  bool Next(QByteArray& out) override {
    sink_.Retarget(out);
    const qsizetype start = out.size();
    while (out.size() - start < kChunk) {
      if (!part_) {
        if (next_ >= plan_.size() || budget_.Stop()) return Finish(out, start);
        handler_ = plan_[next_].handler();
        part_ = std::make_unique<XmlPart>(path_, plan_[next_].member, budget_, *handler_, sink_);
        ++next_;
      }
      if (!part_->Next(out, start + kChunk)) {
        part_.reset();
        handler_.reset();
      }
    }
    return true;
  }
  bool Exceeded() const override { return budget_.exceeded; }

 private:
  bool Finish(QByteArray& out, qsizetype start) {
    if (deferred_ && !deferred_->isEmpty()) {
      out += *deferred_;
      deferred_->clear();
    }
    return out.size() > start;
  }
  QString path_;
  std::vector<PartPlan> plan_;
  size_t next_ = 0;
  Budget budget_;
  QByteArray* deferred_;
  QByteArray none_;
  LineSink sink_{none_};
  std::unique_ptr<PartHandler> handler_;
  std::unique_ptr<XmlPart> part_;  // parses into handler_, so goes first
};

// A small part read whole (relationships, the workbook, the manifest).
QByteArray ReadSmallMember(const QString& path, const QString& member) {
  Budget budget;
  budget.inputLeft = 16 << 20;
  MemberStream stream(path, member, budget);
  QByteArray all;
  for (QByteArray c = stream.Next(); !c.isEmpty(); c = stream.Next()) all += c;
  if (budget.exceeded) throw DocumentError(QStringLiteral("The document is damaged (") + member +
                                           QStringLiteral(" is too large)"));
  return all;
}

// Attributes of an element by their local names.
using Attributes = std::vector<std::pair<std::string, std::string>>;

std::string_view ValueOf(const Attributes& attributes, std::string_view local) {
  for (const auto& [name, value] : attributes)
    if (name == local) return value;
  return {};
}

// Elements named name (any namespace) with their attributes, of a small part.
std::vector<Attributes> ElementsOf(const QByteArray& xmlText, std::string_view name) {
  class Collect : public PartHandler {
   public:
    Collect(std::string_view name, std::vector<Attributes>& found) : name_(name), found_(found) {}
    void Start(const XmlElement& e, LineSink&) override {
      if (e.name() != name_) return;
      Attributes attributes;
      e.ForEachAttribute([&](std::string_view local, std::string_view value) {
        attributes.emplace_back(std::string(local), std::string(value));
      });
      found_.push_back(std::move(attributes));
    }
    void End(const XmlElement&, LineSink&) override {}
    void Text(std::string_view) override {}

   private:
    std::string_view name_;
    std::vector<Attributes>& found_;
  };
  std::vector<Attributes> found;
  Collect collect(name, found);
  QByteArray none;
  LineSink sink(none);
  XmlParser(collect, sink).Feed(xmlText, true);
  return found;
}

// Id to target of a relationships part, targets made paths in the zip.
QHash<QString, QString> Relationships(const QString& path, const QString& relsMember, const QString& baseFolder) {
  QHash<QString, QString> targets;
  for (const Attributes& a : ElementsOf(ReadSmallMember(path, relsMember), "Relationship")) {
    QString target = QString::fromStdString(std::string(ValueOf(a, "Target")));
    if (target.startsWith(QLatin1Char('/'))) target.remove(0, 1);
    else target = baseFolder + target;
    // Resolve "../".
    QStringList parts;
    for (const QString& p : target.split(QLatin1Char('/'))) {
      if (p == QLatin1String("..")) {
        if (!parts.isEmpty()) parts.removeLast();
      } else if (p != QLatin1String(".") && !p.isEmpty()) parts << p;
    }
    targets.insert(QString::fromStdString(std::string(ValueOf(a, "Id"))), parts.join(QLatin1Char('/')));
  }
  return targets;
}

bool HasMember(const std::vector<ZipMember>& members, const QString& name) {
  return std::any_of(members.begin(), members.end(), [&](const ZipMember& m) { return m.name == name; });
}

// Members whose name is prefix, a number and ".xml", by that number.
QStringList NumberedMembers(const std::vector<ZipMember>& members, const QString& prefix) {
  std::vector<std::pair<qint64, QString>> found;
  for (const ZipMember& m : members) {
    if (!m.name.startsWith(prefix) || !m.name.endsWith(QLatin1String(".xml"))) continue;
    bool ok = false;
    const qint64 n = m.name.mid(prefix.size(), m.name.size() - prefix.size() - 4).toLongLong(&ok);
    if (ok || m.name.size() == prefix.size() + 4) found.push_back({ok ? n : 0, m.name});
  }
  std::sort(found.begin(), found.end());
  QStringList names;
  for (auto& f : found) names << f.second;
  return names;
}

// Parts in order by relationship ids listed in a part (sheets, slides).
QStringList OrderedParts(const QString& path, const QString& listMember, std::string_view element,
                         const QString& relsMember, const QString& base) {
  const QHash<QString, QString> rels = Relationships(path, relsMember, base);
  QStringList parts;
  for (const Attributes& a : ElementsOf(ReadSmallMember(path, listMember), element)) {
    for (const auto& [name, value] : a) {
      const QString id = QString::fromStdString(value);
      if (name == "id" && rels.contains(id)) parts << rels.value(id);
    }
  }
  return parts;
}

Budget MakeBudget(qint64 limit, std::function<bool()> keepGoing) {
  Budget b;
  b.inputLeft = limit;
  b.keepGoing = std::move(keepGoing);
  return b;
}

void RefuseEncrypted(const std::vector<ZipMember>& members) {
  for (const ZipMember& m : members)
    if (m.encrypted) throw DocumentError(QStringLiteral("The document is encrypted"));
}

// The plans of each kind of document.
class OfficeProducer : public TextProducer {
 public:
  OfficeProducer(const QString& path, ContentKind kind, qint64 limit, std::function<bool()> keepGoing) {
    const std::vector<ZipMember> members = ListZip(path);
    RefuseEncrypted(members);
    std::vector<PartPlan> plan;
    switch (kind) {
      case ContentKind::WordDocument: {
        auto word = [] { return std::unique_ptr<PartHandler>(new RunsHandler(Ns::Word, true)); };
        QStringList parts{QStringLiteral("word/document.xml")};
        parts << NumberedMembers(members, QStringLiteral("word/header"))
              << NumberedMembers(members, QStringLiteral("word/footer"));
        for (const char* extra : {"word/footnotes.xml", "word/endnotes.xml", "word/comments.xml"})
          if (HasMember(members, QString::fromLatin1(extra))) parts << QString::fromLatin1(extra);
        for (const QString& p : parts) plan.push_back({p, word});
        break;
      }
      case ContentKind::ExcelWorkbook: {
        if (HasMember(members, QStringLiteral("xl/sharedStrings.xml"))) {
          Budget b = MakeBudget(limit, keepGoing);
          qint64 bytesLeft = std::min<qint64>(limit, 16 << 20);
          QByteArray none;
          LineSink sink(none);
          SharedStringsHandler h(shared_, bytesLeft);
          XmlPart(path, QStringLiteral("xl/sharedStrings.xml"), b, h, sink).ReadAll();
          if (b.exceeded) throw DocumentError(QStringLiteral("The workbook's shared strings pass the size limit"));
          limit = b.inputLeft;
        }
        const QStringList sheets = OrderedParts(path, QStringLiteral("xl/workbook.xml"), "sheet",
                                                QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/"));
        const SharedStrings* shared = &shared_;
        for (const QString& s : sheets)
          plan.push_back({s, [shared] { return std::unique_ptr<PartHandler>(new SheetHandler(*shared)); }});
        break;
      }
      case ContentKind::PowerPointPresentation: {
        const QStringList slides =
            OrderedParts(path, QStringLiteral("ppt/presentation.xml"), "sldId",
                         QStringLiteral("ppt/_rels/presentation.xml.rels"), QStringLiteral("ppt/"));
        for (const QString& s : slides) plan.push_back({s, [] { return std::unique_ptr<PartHandler>(new RunsHandler(Ns::Drawing, false)); }});
        break;
      }
      default: {
        if (HasMember(members, QStringLiteral("META-INF/manifest.xml")) &&
            ReadSmallMember(path, QStringLiteral("META-INF/manifest.xml")).contains("encryption-data"))
          throw DocumentError(QStringLiteral("The document is encrypted"));
        LineSink* deferred = &deferredSink_;
        plan.push_back({QStringLiteral("content.xml"), [kind, deferred] {
                          return std::unique_ptr<PartHandler>(new OpenDocumentHandler(kind, false, *deferred));
                        }});
        if (kind == ContentKind::OpenDocumentText && HasMember(members, QStringLiteral("styles.xml")))
          plan.push_back({QStringLiteral("styles.xml"), [kind, deferred] {
                            return std::unique_ptr<PartHandler>(new OpenDocumentHandler(kind, true, *deferred));
                          }});
        break;
      }
    }
    parts_ = std::make_unique<XmlPartsProducer>(path, std::move(plan), MakeBudget(limit, std::move(keepGoing)),
                                                &deferred_);
  }
  bool Next(QByteArray& out) override { return parts_->Next(out); }
  bool Exceeded() const override { return parts_->Exceeded(); }

 private:
  SharedStrings shared_;
  QByteArray deferred_;
  LineSink deferredSink_{deferred_};
  std::unique_ptr<XmlPartsProducer> parts_;
};

void QuietPoppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

std::unique_ptr<poppler::document> LoadPdf(const QString& path) {
  QuietPoppler();
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
  if (!doc) throw DocumentError(QStringLiteral("The PDF is damaged or encrypted"));
  if (doc->is_locked()) throw DocumentError(QStringLiteral("The PDF is encrypted"));
  return doc;
}

// One page's text as lines; a page always ends a line.
QByteArray PageText(poppler::document& doc, int index) {
  std::unique_ptr<poppler::page> page(doc.create_page(index));
  if (!page) return QByteArrayLiteral("\n");
  const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
  QByteArray text(utf8.data(), qsizetype(utf8.size()));
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  text.replace('\f', "");
  // A page ends its last line, and only that: the blank lines poppler puts
  // after a page's text are no text of the page.
  while (text.endsWith('\n')) text.chop(1);
  text += '\n';
  return text;
}

class PdfProducer : public TextProducer {
 public:
  PdfProducer(const QString& path, std::function<bool()> keepGoing)
      : doc_(LoadPdf(path)), keepGoing_(std::move(keepGoing)) {}
  bool Next(QByteArray& out) override {
    if (page_ >= doc_->pages() || (keepGoing_ && !keepGoing_())) return false;
    out += PageText(*doc_, page_++);
    return true;
  }

 private:
  std::unique_ptr<poppler::document> doc_;
  std::function<bool()> keepGoing_;
  int page_ = 0;
};

// ---------------------------------------------------------------- sources

QString TooLargeReason(qint64 limit) {
  return QStringLiteral("Too large: its text passes the limit of ") + MegabytesText(limit) +
         QStringLiteral("; the text before it was searched");
}

// The extracted text of a document, UTF-8 with its mark, cut at the limit.
class ExtractedSource : public ByteSource {
 public:
  ExtractedSource(std::unique_ptr<TextProducer> producer, qint64 limit, SourceInfo* info)
      : producer_(std::move(producer)), limit_(limit), info_(info), buffer_("\xEF\xBB\xBF") {}
  qsizetype Read(char* dst, qsizetype max) override {
    while (buffer_.size() - at_ < max && !done_) {
      if (at_ > 0) {
        buffer_.remove(0, at_);
        at_ = 0;
      }
      const qsizetype before = buffer_.size();
      done_ = !producer_->Next(buffer_);
      produced_ += buffer_.size() - before;
      if (produced_ > limit_ || producer_->Exceeded()) {
        if (produced_ > limit_) buffer_.truncate(buffer_.size() - (produced_ - limit_));
        done_ = true;
        if (info_) {
          info_->problem = SourceInfo::Problem::TooLarge;
          info_->reason = TooLargeReason(limit_);
        }
      }
    }
    const qsizetype n = std::min(max, buffer_.size() - at_);
    if (n > 0) std::memcpy(dst, buffer_.constData() + at_, size_t(n));
    at_ += n;
    return n;
  }
  bool AtEnd() const override { return done_ && at_ >= buffer_.size(); }
  qint64 Size() const override { return 0; }

 private:
  std::unique_ptr<TextProducer> producer_;
  qint64 limit_;
  SourceInfo* info_;
  QByteArray buffer_;
  qsizetype at_ = 0;
  qint64 produced_ = 0;
  bool done_ = false;
};

// What a compressed file has given so far, against its limit; past it the
// file is too large and what came before stands.
class ContentLimit {
 public:
  ContentLimit(qint64 limit, SourceInfo* info) : limit_(limit), info_(info) {}
  // Counts n bytes just given; returns how many of them to keep and sets
  // full once the limit is reached.
  qsizetype Take(qsizetype n, bool& full) {
    done_ += n;
    if (done_ < limit_) return n;
    full = true;
    if (info_) {
      info_->problem = SourceInfo::Problem::TooLarge;
      info_->reason = TooLargeReason(limit_);
    }
    return n - qsizetype(done_ - limit_);
  }

 private:
  qint64 limit_;
  SourceInfo* info_;
  qint64 done_ = 0;
};

// The content of a single-stream compressed file.
class DecompressedSource : public ByteSource {
 public:
  DecompressedSource(const QString& path, ContentKind kind, qint64 limit, SourceInfo* info,
                     std::function<bool()> keepGoing)
      : kind_(kind), content_(limit, info), keepGoing_(std::move(keepGoing)) {
    archive_read_support_filter_all(reader_.get());
    archive_read_support_format_raw(reader_.get());
    reader_.Open(path);
    archive_entry* entry = nullptr;
    if (archive_read_next_header(reader_.get(), &entry) != ARCHIVE_OK)
      throw DocumentError(reader_.Detail(Damaged()));
  }
  qsizetype Read(char* dst, qsizetype max) override {
    qsizetype got = 0;
    while (got < max && !eof_) {
      if (keepGoing_ && !keepGoing_()) {
        eof_ = true;
        break;
      }
      const la_ssize_t r =
          archive_read_data(reader_.get(), dst + got, size_t(std::min<qsizetype>(max - got, 1 << 20)));
      if (r < 0) throw DocumentError(reader_.Detail(Damaged()));
      if (r == 0) {
        eof_ = true;
        break;
      }
      got += content_.Take(r, eof_);
    }
    return got;
  }
  bool AtEnd() const override { return eof_; }
  qint64 Size() const override { return 0; }

 private:
  QString Damaged() const {
    return QStringLiteral("The ") + DescribeContent(kind_).section(QLatin1Char(' '), 3) +
           QStringLiteral(" is damaged or cannot be read");
  }
  ContentKind kind_;
  ContentLimit content_;
  std::function<bool()> keepGoing_;
  Archive reader_;
  bool eof_ = false;
};

// The content of a gzip file. ISA-L inflates two to three times as fast as
// zlib (which libarchive uses), and gzip logs are the compressed files
// people search most; it streams, so memory stays at the two buffers
// whatever the size. Members written one after another are read on, as
// gzip does; bytes after the last member that start no member are ignored.
class GzipSource : public ByteSource {
 public:
  GzipSource(const QString& path, qint64 limit, SourceInfo* info, std::function<bool()> keepGoing)
      : content_(limit, info), keepGoing_(std::move(keepGoing)), file_(OpenFileSource(path)),
        state_(std::make_unique<inflate_state>()), in_(kInput, Qt::Uninitialized) {
    StartMember();
  }
  qsizetype Read(char* dst, qsizetype max) override {
    qsizetype got = 0;
    while (got < max && !eof_) {
      if (keepGoing_ && !keepGoing_()) {
        eof_ = true;
        break;
      }
      if (state_->avail_in == 0) Refill();
      if (state_->block_state == ISAL_BLOCK_FINISH) {
        if (!NextMember()) eof_ = true;
        continue;
      }
      const uint32_t room = uint32_t(std::min<qsizetype>(max - got, 1 << 30));
      const uint32_t before = state_->avail_in;
      state_->next_out = reinterpret_cast<uint8_t*>(dst + got);
      state_->avail_out = room;
      if (isal_inflate(state_.get()) != ISAL_DECOMP_OK) throw DocumentError(Damaged());
      const qsizetype produced = qsizetype(room - state_->avail_out);
      // Input at its end in the middle of a member: the file is cut short.
      if (produced == 0 && state_->avail_in == before && state_->block_state != ISAL_BLOCK_FINISH &&
          (inputEnd_ || ++idle_ > 2))
        throw DocumentError(Damaged());
      if (produced > 0) idle_ = 0;
      got += content_.Take(produced, eof_);
    }
    return got;
  }
  bool AtEnd() const override { return eof_; }
  qint64 Size() const override { return 0; }

 private:
  static constexpr qsizetype kInput = 256 * 1024;
  static QString Damaged() { return QStringLiteral("The gzip file is damaged or cannot be read"); }

  void StartMember() {
    uint8_t* next = state_->next_in;
    const uint32_t avail = state_->avail_in;
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;  // header parsed, checksum and length checked
    state_->next_in = next;
    state_->avail_in = avail;
  }
  // Keeps the bytes not yet taken and reads more after them.
  void Refill() {
    if (inputEnd_) return;
    const qsizetype kept = state_->avail_in;
    if (kept > 0 && reinterpret_cast<char*>(state_->next_in) != in_.data())
      std::memmove(in_.data(), state_->next_in, size_t(kept));
    const qsizetype n = file_->Read(in_.data() + kept, in_.size() - kept);
    if (n <= 0 || file_->AtEnd()) inputEnd_ = true;
    state_->next_in = reinterpret_cast<uint8_t*>(in_.data());
    state_->avail_in = uint32_t(kept + std::max<qsizetype>(n, 0));
  }
  bool NextMember() {
    if (state_->avail_in < 2) Refill();
    if (state_->avail_in < 2 || state_->next_in[0] != 0x1F || state_->next_in[1] != 0x8B) return false;
    StartMember();
    return true;
  }

  ContentLimit content_;
  std::function<bool()> keepGoing_;
  std::unique_ptr<ByteSource> file_;
  std::unique_ptr<inflate_state> state_;
  QByteArray in_;
  int idle_ = 0;
  bool inputEnd_ = false;
  bool eof_ = false;
};

bool StartsWith(QByteArrayView head, const char* magic, qsizetype n) {
  return head.size() >= n && std::memcmp(head.data(), magic, size_t(n)) == 0;
}

// Name of the first member of a zip file from its local header.
QByteArray FirstZipMemberName(QByteArrayView head) {
  if (head.size() < 30) return {};
  const qsizetype length = uchar(head[26]) | (uchar(head[27]) << 8);
  if (30 + length > head.size()) return {};
  return QByteArray(head.data() + 30, length);
}

ContentKind SniffZip(const QString& path, QByteArrayView head) {
  const QByteArray first = FirstZipMemberName(head);
  const bool looksOffice = first == "[Content_Types].xml" || first == "mimetype" || first.startsWith("_rels/") ||
                           first.startsWith("word/") || first.startsWith("xl/") || first.startsWith("ppt/") ||
                           first.startsWith("docProps/");
  std::vector<ZipMember> members;
  try {
    members = ListZip(path);
  } catch (const DocumentError&) {
    // A damaged zip whose first member is a document's is a damaged document.
    return looksOffice ? ContentKind::WordDocument : ContentKind::Binary;
  }
  if (HasMember(members, QStringLiteral("word/document.xml"))) return ContentKind::WordDocument;
  if (HasMember(members, QStringLiteral("xl/workbook.xml"))) return ContentKind::ExcelWorkbook;
  if (HasMember(members, QStringLiteral("ppt/presentation.xml"))) return ContentKind::PowerPointPresentation;
  if (HasMember(members, QStringLiteral("mimetype")) && HasMember(members, QStringLiteral("content.xml"))) {
    QByteArray mime;
    try {
      mime = ReadSmallMember(path, QStringLiteral("mimetype")).trimmed();
    } catch (const DocumentError&) {
      return ContentKind::OpenDocumentText;  // damaged: said so when extracted
    }
    if (mime.startsWith("application/vnd.oasis.opendocument.text")) return ContentKind::OpenDocumentText;
    if (mime.startsWith("application/vnd.oasis.opendocument.spreadsheet")) return ContentKind::OpenDocumentSpreadsheet;
    if (mime.startsWith("application/vnd.oasis.opendocument.presentation"))
      return ContentKind::OpenDocumentPresentation;
  }
  return ContentKind::Binary;
}

// An OLE compound file holding an "EncryptedPackage" stream is an Office
// document saved with a password.
bool IsEncryptedOfficeFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.read(4 << 20);
  static const QByteArray name = QByteArray::fromRawData(
      "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  return bytes.contains(name);
}

bool LooksBinary(QByteArrayView head) {
  static const struct {
    const char* magic;
    qsizetype length;
  } kMagic[] = {
      {"PK\x03\x04", 4}, {"PK\x05\x06", 4}, {"7z\xBC\xAF\x27\x1C", 6}, {"Rar!\x1A\x07", 6}, {"\x7F" "ELF", 4},
      {"MZ", 2}, {"\x89PNG", 4}, {"\xFF\xD8\xFF", 3}, {"GIF8", 4}, {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8},
  };
  for (const auto& m : kMagic)
    if (StartsWith(head, m.magic, m.length)) return true;
  if (head.size() >= 262 && std::memcmp(head.data() + 257, "ustar", 5) == 0) return true;
  // A text file without a mark holds no NUL byte, unless it is UTF-16 or
  // UTF-32 (which the reader tells by its zero bytes).
  if (StartsWith(head, "\xEF\xBB\xBF", 3) || StartsWith(head, "\xFF\xFE", 2) || StartsWith(head, "\xFE\xFF", 2) ||
      StartsWith(head, "\0\0\xFE\xFF", 4))
    return false;
  const QByteArrayView probe = head.first(std::min<qsizetype>(head.size(), kSniffBytes));
  if (!std::memchr(probe.data(), 0, size_t(probe.size()))) return false;
  const TextEncoding e = DetectEncoding(probe, probe.size()).encoding;
  return e != TextEncoding::Utf16LE && e != TextEncoding::Utf16BE;
}

std::unique_ptr<ByteSource> OpenExtracted(const QString& path, ContentKind kind, qint64 fileSize, SourceInfo* info,
                                          std::function<bool()> keepGoing, const ExtractLimits& limits) {
  const qint64 limit = limits.For(fileSize);
  if (kind == ContentKind::EncryptedOfficeDocument) throw DocumentError(QStringLiteral("The document is encrypted"));
  if (kind == ContentKind::Gzip) return std::make_unique<GzipSource>(path, limit, info, std::move(keepGoing));
  if (IsCompressed(kind)) return std::make_unique<DecompressedSource>(path, kind, limit, info, std::move(keepGoing));
  std::unique_ptr<TextProducer> producer;
  if (kind == ContentKind::Pdf) producer = std::make_unique<PdfProducer>(path, std::move(keepGoing));
  else producer = std::make_unique<OfficeProducer>(path, kind, limit, std::move(keepGoing));
  return std::make_unique<ExtractedSource>(std::move(producer), limit, info);
}

// A file opened for the search with documents on: its first read tells
// what it is, and a document's text takes the place of its bytes.
class SniffingSource : public ByteSource {
 public:
  SniffingSource(const QString& path, SourceInfo* info, std::function<bool()> keepGoing, ExtractLimits limits)
      : path_(path), info_(info ? info : &ownInfo_), keepGoing_(std::move(keepGoing)), limits_(limits),
        file_(OpenFileSource(path)), size_(file_->Size()) {}

  qsizetype Read(char* dst, qsizetype max) override {
    if (inner_) return inner_->Read(dst, max);
    if (!sniffed_) {
      sniffed_ = true;
      if (max >= kSniffBytes) {
        const qsizetype got = file_->Read(dst, max);
        if (!Sniff(QByteArrayView(dst, got))) return got;
      } else {
        held_.resize(kSniffBytes);
        held_.resize(file_->Read(held_.data(), kSniffBytes));
        if (!Sniff(held_)) return Read(dst, max);
      }
      return inner_->Read(dst, max);
    }
    if (heldAt_ < held_.size()) {
      const qsizetype n = std::min(max, held_.size() - heldAt_);
      std::memcpy(dst, held_.constData() + heldAt_, size_t(n));
      heldAt_ += n;
      if (n < max && !file_->AtEnd()) return n + file_->Read(dst + n, max - n);
      return n;
    }
    return file_->Read(dst, max);
  }
  bool AtEnd() const override {
    if (inner_) return inner_->AtEnd();
    return sniffed_ && heldAt_ >= held_.size() && file_->AtEnd();
  }
  // The file's own size, also for a document.
  qint64 Size() const override { return size_; }

 private:
  // True when the file is extracted (inner_ then reads for it).
  bool Sniff(QByteArrayView head) {
    ContentKind kind = SniffContent(path_, head);
    info_->kind = kind;
    if (!IsExtracted(kind)) return false;
    inner_ = OpenExtracted(path_, kind, size_, info_, keepGoing_, limits_);
    file_.reset();
    held_.clear();
    return true;
  }

  QString path_;
  SourceInfo ownInfo_;
  SourceInfo* info_;
  std::function<bool()> keepGoing_;
  ExtractLimits limits_;
  std::unique_ptr<ByteSource> file_;
  std::unique_ptr<ByteSource> inner_;
  qint64 size_ = 0;
  QByteArray held_;
  qsizetype heldAt_ = 0;
  bool sniffed_ = false;
};

}  // namespace

ContentKind SniffContent(const QString& path, QByteArrayView head) {
  if (StartsWith(head, "PK\x03\x04", 4)) return SniffZip(path, head);
  if (StartsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return IsEncryptedOfficeFile(path) ? ContentKind::EncryptedOfficeDocument : ContentKind::Binary;
  // A PDF may have a little junk before its header.
  const QByteArrayView start = head.first(std::min<qsizetype>(head.size(), 1024));
  if (start.indexOf(QByteArrayView("%PDF-")) >= 0) return ContentKind::Pdf;
  if (StartsWith(head, "\x1F\x8B", 2)) return ContentKind::Gzip;
  if (StartsWith(head, "BZh", 3) && head.size() >= 4 && head[3] >= '1' && head[3] <= '9') return ContentKind::Bzip2;
  if (StartsWith(head, "\xFD" "7zXZ\0", 6)) return ContentKind::Xz;
  if (StartsWith(head, "\x28\xB5\x2F\xFD", 4)) return ContentKind::Zstd;
  return LooksBinary(head) ? ContentKind::Binary : ContentKind::Text;
}

std::unique_ptr<ByteSource> OpenSearchSource(const QString& path, bool documents, SourceInfo* info,
                                             std::function<bool()> keepGoing, ExtractLimits limits) {
  if (!documents) return OpenFileSource(path);
  return std::make_unique<SniffingSource>(path, info, std::move(keepGoing), limits);
}

QByteArray ExtractDocumentText(const QString& path, SourceInfo* info, ExtractLimits limits) {
  SourceInfo own;
  if (!info) info = &own;
  const std::unique_ptr<ByteSource> source = OpenSearchSource(path, true, info, {}, limits);
  QByteArray all;
  QByteArray chunk(kChunk * 4, Qt::Uninitialized);
  do {
    const qsizetype n = source->Read(chunk.data(), chunk.size());
    all.append(chunk.constData(), n);
  } while (!source->AtEnd());
  return all;
}

int PdfPageOfLine(const QString& path, qint64 line) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || SniffContent(path, f.read(kSniffBytes)) != ContentKind::Pdf) return 0;
  f.close();
  try {
    const std::unique_ptr<poppler::document> doc = LoadPdf(path);
    qint64 first = 1;
    for (int i = 0; i < doc->pages(); ++i) {
      const qint64 lines = PageText(*doc, i).count('\n');
      if (line < first + lines) return i + 1;
      first += lines;
    }
  } catch (const TessalyError&) {
  }
  return 0;
}

}  // namespace tessaly
