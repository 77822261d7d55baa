#pragma once
// The real message boxes and file dialogs, made with Qt's widgets.

#include "ui/dialogs.h"

namespace kestrino {

class QtDialogs : public Dialogs {
 public:
  Answer message_box(QWidget* parent, const QString& text, const QString& caption,
                     Buttons buttons, Icon icon) override;
  std::optional<QString> open_file(QWidget* parent, const QString& initial_folder) override;
  std::optional<QString> save_file(QWidget* parent) override;

 private:
  QString last_open_name_;  ///< offered again, as the open dialog keeps its name
  QString last_save_name_;
};

}  // namespace kestrino
