#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include "search/TextDecoder.h"

// The text file reader: turns a searched file into lines (line mode) or text
// pieces (whole-file mode). The decoding follows the byte-order mark; see
// DetectEncoding. codePage is the fallback page of files without a mark (a
// known page, see CodePage.h; the search resolves "automatic" before it
// reads). Every routine throws TessalyError with a description the
// user can act on when the file cannot be read (missing, a folder, a FIFO or
// device, no permission, read error). Nothing is kept between calls.
namespace tessaly {

inline constexpr qsizetype kPieceSize = 65536;

// Opens path for reading after making sure it names a regular file (links
// followed), so that a FIFO, socket or device is never opened. Throws
// TessalyError.

void OpenRegularFile(const QString& path, QFile& file);

#ifndef Q_OS_WIN
// The same checks and failures, giving a POSIX descriptor opened for reading
// (the caller closes it) and the file's length. Throws TessalyError.
int OpenRegularFileDescriptor(const QString& path, qint64& size);
#endif

// The mark test: the decoding chosen for the file from its first bytes.
DetectedEncoding DetectUnicodeBom(const QString& path);

// Cuts text into lines at CR LF, at a lone LF and at a lone CR. A final line
// break gives an empty last element; an empty text gives one empty element.
QStringList SplitLinesCrLf(QStringView text);

// Line reading (line mode): never empty.
QStringList ReadFileLines(const QString& path, int codePage = kWindows1252);
// Piece reading (whole-file mode): a file with the UTF-8 mark is one piece,
// any other file comes in pieces of kPieceSize characters. Never empty.
QStringList ReadFilePieces(const QString& path, int codePage = kWindows1252);

// The readings behind the two entry points.
QString ReadAllUtf8(const QString& path);
QStringList ReadLinesUtf8(const QString& path);
QStringList ReadLinesTextStream(const QString& path, int codePage = kWindows1252);
QStringList ReadPiecesTextStream(const QString& path, int codePage = kWindows1252);

// In-memory equivalents of ReadFileLines and ReadFilePieces, for bytes
// that are already loaded.
QStringList LinesFromBytes(QByteArrayView bytes, int codePage = kWindows1252);
QStringList PiecesFromBytes(QByteArrayView bytes, int codePage = kWindows1252);
// The whole decoded text of bytes, without the mark.
QString TextFromBytes(QByteArrayView bytes, DetectedEncoding* used = nullptr, int codePage = kWindows1252);

// All bytes of a regular file. Throws TessalyError.
QByteArray ReadFileBytes(const QString& path);

}  // namespace tessaly
