#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The search box's phrases as a text file, one phrase a line: what "Load
// Phrases From Text File..." reads and "Save Phrases As..." writes.
namespace tessaly {

// The largest phrase file the search box takes: far beyond any list of
// phrases, and well within what the box can hold.
inline constexpr qint64 kMaxPhraseFileBytes = 64 << 20;

// The search box text of a phrase file's bytes: its lines joined by LF.
// The byte-order mark (UTF-8, UTF-16 LE or BE, UTF-32) says how it is
// decoded; a file without one is read as a list of files is (UTF-8, or
// UTF-16 by its zero bytes; on Windows a line that is not valid UTF-8 in the
// ANSI code page). CR LF, a lone CR and a lone LF each end a line; empty
// lines are kept (an empty line is a phrase), and the line break after the
// last line adds none.
QString PhraseFileText(QByteArrayView bytes);

// Reads the phrase file at path (a regular file only). Throws TessalyError,
// naming the path, when it cannot be opened or read or is larger than
// kMaxPhraseFileBytes.
QString LoadPhraseFile(const QString& path);

// The phrase file of a search box text: every phrase (SplitPhrases) followed
// by CR LF, in UTF-8 without a byte-order mark; an empty text gives no
// bytes. PhraseFileText gives the text back. Throws TessalyError when the
// text holds a lone surrogate, which UTF-8 cannot keep.
QByteArray PhraseFileBytes(const QString& searchText);

}  // namespace tessaly
