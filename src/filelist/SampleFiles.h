#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The sample files shipped in the program folder's "Samples" folder, and the
// record of them kept, encoded, in the setting "Snapshot".
namespace tessaly {

class FileListModel;

// Runs once per character handled by the long routines below, so that the
// window can process its pending events ("the yield").
using Yield = std::function<void()>;

inline constexpr const char* kSampleKey = "quorvant";
inline constexpr const char* kSamplePhrase = "Find this text";
inline constexpr const char* kOpenSampleFolderQuestion =
    "Would you like this software to open the folder where these sample files are stored "
    "(so that you can view them before working with them)?";

// Encodes the UTF-8 bytes of text with the UTF-8 bytes of key: byte c with key
// byte k becomes the character of code c + k, less 255 when that passes 255;
// the key position moves on with every byte and wraps after the key's last
// byte. The result has one character, of code 1 to 255, per byte of text.
// No length limit. Throws TessalyError for an empty key.
QString EncodeText(const QString& text, const QString& key, const Yield& yield = {});

// The inverse of EncodeText: DecodeText(EncodeText(t, k), k) == t for every
// text t without a NUL character. Throws TessalyError when encoded holds a
// character above code 255 (it was not made by EncodeText) or key is empty.
// Byte sequences that are not UTF-8 decode to U+FFFD.
QString DecodeText(const QString& encoded, const QString& key, const Yield& yield = {});

// program folder + "Samples", with native separators.
QString SampleFolder(const QString& programFolder);

// The plain sample record: the full path of every file in the sample folder,
// in listing order, joined by "|". Empty when the folder is missing or empty.
QString SampleRecord(const QString& programFolder);

// Stores EncodeText(SampleRecord(programFolder), kSampleKey) as "Snapshot".
// Throws TessalyError when the setting cannot be written.
void TakeSampleSnapshot(const QString& programFolder, const Yield& yield = {});

// True when some row of list holds exactly text (case-sensitive).
bool ListContains(const FileListModel& list, const QString& text);

// The paths of a plain sample record: cut at each "|" that begins another
// path of the sample folder of programFolder, so that a "|" in the folder's
// or a file's name stays part of its path. A record taken in another program
// folder (the program moved) is cut at every "|".
QStringList SampleRecordPaths(const QString& record, const QString& programFolder);

// Appends every path of the stored record that names a regular file and is
// not yet in the list, in record order, each at most once. Returns how many
// were appended.
int LoadSampleFiles(FileListModel& list, const QString& programFolder, const Yield& yield = {});

}  // namespace tessaly
