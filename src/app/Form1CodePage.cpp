// How searched files are read: the code page of files without a mark and
// whether documents are searched in their text; the file list's right-click
// menu and the stored choices.
#include <QMenu>

#include "app/CodePageMenu.h"
#include "app/Form1.h"
#include "common/Settings.h"
#include "search/CodePage.h"

namespace tessaly {

namespace {
const QString kDocumentsSetting = QStringLiteral("SearchInsideDocuments");
}

void Form1::LoadCodePageChoice() {
  codePageChoice_ = CodePageByName(GetSetting(QString::fromLatin1(kCodePageSetting), QString::fromLatin1(kAutomaticName)));
  searchInsideDocuments_ = GetSetting(kDocumentsSetting, QStringLiteral("1")) != QLatin1String("0");
}

void Form1::AddCodePageActions(QMenu* menu) {
  AddCodePageMenu(menu, codePageChoice_, [this](int codePage) { CodePageMenu_Click(codePage); });
  QAction* documents = menu->addAction(QStringLiteral("Search Inside Documents"));
  documents->setObjectName(QStringLiteral("SearchInsideDocuments"));
  documents->setCheckable(true);
  documents->setChecked(searchInsideDocuments_);
  connect(documents, &QAction::toggled, this, [this](bool on) { DocumentsMenu_Click(on); });
}

void Form1::DocumentsMenu_Click(bool on) {
  searchInsideDocuments_ = on;
  Step("DocumentsMenu_Click", 100,
       [&] { SaveSetting(kDocumentsSetting, on ? QStringLiteral("1") : QStringLiteral("0")); });
}

void Form1::CodePageMenu_Click(int codePage) {
  // Applies to the next search even when the store cannot be written.
  const CodePageInfo* page = FindCodePage(codePage);
  const bool perFile = codePage == kPerFileCodePage;
  codePageChoice_ = page || perFile ? codePage : kAutomaticCodePage;
  Step("CodePageMenu_Click", 100, [&] {
    SaveSetting(QString::fromLatin1(kCodePageSetting),
                QString::fromLatin1(page ? page->name : perFile ? kPerFileName : kAutomaticName));
  });
}

}  // namespace tessaly
