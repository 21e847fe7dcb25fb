#include <QApplication>

#include "app/Form1.h"
#include "app/ProgramIcon.h"
#include "app/QtSeams.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaly"));
  QApplication::setOrganizationName(QStringLiteral("Quarnel"));
  // Ties the window to the desktop's menu entry (tessaly.desktop).
  QGuiApplication::setDesktopFileName(QStringLiteral("tessaly"));
  QApplication::setWindowIcon(tessaly::ProgramIcon());
  tessaly::QtSeams seams;
  tessaly::Form1 window(seams, QCoreApplication::applicationDirPath());
  window.Form_Load();
  window.show();
  return app.exec();
}
