/*
 * Checks the settings helpers against a store reset for each test. An absent key gives its
 * default, saved values round-trip (an empty one included), and a second QSettings object sees
 * each write at once. Options parse only as integers, and a store whose folder cannot be written
 * makes saving throw.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "common/Error.h"
#include "common/Settings.h"
#include "support/TestEnv.h"

using namespace tessaly;

TEST(Settings, DefaultsRoundTripAndEmptyValues) {
  test::ResetSettings();
  EXPECT_EQ(GetSetting(QStringLiteral("Extension"), QStringLiteral("*")), QStringLiteral("*"));
  SaveSetting(QStringLiteral("Extension"), QStringLiteral("txt"));
  EXPECT_EQ(GetSetting(QStringLiteral("Extension"), QStringLiteral("*")), QStringLiteral("txt"));
  SaveSetting(QStringLiteral("LastFolder"), QString());
  // A saved empty value stays empty and is not replaced by the default.
  EXPECT_EQ(GetSetting(QStringLiteral("LastFolder"), QStringLiteral("dflt")), QString());
  // Written through: a second store object sees the value at once.
  QSettings other(QStringLiteral("Quarnel"), QStringLiteral("Tessaly"));
  EXPECT_EQ(other.value(QStringLiteral("Extension")).toString(), QStringLiteral("txt"));
  EXPECT_TRUE(QFileInfo(other.fileName()).fileName() == QStringLiteral("Tessaly.conf"));
}

TEST(Settings, NonNumericOptionIsTypeMismatch) {
  EXPECT_EQ(SettingToInt(QStringLiteral("1")), 1);
  EXPECT_EQ(SettingToInt(QStringLiteral("0")), 0);
  EXPECT_THROW(SettingToInt(QStringLiteral("yes")), TessalyError);
  // An empty string is not read as zero; it throws like any other non-number.
  EXPECT_THROW(SettingToInt(QString()), TessalyError);
}

TEST(Settings, ReadOnlyStoreFailsToWrite) {
  // Permission bits do not stop the root user, so the save would never fail.
  if (geteuid() == 0) GTEST_SKIP() << "root writes through any permission";
  test::ResetSettings();
  QSettings store(QStringLiteral("Quarnel"), QStringLiteral("Tessaly"));
  const QString dir = QFileInfo(store.fileName()).absolutePath();
  // Removing the write bit from the store's folder makes the save fail; the next line restores it
  // so that later tests can write.
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EXPECT_THROW(SaveSetting(QStringLiteral("Check1"), QStringLiteral("1")), TessalyError);
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
