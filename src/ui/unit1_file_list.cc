// The list of scanned entries as a way to open one, and the chooser of the
// file of words.
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>

#include "platform/app_folders.h"
#include "platform/file_opener.h"
#include "ui/byte_row_model.h"
#include "ui/byte_text.h"
#include "ui/dialogs.h"
#include "ui/unit1.h"

namespace kestrino {

// The folder is the one shown now, which need not be the one scanned.
void TForm1::ListBox_file_scanClick() {
  const QModelIndexList selected = ListBox_file_scan->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) return;
  const int row = selected.first().row();
  if (row < 0 || static_cast<size_t>(row) >= fileRows_->size()) return;
  const std::string path = nameBytes(Edit_path->text()) + "/" + fileRows_->rowCopy(row);
  const RunHold hold(*this);
  const Dialogs::Answer answer =
      services_.dialogs->messageBox(this, "Ouvrir le fichier :'" + nameText(path) + "'",
                                     QStringLiteral("Ouvrir ?"), Dialogs::Buttons::okCancel,
                                     Dialogs::Icon::none);
  if (answer == Dialogs::Answer::ok && services_.file_opener != nullptr) {
    static_cast<void>(services_.file_opener->open(path));  // the viewer reports its own failures
  }
}

void TForm1::Button_open_wordClick() {
  // Without the executable's own path there is no "words" folder to start in.
  std::string folder;
  if (!words_folder(folder).ok()) return;
  const std::optional<QString> chosen = services_.dialogs->openFile(this, nameText(folder));
  if (chosen) Edit_word->setText(*chosen);
}

}  // namespace kestrino
