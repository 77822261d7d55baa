#include "ui/row_list_view.h"

#include <QHelpEvent>
#include <QListView>
#include <QStyle>
#include <QToolTip>

#include "ui/byte_row_model.h"

namespace kestrino {

bool CutRowTipDelegate::isCut(const QAbstractItemView& view, const QRect& rowRect,
                              const QString& text) {
  // The style leaves this margin on either side of an item's text.
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  const QRect visible = rowRect.intersected(view.viewport()->rect());
  return view.fontMetrics().horizontalAdvance(text) + 2 * margin > visible.width() ||
         visible.left() > rowRect.left();
}

bool CutRowTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  // A row's note is shown whole, whether or not the row is cut.
  const QVariant note = index.data(Qt::ToolTipRole);
  if (note.isValid()) {
    QToolTip::showText(event->globalPos(), note.toString(), view, option.rect);
    return true;
  }
  const QString text = index.data(Qt::DisplayRole).toString();
  if (!index.isValid() || !isCut(*view, option.rect, text)) {
    QToolTip::hideText();
    event->ignore();
    return false;
  }
  // The model may give a tip longer than the row it shows, within bounds.
  const QVariant tip = index.data(ByteRowModel::kTipRole);
  QToolTip::showText(event->globalPos(), tip.isValid() ? tip.toString() : text, view, option.rect);
  return true;
}

void setUpRowList(QListView& list, QAbstractItemModel& model) {
  list.setModel(&model);
  list.setSelectionMode(QAbstractItemView::SingleSelection);
  // Every row is one line of the same height: the view then asks one row
  // for its size instead of every row.
  list.setUniformItemSizes(true);
  // A list of millions of rows is laid out a batch at a time between
  // events: the first rows show at once and the window stays responsive
  // while the view learns the height of the rest.
  list.setLayoutMode(QListView::Batched);
  list.setBatchSize(20000);
  list.setItemDelegate(new CutRowTipDelegate(&list));
}

}  // namespace kestrino
