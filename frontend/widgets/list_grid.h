// Grid lines and the selection of the report-style lists. The lines are drawn by the rows' delegate: a style
// sheet on the items would take their painting over and lose the selection background.
#pragma once

#include <QTreeWidget>

class QTreeView;

namespace qv {

// Draws the grid, keeps the selection coloured while the list has no focus, and paints the row whose index
// the list's "dropTargetRow" property holds as the drop target.
void ShowGridLines(QTreeView *list);

// A list whose dragged rows follow the pointer as a small picture beside it: the view's own picture lies
// over the rows under the pointer (X11 draws it opaque), hiding the drop target the list paints there.
class RowDragList : public QTreeWidget {
public:
  using QTreeWidget::QTreeWidget;
  // Where the pointer sits in the picture: left of and above it, so the picture never covers that row.
  static constexpr QPoint kDragHotSpot{-12, -12};
  // The first selected row's caption cell, as the drag shows it; null without a selected row.
  QPixmap DragPicture() const;

protected:
  void startDrag(Qt::DropActions supportedActions) override;
};

} // namespace qv
