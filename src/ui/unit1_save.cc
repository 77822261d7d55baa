// "Sauvegarder...": the word list saved to a file the user names, then the
// offer to open it with the program associated with text files.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include "output/launcher.h"
#include "output/word_list_file.h"
#include "ui/dialogs.h"
#include "ui/unit1.h"

namespace kestrino {

// A failed write throws IoError: the window's guard shows it, and the
// offer to open the file is not made.
void TForm1::Button_sauverClick() {
  const std::optional<QString> chosen = services_.dialogs->save_file(this);
  if (!chosen) return;
  const std::string path = QFile::encodeName(*chosen).toStdString();
  write_word_list_file(path, Edit_path->text().toLocal8Bit().toStdString(),
                       ComboBox1->currentText().toLocal8Bit().toStdString(), word_row_bytes_);

  if (!services_.associated_programs) return;
  const AskYesNo ask = [this](const std::string& question, const std::string& caption) {
    const Dialogs::Answer answer =
        services_.dialogs->message_box(this, QString::fromUtf8(question), QString::fromUtf8(caption),
                                       Dialogs::Buttons::yes_no, Dialogs::Icon::none);
    return answer == Dialogs::Answer::yes;
  };
  Open_with_associated(ask, [this] { repaint(); }, *services_.associated_programs, ".txt", path);
}

}  // namespace kestrino
