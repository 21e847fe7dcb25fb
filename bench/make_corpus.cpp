// Writes a deterministic corpus of files to search, and a list file naming
// every one of them.
//
//   make_corpus OUT [--files N] [--mb M] [--seed S]
//       OUT/files/...   nested folders of text and binary files
//       OUT/list.txt    one path per line (UTF-8), every file of OUT/files
//   make_corpus --big PATH [--mb M] [--seed S]
//       one large text file (default 2048 MB) for the memory measurement
//   make_corpus OUT --text ENCODING [--files N] [--mb M] [--seed S]
//       the same folders, every file Russian text (Cyrillic words among
//       ASCII ones, CR LF) without a mark, in ENCODING: windows-1251 or
//       utf-8. The same arguments give the same text in either; M counts
//       the text's UTF-8 size.
//   make_corpus --phrases PATH --count N [--no-empty] [--nowhere] [--seed S]
//       a list of N phrases, one a line (UTF-8), for searches with many
//       phrases: a few words of the corpus (ASCII with 'i' or 'k',
//       accented, Cyrillic, CJK, two-word phrases, a run of dashes that
//       long lines cross block edges with), IDs found nowhere (some
//       accented or Cyrillic), phrases that are prefixes, suffixes or
//       overlaps of others, duplicates, and one empty line in the middle
//       (--no-empty leaves it out). --nowhere: IDs found nowhere only, no empty line.
//
// The same arguments always give the same bytes. The mix: ASCII text with
// CR LF, LF and CR line ends; UTF-8 with and without a mark holding accented
// and non-Latin words; UTF-16 LE and BE with marks; Windows-1252 text; a few
// files of tens of MB; some binary files. Every text file draws its words
// from one vocabulary of English and program words, accented Latin,
// Cyrillic, Greek, CJK, Hebrew, Arabic and supplementary characters; now and
// then a line is a sentence of licence boilerplate, as in real files.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringConverter>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// splitmix64: the same sequence on every platform and compiler.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return Next() % n; }
  bool Chance(uint64_t perMille) { return Below(1000) < perMille; }

 private:
  uint64_t state_;
};

const char* const kAscii[] = {
    "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on", "not",
    "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they", "you", "were",
    "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when", "will", "would",
    "who", "so", "no", "search", "file", "folder", "result", "window", "phrase", "line", "number", "list",
    "Kelvin", "Istanbul", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "Lorem", "ipsum", "dolor",
    "sit", "amet", "return", "value", "int", "void", "static", "const", "class", "struct", "if", "else", "for",
    "while", "std::vector", "QString", "nullptr", "{", "}", "(", ")", ";", "=", "==", "+=", "->", "0", "1", "42",
    "2024-06-11", "http://example.org/", "TODO:", "ERROR", "Warning", "INFO", "id=17", "x86_64", "a-b-c",
    "include", "break", "error", "key", "print", "size", "NULL", "#define", "0x1F", "i++", "|", "&&"};
const char* const kAccented[] = {"café", "naïve", "Müller", "MÜLLER", "über", "Ärger", "école", "Straße",
                                 "crème", "brûlée", "façade", "Zürich", "São", "Paulo", "señor", "jalapeño",
                                 "Ångström", "Øresund", "fiancée", "résumé", "déjà", "vu", "€", "“quoted”"};
const char* const kNonLatin[] = {"привет", "мир", "Москва", "ПРИВЕТ", "Привет", "данные", "файл", "поиск",
                                 "αλφα", "Ωμέγα", "東京", "検索", "ファイル", "文字列", "中文", "שלום", "مرحبا", "𝄞", "😀",
                                 "\xC4\xB0stanbul", "20 \xE2\x84\xAA"};  // dotted capital I, KELVIN SIGN

const char* const kRussian[] = {"мир", "Москва", "данные", "файл", "поиск", "строка", "номер",
                                "список", "окно", "результат", "папка", "текст", "и", "в", "не", "на", "что",
                                "он", "с", "как", "это", "по", "но", "они", "к", "у", "же", "вы", "за", "бы",
                                "только", "её", "ещё", "всё", "«ТАСС»", "—", "Россия", "Иванов", "ПРИВЕДЕНИЕ"};

enum class Kind { Ascii, Utf8, Utf8Mark, Utf16Le, Utf16Be, Cp1252, Binary, Russian };

struct Recipe {
  Kind kind;
  const char* lineEnd;
};

// One line of text of the given kind, without its line end.
std::string Line(Rng& rng, Kind kind) {
  if (rng.Chance(1)) return "This program is distributed in the hope that it will be useful,";
  std::string line;
  const int words = 3 + int(rng.Below(14));
  for (int w = 0; w < words; ++w) {
    if (w) line += ' ';
    const uint64_t r = rng.Below(10000);
    if (r < 4) {
      static const char* const needles[] = {"needle", "Needle", "NEEDLE", "needles", "haystack-needle"};
      line += needles[rng.Below(5)];
    } else if (kind == Kind::Russian && r < 10) {
      static const char* const phrases[] = {"привет", "Привет", "ПРИВЕТ", "приветствие", "«Привет»"};
      line += phrases[rng.Below(5)];
    } else if (kind == Kind::Russian && r < 6000) {
      line += kRussian[rng.Below(std::size(kRussian))];
    } else if (kind != Kind::Ascii && kind != Kind::Binary && r < 1200) {
      if (kind == Kind::Cp1252 || rng.Below(2)) line += kAccented[rng.Below(std::size(kAccented))];
      else line += kNonLatin[rng.Below(std::size(kNonLatin))];
    } else {
      line += kAscii[rng.Below(std::size(kAscii))];
    }
  }
  if (rng.Chance(2)) line += std::string(200 + rng.Below(2000), '-');  // now and then a long line
  return line;
}

QByteArray Encode(const std::string& utf8, Kind kind) {
  const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  switch (kind) {
    case Kind::Utf8Mark: return QByteArray("\xEF\xBB\xBF") + QByteArray::fromStdString(utf8);
    case Kind::Utf16Le: {
      QStringEncoder e(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
      return e.encode(text);
    }
    case Kind::Utf16Be: {
      QStringEncoder e(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
      return e.encode(text);
    }
    case Kind::Cp1252: {
      QByteArray out;
      out.reserve(text.size());
      for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x20AC) out += '\x80';
        else if (u == 0x201C) out += '\x93';
        else if (u == 0x201D) out += '\x94';
        else out += char(u <= 0xFF ? u : '?');
      }
      return out;
    }
    default: return QByteArray::fromStdString(utf8);
  }
}

QByteArray MakeFile(Rng& rng, Kind kind, const char* lineEnd, uint64_t size) {
  if (kind == Kind::Binary) {
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) out[i] = rng.Chance(300) ? '\0' : char(rng.Below(256));
    return out;
  }
  std::string text;
  // UTF-16 doubles the size; aim at the size in bytes either way.
  const uint64_t target = kind == Kind::Utf16Le || kind == Kind::Utf16Be ? size / 2 : size;
  while (text.size() < target) {
    text += Line(rng, kind);
    text += lineEnd;
  }
  return Encode(text, kind);
}

Recipe PickRecipe(Rng& rng) {
  const uint64_t r = rng.Below(100);
  const char* ends[] = {"\r\n", "\n", "\r"};
  const char* end = ends[rng.Below(10) < 4 ? 0 : (rng.Below(10) < 9 ? 1 : 2)];
  if (r < 50) return {Kind::Ascii, end};
  if (r < 65) return {Kind::Utf8, end};
  if (r < 73) return {Kind::Utf8Mark, end};
  if (r < 78) return {Kind::Utf16Le, "\r\n"};
  if (r < 81) return {Kind::Utf16Be, "\n"};
  if (r < 95) return {Kind::Cp1252, "\r\n"};
  return {Kind::Binary, ""};
}

const char* Extension(Kind kind) {
  switch (kind) {
    case Kind::Binary: return ".bin";
    case Kind::Utf16Le:
    case Kind::Utf16Be: return ".u16.txt";
    default: return ".txt";
  }
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A phrase list (see the top). The words found in the corpus are a fixed
// few whatever N, so that a longer list costs matching, not rows.
QByteArray PhraseList(Rng& rng, uint64_t count, bool empty, bool nowhere) {
  static const char* const kFound[] = {"Kelvin", "istanbul", "include", "quick brown", "brown fox", "id=1", "id=17",
                                       "Müller", "straße", "привет", "Москва", "検索", "jalapeño", "Ωμέγα",
                                       "----------------", "lazy dog"};
  static const char* const kNames[] = {"Jürgen", "Zoë", "Иванов", "Петрова", "Łukasz", "Ørsted", "José", "Ἀθῆναι"};
  std::vector<std::string> phrases;
  auto id = [&]() -> std::string {
    char buffer[64];
    switch (rng.Below(nowhere ? 5 : 7)) {
      case 0: std::snprintf(buffer, sizeof buffer, "ID-%06llu", static_cast<unsigned long long>(rng.Below(1000000))); break;
      case 1: std::snprintf(buffer, sizeof buffer, "CUST%07llu", static_cast<unsigned long long>(rng.Below(10000000))); break;
      case 2: std::snprintf(buffer, sizeof buffer, "KD-%05llu-%c", static_cast<unsigned long long>(rng.Below(100000)),
                            char('A' + rng.Below(26))); break;
      case 3: std::snprintf(buffer, sizeof buffer, "INV/2019/%05llu", static_cast<unsigned long long>(rng.Below(100000))); break;
      case 4: std::snprintf(buffer, sizeof buffer, "%08llu", static_cast<unsigned long long>(10000000 + rng.Below(90000000))); break;
      default: std::snprintf(buffer, sizeof buffer, "%s-%04llu", kNames[rng.Below(std::size(kNames))],
                             static_cast<unsigned long long>(rng.Below(10000)));
    }
    return buffer;
  };
  if (!nowhere)
    for (uint64_t k = 0; k < std::min<uint64_t>(std::size(kFound), std::max<uint64_t>(2, count / 8)); ++k)
      phrases.push_back(kFound[k]);
  while (phrases.size() < count) {
    const uint64_t r = nowhere ? 99 : rng.Below(100);
    if (r < 4 && !phrases.empty()) {
      phrases.push_back(phrases[rng.Below(phrases.size())]);  // a duplicate
    } else if (r < 10) {
      const std::string a = id();
      phrases.push_back(a);
      phrases.push_back(a.substr(0, a.size() - 1));  // its prefix ("ID-12", "ID-123")
    } else if (r < 14) {
      const std::string a = id();
      size_t half = a.size() / 2;  // between characters
      while (half < a.size() && (uint8_t(a[half]) & 0xC0) == 0x80) ++half;
      phrases.push_back(a.substr(half));  // a suffix, and a phrase overlapping its start
      size_t end = std::min(a.size(), half + 2);
      while (end < a.size() && (uint8_t(a[end]) & 0xC0) == 0x80) ++end;
      phrases.push_back(a.substr(0, end));
    } else {
      phrases.push_back(id());
    }
  }
  phrases.resize(count);
  // The found words and the pairs are spread through the list.
  for (size_t k = phrases.size(); k > 1; --k) std::swap(phrases[k - 1], phrases[rng.Below(k)]);
  if (empty && !nowhere && count > 2) phrases[count / 2] = "";
  QByteArray out;
  for (const std::string& p : phrases) out += QByteArray::fromStdString(p) + '\n';
  return out;
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_corpus OUT [--files N] [--mb M] [--seed S]\n"
               "       make_corpus --big PATH [--mb M] [--seed S]\n"
               "       make_corpus OUT --text windows-1251|utf-8 [--files N] [--mb M] [--seed S]\n"
               "       make_corpus --phrases PATH --count N [--no-empty] [--nowhere] [--seed S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QString out, big, textEncoding, phrases;
  uint64_t files = 20000, mb = 0, seed = 1, count = 100;
  bool empty = true, nowhere = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--files") files = std::strtoull(value(), nullptr, 10);
    else if (a == "--mb") mb = std::strtoull(value(), nullptr, 10);
    else if (a == "--seed") seed = std::strtoull(value(), nullptr, 10);
    else if (a == "--big") big = QString::fromLocal8Bit(value());
    else if (a == "--text") textEncoding = QString::fromLocal8Bit(value());
    else if (a == "--phrases") phrases = QString::fromLocal8Bit(value());
    else if (a == "--count") count = std::strtoull(value(), nullptr, 10);
    else if (a == "--no-empty") empty = false;
    else if (a == "--nowhere") nowhere = true;
    else if (!a.empty() && a[0] != '-') out = QString::fromLocal8Bit(a.c_str());
    else return Usage();
  }
  Rng rng(seed);

  if (!phrases.isEmpty()) return WriteAll(phrases, PhraseList(rng, count, empty, nowhere)) ? 0 : 1;

  if (!big.isEmpty()) {
    // Written in pieces so that the generator itself stays small.
    const uint64_t total = (mb ? mb : 2048) << 20;
    QFile f(big);
    if (!f.open(QIODevice::WriteOnly)) return Usage();
    uint64_t written = 0;
    while (written < total) {
      const QByteArray piece = MakeFile(rng, rng.Below(2) ? Kind::Ascii : Kind::Utf8, "\n",
                                        std::min<uint64_t>(8 << 20, total - written));
      if (f.write(piece) != piece.size()) return 1;
      written += uint64_t(piece.size());
    }
    std::printf("%s: %llu bytes\n", qPrintable(big), static_cast<unsigned long long>(written));
    return 0;
  }

  if (out.isEmpty()) return Usage();
  std::optional<QStringEncoder> textEncoder;
  if (!textEncoding.isEmpty()) {
    textEncoder.emplace(qPrintable(textEncoding));
    if (!textEncoder->isValid()) return Usage();
  }
  if (!mb) mb = files / 20;  // 20,000 files: about 1 GB
  const QString root = QDir(out).absolutePath() + QStringLiteral("/files");  // the list names absolute paths
  QDir(root).removeRecursively();
  QByteArray list;
  uint64_t bytes = 0;
  // A few big files take about an eighth of the total; the rest share what
  // is left, with sizes spread from a few hundred bytes to a few hundred KB.
  const uint64_t bigCount = std::max<uint64_t>(1, files / 5000);
  const uint64_t bigSize = (mb << 20) / 8 / bigCount;
  // The size draw below averages 9/8 of its mean.
  const uint64_t smallMean = ((mb << 20) - bigSize * bigCount) / std::max<uint64_t>(1, files - bigCount) * 8 / 9;
  for (uint64_t n = 0; n < files; ++n) {
    const QString folder = QStringLiteral("%1/d%2/e%3").arg(root).arg(n % 17).arg(n % 101 % 7);
    QDir().mkpath(folder);
    Recipe recipe = PickRecipe(rng);
    uint64_t size;
    if (n % (files / bigCount) == files / bigCount / 2) {
      size = bigSize;
      if (recipe.kind == Kind::Binary) recipe = {Kind::Utf8, "\n"};
    } else {
      // Skewed: many small files, some larger (mean about smallMean).
      const uint64_t r = rng.Below(100);
      size = r < 60 ? 200 + rng.Below(smallMean) : (r < 95 ? smallMean + rng.Below(smallMean) : smallMean * 4 + rng.Below(smallMean * 4));
    }
    QByteArray content;
    if (textEncoder) {
      // Text only, and drawn alike whatever the encoding.
      recipe = {Kind::Russian, "\r\n"};
      content = textEncoder->encode(QString::fromUtf8(MakeFile(rng, Kind::Russian, "\r\n", size)));
    } else {
      content = MakeFile(rng, recipe.kind, recipe.lineEnd, size);
    }
    const QString path = QStringLiteral("%1/f%2%3").arg(folder).arg(n, 5, 10, QLatin1Char('0')).arg(QLatin1String(Extension(recipe.kind)));
    if (!WriteAll(path, content)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
    list += QFile::encodeName(path) + '\n';
    bytes += uint64_t(content.size());
  }
  if (!WriteAll(out + QStringLiteral("/list.txt"), list)) return 1;
  std::printf("%llu files, %llu bytes in %s\n", static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(bytes), qPrintable(root));
  return 0;
}
