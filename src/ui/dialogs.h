#pragma once
// Every modal question and file dialog of the window goes through this one
// interface, so that tests can answer them without a person.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace kestrino {

class Dialogs {
 public:
  /// okIgnoreRest: OK, and "Ignorer la suite", which asks for no more
  /// boxes of the same kind.
  enum class Buttons { ok, okCancel, yesNo, okIgnoreRest };
  enum class Icon { none, error };
  enum class Answer { ok, cancel, yes, no, ignoreRest };

  virtual ~Dialogs() = default;

  /// A modal message box; returns the button pressed (closing the box,
  /// or Escape where no button says Cancel or No, counts as cancel, or no).
  virtual Answer messageBox(QWidget* parent, const QString& text, const QString& caption,
                             Buttons buttons, Icon icon) = 0;

  /// The file-open dialog starting in `initialFolder`; the full path of the
  /// file chosen, or nothing when cancelled. Offers the last name again.
  virtual std::optional<QString> openFile(QWidget* parent, const QString& initialFolder) = 0;

  /// The file-save dialog, offering the file types `types` (as "Texte
  /// (*.txt)"), the first chosen at first. The name typed is taken as it
  /// is (no suffix added, no question when it exists) and offered again
  /// next time, with the type chosen. Nothing when cancelled; else the
  /// name, and in `chosenType` the type chosen.
  virtual std::optional<QString> saveFile(QWidget* parent, const QStringList& types, QString* chosenType) = 0;
};

}  // namespace kestrino
