// "Sauvegarder...": the rows of the list shown saved to a file the user
// names, as they are shown (in their order, filtered), as the word list
// file or as the command line's CSV table; then the offer to open the file
// with the program associated with text files.
#include <QComboBox>
#include <QLineEdit>

#include "output/csv_rows.h"
#include "output/launcher.h"
#include "output/word_list_file.h"
#include "ui/byte_row_model.h"
#include "ui/byte_text.h"
#include "ui/dialogs.h"
#include "ui/unit1.h"

namespace kestrino {
namespace {

const QString kTextType = QStringLiteral("Texte (*.txt)");
const QString kCsvType = QStringLiteral("CSV (*.csv)");

}  // namespace

// A failed write throws IoError: the window's guard shows it, and the
// offer to open the file is not made. A file saved that a crash could
// still lose is saved all the same: the offer follows. The window waits
// for no reader: a FIFO is refused, and so is a file the run that made
// the rows read.
void TForm1::Button_sauverClick() {
  QString type;
  const std::optional<QString> chosen = services_.dialogs->saveFile(this, {kTextType, kCsvType}, &type);
  if (!chosen) return;
  const std::string path = nameBytes(*chosen);
  const ByteRowModel& rows = shownRows();
  const size_t count = static_cast<size_t>(rows.rowCount());
  if (type == kCsvType && rows.holdsTally()) {
    static_cast<void>(write_csv_word_file(
        path, count, [&rows](size_t i) { return rows.word(i); }, [&rows](size_t i) { return rows.count(i); },
        rowsMode_ == TextMode::windows_1252, FifoUse::refuse, &lastRunInputs_));
  } else {
    std::string room;  // a row made from the word tally, until the next
    static_cast<void>(write_word_list_file(path, localBytes(Edit_path->text()), localBytes(ComboBox1->currentText()),
                                           count, [&rows, &room](size_t i) { return rows.rowBytes(i, room); },
                                           FifoUse::refuse, &lastRunInputs_));
  }

  if (!services_.associated_programs) return;
  const AskYesNo ask = [this](const std::string& question, const std::string& caption) {
    const Dialogs::Answer answer =
        services_.dialogs->messageBox(this, QString::fromUtf8(question), QString::fromUtf8(caption),
                                       Dialogs::Buttons::yesNo, Dialogs::Icon::none);
    return answer == Dialogs::Answer::yes;
  };
  Open_with_associated(ask, [this] { repaint(); }, *services_.associated_programs, ".txt", path);
}

}  // namespace kestrino
