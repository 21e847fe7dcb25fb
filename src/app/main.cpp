#include <QApplication>

#include "app/Form1.h"
#include "app/ProgramIcon.h"
#include "app/QtSeams.h"

int main(int argc, char* argv[]) {
  // Qt scales by whole factors only (2 at 192 dpi); what remains of the
  // screen's dpi (144 dpi: 1.5) reaches the window as its logical dpi, which
  // the twips layout and the point sizes turn into whole pixels. Fractional
  // painting would blur or drop the one-pixel lines of the frames.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
  // The program reads no command line, and Qt's own options (-platform,
  // -style, -stylesheet, -reverse, ...) must not take effect either: Qt sees
  // the program's name alone. Qt keeps these for the application's life.
  static char fallbackName[] = "Tessaly";
  static char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
  static int qtArgc = 1;
  QApplication app(qtArgc, qtArgv);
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
