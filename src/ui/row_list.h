#pragma once
// A list box that can hold back its own re-layout while a run adds rows.
// Qt lays out every row again after each insertion once events are let
// through; a run lets them through after every row, which would make a
// long list cost the square of its length.

#include <QListWidget>

namespace kestrino {

class RowList : public QListWidget {
  Q_OBJECT

 public:
  using QListWidget::QListWidget;

  /// While held, layouts wait for lay_out_now() or release().
  void hold_layout() { held_ = true; }
  /// While held: lays out the rows added so far and paints them at once.
  void lay_out_now();
  /// Ends a hold, laying out the rows.
  void release();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  bool held_ = false;
};

}  // namespace kestrino
