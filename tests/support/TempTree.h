#pragma once
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/TestEnv.h"

namespace tessaly::test {

// A real folder tree in a temporary folder, built by the test.
class TempTree {
 public:
  TempTree() {
    // Readable by everyone, so an unprivileged user can walk it too.
    QFile::setPermissions(dir_.path(), QFile::Permissions(0x7755));
  }
  ~TempTree() {
    // Qt cannot name entries whose names are not UTF-8; remove them first.
    for (auto it = raw_.rbegin(); it != raw_.rend(); ++it) ::remove(it->constData());
  }
  QString Root() const { return dir_.path(); }
  QString Path(const QString& relative) const { return dir_.path() + QLatin1Char('/') + relative; }
  QString Dir(const QString& relative) const {
    QDir().mkpath(Path(relative));
    return Path(relative);
  }
  QString File(const QString& relative, const QByteArray& bytes = "x") const {
    return WriteFile(dir_.path(), relative, bytes);
  }
  // A link at relative pointing to target (taken as written).
  QString Link(const QString& relative, const QString& target) const {
    const QString at = Path(relative);
    EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    return at;
  }
  QString Fifo(const QString& relative) const {
    const QString at = Path(relative);
    EXPECT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0644), 0);
    return at;
  }
  QString Socket(const QString& relative) const {
    const QString at = Path(relative);
    const QByteArray name = QFile::encodeName(at);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof addr.sun_path) return at;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    return at;
  }
  // A file or folder whose name is the given raw bytes (which need not be UTF-8).
  void RawFile(const QString& folder, const QByteArray& name) const {
    const QByteArray at = QFile::encodeName(Path(folder)) + '/' + name;
    FILE* f = std::fopen(at.constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    raw_.push_back(at);
  }
  void RawDir(const QString& folder, const QByteArray& name) const {
    const QByteArray at = QFile::encodeName(Path(folder)) + '/' + name;
    ASSERT_EQ(::mkdir(at.constData(), 0755), 0);
    raw_.push_back(at);
  }

 private:
  QTemporaryDir dir_;
  mutable std::vector<QByteArray> raw_;
};

// Root reads every folder whatever its rights. While an object of this class
// lives, a test that runs as root acts as the user "nobody", so that folders
// without permission behave as they do for everyone else. ok() is false when
// the switch failed (the test should then skip).
class Unprivileged {
 public:
  Unprivileged() {
    if (::geteuid() != 0) return;
    root_ = true;
    ok_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
  }
  ~Unprivileged() {
    if (root_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
  }
  bool ok() const { return ok_; }

 private:
  bool root_ = false;
  bool ok_ = true;
};

}  // namespace tessaly::test
