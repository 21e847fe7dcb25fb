#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include "app/QtSeams.h"

using namespace tessaly;

namespace {

// Arranges that the next modal box, once open, is read and closed: returns
// the text format of the label that shows text (Qt::AutoText when none does).
void ReadNextBox(const QString& text, Qt::TextFormat& format) {
  format = Qt::AutoText;
  QTimer::singleShot(0, [&text, &format] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QDialog*>(w);
      if (!box || !box->isVisible()) continue;
      for (QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == text) format = label->textFormat();
      box->reject();
    }
  });
}

}  // namespace

// Boxes show outside text (a path, a phrase) as plain text: markup in a
// file name is shown as it is, never rendered, and pulls in no image.
TEST(QtSeams, EveryBoxShowsItsTextAsPlainText) {
  QtSeams seams;
  const QString text = QStringLiteral("Cannot read <b>x</b><img src=\"/tmp/i.png\">.txt");
  Qt::TextFormat format;
  ReadNextBox(text, format);
  seams.Message(nullptr, QStringLiteral("Tessaly"), text);
  EXPECT_EQ(format, Qt::PlainText) << "message";
  ReadNextBox(text, format);
  seams.Question(nullptr, QStringLiteral("Tessaly"), text);
  EXPECT_EQ(format, Qt::PlainText) << "question";
  ReadNextBox(text, format);
  seams.ErrorBox(nullptr, QStringLiteral("Application Error"), text);
  EXPECT_EQ(format, Qt::PlainText) << "error box";
  ReadNextBox(text, format);
  EXPECT_EQ(seams.InputBox(nullptr, text, QStringLiteral("Tessaly"), QString()), QString());
  EXPECT_EQ(format, Qt::PlainText) << "input box";
}
