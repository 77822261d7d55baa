#pragma once
// The real message boxes and file dialogs, made with Qt's widgets.

#include "ui/dialogs.h"

namespace kestrino {

class QtDialogs : public Dialogs {
 public:
  Answer messageBox(QWidget* parent, const QString& text, const QString& caption,
                     Buttons buttons, Icon icon) override;
  std::optional<QString> openFile(QWidget* parent, const QString& initialFolder) override;
  std::optional<QString> saveFile(QWidget* parent, const QStringList& types, QString* chosenType) override;

 private:
  QString lastOpenName_;  ///< offered again, as the open dialog keeps its name
  QString lastSaveName_;
  QString lastSaveType_;
};

}  // namespace kestrino
