#include "resource_bitmap.h"

#include <QLabel>

namespace qv {

namespace {
constexpr char kBitmapProperty[] = "bitmap";
}

QPixmap ResourceBitmap(const char *name) {
  // Loaded each time, as the pictures are small and a shown picture owns its own copy.
  return QPixmap(QStringLiteral(":/") + QString::fromLatin1(name));
}

void LoadResourcePicture(QLabel *image, const char *name) {
  if (!image)
    return;
  const QPixmap picture = ResourceBitmap(name);
  if (picture.isNull())
    image->clear();
  else
    image->setPixmap(picture);
  image->setProperty(kBitmapProperty, QString::fromLatin1(name));
}

QString PictureName(const QLabel *image) {
  return image ? image->property(kBitmapProperty).toString() : QString();
}

} // namespace qv
