/*
 * Tests the ways of filling Form1's file list: the "Add File(s)" button, loading paths from list
 * files, scanning a folder by extension, and dropping files and folders on the list view. Each
 * test first queues scripted answers in the fixture's seams: open-dialog picks, prompt answers and
 * folder choices. It then clicks a button and checks the rows, the recorded dialog titles and
 * filters, messages, errors and stored settings. Each dialog takes the next queued answer, so the
 * order of the answers must match the order of the clicks. An empty or missing answer acts as
 * Cancel.
 */
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "common/ErrorText.h"
#include "common/Settings.h"
#include "filelist/AddFolder.h"
#include "filelist/ListFile.h"
#include "support/DropEvents.h"
#include "support/FormFixture.h"
#include "support/TempTree.h"

using namespace tessaly;
using test::FormTest;
using test::TempTree;

namespace {

// These texts must match the form's messages exactly, including the bare \r line breaks.
const QString kTooMany =
    QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
const QString kListFormat = QStringLiteral("File should look like:\rC:\\test\\1.txt\rC:\\test\\2.txt\retc.");
const QString kExtensionPrompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");

class SourcesTest : public FormTest {
 protected:
  // The file list's paths in display order.
  QStringList Rows() { return form->FileList().Paths(); }
  // Rows relative to the tree.
  QStringList TreeRows() {
    QStringList out;
    // Only rows under the tree root are shortened, and the +1 also drops the slash: root "/tmp/t"
    // and row "/tmp/t/sub/a.txt" give "sub/a.txt". A row like "/d/a.txt" stays as it is.
    for (const QString& r : Rows()) out << (r.startsWith(tree.Root()) ? r.mid(tree.Root().size() + 1) : r);
    return out;
  }
  // Every file, list file, FIFO and folder the tests create is placed under this tree.
  TempTree tree;
};

// ---- "Add File(s)" -------------------------------------------------------------

TEST_F(SourcesTest, AddFilesOnePickUnchangedSeveralJoinedInOrder) {
  Form1& f = Form();
  // There is one answer per click; the empty last one is Cancel and adds nothing. The doubled
  // slash in "/d//one.txt" checks that a single pick is stored unchanged.
  seams.openAnswers = {{"/d//one.txt"}, {"/d/b.txt", "/d/a.txt"}, {"/a.txt", "/b.txt"}, {}};
  f.PushButton3->click();
  f.PushButton3->click();
  f.PushButton3->click();  // picks in the root
  f.PushButton3->click();  // Cancel
  // Picks are appended in the order the dialog returned them, unsorted, so b.txt stays ahead of
  // a.txt.
  EXPECT_EQ(Rows(), (QStringList{"/d//one.txt", "/d/b.txt", "/d/a.txt", "/a.txt", "/b.txt"}));
  EXPECT_EQ(seams.dialogTitles[0], QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files"));
  // The described entry first; "All Files" after it for CSV, logs and the rest.
  EXPECT_EQ(seams.dialogFilters[0], QStringLiteral("Text Files (*.txt);;All Files (*)"));
  EXPECT_TRUE(seams.messages.empty());
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(SourcesTest, AddFilesRefusesASelectionBeyondTheNameBuffer) {
  Form1& f = Form();
  // Each name is 14997 characters. "/d/"+n1 is 15000, and "/d/x"+n2 is 15001, giving 30001 in all.
  // The second pick drops the "x" and totals exactly 30000.
  const QString n1 = QString(14993, u'a') + QStringLiteral(".txt");
  const QString n2 = QString(14993, u'b') + QStringLiteral(".txt");
  seams.openAnswers = {{"/d/" + n1, "/d/x" + n2}, {"/d/" + n1, "/d/" + n2}};
  f.PushButton3->click();  // 30001 characters: nothing added
  EXPECT_EQ(seams.MessageTexts(), QStringList{kTooMany});
  EXPECT_EQ(seams.messages[0].title, f.AppTitle());
  EXPECT_EQ(Rows().size(), 0);
  f.PushButton3->click();  // exactly 30000: added
  EXPECT_EQ(Rows(), (QStringList{"/d/" + n1, "/d/" + n2}));
  // Only the earlier refusal is counted; the accepted pick shows no message.
  EXPECT_EQ(seams.messages.size(), 1u);
}

// ---- "Load List Of Files From Text File" -----------------------------------------

TEST_F(SourcesTest, LoadListShowsTheFormatThenLoadsEveryLine) {
  Form1& f = Form();
  // Blank lines and surrounding spaces are kept as rows verbatim. The trailing line ending makes
  // no extra row.
  const QString crlf = tree.File("crlf.lst", "/x/1.txt\r\n\r\n  spaced  \r\n");
  const QString lf = tree.File("lf.lst", "/x/2.txt\n\n/x/3.txt\n");
  // Three clicks: Cancel, one list file, then two list files.
  seams.openAnswers = {{}, {crlf}, {lf, crlf}};
  f.PushButton5->click();  // Cancel: the format message is still shown first
  EXPECT_EQ(seams.MessageTexts(), QStringList{kListFormat});
  EXPECT_EQ(seams.dialogTitles[0], QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
  EXPECT_EQ(seams.dialogFilters[0], QStringLiteral("All Files (*)"));
  EXPECT_EQ(Rows().size(), 0);
  f.PushButton5->click();
  f.PushButton5->click();  // two list files, in the dialog's order
  EXPECT_EQ(Rows(), (QStringList{"/x/1.txt", "", "  spaced  ", "/x/2.txt", "", "/x/3.txt", "/x/1.txt", "",
                                 "  spaced  "}));
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(SourcesTest, LoadListReportsEachBadListAndGoesOnWithTheNext) {
  Form1& f = Form();
  const QString good = tree.File("good.lst", "/g\n");
  // The oversized line, one byte past kMaxListLineBytes, sits between "/kept" and "/lost". Only
  // the rows read before it survive.
  const QString bad = tree.File("bad.lst", "/kept\n" + QByteArray(kMaxListLineBytes + 1, 'x') + "\n/lost\n");
  const QString fifo = tree.Fifo("pipe.lst");
  // First click: a missing list gives a "File not found" message while the good list still loads.
  // Second click: the bad list and the FIFO each raise an error, and the good list still loads.
  // Third click: the FIFO alone.
  seams.openAnswers = {{tree.Path("missing.lst"), good}, {bad, fifo, good}, {fifo}};
  f.PushButton5->click();
  EXPECT_EQ(seams.MessageTexts(), (QStringList{kListFormat, "File not found"}));
  EXPECT_EQ(Rows(), QStringList{"/g"});
  EXPECT_TRUE(seams.errors.empty());

  f.PushButton5->click();  // read failures at step 132, the rows read before stay
  EXPECT_EQ(Rows(), (QStringList{"/g", "/kept", "/g"}));
  ASSERT_EQ(seams.errors.size(), 2u);
  // Only the tail is compared; it names the handler and the step where reading failed.
  EXPECT_TRUE(seams.errors[0].text.endsWith(HandlerLocation("PushButton5_Click") + "at line 132\r\r"
                                            "Please email screenshot of this message to support@quarnel.example"));
  EXPECT_TRUE(seams.errors[1].text.startsWith("Not a regular file")) << seams.errors[1].text.toStdString();
  f.PushButton5->click();  // one pick: step 118
  ASSERT_EQ(seams.errors.size(), 3u);
  EXPECT_TRUE(seams.errors[2].text.contains(HandlerLocation("PushButton5_Click") + "at line 118"));
  EXPECT_EQ(seams.errors[2].title, QStringLiteral("Application Error"));
}

TEST_F(SourcesTest, LoadListBeyondTheNameBufferLoadsNothing) {
  Form1& f = Form();
  const QString list = tree.File("l.lst", "/r\n");
  // The second pick alone is over 30000 characters, so even the valid list is not read. This
  // overflow is reported as an error rather than the "too many files" message.
  seams.openAnswers = {{list, tree.Root() + "/" + QString(30000, u'n')}};
  f.PushButton5->click();
  EXPECT_EQ(Rows().size(), 0);
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_TRUE(seams.errors[0].text.contains(HandlerLocation("PushButton5_Click") + "at line 110"));
}

// ---- "Add All File(s) In Folder" ---------------------------------------------------

TEST_F(SourcesTest, FolderScanAsksRemembersAndAddsBreadthFirst) {
  // The expected rows below show that the extension match ignores case, that names starting with
  // "~" and other extensions are left out, and that hidden folders are still entered.
  tree.File("top.txt");
  tree.File("Mixed.TxT");
  tree.File("~temp.txt");
  tree.File("other.doc");
  tree.File(".hidden/h.txt");
  tree.File("sub/inner/deep.txt");
  Form1& f = Form();
  seams.inputAnswers = {"txt"};
  seams.folderAnswers = {tree.Root()};
  bool busyDuringScan = false;
  // The hook runs at each yield of the scan and records whether the form reported busy at any of
  // them.
  seams.duringYield = [&](int) { busyDuringScan = busyDuringScan || f.IsBusy(); };
  f.PushButton4->click();
  ASSERT_EQ(seams.inputs.size(), 1u);
  EXPECT_EQ(seams.inputs[0].text, kExtensionPrompt);
  EXPECT_EQ(seams.inputs[0].title, f.AppTitle());
  EXPECT_EQ(seams.inputDefaults[0], QStringLiteral("*"));  // first use
  EXPECT_EQ(seams.dialogTitles.back(), QStringLiteral("Please select folder:"));
  // No LastFolder is stored yet, so the browser starts with an empty path.
  EXPECT_EQ(seams.folderStarts[0], QString());
  const QStringList rows = TreeRows();
  ASSERT_EQ(rows.size(), 4) << rows.join(u' ').toStdString();
  // The order within one folder is not fixed, so the top files are compared as a set. Subfolders
  // follow in breadth-first order.
  EXPECT_EQ(QSet<QString>(rows.begin(), rows.begin() + 2), (QSet<QString>{"top.txt", "Mixed.TxT"}));
  EXPECT_EQ(rows[2], QStringLiteral(".hidden/h.txt"));
  EXPECT_EQ(rows[3], QStringLiteral("sub/inner/deep.txt"));
  EXPECT_TRUE(busyDuringScan);
  EXPECT_FALSE(f.IsBusy());
  EXPECT_GT(seams.processEventsCalls, 0);
  EXPECT_EQ(GetSetting("Extension", "?"), QStringLiteral("txt"));
  EXPECT_EQ(GetSetting("LastFolder", "?"), tree.Root());
  EXPECT_TRUE(seams.errors.empty());

  // The next scan offers both answers again; "*" takes every file.
  seams.inputAnswers = {"*"};
  seams.folderAnswers = {tree.Path("sub")};
  f.PushButton4->click();
  EXPECT_EQ(seams.inputDefaults[1], QStringLiteral("txt"));
  EXPECT_EQ(seams.folderStarts[1], tree.Root());
  // The second scan starts in "sub" with "*" and appends only deep.txt after the four earlier
  // rows.
  EXPECT_EQ(TreeRows().mid(4), QStringList{"sub/inner/deep.txt"});
}

// Several extensions at the prompt: each file of any of them, once, in the
// folder's order; the answer is stored as typed.
TEST_F(SourcesTest, FolderScanTakesSeveralExtensions) {
  tree.File("a.txt");
  tree.File("b.CSV");
  tree.File("c.log");
  tree.File("d.doc");
  tree.File("sub/e.log");
  Form1& f = Form();
  // The answer mixes spaces, ";" and ",", an empty item and a duplicate "TXT". Each file of any
  // listed extension is added once, whatever its case.
  seams.inputAnswers = {" txt; csv,,log ;TXT"};
  seams.folderAnswers = {tree.Root()};
  f.PushButton4->click();
  QStringList rows = TreeRows();
  ASSERT_EQ(rows.size(), 4) << rows.join(u' ').toStdString();
  EXPECT_EQ(QSet<QString>(rows.begin(), rows.begin() + 3), (QSet<QString>{"a.txt", "b.CSV", "c.log"}));
  EXPECT_EQ(rows[3], QStringLiteral("sub/e.log"));
  EXPECT_EQ(GetSetting("Extension", "?"), QStringLiteral(" txt; csv,,log ;TXT"));

  // Separators alone name no extension: told so, nothing scanned.
  seams.inputAnswers = {" ; , "};
  f.PushButton4->click();
  EXPECT_EQ(seams.MessageTexts(),
            QStringList{"Enter at least one extension, for example txt, or several as txt;csv;log."});
  // The browser was not opened again.
  EXPECT_EQ(seams.folderStarts.size(), 1u);
  EXPECT_EQ(TreeRows().size(), 4);
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(SourcesTest, FolderScanCancelsStoreOnlyWhatWasAnswered) {
  // With inputAnswers empty, the first prompt is cancelled and "doc" stays stored.
  SaveSetting("Extension", "doc");
  SaveSetting("LastFolder", "/old");
  tree.File("a.txt");
  Form1& f = Form();
  f.PushButton4->click();  // Cancel at the prompt
  EXPECT_EQ(GetSetting("Extension", "?"), QStringLiteral("doc"));
  EXPECT_TRUE(seams.dialogTitles.empty());  // no browser
  seams.inputAnswers = {"txt"};
  f.PushButton4->click();  // an answer, then Cancel in the browser
  EXPECT_EQ(GetSetting("Extension", "?"), QStringLiteral("txt"));
  EXPECT_EQ(GetSetting("LastFolder", "?"), QStringLiteral("/old"));
  // The browser opened at the stored "/old"; cancelling it leaves LastFolder unchanged even though
  // the extension was saved.
  EXPECT_EQ(seams.folderStarts, std::vector<QString>{"/old"});
  EXPECT_EQ(Rows().size(), 0);
  EXPECT_FALSE(f.IsBusy());
  EXPECT_TRUE(seams.errors.empty());
  EXPECT_TRUE(seams.messages.empty());
}

TEST_F(SourcesTest, FolderScanReportsAVanishedFolderInItsOwnBox) {
  tree.File("keep.txt");
  tree.File("sub/gone.txt");
  Form1& f = Form();
  seams.inputAnswers = {"*"};
  seams.folderAnswers = {tree.Root()};
  // Yield 1 is the visit of the chosen folder, yield 2 the listing of its one
  // subfolder: the subfolder disappears between its listing and its visit.
  seams.duringYield = [&](int call) {
    // "sub" was listed at yield 2, so its visit finds the folder gone.
    if (call == 2) QDir(tree.Path("sub")).removeRecursively();
  };
  f.PushButton4->click();
  EXPECT_EQ(TreeRows(), QStringList{"keep.txt"});
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_EQ(seams.errors[0].title, f.AppTitle());
  EXPECT_EQ(seams.errors[0].text,
            StandardErrorText("Path not found: " + tree.Path("sub/"), ScanLocation(), 110));
  EXPECT_FALSE(f.IsBusy());
}

// ---- Drag and drop ------------------------------------------------------------------

class DropTest : public SourcesTest {
 protected:
  // The return value tells whether the viewport accepted the drop.
  bool Drop(const QMimeData& data) { return test::DropOnto(form->ListView1->viewport(), data); }
  static QList<QUrl> Urls(const QStringList& paths) { return test::LocalUrls(paths); }
};

TEST_F(DropTest, OnlyLocalFileListsAreAccepted) {
  Form1& f = Form();
  f.show();
  QMimeData text;
  // Plain text holding a path is not a URL list and is refused.
  text.setText(tree.File("a.txt"));
  EXPECT_FALSE(Drop(text));
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.com/a.txt"))});
  EXPECT_FALSE(Drop(web));
  EXPECT_EQ(Rows().size(), 0);
}

TEST_F(DropTest, FilesUnchangedFoldersScannedInTheDroppedOrder) {
  const QString first = tree.File("~first.txt");
  tree.File("one/x.doc");
  tree.File("one/~skip.txt");
  tree.File("one/deeper/y");
  tree.File("two/z.txt");
  const QString hidden = tree.File(".last");
  SaveSetting("Extension", "txt");
  Form1& f = Form();
  f.show();
  QMimeData files;
  files.setUrls(Urls({tree.Path("two"), first, tree.Path("missing"), tree.Path("one"), hidden}));
  ASSERT_TRUE(Drop(files));
  // The dropped order is kept. Dropped files and missing paths become rows as given, even names
  // starting with "~" or ".". Dropped folders take every file, not only the stored "txt", but
  // "~skip.txt" is still left out.
  EXPECT_EQ(TreeRows(), (QStringList{"two/z.txt", "~first.txt", "missing", "one/x.doc", "one/deeper/y", ".last"}));
  EXPECT_EQ(GetSetting("Extension", "?"), QStringLiteral("txt"));  // the drop asks nothing, stores nothing
  EXPECT_EQ(GetSetting("LastFolder", "?"), QStringLiteral("?"));
  EXPECT_TRUE(seams.inputs.empty());
  EXPECT_TRUE(seams.errors.empty());
  EXPECT_FALSE(f.IsBusy());
}

// A dropped file is a row whatever its name, even one that is not UTF-8 or
// names nothing; names inside dropped folders that are not UTF-8 are left
// out, and told once, at the end of the drop.
TEST_F(DropTest, NamesThatAreNotUtf8AreRowsWhenDroppedAndToldOnceInsideFolders) {
  tree.File("in/ok.txt");
  tree.RawFile("in", "bad\xFF.txt");
  tree.RawFile("in", "bad\xFE.doc");
  tree.RawDir("in", "dir\xFF");
  tree.RawFile(QString(), "dropped\xFF.txt");
  Form1& f = Form();
  f.show();
  QMimeData files;
  // The URL is built from encoded bytes so the raw byte reaches the form as a percent escape;
  // QUrl::fromLocalFile would take a QString instead.
  const QByteArray rawUrl = "file://" + QUrl::toPercentEncoding(tree.Root(), "/") + "/dropped%FF.txt";
  files.setUrls({QUrl::fromEncoded(rawUrl), QUrl::fromLocalFile(tree.Path("in")),
                 QUrl::fromLocalFile(tree.Path("gone.txt"))});
  ASSERT_TRUE(Drop(files));
  const QStringList rows = TreeRows();
  ASSERT_EQ(rows.size(), 3) << rows.join(u' ').toStdString();
  EXPECT_TRUE(rows[0].startsWith(QStringLiteral("dropped"))) << rows[0].toStdString();
  EXPECT_EQ(rows.mid(1), (QStringList{"in/ok.txt", "gone.txt"}));
  // The drop skips three names inside "in". The txt scan below reports two, since the .doc file
  // would not have been a row.
  EXPECT_EQ(seams.MessageTexts(), QStringList{SkippedNamesText(3)});
  EXPECT_TRUE(seams.errors.empty());

  // The scan of the same folder tells its own count once; only files that
  // would have been rows count.
  seams.messages.clear();
  seams.inputAnswers.push_back(QStringLiteral("txt"));
  seams.folderAnswers.push_back(tree.Path("in"));
  f.PushButton4->click();
  EXPECT_EQ(seams.MessageTexts(), QStringList{SkippedNamesText(2)});
  EXPECT_FALSE(f.IsBusy());
}

}  // namespace
