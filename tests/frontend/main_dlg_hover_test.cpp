// Hover feedback of the main window's images: raised toolbar images, the title-bar buttons' picture swap
// and the logo in the title bar's corner.
#include "main_dlg.h"
#include "resource_bitmap.h"
#include "ui_main_dlg.h"
#include "widgets/mouse_events.h"

#include <QMenu>
#include <QtTest>

// Sends mouse moves to single labels of a TMainDlg and checks where the labels stand or which
// picture they carry. An image is raised by a move over itself and lowered by a move over the bar
// behind it, so the tests play both halves. The window remembers each state in a flag of 0 or 1,
// which the tests add up to check several at once. Each test has a window of its own and never
// shows it, so visibility is read from isHidden().
class MainDlgHoverTest : public QObject {
  Q_OBJECT

private slots:
  void toolbarImagesRiseOnePixelAndReturnOverTheirBar_data() {
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("bar");
    QTest::newRow("toolbar") << "setting_btn" << "tool_Bar";
    QTest::newRow("toolbar, right part") << "about_btn" << "tool_Bar_r";
    QTest::newRow("list toolbar") << "del_btn" << "l_tool_Bar";
  }
  void toolbarImagesRiseOnePixelAndReturnOverTheirBar() {
    QFETCH(QString, image);
    QFETCH(QString, bar);
    TMainDlg window;
    auto *img = window.findChild<QLabel *>(image);
    auto *background = window.findChild<QLabel *>(bar);
    QVERIFY(img && background);
    const QPoint home = img->pos();
    // Two moves over the same image: the second finds it raised already and must not shift it
    // again.
    Hover(img, {2, 2});
    Hover(img, {3, 3}); // never further than one pixel
    QCOMPARE(img->pos(), home - QPoint(1, 1));
    // The other bars leave it raised.
    for (const char *other : {"tool_Bar", "tool_Bar_r", "l_tool_Bar"})
      if (bar != other)
        Hover(window.findChild<QLabel *>(other), {1, 1});
    QCOMPARE(img->pos(), home - QPoint(1, 1));
    Hover(background, {1, 1});
    QCOMPARE(img->pos(), home);
    // A second move over the bar must not lower an image that is already home.
    Hover(background, {2, 1});
    QCOMPARE(img->pos(), home);
  }

  void raisedImagesOfOneBarAllComeDown() {
    TMainDlg window;
    Ui::MainDlg &f = *window.form();
    const QPoint add = f.addFile_btn->pos(), convert = f.convert_btn->pos();
    Hover(f.addFile_btn, {1, 1});
    Hover(f.convert_btn, {1, 1});
    // Both flags are 1 now; one move over the shared bar has to clear the two together.
    QCOMPARE(window.addFileRaised + window.convertRaised, 2);
    Hover(f.tool_Bar, {1, 1});
    QCOMPARE(f.addFile_btn->pos(), add);
    QCOMPARE(f.convert_btn->pos(), convert);
    QCOMPARE(window.addFileRaised + window.convertRaised, 0);
  }

  void aboutCommandLowersItsImageFirst() {
    TMainDlg window;
    Ui::MainDlg &f = *window.form();
    const QPoint home = f.about_btn->pos();
    Hover(f.about_btn, {1, 1});
    // pAboutClick() opens a modal box and returns only when it closes. The timer fires inside the
    // box's event loop and closes it; without it the test would hang.
    QTimer::singleShot(0, [] {
      if (QWidget *box = QApplication::activeModalWidget())
        box->close();
    });
    window.pAboutClick();
    QCOMPARE(f.about_btn->pos(), home);
    QCOMPARE(window.aboutRaised, uint8_t(0));
  }

  void titleButtonsSwapPictures() {
    TMainDlg window;
    Ui::MainDlg &f = *window.form();
    Hover(f.ImgMin, {1, 1}); // reached without passing the picture behind: the form's picture stays
    QCOMPARE(qv::PictureName(f.ImgMin), QString("MINBTN"));
    QCOMPARE(window.minNormal, uint8_t(0));
    Hover(f.ImgRight, {1, 1});
    // One move over the picture behind sets all four flags, so the sum is 4. From here on each
    // button swaps to its hover picture.
    QCOMPARE(window.minNormal + window.maxNormal + window.exitNormal + window.restoreNormal, 4);
    const struct {
      QLabel *button;
      const char *hover;
      const char *normal;
    } buttons[] = {{f.ImgMin, "MINBTN1", "MINBTN"},
                   {f.ImgMax, "MAXBTN1", "MAXBTN"},
                   {f.ImgRestore, "RESTOREBTN1", "RESTOREBTN"},
                   {f.ImgExit, "CLOSEBTN1", "CLOSEBTN"}};
    for (const auto &b : buttons) {
      Hover(b.button, {1, 1});
      QCOMPARE(qv::PictureName(b.button), QString(b.hover));
      QVERIFY(!b.button->pixmap().isNull());
      Hover(f.ImgRight, {1, 1});
      QCOMPARE(qv::PictureName(b.button), QString(b.normal));
    }
  }

  void logoShowsOverItsPlaceAndOpensTheMenu() {
    TMainDlg window;
    Ui::MainDlg &f = *window.form();
    // The place spans x 7 to 23 and y 4 to 20, both ends included; the false cases lie one pixel
    // outside each side. The last case shows the logo again, so that pLogoClick() has something to
    // hide.
    const struct {
      QPoint at;
      bool shown;
    } cases[] = {{{7, 4}, true}, {{23, 20}, true}, {{6, 10}, false}, {{24, 10}, false},
                 {{10, 3}, false}, {{10, 21}, false}, {{15, 12}, true}};
    for (const auto &c : cases) {
      Hover(f.ImgLeft, c.at);
      QCOMPARE(!f.pLogo->isHidden(), c.shown);
    }
    window.move(100, 80);
    window.pLogoClick();
    QVERIFY(f.pLogo->isHidden());
    QVERIFY(window.logoMenu()->isVisible());
    QCOMPARE(window.logoMenu()->pos(), window.pos() + QPoint(20, 20));
    window.logoMenu()->close();
  }
};

QTEST_MAIN(MainDlgHoverTest)
#include "main_dlg_hover_test.moc"
