#include "list_grid.h"

#include <algorithm>

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace qv {
namespace {

class GridLineDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QStyleOptionViewItem look(option);
    const QVariant target = option.widget ? option.widget->property("dropTargetRow") : QVariant();
    if (target.isValid() && target.toInt() == index.row() && !index.parent().isValid())
      look.state |= QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, look, index);
    painter->save();
    painter->setPen(QColor(0xd4, 0xd4, 0xd4));
    const QRect r = option.rect;
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
  }
};

} // namespace

void ShowGridLines(QTreeView *list) {
  list->setItemDelegate(new GridLineDelegate(list));
  QPalette palette = list->palette();
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  list->setPalette(palette);
}

QPixmap RowDragList::DragPicture() const {
  const QList<QTreeWidgetItem *> rows = selectedItems();
  if (rows.isEmpty())
    return {};
  const QRect cell = visualItemRect(rows.first()).intersected(viewport()->rect());
  const QRect caption(cell.left(), cell.top(), std::min(cell.width(), columnWidth(0)), cell.height());
  return caption.isEmpty() ? QPixmap() : viewport()->grab(caption);
}

void RowDragList::startDrag(Qt::DropActions supportedActions) {
  const QModelIndexList indexes = selectedIndexes();
  QMimeData *data = indexes.isEmpty() ? nullptr : model()->mimeData(indexes);
  if (!data)
    return;
  auto *drag = new QDrag(this);
  drag->setMimeData(data);
  if (const QPixmap picture = DragPicture(); !picture.isNull()) {
    drag->setPixmap(picture);
    drag->setHotSpot(kDragHotSpot);
  }
  // The drop handler moves the rows itself; whatever action the drag ends with, nothing is removed here.
  drag->exec(supportedActions, defaultDropAction());
}

} // namespace qv
