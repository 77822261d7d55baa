#include "ui/row_list.h"

namespace kestrino {

void RowList::lay_out_now() {
  if (!held_) return;  // not held: Qt keeps the layout up to date itself
  doItemsLayout();
  viewport()->repaint();
}

void RowList::release() {
  if (!held_) return;
  lay_out_now();
  held_ = false;
}

// The view's only timers are its delayed layout and short-lived interaction
// ones (auto-scroll, keyboard search); none matters while a run adds rows.
void RowList::timerEvent(QTimerEvent* event) {
  if (held_) return;
  QListWidget::timerEvent(event);
}

}  // namespace kestrino
