#include <QApplication>

#include "app/Form1.h"
#include "app/QtSeams.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaly"));
  QApplication::setOrganizationName(QStringLiteral("Quarnel"));
  tessaly::QtSeams seams;
  tessaly::Form1 window(seams, QCoreApplication::applicationDirPath());
  window.Form_Load();
  window.show();
  return app.exec();
}
