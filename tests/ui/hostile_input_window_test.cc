// The window on hostile input: entry names holding a line break, ESC, bytes
// that are not UTF-8 or a leading "-", and a 5 GiB file. Controls are found
// as a screen reader finds them: by the label that names them.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <memory>
#include <string>

#include "temp_dir.h"
#include "ui/fake_dialogs.h"
#include "ui/run_end.h"
#include "ui/unit1.h"

namespace kestrino {
namespace {

class HostileWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static TempDir home;  // the mask history lands here
    setenv("XDG_CONFIG_HOME", home.at("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home.at("data").c_str(), 1);
  }

  void SetUp() override {
    services_.dialogs = &dialogs_;
    form_ = std::make_unique<TForm1>(services_);
    form_->show();
    QCoreApplication::processEvents();
  }

  // The control that the label with `caption` names.
  template <typename Control>
  Control* named(const QString& caption) const {
    for (QLabel* label : form_->findChildren<QLabel*>()) {
      if (label->text() == caption) return qobject_cast<Control*>(label->buddy());
    }
    return nullptr;
  }
  template <typename Control>
  Control* with_text(const QString& text) const {
    for (Control* control : form_->findChildren<Control*>()) {
      if (control->text() == text) return control;
    }
    return nullptr;
  }
  QString field(const char* caption) const {
    const QLineEdit* edit = named<QLineEdit>(QString::fromUtf8(caption));
    return edit ? edit->text() : QStringLiteral("(no field)");
  }
  QStringList scanned_rows() const {
    QStringList rows;
    for (QAbstractItemView* view : form_->findChildren<QAbstractItemView*>()) {
      if (view->accessibleName() != QStringLiteral("Liste des fichiers ouverts:")) continue;
      for (int i = 0; i < view->model()->rowCount(); ++i) rows << view->model()->index(i, 0).data().toString();
    }
    return rows;
  }

  void run(const std::string& folder, const QString& mask) {
    named<QLineEdit>(QStringLiteral("Find path:"))->setText(QFile::decodeName(QByteArray::fromStdString(folder)));
    named<QComboBox>(QStringLiteral("File mask:"))->setEditText(mask);
    with_text<QCheckBox>(QStringLiteral("Liste des mots:"))->setChecked(true);
    with_text<QPushButton>(QStringLiteral("Run"))->click();
    waitForRunEnd(*form_);
  }

  FakeDialogs dialogs_;
  Services services_;
  std::unique_ptr<TForm1> form_;
};

// Each entry is read by its exact bytes, whatever its name shows in the list.
TEST_F(HostileWindowTest, HostileNamesAreListedAndRead) {
  TempDir folder;
  const std::string names[] = {"-n.txt", "new\nline.txt", "esc\x1b[31m.txt", "bad\xff\xfe.txt"};
  for (const std::string& name : names) folder.write(name, "two words\n");
  run(folder.path(), QStringLiteral("*.txt"));
  EXPECT_TRUE(dialogs_.boxes.empty()) << "an entry could not be read";
  EXPECT_EQ(field("Nombre de fichier ouvert:"), "4");
  EXPECT_EQ(field("Nombre de caractères total:"), "40");
  EXPECT_EQ(field("Nombre de mots:"), "8");
  const QStringList rows = scanned_rows();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_TRUE(rows.contains(QStringLiteral("-n.txt"))) << rows.join('|').toStdString();
}

TEST_F(HostileWindowTest, FiveGiBShowsWithDots) {
  const TempDir memory(TempDir::Place::memory);
  {
    std::ofstream out(memory.at("big.bin"), std::ios::binary);
    out << "a\n";
    out.seekp((5LL << 30) - 1);
    out << "\n";
  }
  run(memory.path(), QStringLiteral("*.bin"));
  EXPECT_EQ(field("Nombre de caractères total:"), "5.368.709.120");
  EXPECT_EQ(field("Nombre de LF:"), "2");
  EXPECT_EQ(field("Nombre de mots:"), "1");
}

}  // namespace
}  // namespace kestrino
