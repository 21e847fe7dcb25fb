/*
 * Runs all engine tests with user settings isolated and the locale fixed before the Qt core
 * application is created.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/TestEnv.h"

int main(int argc, char** argv) {
  tessaly::test::IsolateUserSettings();
  tessaly::test::FixLocale();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
