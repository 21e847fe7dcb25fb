#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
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

// Ask: the chosen default button answers Enter, and the "Don't ask again"
// box, offered only when asked for, hands back its state.
TEST(QtSeams, AskHasItsDefaultButtonAndTheDontAskAgainBox) {
  QtSeams seams;
  struct Seen {
    bool checkBox = false;
    QString checkText;
  } seen;
  // Ticks the check box when there is one, then presses Enter.
  auto answerWithEnter = [&seen] {
    QTimer::singleShot(0, [&seen] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        seen.checkBox = box->checkBox() != nullptr;
        if (box->checkBox()) {
          seen.checkText = box->checkBox()->text();
          box->checkBox()->setChecked(true);
        }
        box->defaultButton()->click();
      }
    });
  };
  bool dontAsk = false;
  answerWithEnter();
  EXPECT_FALSE(seams.Ask(nullptr, QStringLiteral("Tessaly"), QStringLiteral("Search?"), false, &dontAsk));
  EXPECT_TRUE(seen.checkBox);
  EXPECT_EQ(seen.checkText, QStringLiteral("Don't ask again"));
  EXPECT_TRUE(dontAsk);
  answerWithEnter();
  EXPECT_TRUE(seams.Ask(nullptr, QStringLiteral("Tessaly"), QStringLiteral("Show?"), true, nullptr));
  EXPECT_FALSE(seen.checkBox);
}

TEST(QtSeams, ClipboardTextIsReadBackToTellItLanded) {
  QtSeams seams;
  EXPECT_TRUE(seams.SetClipboardText(QStringLiteral("a\tb\r\n")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\tb\r\n"));
}
