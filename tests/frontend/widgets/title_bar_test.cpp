/*
 * Exercises the title bar that InterFaceEffect puts in place of a dialog's own caption: its
 * layout, pictures, buttons, dragging and edge resizing. SkinnedForm sets the border properties on
 * a dialog, then calls RemoveCaption and CreateTitleBar; the tests send mouse events to the bar's
 * labels or the form and read back geometry, cursor, picture names and window state. Results that
 * may arrive through the event loop are awaited with QTRY_COMPARE. The skin has to be destroyed
 * before its form.
 */
#include "interface_effect.h"
#include "mouse_events.h"
#include "resource_bitmap.h"

#include <QDialog>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A form as the dialogs make it: border style and icons as properties, skinned in the constructor.
struct SkinnedForm {
  // Null icons leave borderIcons unset, and the tests that pass null count on all three buttons;
  // an empty string sets the property and leaves none. The title is set ahead of the skin calls,
  // because the bar takes its caption when it is built.
  SkinnedForm(const char *icons, int width, const char *style = "bsSizeable") : form(new QDialog) {
    form->resize(width, 200);
    form->setWindowTitle(QStringLiteral("Metadata"));
    form->setProperty("borderStyle", QString::fromLatin1(style));
    if (icons)
      form->setProperty("borderIcons", QString::fromLatin1(icons));
    skin = std::make_unique<InterFaceEffect>();
    skin->RemoveCaption(form.get());
    skin->CreateTitleBar(form.get());
  }
  // Members go in reverse order of declaration, which would already take the skin first; the reset
  // keeps that order even if the members are rearranged.
  ~SkinnedForm() { skin.reset(); }

  void Show() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }

  std::unique_ptr<QDialog> form;
  std::unique_ptr<InterFaceEffect> skin;
};

// isVisibleTo asks whether the button would show if its parent did. isVisible would be false for
// every button of a form that was never shown, as in buttonsPackedFromTheRight.
int LeftOrHidden(const QLabel *button) { return button->isVisibleTo(button->parentWidget()) ? button->x() : -1; }

} // namespace

class TitleBarTest : public QObject {
  Q_OBJECT

private slots:
  void buttonsPackedFromTheRight_data();
  void buttonsPackedFromTheRight();
  void buttonsFollowAResizedForm();
  void barPartsAndCaption();
  void secondCreateTitleBarBuildsNothing();
  void removeCaptionKeepsClientSizeOnce();
  void maximiseAndRestoreSwapPictures();
  void doubleClickNeedsTheMaximiseIcon_data();
  void doubleClickNeedsTheMaximiseIcon();
  void closeHoverPicture();
  void closeButtonCancelsAModalDialog();
  void draggingTheBarMovesOnlyANormalForm();
  void sizeableFormResizesFromItsEdge();
  void skinGoesBeforeItsForm();
};

// Expected places count from the right edge: the close button takes 40 pixels, each of the others
// 27, and a hidden button leaves no gap. At width 347 close is at 347 - 40 = 307, maximise at 280
// and minimise at 253; maximise alone at width 300 is at 273.
void TitleBarTest::buttonsPackedFromTheRight_data() {
  QTest::addColumn<QString>("icons");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("minLeft");
  QTest::addColumn<int>("maxLeft");
  QTest::addColumn<int>("closeLeft");
  // -1: hidden.
  QTest::newRow("metadata picker, all three") << "biSystemMenu,biMinimize,biMaximize" << 347 << 253 << 280 << 307;
  QTest::newRow("system menu only") << "biSystemMenu" << 376 << -1 << -1 << 336;
  QTest::newRow("no icons") << "" << 506 << -1 << -1 << -1;
  QTest::newRow("maximise without close") << "biMaximize" << 300 << -1 << 273 << -1;
  QTest::newRow("minimise and close") << "biSystemMenu,biMinimize" << 300 << 233 << -1 << 260;
}

void TitleBarTest::buttonsPackedFromTheRight() {
  QFETCH(QString, icons);
  QFETCH(int, width);
  QFETCH(int, minLeft);
  QFETCH(int, maxLeft);
  QFETCH(int, closeLeft);
  SkinnedForm f(icons.toLatin1().constData(), width);
  QCOMPARE(LeftOrHidden(f.skin->minButton), minLeft);
  QCOMPARE(LeftOrHidden(f.skin->maxButton), maxLeft);
  QCOMPARE(LeftOrHidden(f.skin->closeButton), closeLeft);
  for (QLabel *button : {f.skin->minButton.data(), f.skin->maxButton.data(), f.skin->closeButton.data()})
    QCOMPARE(button->geometry().topLeft().y(), 4);
}

void TitleBarTest::buttonsFollowAResizedForm() {
  SkinnedForm f(nullptr, 347);
  f.Show();
  f.form->resize(500, 300);
  QTRY_COMPARE(f.skin->panel->width(), 500);
  QCOMPARE(f.skin->closeButton->x(), 460);
  QCOMPARE(f.skin->maxButton->x(), 433);
  QCOMPARE(f.skin->minButton->x(), 406);
  // 94 is the room of all three buttons, 40 + 27 + 27, so the right image starts where the
  // minimise button does, at 406.
  QCOMPARE(f.skin->rightImage->x(), 500 - 94);
}

void TitleBarTest::barPartsAndCaption() {
  SkinnedForm f(nullptr, 347);
  f.form->setWindowTitle(QStringLiteral("Changed later"));
  f.Show();
  QCOMPARE(f.skin->panel->geometry(), QRect(0, 0, 347, 23));
  QCOMPARE(f.skin->leftImage->geometry(), QRect(0, 0, 27, 23));
  QCOMPARE(f.skin->rightImage->geometry(), QRect(347 - 94, 0, 94, 23));
  // The middle image fills what the fixed ends leave: 347 - 27 - 94 = 226 pixels.
  QCOMPARE(f.skin->middleImage->geometry(), QRect(27, 0, 347 - 27 - 94, 23));
  const struct {
    QLabel *image;
    const char *picture;
  } pictures[] = {{f.skin->leftImage, "LEFTIMAGE"},  {f.skin->middleImage, "MIDDLEIMAGE"},
                  {f.skin->rightImage, "RIGHTIMAGE"}, {f.skin->minButton, "MINBTN"},
                  {f.skin->maxButton, "MAXBTN"},     {f.skin->closeButton, "CLOSEBTN"}};
  for (const auto &p : pictures) {
    QCOMPARE(qv::PictureName(p.image), QString::fromLatin1(p.picture));
    QVERIFY2(!p.image->pixmap().isNull(), p.picture);
  }
  // The caption is the one the form had when the bar was built.
  QCOMPARE(f.skin->captionLabel->text(), QStringLiteral("Metadata"));
  QCOMPARE(f.skin->captionLabel->x(), 30);
  QCOMPARE(f.skin->captionLabel->y(), 2);
  QCOMPARE(f.skin->captionLabel->width(), 230);
  QCOMPARE(f.skin->captionLabel->font().family(), QStringLiteral("Times New Roman"));
  QCOMPARE(f.skin->captionLabel->font().pointSize(), 12);
  QVERIFY(!f.skin->captionLabel->font().bold());
}

void TitleBarTest::secondCreateTitleBarBuildsNothing() {
  SkinnedForm f(nullptr, 347);
  QWidget *panel = f.skin->panel;
  const auto parts = panel->findChildren<QLabel *>().size();
  // Margins other than 0 give the last check its meaning: only the second call can have cleared
  // them.
  f.form->setContentsMargins(5, 5, 5, 5);
  f.skin->CreateTitleBar(f.form.get());
  QCOMPARE(f.skin->panel.data(), panel);
  QCOMPARE(panel->findChildren<QLabel *>().size(), parts);
  QCOMPARE(f.form->findChildren<QWidget *>(QStringLiteral("titleBar")).size(), 1);
  // It still sets the border width to 0.
  QCOMPARE(f.form->contentsMargins(), QMargins());
}

void TitleBarTest::removeCaptionKeepsClientSizeOnce() {
  for (const char *style : {"bsDialog", "bsSizeable"}) {
    QDialog form;
    form.setProperty("borderStyle", QString::fromLatin1(style));
    form.resize(376, 184);
    InterFaceEffect skin;
    skin.RemoveCaption(&form);
    QCOMPARE(skin.form.data(), &form);
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    // The frameless hint lies outside WindowType_Mask, so the type bits must still say dialog.
    QCOMPARE(form.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    QCOMPARE(form.size(), QSize(376, 184));
    const Qt::WindowFlags flags = form.windowFlags();
    // Repeating the call on the same form must change neither flags nor size.
    skin.RemoveCaption(&form);
    QCOMPARE(form.windowFlags(), flags);
    QCOMPARE(form.size(), QSize(376, 184));
  }
}

void TitleBarTest::maximiseAndRestoreSwapPictures() {
  SkinnedForm f(nullptr, 347);
  f.Show();
  // The sequence begins with a plain click, which must not maximise the form by itself, or the
  // double click would toggle it back.
  DoubleClick(f.skin->middleImage);
  QVERIFY(f.form->isMaximized());
  QCOMPARE(qv::PictureName(f.skin->maxButton), QStringLiteral("RESTOREBTN"));
  DoubleClick(f.skin->middleImage);
  QVERIFY(!f.form->isMaximized());
  QCOMPARE(qv::PictureName(f.skin->maxButton), QStringLiteral("MAXBTN"));

  Click(f.skin->maxButton);
  QVERIFY(f.form->isMaximized());
  QCOMPARE(qv::PictureName(f.skin->maxButton), QStringLiteral("RESTOREBTN"));
  // The buttons stay packed at the right end of the maximised bar.
  QTRY_COMPARE(f.skin->closeButton->x(), f.form->width() - 40);
  Click(f.skin->maxButton);
  QVERIFY(!f.form->isMaximized());
  QCOMPARE(qv::PictureName(f.skin->maxButton), QStringLiteral("MAXBTN"));

  // A press that ends outside the button is no click.
  Press(f.skin->maxButton, QPoint(3, 3));
  // The release goes to the button itself, as it would while the mouse is held, but x = 60 lies
  // beyond the 27 pixels given to it.
  Release(f.skin->maxButton, QPoint(60, 3));
  QVERIFY(!f.form->isMaximized());
}

// Each row lacks one condition: the first has no maximise icon, the second has it but is modal.
void TitleBarTest::doubleClickNeedsTheMaximiseIcon_data() {
  QTest::addColumn<QString>("icons");
  QTest::addColumn<bool>("modal");
  QTest::newRow("no maximise icon") << "biSystemMenu" << false;
  QTest::newRow("modal box with all three") << "biSystemMenu,biMinimize,biMaximize" << true;
}

void TitleBarTest::doubleClickNeedsTheMaximiseIcon() {
  QFETCH(QString, icons);
  QFETCH(bool, modal);
  SkinnedForm f(icons.toLatin1().constData(), 376, "bsDialog");
  // Qt applies modality when a window is shown, so it is set before Show().
  if (modal)
    f.form->setWindowModality(Qt::ApplicationModal);
  f.Show();
  DoubleClick(f.skin->middleImage);
  QVERIFY(!f.form->isMaximized());
  QCOMPARE(qv::PictureName(f.skin->maxButton), QStringLiteral("MAXBTN"));
}

void TitleBarTest::closeHoverPicture() {
  SkinnedForm f(nullptr, 347);
  f.Show();
  QVERIFY(!f.skin->closeHot);
  Hover(f.skin->closeButton, QPoint(5, 5));
  QVERIFY(f.skin->closeHot);
  QCOMPARE(qv::PictureName(f.skin->closeButton), QStringLiteral("CLOSEBTN1"));
  // A second move inside the button must leave the hover picture, not toggle it.
  Hover(f.skin->closeButton, QPoint(6, 6));
  QCOMPARE(qv::PictureName(f.skin->closeButton), QStringLiteral("CLOSEBTN1"));
  // Leaving towards the middle of the bar keeps the hover picture; the right image ends it.
  Hover(f.skin->middleImage, QPoint(5, 5));
  QVERIFY(f.skin->closeHot);
  Hover(f.skin->rightImage, QPoint(2, 2));
  QVERIFY(!f.skin->closeHot);
  QCOMPARE(qv::PictureName(f.skin->closeButton), QStringLiteral("CLOSEBTN"));
}

void TitleBarTest::closeButtonCancelsAModalDialog() {
  SkinnedForm f("biSystemMenu", 376, "bsDialog");
  // exec() blocks, so the click is queued first and runs in the dialog's own event loop.
  QTimer::singleShot(0, f.form.get(), [&] { Click(f.skin->closeButton); });
  QCOMPARE(f.form->exec(), int(QDialog::Rejected));
}

void TitleBarTest::draggingTheBarMovesOnlyANormalForm() {
  SkinnedForm f(nullptr, 347);
  f.Show();
  const QPoint start = f.form->pos();
  QLabel *bar = f.skin->middleImage;
  Drag(bar, QPoint(50, 10), QPoint(90, 40));
  // The form moves by the pointer's way, (90, 40) - (50, 10) = (40, 30); the next drag adds (10,
  // 0) to give (50, 30).
  QTRY_COMPARE(f.form->pos(), start + QPoint(40, 30));

  // The caption label and the right image carry the move too.
  Drag(f.skin->captionLabel, QPoint(5, 5), QPoint(15, 5));
  QTRY_COMPARE(f.form->pos(), start + QPoint(50, 30));

  f.skin->MaxButtonClick();
  QVERIFY(f.form->isMaximized());
  // The offscreen platform maximises at once; a bare X server without window manager never does.
  if (QGuiApplication::platformName() == QLatin1String("offscreen"))
    QTRY_COMPARE(f.form->geometry(), f.form->screen()->availableGeometry());
  const QPoint maximised = f.form->pos();
  Drag(bar, QPoint(50, 10), QPoint(90, 40));
  // Pending events run before the check, since a wrong move arriving late would otherwise go
  // unseen; QTRY_COMPARE would pass at the first look.
  QCoreApplication::processEvents();
  QCOMPARE(f.form->pos(), maximised);
}

void TitleBarTest::sizeableFormResizesFromItsEdge() {
  SkinnedForm f(nullptr, 347);
  f.form->setMinimumSize(300, 150);
  f.Show();
  const QRect start = f.form->geometry();
  // The bottom-right corner lies on the form itself; the top-right one on the title bar's close picture.
  const QPoint corner(start.width() - 2, start.height() - 2);
  Hover(f.form.get(), corner);
  QCOMPARE(f.form->cursor().shape(), Qt::SizeFDiagCursor);
  // Entering a child away from the edges, which reports no moves of its own, ends the resize cursor.
  QCursor::setPos(f.form->mapToGlobal(QPoint(100, 10)));
  // A plain QEvent carries no position, so the real cursor was put at (100, 10) first, over the
  // middle image.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(f.skin->middleImage, &enter);
  QCOMPARE(f.form->cursor().shape(), Qt::ArrowCursor);
  Drag(f.form.get(), corner, corner + QPoint(30, 20));
  QTRY_COMPARE(f.form->size(), start.size() + QSize(30, 20));
  QCOMPARE(f.form->pos(), start.topLeft());

  // Not below the minimum size, from an edge covered by the bar.
  QWidget *right = f.skin->rightImage;
  // The last column at about half height touches the right edge alone, no corner. The form is 347
  // + 30 = 377 wide by now, so 200 pixels to the left would give 177; the minimum of 300 stops it.
  const QPoint edge(right->width() - 1, 12);
  Drag(right, edge, edge - QPoint(200, 0));
  QTRY_COMPARE(f.form->width(), 300);

  // A dialog-border form is not resized.
  SkinnedForm fixed("biSystemMenu", 376, "bsDialog");
  fixed.Show();
  const QSize fixedSize = fixed.form->size();
  const QPoint fixedCorner(fixedSize.width() - 2, fixedSize.height() - 2);
  Drag(fixed.form.get(), fixedCorner, fixedCorner + QPoint(30, 20));
  QCoreApplication::processEvents();
  QCOMPARE(fixed.form->size(), fixedSize);
}

void TitleBarTest::skinGoesBeforeItsForm() {
  auto form = std::make_unique<QDialog>();
  auto skin = std::make_unique<InterFaceEffect>();
  skin->RemoveCaption(form.get());
  skin->CreateTitleBar(form.get());
  // A QPointer turns null when its object is destroyed, so it shows that the bar went with the
  // skin although the form still lives.
  QPointer<QWidget> panel = skin->panel;
  skin.reset();
  QVERIFY(panel.isNull());
  QVERIFY(form->findChildren<QLabel *>().isEmpty());
  form.reset();
}

QTEST_MAIN(TitleBarTest)
#include "title_bar_test.moc"
