#include "app/CodePageMenu.h"

#include <QActionGroup>
#include <QMenu>

#include "search/CodePage.h"

namespace tessaly {

QString CodePageMenuText(int codePage) {
  if (const CodePageInfo* page = FindCodePage(codePage))
    return QStringLiteral("%1 (%2)").arg(QLatin1String(page->name), QLatin1String(page->script));
  return QStringLiteral("Automatic (%1)").arg(QLatin1String(FindCodePage(SystemCodePage())->name));
}

QMenu* AddCodePageMenu(QMenu* menu, int chosen, const std::function<void(int codePage)>& choose) {
  QMenu* sub = menu->addMenu(QStringLiteral("Read Files Without a Mark As"));
  sub->setObjectName(QStringLiteral("CodePageMenu"));
  auto* group = new QActionGroup(sub);
  std::vector<int> entries = {kAutomaticCodePage};
  for (const CodePageInfo& page : KnownCodePages()) entries.push_back(page.number);
  for (const int number : entries) {
    QAction* action = sub->addAction(CodePageMenuText(number));
    action->setCheckable(true);
    action->setChecked(number == chosen || (number == kAutomaticCodePage && !FindCodePage(chosen)));
    action->setData(number);
    group->addAction(action);
    QObject::connect(action, &QAction::triggered, sub, [choose, number] { choose(number); });
    if (number == kAutomaticCodePage) sub->addSeparator();
  }
  return sub;
}

}  // namespace tessaly
