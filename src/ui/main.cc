// The program's entry: the main window, then the hidden help window, then
// the event loop until the main window is closed. A folder named on the
// command line (as a file manager's "Open with" names it) is the one to
// scan; --help and --version answer and end.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <string_view>

#include "platform/associated_program.h"
#include "platform/atomic_file.h"
#include "platform/file_opener.h"
#include "platform/mounts.h"
#include "settings/settings_folder.h"
#include "ui/byte_text.h"
#include "ui/qt_dialogs.h"
#include "ui/unit1.h"
#include "ui/unit_help.h"

namespace {

void describe(QCommandLineParser& parser) {
  QCoreApplication::setApplicationName(QStringLiteral("Kestrino"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KESTRINO_VERSION));
  parser.setApplicationDescription(QStringLiteral("Counts the text held in the entries of a folder."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("the folder to scan (\"Find path:\")"),
                               QStringLiteral("[FOLDER]"));
}

bool asksForHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (arg == "-h" || arg == "-?" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version") {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version need no display: they are answered before the window
  // system is reached, and the parser ends the program there.
  if (asksForHelpOrVersion(argc, argv)) {
    QCoreApplication answer(argc, argv);
    QCommandLineParser parser;
    describe(parser);
    parser.process(answer);
    return 0;
  }
  QApplication app(argc, argv);
  // A session that ends during a save leaves no temporary file behind.
  kestrino::remove_temporary_files_on_signals();
  // Ties the window to its desktop entry where the window class is not used (Wayland).
  QGuiApplication::setDesktopFileName(QStringLiteral(KESTRINO_APP_ID));
  QCommandLineParser parser;
  describe(parser);
  parser.process(app);
  const QStringList folders = parser.positionalArguments();
  if (folders.size() > 1) {
    std::fputs("kestrino: one folder at most\n", stderr);
    return 2;
  }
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
  if (!folders.isEmpty()) form1.takeFolderArgument(folders.first());
  form1.show();
  if (!moved.ok()) {
    static_cast<void>(dialogs.messageBox(&form1, kestrino::nameText(moved.message()), QStringLiteral("Kestrino"),
                       kestrino::Dialogs::Buttons::ok, kestrino::Dialogs::Icon::error));
  }
  return app.exec();
}
