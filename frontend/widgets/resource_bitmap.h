// The program's pictures by their resource names ("LEFTIMAGE", "ADD_F1", ...), compiled into the program as
// Qt resources under ":/NAME".
#pragma once

#include <QPixmap>
#include <QString>

class QLabel;

namespace qv {

// The picture of that name; a null pixmap when there is none.
QPixmap ResourceBitmap(const char *name);

// Gives an image (a label showing a picture) the named picture and remembers the name in the label's
// "bitmap" property, so the picture shown can be told by name. A missing picture leaves the image empty.
void LoadResourcePicture(QLabel *image, const char *name);

// The name last given by LoadResourcePicture; empty when none.
QString PictureName(const QLabel *image);

} // namespace qv
