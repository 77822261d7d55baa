// The window's size: where it starts on screens large and small, which
// controls take the room of a larger window, the size remembered, and the
// result fields that show every digit of their value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

#include "settings/window_settings.h"
#include "ui/directory_outline.h"
#include "ui/fake_dialogs.h"
#include "ui/unit1.h"
#include "ui/unit1_places.h"

namespace kestrino {
namespace {

TEST(StartGeometryTest, DesignPlaceUnlessTheScreenIsTooSmall) {
  const QRect design(QPoint(370, 191), QSize(679, 509));
  struct Case {
    QRect available;
    QMargins frame;
    QRect start;
  };
  const Case cases[] = {
      {{0, 0, 1280, 800}, {}, design},
      {{0, 0, 1280, 800}, {4, 24, 4, 4}, design},
      // A scale factor of 2 on 1280 x 800: as large as fits, inside.
      {{0, 0, 640, 400}, {}, {0, 0, 640, 400}},
      {{0, 0, 640, 400}, {4, 24, 4, 4}, {4, 24, 632, 372}},
      // Fits in size, not at the design place: moved inside.
      {{0, 0, 800, 600}, {}, {121, 91, 679, 509}},
      // A panel at the top of the screen.
      {{0, 32, 1024, 768}, {}, {345, 191, 679, 509}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(places::startGeometry(design, c.available, c.frame), c.start)
        << c.available.width() << "x" << c.available.height();
  }
}

class WindowSizeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config").constData(), 1);
  }
  void SetUp() override {
    std::remove(window_settings_path().c_str());
    services_.dialogs = &dialogs_;
    form_ = std::make_unique<TForm1>(services_);
    form_->show();
    QCoreApplication::processEvents();
  }

  void resizeTo(QSize size) {
    form_->resize(size);
    QCoreApplication::processEvents();
  }

  FakeDialogs dialogs_;
  Services services_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(WindowSizeTest, IsANormalWindowDownToTwoThirdsOfItsDesign) {
  EXPECT_FALSE(form_->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form_->minimumSize(), places::kWindowMinimum);
  EXPECT_GT(form_->maximumSize().width(), 4000);
}

// The lists and the tree grow; the top row and the results keep their
// size and place; back at the design size everything is where it was.
TEST_F(WindowSizeTest, ExtraRoomGoesToTheListsAndTheTree) {
  const TForm1& f = *form_;
  const std::vector<const QWidget*> fixed = {f.GroupBox1, f.Edit_path, f.Button_run, f.Button_open_word};
  const std::vector<const QWidget*> growing = {f.ListBox_file_scan, f.WordTabs, f.DirectoryOutline1};
  std::vector<QRect> fixedAtDesign, growingAtDesign;
  for (const QWidget* w : fixed) fixedAtDesign.push_back(w->geometry());
  for (const QWidget* w : growing) growingAtDesign.push_back(w->geometry());

  resizeTo({1200, 800});
  for (size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(fixed[i]->geometry(), fixedAtDesign[i]);
  for (size_t i = 0; i < growing.size(); ++i) {
    EXPECT_GT(growing[i]->width(), growingAtDesign[i].width()) << growing[i]->metaObject()->className();
    EXPECT_GT(growing[i]->height(), growingAtDesign[i].height()) << growing[i]->metaObject()->className();
  }
  EXPECT_EQ(f.StatusBar1->geometry().bottom(), 799);
  EXPECT_EQ(f.DirectoryOutline1->geometry().right(), f.StatusBar1->geometry().right() - 6);
  EXPECT_LT(f.Edit_filter->geometry().bottom(), f.Label_distinct->geometry().top());
  EXPECT_LT(f.Label_distinct->geometry().bottom(), f.ProgressBar->geometry().top());

  resizeTo(places::kDesignSize);
  for (size_t i = 0; i < growing.size(); ++i) EXPECT_EQ(growing[i]->geometry(), growingAtDesign[i]);
}

// Smaller than the controls need side by side: nothing overlaps, the
// window's content scrolls instead.
TEST_F(WindowSizeTest, SmallestWindowKeepsEveryControlReachable) {
  resizeTo(places::kWindowMinimum);
  const TForm1& f = *form_;
  EXPECT_EQ(f.GroupBox1->size(), QSize(473, 146));
  EXPECT_GE(f.DirectoryOutline1->x(), f.GroupBox1->geometry().right());
  EXPECT_GE(f.WordTabs->height(), 60);
  EXPECT_EQ(f.StatusBar1->parentWidget()->size(), places::kContentMinimum);
}

TEST_F(WindowSizeTest, SizeIsRememberedBetweenStarts) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize size = places::kDesignSize + QSize(40, 30);
  ASSERT_TRUE(screen.width() >= size.width() && screen.height() >= size.height());
  resizeTo(size);
  form_->close();
  form_ = std::make_unique<TForm1>(services_);
  EXPECT_EQ(form_->size(), size);
  EXPECT_TRUE(screen.contains(form_->geometry()));
  std::remove(window_settings_path().c_str());
  form_ = std::make_unique<TForm1>(services_);
  EXPECT_EQ(form_->size(), places::kDesignSize);
}

// Every character of the value lies inside the field: the cursor before
// the first and after the last both stand in its text area, which the
// text's width fits.
void expectWholeValueShown(QLineEdit* field) {
  const QString text = field->text();
  const QRect inside = field->rect().marginsRemoved(QMargins(2, 0, 2, 0));
  field->setCursorPosition(0);
  const QRect first = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  field->setCursorPosition(static_cast<int>(text.size()));
  const QRect last = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_GE(first.center().x(), inside.left()) << field->accessibleName().toStdString();
  EXPECT_LE(last.center().x(), inside.right()) << field->accessibleName().toStdString();
  EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(text), last.x() - first.x() + 1);
  EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(text), inside.width());
}

TEST_F(WindowSizeTest, ResultFieldsShowEveryDigitOfTheLargestValue) {
  for (QLineEdit* field : form_->resultFields()) {
    const QRect design = field->geometry();
    for (const QString& value : {QStringLiteral("999.999.999.999.999"), QStringLiteral("1.112.519.040"),
                                 QStringLiteral("-2.147.483.648")}) {
      field->setText(value);
      expectWholeValueShown(field);
      EXPECT_EQ(field->toolTip(), value);
      EXPECT_GE(field->x(), form_->GroupBox1->contentsRect().left());
      EXPECT_LE(field->geometry().right(), form_->GroupBox1->contentsRect().right());
    }
    field->setText("12");
    EXPECT_EQ(field->geometry(), design);
    EXPECT_EQ(field->font().pixelSize(), 11);
  }
}

TEST_F(WindowSizeTest, FieldsNeverCoverTheLabels) {
  for (QLineEdit* field : form_->resultFields()) field->setText("999.999.999.999.999");
  for (const QLabel* label : form_->GroupBox1->findChildren<QLabel*>()) {
    for (const QLineEdit* field : form_->resultFields()) {
      EXPECT_FALSE(label->geometry().intersects(field->geometry()) && !label->geometry().intersects(
                       QRect(field->x(), field->y(), 1, field->height())))
          << label->text().toStdString() << " / " << field->accessibleName().toStdString();
    }
  }
}

}  // namespace
}  // namespace kestrino
