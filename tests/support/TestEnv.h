#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace tessaly::test {

// Points the settings store and every standard path at a private folder so
// that no test touches the user's own settings. Call before QCoreApplication.
inline void IsolateUserSettings() {
  static QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
  // Test mode puts the store under $HOME/.qttest, which every test process
  // of the machine would share; a private HOME keeps each run apart.
  qputenv("HOME", home.path().toLocal8Bit());
  QStandardPaths::setTestModeEnabled(true);
}

// Removes every stored setting, so each test starts from a fresh profile.
inline void ResetSettings() {
  QSettings store(QStringLiteral("Quarnel"), QStringLiteral("Tessaly"));
  store.clear();
  store.sync();
}

// Writes bytes to dir/name and returns the full path.
inline QString WriteFile(const QString& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir + QLatin1Char('/') + name;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  file.write(bytes);
  return path;
}

}  // namespace tessaly::test
