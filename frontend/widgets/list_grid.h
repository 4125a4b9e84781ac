// Grid lines and the selection of the report-style lists. The lines are drawn by the rows' delegate: a style
// sheet on the items would take their painting over and lose the selection background.
#pragma once

class QTreeView;

namespace qv {

// Draws the grid, keeps the selection coloured while the list has no focus, and paints the row whose index
// the list's "dropTargetRow" property holds as the drop target.
void ShowGridLines(QTreeView *list);

} // namespace qv
