#include "ui/unit1.h"

namespace kestrino {

bool first_change_seen = false;

void TForm1::DirectoryOutline1Change() {}
void TForm1::SpeedButton1Click() {}
void TForm1::PopupMenuItemsClick(QAction*) {}

}  // namespace kestrino
