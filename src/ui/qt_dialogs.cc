#include "ui/qt_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace kestrino {
namespace {

QMessageBox::StandardButtons standard_buttons(Dialogs::Buttons buttons) {
  switch (buttons) {
    case Dialogs::Buttons::ok:
      return QMessageBox::Ok;
    case Dialogs::Buttons::ok_cancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case Dialogs::Buttons::yes_no:
      return QMessageBox::Yes | QMessageBox::No;
  }
  return QMessageBox::Ok;
}

Dialogs::Answer answer_of(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return Dialogs::Answer::ok;
    case QMessageBox::Yes:
      return Dialogs::Answer::yes;
    case QMessageBox::No:
      return Dialogs::Answer::no;
    default:
      return Dialogs::Answer::cancel;
  }
}

// Both file dialogs: Qt's own widgets, no filter, no title, no suffix added.
void prepare(QFileDialog& dialog, const QString& last_name) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!last_name.isEmpty()) dialog.selectFile(QFileInfo(last_name).fileName());
}

std::optional<QString> chosen_file(QFileDialog& dialog, QString& last_name) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  last_name = dialog.selectedFiles().first();
  return last_name;
}

}  // namespace

Dialogs::Answer QtDialogs::message_box(QWidget* parent, const QString& text,
                                       const QString& caption, Buttons buttons, Icon icon) {
  QMessageBox box(icon == Icon::error ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                  standard_buttons(buttons), parent);
  // Paths and error texts are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  if (buttons == Buttons::ok_cancel) box.setDefaultButton(QMessageBox::Ok);
  return answer_of(box.exec());
}

std::optional<QString> QtDialogs::open_file(QWidget* parent, const QString& initial_folder) {
  QFileDialog dialog(parent, QString(), initial_folder);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  prepare(dialog, last_open_name_);
  return chosen_file(dialog, last_open_name_);
}

std::optional<QString> QtDialogs::save_file(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!last_save_name_.isEmpty()) dialog.setDirectory(QFileInfo(last_save_name_).absolutePath());
  prepare(dialog, last_save_name_);
  return chosen_file(dialog, last_save_name_);
}

}  // namespace kestrino
