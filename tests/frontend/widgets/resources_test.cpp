/*
 * Tests picture lookup by name, the progress gauge and message boxes that a test can answer
 * without a user. The picture tests compare what ResourceBitmap returns with kBitmapTable, or an
 * enabled picture with its partner whose name ends in 1; the gauge is judged by grabbed pixels. A
 * box request goes to the innermost living ScopedMessageAnswerer, which records it and returns its
 * fixed button. With none alive a real modal box opens, and a timer set beforehand has to close
 * it.
 */
#include "artwork/bitmap_table.h"
#include "message_box.h"
#include "resource_bitmap.h"
#include "tcgauge.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <QtTest>

class ResourcesTest : public QObject {
  Q_OBJECT

private slots:
  void everyPictureHasItsSize();
  void disabledToolbarPicturesLookDisabled();
  void missingPictureLeavesTheImageEmpty();
  void gaugeFillsItsShare();
  void answererTakesTheBoxes();
  void withoutAnswererARealBoxIsShown();
};

void ResourcesTest::everyPictureHasItsSize() {
  for (const auto &entry : qv::kBitmapTable) {
    const QPixmap picture = qv::ResourceBitmap(entry.name);
    QVERIFY2(!picture.isNull(), entry.name);
    QCOMPARE(picture.size(), QSize(entry.width, entry.height));
  }
  // The title bar's pictures are opaque, as the bitmaps they stand for.
  for (const char *name : {"LEFTIMAGE", "MIDDLEIMAGE", "RIGHTIMAGE", "MINBTN", "MAXBTN", "RESTOREBTN",
                           "CLOSEBTN", "MINBTN1", "MAXBTN1", "RESTOREBTN1", "CLOSEBTN1"})
    QVERIFY2(!qv::ResourceBitmap(name).hasAlphaChannel(), name);
}

void ResourcesTest::disabledToolbarPicturesLookDisabled() {
  // Colourful enabled pictures; their disabled partners grey and fainter.
  const auto saturation = [](const QImage &image) {
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        sum += image.pixelColor(x, y).hsvSaturation();
    // Mean HSV saturation over all pixels, 0 for grey and at most 255, cut to a whole number by
    // the integer division.
    return sum / (image.width() * image.height());
  };
  for (const char *name : {"ADD_F", "ADD_D", "SETTINGS", "RESET", "UP", "DOWN", "EDIT", "DEL", "CLEAR"}) {
    const QImage enabled = qv::ResourceBitmap(name).toImage();
    const QImage disabled = qv::ResourceBitmap((QByteArray(name) + "1").constData()).toImage();
    QCOMPARE(disabled.size(), enabled.size());
    // The + 1 makes up for integer division: an enabled mean of 41 allows at most 20, and a mean
    // of 1 still lets a wholly grey partner with 0 pass.
    QVERIFY2(saturation(disabled) < saturation(enabled) / 2 + 1, name);
    for (int y = 0; y < disabled.height(); ++y)
      for (int x = 0; x < disabled.width(); ++x)
        QVERIFY2(disabled.pixelColor(x, y).hsvSaturation() < 40, name);
  }
}

void ResourcesTest::missingPictureLeavesTheImageEmpty() {
  QLabel image;
  // A real picture goes in first, so the empty pixmap afterwards proves that the failed load
  // cleared the label.
  qv::LoadResourcePicture(&image, "CLOSEBTN");
  QVERIFY(!image.pixmap().isNull());
  qv::LoadResourcePicture(&image, "NO_SUCH_PICTURE");
  QVERIFY(image.pixmap().isNull());
  // The name asked for is kept even when nothing was found under it.
  QCOMPARE(qv::PictureName(&image), QStringLiteral("NO_SUCH_PICTURE"));
}

void ResourcesTest::gaugeFillsItsShare() {
  TCGauge gauge;
  gauge.resize(170, 12);
  // filledUpTo is the first column past the fill. One column on each side does not count, leaving
  // 168 of 170: a quarter is 42, so columns 1 to 42 are filled and filledUpTo is 43. Values
  // outside 0 to 100 are clamped, 150 to 100 and -5 to 0.
  const struct {
    int set, shown, filledUpTo;
  } cases[] = {{0, 0, 1}, {25, 25, 1 + 168 / 4}, {100, 100, 169}, {150, 100, 169}, {-5, 0, 1}};
  for (const auto &c : cases) {
    gauge.setProgress(c.set);
    QCOMPARE(gauge.progress(), c.shown);
    // Sampled on a row above the percentage text.
    const QImage image = gauge.grab().toImage();
    QCOMPARE(image.pixelColor(2, 1) == gauge.foreColor(), c.filledUpTo > 2);
    if (c.filledUpTo > 2)
      QCOMPARE(image.pixelColor(c.filledUpTo - 1, 1), gauge.foreColor());
    if (c.filledUpTo < 168)
      QCOMPARE(image.pixelColor(c.filledUpTo + 1, 1), gauge.backColor());
  }
}

void ResourcesTest::answererTakesTheBoxes() {
  QWidget owner;
  qv::ScopedMessageAnswerer outer(QMessageBox::Ok);
  {
    qv::ScopedMessageAnswerer inner(QMessageBox::Cancel);
    QCOMPARE(qv::ShowMessageBox(&owner, QStringLiteral("Delete?"), QStringLiteral("Quirevane"),
                                QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel),
             QMessageBox::Cancel);
    QCOMPARE(inner.asked.size(), 1);
    const qv::MessageRequest &r = inner.asked.front();
    QCOMPARE(r.owner.data(), &owner);
    QCOMPARE(r.text, QStringLiteral("Delete?"));
    QCOMPARE(r.caption, QStringLiteral("Quirevane"));
    QCOMPARE(r.icon, QMessageBox::Warning);
    QCOMPARE(r.buttons, QMessageBox::Ok | QMessageBox::Cancel);
  }
  // The outer answerer is back once the inner one is gone.
  QCOMPARE(qv::ShowMessageBox(nullptr, QStringLiteral("x"), QStringLiteral("Error"), QMessageBox::Critical),
           QMessageBox::Ok);
  // One request here means that the inner answerer kept its own to itself.
  QCOMPARE(outer.asked.size(), 1);
}

void ResourcesTest::withoutAnswererARealBoxIsShown() {
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // ShowMessageBox blocks until the box is answered, so the timer is set beforehand and fires
  // inside the box's event loop. The texts are read before the click, which ends the box.
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QVERIFY(box);
    text = box->text();
    caption = box->windowTitle();
    icon = box->icon();
    box->button(QMessageBox::Cancel)->click();
  });
  const auto answer = qv::ShowMessageBox(nullptr, QStringLiteral("Can't find dynamic library:qvengine.dll"),
                                         QStringLiteral("Error"), QMessageBox::Critical,
                                         QMessageBox::Ok | QMessageBox::Cancel);
  QCOMPARE(answer, QMessageBox::Cancel);
  QCOMPARE(text, QStringLiteral("Can't find dynamic library:qvengine.dll"));
  QCOMPARE(caption, QStringLiteral("Error"));
  QCOMPARE(icon, QMessageBox::Critical);
}

QTEST_MAIN(ResourcesTest)
#include "resources_test.moc"
