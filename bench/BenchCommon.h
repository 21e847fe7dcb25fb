#pragma once
#include <QFile>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessaly::bench {

// The paths of a list file, one a line (LF or CR LF). They share the one
// decoded text (a bench should not spend on loading its list what it
// measures); text must outlive them. A list that cannot be read ends the
// program.
inline QStringList ReadPathList(const QString& listFile, QString& text) {
  QFile f(listFile);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(listFile));
    std::exit(2);
  }
  text = QString::fromUtf8(f.readAll());
  QStringList paths;
  paths.reserve(text.count(u'\n') + 1);
  for (qsizetype at = 0; at < text.size();) {
    qsizetype end = text.indexOf(u'\n', at);
    if (end < 0) end = text.size();
    qsizetype length = end - at;
    if (length > 0 && text[end - 1] == u'\r') --length;
    if (length > 0) paths << QString::fromRawData(text.constData() + at, length);
    at = end + 1;
  }
  return paths;
}

// The search box text of a file of phrases, one a line, read by its
// byte-order mark (UTF-8, UTF-16) or as UTF-8; the line break after the
// last line adds no empty phrase. A file that cannot be read ends the
// program.
inline QString ReadPhraseFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    std::exit(2);
  }
  const QByteArray bytes = f.readAll();
  QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8),
                         QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (!text.isEmpty() && text.front() == QChar(0xFEFF)) text.remove(0, 1);
  if (text.endsWith(QLatin1String("\r\n"))) text.chop(2);
  else if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
  return text;
}

// The options both search benches take: --list FILE, --phrase TEXT or
// --phrases FILE (one phrase a line), --whole (whole-file mode) and --case
// ("Match case"). Take consumes argv[i] (and its value) when it is one of
// them.
struct SearchArguments {
  QString list, phrase;
  bool whole = false, matchCase = false;

  bool Take(const std::string& a, int& i, int argc, char** argv) {
    if (a == "--list") list = Value(i, argc, argv);
    else if (a == "--phrase") phrase = Value(i, argc, argv);
    else if (a == "--phrases") phrase = ReadPhraseFile(Value(i, argc, argv));
    else if (a == "--whole") whole = true;
    else if (a == "--case") matchCase = true;
    else return false;
    return true;
  }

  // The value after option i; a missing one ends the program.
  static QString Value(int& i, int argc, char** argv) {
    if (i + 1 >= argc) std::exit(2);
    return QString::fromLocal8Bit(argv[++i]);
  }
};

}  // namespace tessaly::bench
