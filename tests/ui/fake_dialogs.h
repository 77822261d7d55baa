#pragma once
// A Dialogs double: records every box and dialog and answers from scripts.

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/dialogs.h"

namespace kestrino {

class FakeDialogs : public Dialogs {
 public:
  struct Box {
    QString text;
    QString caption;
    Buttons buttons;
    Icon icon;
  };

  std::vector<Box> boxes;                       ///< every message box shown
  std::deque<Answer> answers;                   ///< next answers; default: ok / yes
  std::deque<std::optional<QString>> files;     ///< next open/save results; default: cancel
  std::vector<QString> open_folders;            ///< initial folder of each open dialog
  int save_dialogs = 0;
  QStringList save_types;                       ///< the types the last save dialog offered
  std::deque<QString> chosen_types;             ///< next types chosen; default: the first offered
  std::function<void()> on_box;                 ///< runs inside each box, e.g. to look at the window

  Answer messageBox(QWidget*, const QString& text, const QString& caption, Buttons buttons,
                     Icon icon) override {
    boxes.push_back({text, caption, buttons, icon});
    if (on_box) on_box();
    if (!answers.empty()) {
      Answer a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == Buttons::yesNo ? Answer::yes : Answer::ok;
  }

  std::optional<QString> openFile(QWidget*, const QString& initial_folder) override {
    open_folders.push_back(initial_folder);
    return next_file();
  }

  std::optional<QString> saveFile(QWidget*, const QStringList& types, QString* chosen_type) override {
    ++save_dialogs;
    save_types = types;
    QString type = types.value(0);
    if (!chosen_types.empty()) {
      type = chosen_types.front();
      chosen_types.pop_front();
    }
    if (chosen_type != nullptr) *chosen_type = type;
    return next_file();
  }

 private:
  std::optional<QString> next_file() {
    if (files.empty()) return std::nullopt;
    auto f = files.front();
    files.pop_front();
    return f;
  }
};

}  // namespace kestrino
