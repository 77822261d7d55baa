// The real message box of an entry that cannot be read, answered by a
// person's three ways out: OK, "Ignorer la suite", and Escape.
#include "ui/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace kestrino {
namespace {

// Answers the box once it is open, by `answer`.
Dialogs::Answer answeredBy(const std::function<void(QMessageBox&)>& answer, QStringList* shown = nullptr) {
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll.stop();
    if (shown != nullptr) {
      *shown << box->text() << box->windowTitle();
      for (QAbstractButton* button : box->buttons()) {
        if (button->isVisible()) *shown << button->text();
      }
    }
    answer(*box);
  });
  poll.start();
  QtDialogs dialogs;
  return dialogs.messageBox(nullptr, "/folder/sub", "Kestrino", Dialogs::Buttons::okIgnoreRest,
                            Dialogs::Icon::none);
}

QAbstractButton* buttonNamed(QMessageBox& box, const QString& text) {
  for (QAbstractButton* button : box.buttons()) {
    if (button->text().remove('&') == text) return button;
  }
  return nullptr;
}

TEST(QtDialogsTest, TheUnreadableEntryBoxHasThreeWaysOut) {
  QStringList shown;
  EXPECT_EQ(answeredBy([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); }, &shown),
            Dialogs::Answer::ok);
  ASSERT_EQ(shown.size(), 4);
  EXPECT_EQ(shown[0], "/folder/sub");
  EXPECT_EQ(shown[1], "Kestrino");
  EXPECT_EQ(QStringList(shown.mid(2)).replaceInStrings("&", "").join(','), "OK,Ignorer la suite");
  EXPECT_EQ(answeredBy([](QMessageBox& box) { buttonNamed(box, "Ignorer la suite")->click(); }),
            Dialogs::Answer::ignoreRest);
  EXPECT_EQ(answeredBy([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }), Dialogs::Answer::cancel);
  // Enter is OK, as in the box of one button.
  EXPECT_EQ(answeredBy([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }), Dialogs::Answer::ok);
}

}  // namespace
}  // namespace kestrino
