/*
 * Reads and writes per-user text settings through QSettings, opening a fresh store on each call,
 * and turns stored option text into integers, throwing TessalyError on failure.
 */
#include "common/Settings.h"

#include <QSettings>

#include "common/Error.h"

namespace tessaly {

namespace {
QSettings Store() { return QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")); }
}  // namespace

QString GetSetting(const QString& key, const QString& def) {
  const QSettings store = Store();
  const QVariant value = store.value(key);
  return value.isValid() ? value.toString() : def;
}

void SaveSetting(const QString& key, const QString& value) {
  QSettings store = Store();
  store.setValue(key, value);
  // sync writes the value at once, so status reports a failed write now and it can be thrown here.
  store.sync();
  if (store.status() != QSettings::NoError)
    throw TessalyError(QStringLiteral("Cannot write the setting %1 to %2").arg(key, store.fileName()));
}

int SettingToInt(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) throw TessalyError(QStringLiteral("Type mismatch"));
  return value;
}

}  // namespace tessaly
