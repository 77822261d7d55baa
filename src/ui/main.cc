// The program's entry: the main window, then the hidden help window, then
// the event loop until the main window is closed.
#include <QApplication>

#include "platform/associated_program.h"
#include "platform/atomic_file.h"
#include "platform/file_opener.h"
#include "platform/mounts.h"
#include "settings/settings_folder.h"
#include "ui/byte_text.h"
#include "ui/qt_dialogs.h"
#include "ui/unit1.h"
#include "ui/unit_help.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // A session that ends during a save leaves no temporary file behind.
  kestrino::remove_temporary_files_on_signals();
  QApplication::setApplicationName(QStringLiteral("Kestrino"));
  // Ties the window to its desktop entry where the window class is not used (Wayland).
  QGuiApplication::setDesktopFileName(QStringLiteral(KESTRINO_APP_ID));
  // Before the window reads its history. A file that cannot move stays
  // where it was and the window starts without it: the user hears why.
  const kestrino::Status moved = kestrino::Move_settings_to_their_folder();

  kestrino::QtDialogs dialogs;
  kestrino::DesktopFileOpener file_opener;
  kestrino::DesktopAssociatedPrograms associated_programs;
  kestrino::SystemMountTable mounts;
  kestrino::Services services;
  services.dialogs = &dialogs;
  services.file_opener = &file_opener;
  services.associated_programs = &associated_programs;
  services.mounts = &mounts;

  kestrino::TForm1 form1(services);
  kestrino::TForm2 form2;
  form1.setHelpWindow(&form2);
  form1.show();
  if (!moved.ok()) {
    static_cast<void>(dialogs.messageBox(&form1, kestrino::nameText(moved.message()), QStringLiteral("Kestrino"),
                       kestrino::Dialogs::Buttons::ok, kestrino::Dialogs::Icon::error));
  }
  return app.exec();
}
