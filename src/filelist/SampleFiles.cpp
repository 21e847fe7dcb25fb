/*
 * Keeps an encoded record of the files in the program folder's Samples folder in the setting
 * "Snapshot", and reads it back into the file list. TakeSampleSnapshot joins the folder's full
 * paths with "|", encodes them with EncodeText under kSampleKey and saves them. LoadSampleFiles
 * decodes that setting with the same key, cuts it into paths with SampleRecordPaths, and appends
 * each path that exists, opens and is not listed yet. EncodeText and DecodeText apply one byte
 * rule in opposite directions: they add or subtract the key byte, which cycles through the key,
 * and wrap by 255.
 */
#include "filelist/SampleFiles.h"

#include <QDir>
#include <QStringDecoder>

#include "common/Error.h"
#include "common/Main.h"
#include "common/Settings.h"
#include "filelist/AddFolder.h"
#include "filelist/FileListModel.h"

namespace tessaly {

namespace {

const QString kSnapshotKey = QStringLiteral("Snapshot");

QByteArray KeyBytes(const QString& key) {
  const QByteArray bytes = key.toUtf8();
  if (bytes.isEmpty()) throw TessalyError(QStringLiteral("Invalid procedure call or argument"));
  return bytes;
}

}  // namespace

QString EncodeText(const QString& text, const QString& key, const Yield& yield) {
  const QByteArray k = KeyBytes(key);
  const QByteArray plain = text.toUtf8();
  QString out(plain.size(), Qt::Uninitialized);
  qsizetype j = 0;
  for (qsizetype i = 0; i < plain.size(); ++i) {
    if (yield) yield();
    // Example: text byte 200 with key byte 100 gives 300, which wraps to 45; DecodeText computes
    // 45 - 100 = -55 and adds 255 to get back 200.
    int v = int(quint8(plain[i])) + int(quint8(k[j]));
    if (++j == k.size()) j = 0;
    if (v > 255) v -= 255;
    out[i] = QChar(char16_t(v));
  }
  return out;
}

QString DecodeText(const QString& encoded, const QString& key, const Yield& yield) {
  const QByteArray k = KeyBytes(key);
  // The decoded bytes are as many as the encoded characters, one per byte, the same as in
  // EncodeText.
  QByteArray plain(encoded.size(), Qt::Uninitialized);
  qsizetype j = 0;
  for (qsizetype i = 0; i < encoded.size(); ++i) {
    if (yield) yield();
    const int c = encoded[i].unicode();
    if (c > 255) throw TessalyError(QStringLiteral("Invalid procedure call or argument"));
    int v = c - int(quint8(k[j]));
    if (++j == k.size()) j = 0;
    if (v < 1) v += 255;
    plain[i] = char(quint8(v));
  }
  // A text may itself begin with U+FEFF: keep it, as EncodeText did.
  QStringDecoder toText(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return toText(plain);
}

QString SampleFolder(const QString& programFolder) {
  return QDir::toNativeSeparators(programFolder + QStringLiteral("/Samples"));
}

QString SampleRecord(const QString& programFolder) {
  const QString folder = SampleFolder(programFolder);
  QStringList paths;
  for (const QString& name : ListFilesInFolder(folder, QStringLiteral("*.*")))
    paths << folder + NativeSeparator() + name;
  return paths.join(QLatin1Char('|'));
}

void TakeSampleSnapshot(const QString& programFolder, const Yield& yield) {
  const QString record = SampleRecord(programFolder);
  SaveSetting(kSnapshotKey, EncodeText(record, QString::fromLatin1(kSampleKey), yield));
}

bool ListContains(const FileListModel& list, const QString& text) {
  return list.Paths().contains(text, Qt::CaseSensitive);
}

QStringList SampleRecordPaths(const QString& record, const QString& programFolder) {
  if (record.isEmpty()) return {};
  // Names hold no separator, so "|" + folder + separator never occurs inside
  // one path of the folder.
  const QString folder = SampleFolder(programFolder) + NativeSeparator();
  if (!record.startsWith(folder)) return record.split(QLatin1Char('|'));
  // Example: with folder "C:\P\Samples\", the record "C:\P\Samples\a|b|C:\P\Samples\c" splits into
  // "C:\P\Samples\a|b" and "c", and "c" gets the folder back.
  QStringList paths = record.split(QLatin1Char('|') + folder);
  for (qsizetype i = 1; i < paths.size(); ++i) paths[i].prepend(folder);
  return paths;
}

int LoadSampleFiles(FileListModel& list, const QString& programFolder, const Yield& yield) {
  const QString record =
      DecodeText(GetSetting(kSnapshotKey, QString()), QString::fromLatin1(kSampleKey), yield);
  int added = 0;
  for (const QString& path : SampleRecordPaths(record, programFolder)) {
    // The checks short-circuit, so the list is searched only for files that exist and open;
    // checking the list after each add keeps a duplicate in the record from being added twice.
    if (PathExists(path) && FileOpenable(path) && !ListContains(list, path)) {
      list.AddFileRow(path);
      ++added;
    }
  }
  return added;
}

}  // namespace tessaly
