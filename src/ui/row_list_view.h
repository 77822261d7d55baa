#pragma once
// How the window's two lists show their rows: one line each, one selected
// row at most, and a row too long for the list's width shown whole in a
// tooltip.

#include <QStyledItemDelegate>

class QListView;

namespace kestrino {

class CutRowTipDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  /// Whether `text` in a row at `rowRect` is cut by the view's visible width.
  static bool isCut(const QAbstractItemView& view, const QRect& rowRect, const QString& text);
};

/// Gives `list` the settings above and `model`.
void setUpRowList(QListView& list, QAbstractItemModel& model);

}  // namespace kestrino
