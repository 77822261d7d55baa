#pragma once
// Every modal question and file dialog of the window goes through this one
// interface, so that tests can answer them without a person.

#include <QString>
#include <optional>

class QWidget;

namespace kestrino {

class Dialogs {
 public:
  enum class Buttons { ok, ok_cancel, yes_no };
  enum class Icon { none, error };
  enum class Answer { ok, cancel, yes, no };

  virtual ~Dialogs() = default;

  /// A modal message box; returns the button pressed (closing the box
  /// counts as cancel, or no).
  virtual Answer message_box(QWidget* parent, const QString& text, const QString& caption,
                             Buttons buttons, Icon icon) = 0;

  /// The file-open dialog starting in `initial_folder`; the full path of the
  /// file chosen, or nothing when cancelled. Offers the last name again.
  virtual std::optional<QString> open_file(QWidget* parent, const QString& initial_folder) = 0;

  /// The file-save dialog: no filter, no default extension, no overwrite
  /// question, the last name offered again. Nothing when cancelled.
  virtual std::optional<QString> save_file(QWidget* parent) = 0;
};

}  // namespace kestrino
