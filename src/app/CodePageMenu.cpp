/*
 * Builds the file list's code-page submenu: the automatic entry, the per-file entry, a separator,
 * then every known page. Entries are checkable and share one action group, each labelled by
 * CodePageMenuText and calling choose with its own number.
 */
#include "app/CodePageMenu.h"

#include <QActionGroup>
#include <QMenu>

#include "search/CodePage.h"

namespace tessaly {

QString CodePageMenuText(int codePage) {
  if (const CodePageInfo* page = FindCodePage(codePage))
    return QStringLiteral("%1 (%2)").arg(QLatin1String(page->name), QLatin1String(page->script));
  if (IsPerFileCodePage(codePage)) return QStringLiteral("Automatic (per file)");
  return QStringLiteral("Automatic (%1)").arg(QLatin1String(FindCodePage(SystemCodePage())->name));
}

QMenu* AddCodePageMenu(QMenu* menu, int chosen, const std::function<void(int codePage)>& choose) {
  QMenu* sub = menu->addMenu(QStringLiteral("Read Files Without a Mark As"));
  sub->setObjectName(QStringLiteral("CodePageMenu"));
  auto* group = new QActionGroup(sub);
  std::vector<int> entries = {kAutomaticCodePage, kPerFileCodePage};
  for (const CodePageInfo& page : KnownCodePages()) entries.push_back(page.number);
  for (const int number : entries) {
    QAction* action = sub->addAction(CodePageMenuText(number));
    action->setCheckable(true);
    // A chosen number that no known page has, and that is not per-file, checks the automatic entry
    // instead.
    const bool known = FindCodePage(chosen) || IsPerFileCodePage(chosen);
    action->setChecked(number == chosen || (number == kAutomaticCodePage && !known));
    action->setData(number);
    group->addAction(action);
    // The number is captured by value, so each entry reports its own page; the connection ends
    // with the submenu.
    QObject::connect(action, &QAction::triggered, sub, [choose, number] { choose(number); });
    if (number == kPerFileCodePage) sub->addSeparator();
  }
  return sub;
}

}  // namespace tessaly
