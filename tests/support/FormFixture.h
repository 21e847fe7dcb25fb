#pragma once
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>

#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "search/ResultModel.h"
#include "support/FakeSeams.h"
#include "support/TestEnv.h"

namespace tessaly::test {

// A fresh settings store, fake seams and a loaded main window per test.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ASSERT_TRUE(dir.isValid());
  }
  // Builds the window; tests may store settings first.
  Form1& Form() {
    if (!form) {
      form = std::make_unique<Form1>(seams, dir.path());
      form->Form_Load();
    }
    return *form;
  }
  QString File(const QString& name, const QByteArray& bytes) { return WriteFile(dir.path(), name, bytes); }
  std::vector<std::pair<QString, int>> ResultRows() {
    std::vector<std::pair<QString, int>> rows;
    for (const ResultRow& r : form->Results().Rows()) rows.emplace_back(r.path, r.line);
    return rows;
  }
  QStringList ErrorTexts() const {
    QStringList out;
    for (const auto& e : seams.errors) out << e.text;
    return out;
  }

  QTemporaryDir dir;
  FakeSeams seams;
  std::unique_ptr<Form1> form;
};

}  // namespace tessaly::test
