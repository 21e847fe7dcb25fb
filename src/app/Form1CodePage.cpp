// The code page of searched files without a mark: the file list's
// right-click menu and the stored choice.
#include <QMenu>

#include "app/CodePageMenu.h"
#include "app/Form1.h"
#include "common/Settings.h"
#include "search/CodePage.h"

namespace tessaly {

void Form1::LoadCodePageChoice() {
  codePageChoice_ = CodePageByName(GetSetting(QString::fromLatin1(kCodePageSetting), QString::fromLatin1(kAutomaticName)));
}

void Form1::AddCodePageActions(QMenu* menu) {
  AddCodePageMenu(menu, codePageChoice_, [this](int codePage) { CodePageMenu_Click(codePage); });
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
