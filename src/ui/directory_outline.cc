#include "ui/directory_outline.h"

namespace kestrino {

DirectoryOutline::DirectoryOutline(QWidget* parent) : QTreeWidget(parent) {}

}  // namespace kestrino
