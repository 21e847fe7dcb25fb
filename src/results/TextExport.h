#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QSaveFile;

// The results text file: one line per result row.
namespace tessaly {

class ResultModel;

// The bytes of the results text file: every row's first cell (the path), in
// list order and whatever its checked flag, each followed by CR LF, in the
// system code page (UTF-8 on Linux, the ANSI code page on Windows), without a
// byte-order mark. No rows give no bytes.
QByteArray ResultsTextBytes(const ResultModel& list);

// Writes a file so that a failure never destroys the file it replaces: the
// bytes go to a temporary file beside the target, which takes the target's
// place only at Commit. Every failure throws TessalyError naming the file and
// the reason; dropping the writer before Commit leaves the target as it was.
class SafeFileWriter {
 public:
  SafeFileWriter();
  ~SafeFileWriter();

  // Prepares to replace path. Refuses a folder and anything that exists but
  // is not a regular file (a device, a pipe): those cannot be replaced.
  void Open(const QString& path);
  void Write(const QByteArray& bytes);
  void Commit();

 private:
  [[noreturn]] void Fail(const QString& reason) const;
  QString Reason() const;

  QString path_;
  std::unique_ptr<QSaveFile> file_;
};

}  // namespace tessaly
