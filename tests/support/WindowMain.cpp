#include <gtest/gtest.h>

#include <QApplication>

#include "support/TestEnv.h"

int main(int argc, char** argv) {
  tessaly::test::IsolateUserSettings();
  tessaly::test::FixLocale();
  // Headless, on two screens side by side (1920 x 1080 and 1280 x 1024 at
  // 96 dpi) unless the caller names screens of its own (the scale runs).
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TESSALY_SOURCE_DIR "/tests/support/screens/two-screens.json");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
