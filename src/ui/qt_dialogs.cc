#include "ui/qt_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace kestrino {
namespace {

QMessageBox::StandardButtons standardButtons(Dialogs::Buttons buttons) {
  switch (buttons) {
    case Dialogs::Buttons::ok:
      return QMessageBox::Ok;
    case Dialogs::Buttons::okCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case Dialogs::Buttons::yesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case Dialogs::Buttons::okIgnoreRest:
      return QMessageBox::Ok;  // and a button of its own
  }
  return QMessageBox::Ok;
}

Dialogs::Answer answerOf(int button) {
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

// OK stays the default; Escape or the close box press neither button, and
// say cancel.
Dialogs::Answer answerWithIgnoreRest(QMessageBox& box) {
  QPushButton* ignoreRest = box.addButton(QStringLiteral("Ignorer la suite"), QMessageBox::AcceptRole);
  ignoreRest->setAccessibleName(ignoreRest->text());
  QAbstractButton* ok = box.button(QMessageBox::Ok);
  box.setDefaultButton(qobject_cast<QPushButton*>(ok));
  // A hidden button of the reject role takes Escape: with none, a box of
  // two accepting buttons would leave Escape unanswered.
  QPushButton* escape = box.addButton(QMessageBox::Cancel);
  escape->hide();
  box.setEscapeButton(escape);
  box.exec();
  if (box.clickedButton() == ok) return Dialogs::Answer::ok;
  if (box.clickedButton() == ignoreRest) return Dialogs::Answer::ignoreRest;
  return Dialogs::Answer::cancel;
}

// Both file dialogs: Qt's own widgets, no filter, no title, no suffix added.
void prepare(QFileDialog& dialog, const QString& lastName) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!lastName.isEmpty()) dialog.selectFile(QFileInfo(lastName).fileName());
}

std::optional<QString> chosenFile(QFileDialog& dialog, QString& lastName) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  lastName = dialog.selectedFiles().first();
  return lastName;
}

}  // namespace

Dialogs::Answer QtDialogs::messageBox(QWidget* parent, const QString& text,
                                       const QString& caption, Buttons buttons, Icon icon) {
  QMessageBox box(icon == Icon::error ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                  standardButtons(buttons), parent);
  // Paths and error texts are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  if (buttons == Buttons::okCancel) box.setDefaultButton(QMessageBox::Ok);
  if (buttons == Buttons::okIgnoreRest) return answerWithIgnoreRest(box);
  return answerOf(box.exec());
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const QString& initialFolder) {
  QFileDialog dialog(parent, QString(), initialFolder);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  prepare(dialog, lastOpenName_);
  return chosenFile(dialog, lastOpenName_);
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const QStringList& types, QString* chosenType) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!types.isEmpty()) {
    dialog.setNameFilters(types);
    if (types.contains(lastSaveType_)) dialog.selectNameFilter(lastSaveType_);
  }
  if (!lastSaveName_.isEmpty()) dialog.setDirectory(QFileInfo(lastSaveName_).absolutePath());
  prepare(dialog, lastSaveName_);
  std::optional<QString> chosen = chosenFile(dialog, lastSaveName_);
  if (chosen) {
    lastSaveType_ = dialog.selectedNameFilter();
    if (chosenType != nullptr) *chosenType = lastSaveType_;
  }
  return chosen;
}

}  // namespace kestrino
