// The program's one flat look: the Fusion style with a light palette, scroll-bar thumbs that stand out from
// their tracks and a style sheet for menus, buttons, group boxes, tabs and lists. Applied once to the
// application, so it reaches every form and menu.
#pragma once

#include <QString>

class QApplication;

namespace qv {

void ApplyFlatStyle(QApplication &app);

// The style sheet ApplyFlatStyle installs.
QString FlatStyleSheet();

} // namespace qv
