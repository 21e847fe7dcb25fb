#pragma once
#include <QString>
#include <QStringList>

// The files picked in the multi-select open dialog, in the classic form of
// that dialog's name buffer: one pick is the full path alone; several picks
// are a folder followed by the names, each a separate part. The sources join
// folder and name themselves, so rows look the same whatever dialog is used.
namespace tessaly {

// The size of the open dialog's name buffer, in characters.
inline constexpr qsizetype kDialogNameBufferChars = 30000;

// parts[0] is the one picked path, or the folder of several picks; parts[1..]
// are the names, in the dialog's order. Paths use native separators. Several
// picks from one folder give that folder ("/" for the root) and bare names;
// picks from different folders give their nearest common folder and names
// relative to it, so that joining still names each picked file. No picks
// give no parts.
QStringList SelectionParts(const QStringList& picked);

// Characters the selection takes in the name buffer: every part followed by
// a NUL, and one more NUL at the end. Zero for no parts.
qsizetype SelectionBufferChars(const QStringList& parts);

// True when the selection fits the dialog's name buffer.
bool SelectionFitsNameBuffer(const QStringList& parts);

// The path of pick i (1-based, several picks): folder, native separator and
// name, normalised (so a pick in the root gets a single separator); the pick
// as it is when the picks share no folder (an empty folder part).
QString JoinedSelectionPath(const QStringList& parts, qsizetype i);

}  // namespace tessaly
