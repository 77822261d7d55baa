// The program's entry: the main window, then the hidden help window, then
// the event loop until the main window is closed.
#include <QApplication>

#include "platform/associations.h"
#include "platform/file_opener.h"
#include "platform/mounts.h"
#include "platform/program_starter.h"
#include "ui/qt_dialogs.h"
#include "ui/unit1.h"
#include "ui/unit_help.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrino"));

  kestrino::QtDialogs dialogs;
  kestrino::DesktopFileOpener file_opener;
  const auto associations = kestrino::make_desktop_association_store();
  const auto program_starter = kestrino::make_program_starter();
  kestrino::SystemMountTable mounts;
  kestrino::Services services;
  services.dialogs = &dialogs;
  services.file_opener = &file_opener;
  services.associations = associations.get();
  services.program_starter = program_starter.get();
  services.mounts = &mounts;

  kestrino::TForm1 form1(services);
  kestrino::TForm2 form2;
  form1.setHelpWindow(&form2);
  form1.show();
  return app.exec();
}
