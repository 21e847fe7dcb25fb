#pragma once
#include <QString>

// The per-user settings store: application "Quarnel", section "Tessaly".
namespace tessaly {

// The stored text for key, or def when the key is absent. An empty stored
// text comes back empty, not as the default.
QString GetSetting(const QString& key, const QString& def);

// Creates or replaces the value and writes it through at once.
// Throws TessalyError when the store cannot be written.
void SaveSetting(const QString& key, const QString& value);

// A stored option value taken as an integer; throws TessalyError
// ("Type mismatch") for text that is not a whole number.
int SettingToInt(const QString& text);

}  // namespace tessaly
