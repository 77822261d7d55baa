#pragma once
// The folder tree beside the main window's fields: folders only, filled
// lazily as items are opened.

#include <QTreeWidget>

namespace kestrino {

class DirectoryOutline : public QTreeWidget {
  Q_OBJECT

 public:
  explicit DirectoryOutline(QWidget* parent = nullptr);
};

}  // namespace kestrino
