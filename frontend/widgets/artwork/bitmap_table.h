// Every picture of the program by its resource name, with its size in pixels. The artwork generator draws
// exactly these, and a test checks that the built resources match.
#pragma once

namespace qv {

struct BitmapSpec {
  const char *name;
  int width;
  int height;
};

inline constexpr BitmapSpec kBitmapTable[] = {
    // Skinned title bars: dialogs and the main window.
    {"LEFTIMAGE", 27, 23},
    {"MIDDLEIMAGE", 1, 23},
    {"RIGHTIMAGE", 94, 23},
    {"MAIN_RIGHTIMAGE", 112, 23},
    {"LOGO", 18, 18},
    {"MINBTN", 28, 15},
    {"MINBTN1", 28, 15},
    {"MAXBTN", 28, 15},
    {"MAXBTN1", 28, 15},
    {"RESTOREBTN", 28, 15},
    {"RESTOREBTN1", 28, 15},
    {"CLOSEBTN", 28, 15},
    {"CLOSEBTN1", 28, 15},
    // Main toolbar: background and buttons; the "1" pictures are the disabled look of a run.
    {"TOOLBAR_LEFT", 10, 54},
    {"TOOLBAR_MIDDLE", 1, 54},
    {"TOOLBAR_RIGHT", 319, 54},
    {"ADD_F", 45, 44},
    {"ADD_F1", 45, 44},
    {"ADD_D", 58, 44},
    {"ADD_D1", 58, 44},
    {"SETTINGS", 38, 44},
    {"SETTINGS1", 38, 44},
    {"CONVERT", 52, 44},
    {"STOP", 28, 44},
    {"ABOUT", 20, 20},
    // List toolbar on the right of the list.
    {"LISTBAR_TOP", 38, 99},
    {"LISTBAR_MIDDLE", 38, 1},
    {"LISTBAR_BOTTOM", 38, 99},
    {"LISTBAR_BUTTONS", 33, 160},
    {"RESET", 17, 17},
    {"RESET1", 17, 17},
    {"UP", 17, 17},
    {"UP1", 17, 17},
    {"DOWN", 17, 17},
    {"DOWN1", 17, 17},
    {"EDIT", 17, 17},
    {"EDIT1", 17, 17},
    {"DEL", 17, 17},
    {"DEL1", 17, 17},
    {"CLEAR", 17, 17},
    {"CLEAR1", 17, 17},
    // Status bar background and the panel behind the two gauges.
    {"STATUSBAR", 1, 46},
    {"GAUGEPANEL", 170, 29},
    // The list header's sort arrows: 0 points down, 1 points up.
    {"SORTARROW_0", 16, 12},
    {"SORTARROW_1", 16, 12},
    // Menu icons by their index in the menus' image list.
    {"IMAGE16_00", 16, 16},
    {"IMAGE16_01", 16, 16},
    {"IMAGE16_02", 16, 16},
    {"IMAGE16_03", 16, 16},
    {"IMAGE16_04", 16, 16},
    {"IMAGE16_05", 16, 16},
    {"IMAGE16_06", 16, 16},
    {"IMAGE16_07", 16, 16},
    {"IMAGE16_08", 16, 16},
    {"IMAGE16_09", 16, 16},
    {"IMAGE16_10", 16, 16},
    {"IMAGE16_11", 16, 16},
    // The program's picture in the about box.
    {"PROGRAMICON", 32, 32},
};

} // namespace qv
