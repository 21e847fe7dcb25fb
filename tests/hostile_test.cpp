// Hostile inputs met through the window: deep trees, huge list files, odd
// names and a settings store that cannot be written. Each must end with a
// clear message or a correct result, never a crash, a hang or lost rows.
#include <QMimeData>
#include <QSettings>

#include "common/ErrorText.h"
#include "common/Settings.h"
#include "support/DropEvents.h"
#include "support/FormFixture.h"
#include "support/TempTree.h"

using namespace tessaly;
using test::FormTest;
using test::TempTree;

namespace {

class HostileTest : public FormTest {
 protected:
  // "Add All File(s) In Folder" on folder with the extension answered.
  void ScanFolder(const QString& folder, const QString& ext = QStringLiteral("*")) {
    seams.inputAnswers.push_back(ext);
    seams.folderAnswers.push_back(folder);
    form->PushButton4->click();
  }
  TempTree tree;
};

}  // namespace

TEST_F(HostileTest, TreeTwoHundredLevelsDeepStopsAtTheFolderPathGuard) {
  Form1& f = Form();
  QString relative;
  for (int level = 0; level < 200; ++level) {
    relative += QStringLiteral("d/");
    tree.File(relative + QStringLiteral("f.txt"));
  }
  ScanFolder(tree.Root());
  const QStringList rows = f.FileList().Paths();
  ASSERT_FALSE(rows.isEmpty());
  // Breadth-first: the shallowest file first. Folders of 260 characters or
  // more are listed but not descended into, so the deepest folder listed is
  // the first one past the guard.
  EXPECT_EQ(rows.first(), tree.Path(QStringLiteral("d/f.txt")));
  for (const QString& row : rows) EXPECT_LT(QFileInfo(row).path().size() + 1, 260 + 2);
  const qsizetype deepest = QFileInfo(rows.last()).path().size() + 1;
  EXPECT_GE(deepest, 260);
  EXPECT_TRUE(seams.errors.empty());
  EXPECT_FALSE(f.IsBusy());
}

TEST_F(HostileTest, ListFileOfAMillionLinesLoadsEveryLine) {
  Form1& f = Form();
  QByteArray bytes;
  bytes.reserve(1000000 * 24);
  for (int i = 0; i < 1000000; ++i) bytes += "/data/files/n" + QByteArray::number(i) + ".txt\r\n";
  const QString list = tree.File(QStringLiteral("million.txt"), bytes);
  seams.openAnswers.push_back({list});
  f.PushButton5->click();
  ASSERT_EQ(f.FileList().rowCount(), 1000000);
  EXPECT_EQ(f.FileList().Text(0), QStringLiteral("/data/files/n0.txt"));
  EXPECT_EQ(f.FileList().Text(999999), QStringLiteral("/data/files/n999999.txt"));
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(HostileTest, NamesWithNewlinesAndControlCharactersAreListedExactly) {
  Form1& f = Form();
  const QString newline = tree.File(QStringLiteral("in/line\nbreak.txt"), "x");
  const QString control = tree.File(QStringLiteral("in/bell\u0007tab\t.txt"), "x");
  tree.File(QStringLiteral("in/odd\nfolder/hidden.txt"), "x");  // a folder with a control character is left out
  ScanFolder(tree.Path(QStringLiteral("in")));
  QStringList rows = f.FileList().Paths();
  rows.sort();
  QStringList expected{newline, control};
  expected.sort();
  EXPECT_EQ(rows, expected);

  f.PushButton7->click();
  f.show();
  QMimeData dropped;
  dropped.setUrls(test::LocalUrls({newline, control}));
  ASSERT_TRUE(test::DropOnto(f.ListView1->viewport(), dropped));
  EXPECT_EQ(f.FileList().Paths(), (QStringList{newline, control}));
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(HostileTest, SettingsStoreThatCannotBeWrittenIsReportedAndNothingElseIsLost) {
  // Everything on the way to the store and the program folder readable by
  // all; only the store itself is closed for writing.
  const QFileDevice::Permissions open = QFileDevice::Permissions(0x7755);
  QFile::setPermissions(qEnvironmentVariable("HOME"), open);
  QFile::setPermissions(dir.path(), open);
  QSettings store(QStringLiteral("Quarnel"), QStringLiteral("Tessaly"));
  const QString folder = QFileInfo(store.fileName()).absolutePath();
  QDir().mkpath(folder);
  store.setValue(QStringLiteral("Snapshot"), QStringLiteral("x"));  // no first-start record to take
  store.sync();
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
  QFile::setPermissions(store.fileName(), QFileDevice::ReadOwner | QFileDevice::ReadOther);
  const QString scanned = tree.Dir(QStringLiteral("scan"));
  {
    test::Unprivileged nobody;
    if (!nobody.ok()) GTEST_SKIP() << "cannot drop root rights here";
    Form1& f = Form();
    f.Results().AppendRow(QStringLiteral("/kept"));
    f.Check1->click();
    ASSERT_EQ(seams.errors.size(), 1u);
    EXPECT_TRUE(seams.errors[0].text.contains(QStringLiteral("Form1.Check1_Click at line 100")));
    // The box still shows what was clicked, and the columns follow it.
    EXPECT_TRUE(f.Check1->isChecked());
    EXPECT_EQ(f.Results().columnCount(), 2);

    ScanFolder(scanned, QStringLiteral("txt"));
    ASSERT_EQ(seams.errors.size(), 3u);  // Extension at 100, LastFolder at 334
    EXPECT_TRUE(seams.errors[1].text.contains(QStringLiteral("PushButton4_Click at line 100")));
    EXPECT_TRUE(seams.errors[2].text.contains(QStringLiteral("PushButton4_Click at line 334")));
    EXPECT_FALSE(f.IsBusy());
  }
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile::setPermissions(store.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
