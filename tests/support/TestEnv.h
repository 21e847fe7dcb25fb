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

// The environment variable that gives a test process the locale to run
// under (as LANG, with LC_ALL, LC_MESSAGES and LANGUAGE unset); see
// FixLocale.
inline constexpr const char* kTestLangVariable = "TESSALY_TEST_LANG";

// Makes the system locale the same for every run, whatever the developer's
// own, since the code page of files without a mark follows it: "C" (whose
// code page is Windows-1252), or the locale of kTestLangVariable for a test
// that starts itself under another. Call before anything reads the locale.
inline void FixLocale() {
  const QByteArray lang = qgetenv(kTestLangVariable);
  if (lang.isEmpty()) {
    qputenv("LC_ALL", "C.UTF-8");
    return;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) qunsetenv(name);
  qputenv("LANG", lang);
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
