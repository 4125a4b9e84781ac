/*
 * Drives the about box, the metadata picker and the progress dialog through their child widgets,
 * which are looked up by object name, so renaming one in a form breaks the tests here. Modal
 * dialogs block in exec, so their clicks are queued beforehand with a zero-delay timer that fires
 * inside the dialog's event loop. Progress calls come from a second thread, and the bar is then
 * polled until the GUI thread has caught up. Each test builds its own dialogs; the URL handlers
 * are process-wide and are held only while a UrlCatcher lives.
 */
#include "about_dlg.h"
#include "about_texts.h"
#include "file_dlg.h"
#include "interface_effect.h"
#include "message_box.h"
#include "mouse_events.h"
#include "progress_dlg.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <functional>

namespace {

// Takes the URLs the program hands to the desktop instead of opening them.
class UrlCatcher : public QObject {
  Q_OBJECT

public:
  UrlCatcher() {
    // The handler is invoked by slot name, so "open" must remain a slot taking a QUrl.
    for (const char *scheme : {"http", "https", "mailto"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
  }
  ~UrlCatcher() override {
    // Handlers belong to the whole process, so they are removed before the object they point to is
    // gone.
    for (const char *scheme : {"http", "https", "mailto"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  QList<QUrl> opened;

public slots:
  void open(const QUrl &url) { opened.append(url); }
};

// Blocks the calling thread until the work ends, for at most 10 seconds. Events the work queues
// for the GUI thread are handled only after this returns, so the work must not wait for an answer
// from that thread. The thread object is deleted only after the wait, because destroying a running
// QThread aborts the program.
void RunOnWorker(std::function<void()> work) {
  QThread *worker = QThread::create(std::move(work));
  worker->start();
  QVERIFY(worker->wait(10000));
  delete worker;
}

// Gives -1 for a button that is missing or hidden. The forms are never shown here, so isVisible
// would be false throughout; isVisibleTo asks whether the button would appear along with its
// parent. The title bar buttons are labels, not push buttons.
int ButtonLeft(const QWidget *form, const char *name) {
  const auto *button = form->findChild<QLabel *>(QString::fromLatin1(name));
  return button && button->isVisibleTo(button->parentWidget()) ? button->x() : -1;
}

} // namespace

class DialogsTest : public QObject {
  Q_OBJECT

private slots:
  void dialogsCarryTheirTitleBars();
  void aboutBoxTexts();
  void aboutBoxLinksGoToTheDesktop();
  void aboutBoxEndsWithOkOrClose();
  void metadataTagsInTableOrder_data();
  void metadataTagsInTableOrder();
  void metadataSecondOkAppendsAndCancelRejects();
  void progressFromAWorkerThread();
  void progressClosesOnlyThroughItsTimer();
  void framedDialogsOpenOverTheirOwnersCentre();
};

void DialogsTest::dialogsCarryTheirTitleBars() {
  TAboutDlg about;
  TFileDlg picker;
  TProgressDlg progress;
  // A left position of -1 means the dialog must not offer that button. Where there is a close
  // button it starts 40 pixels from the right edge: 376 - 336 and 347 - 307. The progress dialog
  // has none of the three.
  const struct {
    QDialog *form;
    QSize size;
    const char *caption;
    int minLeft, maxLeft, closeLeft;
  } cases[] = {
      {&about, {376, 184}, "About", -1, -1, 336},
      {&picker, {347, 269}, "Metadata", 253, 280, 307},
      {&progress, {506, 120}, "Items edit", -1, -1, -1},
  };
  for (const auto &c : cases) {
    QCOMPARE(c.form->size(), c.size);
    // Without a system frame, the caption label is the only title the user sees.
    QVERIFY(c.form->windowFlags() & Qt::FramelessWindowHint);
    auto *caption = c.form->findChild<QLabel *>(QStringLiteral("captionLabel"));
    QVERIFY(caption);
    QCOMPARE(caption->text(), QString::fromLatin1(c.caption));
    QCOMPARE(ButtonLeft(c.form, "minbtn"), c.minLeft);
    QCOMPARE(ButtonLeft(c.form, "maxbtn"), c.maxLeft);
    QCOMPARE(ButtonLeft(c.form, "closebtn"), c.closeLeft);
  }
}

void DialogsTest::aboutBoxTexts() {
  TAboutDlg about;
  // Entries taken from qv::about follow a change made there; the literal ones have to be changed
  // here as well.
  const struct {
    const char *label;
    const char *text;
  } labels[] = {
      {"Label7", "Version:"},
      {"Label1", "QV Quirevane Batch Convert v4.6"},
      {"Label8", qv::about::kRightsCaption},
      {"Label9", qv::about::kRightsNotice},
      {"Label12", "Website:"},
      {"web", qv::about::kWebAddress},
      {"Label4", "Technical Support:"},
      {"mail", qv::about::kSupportAddress},
  };
  for (const auto &l : labels) {
    auto *label = about.findChild<QLabel *>(QString::fromLatin1(l.label));
    QVERIFY2(label, l.label);
    QCOMPARE(label->text(), QString::fromUtf8(l.text));
  }
  auto *image = about.findChild<QLabel *>(QStringLiteral("Image2"));
  QVERIFY(image);
  QCOMPARE(image->pixmap().size(), QSize(32, 32));
  QCOMPARE(about.findChild<QPushButton *>(QStringLiteral("btnOK"))->text(), QStringLiteral("&OK"));
}

void DialogsTest::aboutBoxLinksGoToTheDesktop() {
  // Must exist before the first click, or the link would go to the real desktop.
  UrlCatcher catcher;
  TAboutDlg about;
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));

  Click(about.findChild<QLabel *>(QStringLiteral("web")));
  // A failed comparison returns, so the list is not indexed when nothing was caught.
  QCOMPARE(catcher.opened.size(), 1);
  QCOMPARE(catcher.opened[0].toString(), QString::fromUtf8(qv::about::kWebAddress));

  Click(about.findChild<QLabel *>(QStringLiteral("mail")));
  QCOMPARE(catcher.opened.size(), 2);
  const QUrl mail = catcher.opened[1];
  QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
  QCOMPARE(mail.path(), QString::fromUtf8(qv::about::kSupportAddress));
  const QUrlQuery query(mail);
  // Fully decoded, so that the escaped spaces and line breaks compare as plain text. Key lookup is
  // case-sensitive, which makes the capital in "Body" part of the check.
  QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
           QStringLiteral("Quirevane Request Information"));
  QCOMPARE(query.queryItemValue(QStringLiteral("Body"), QUrl::FullyDecoded),
           QStringLiteral("Hello Example team,\n\n\n\nBest regards,\nQuirevane user"));

  // The menu's commands use a box that is never shown.
  TAboutDlg hidden;
  hidden.SendSupportMail();
  hidden.OpenWebLink();
  // Two clicks and two direct calls make four.
  QCOMPARE(catcher.opened.size(), 4);
  QVERIFY(!hidden.isVisible());
}

// The same box is run twice, so the second result also shows that the earlier Accepted does not
// stick.
void DialogsTest::aboutBoxEndsWithOkOrClose() {
  TAboutDlg about;
  QTimer::singleShot(0, &about, [&] { about.findChild<QPushButton *>(QStringLiteral("btnOK"))->click(); });
  QCOMPARE(about.exec(), int(QDialog::Accepted));
  QTimer::singleShot(0, &about, [&] { Click(about.findChild<QLabel *>(QStringLiteral("closebtn"))); });
  QCOMPARE(about.exec(), int(QDialog::Rejected));
}

void DialogsTest::metadataTagsInTableOrder_data() {
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QString>("tags");
  // The tags follow the picker's own order, not the order of the clicks.
  QTest::newRow("size then name") << QStringList{"file_size", "file_name"} << "<File_Name><File_Size>";
  QTest::newRow("nothing") << QStringList{} << "";
  QTest::newRow("all, last first")
      << QStringList{"file_lastwritetime", "file_lastaccesstime", "file_creationtime", "file_size", "file_type",
                     "file_name"}
      << "<File_Name><File_Type><File_Size><File_CreationTime><File_LastAccessTime><File_LastWriteTime>";
  // file_type is clicked twice and ends up unticked, so only the creation time remains.
  QTest::newRow("ticked and unticked") << QStringList{"file_type", "file_creationtime", "file_type"}
                                       << "<File_CreationTime>";
}

void DialogsTest::metadataTagsInTableOrder() {
  QFETCH(QStringList, clicks);
  QFETCH(QString, tags);
  TFileDlg picker;
  QCOMPARE(picker.tagText, QString());
  for (auto *box : picker.findChildren<QCheckBox *>())
    QVERIFY(!box->isChecked());
  QTimer::singleShot(0, &picker, [&] {
    // The point lies near the left edge, on the tick box. The default is the widget's centre,
    // which can fall beyond the label, where a check box ignores clicks.
    for (const QString &name : clicks)
      QTest::mouseClick(picker.findChild<QCheckBox *>(name), Qt::LeftButton, {}, QPoint(8, 10));
    QTest::mouseClick(picker.findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
  });
  QCOMPARE(picker.exec(), int(QDialog::Accepted));
  QCOMPARE(picker.tagText, tags);
}

// OK adds to tagText without clearing it, so a picker used for two rounds holds the tags of both.
// One ticked box and two OKs give the tag twice.
void DialogsTest::metadataSecondOkAppendsAndCancelRejects() {
  TFileDlg picker;
  picker.findChild<QCheckBox *>(QStringLiteral("file_type"))->setChecked(true);
  picker.btnOKClick();
  picker.btnOKClick();
  QCOMPARE(picker.tagText, QStringLiteral("<File_Type><File_Type>"));
  QTimer::singleShot(0, &picker, [&] { picker.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click(); });
  QCOMPARE(picker.exec(), int(QDialog::Rejected));
}

void DialogsTest::progressFromAWorkerThread() {
  TProgressDlg progress;
  auto *bar = progress.findChild<QProgressBar *>(QStringLiteral("Progress_p"));
  QVERIFY(bar);
  QCOMPARE(bar->minimum(), 0);
  QCOMPARE(bar->maximum(), 100);
  // Shares are rounded down: 3 * 100 / 7 is 42. A total of 0 must leave the bar alone, so the last
  // case expects the 33 of the case before it; keep those two in order.
  const struct {
    int done, total, shown;
  } cases[] = {{3, 7, 42}, {7, 7, 100}, {0, 5, 0}, {1, 3, 33}, {2, 0, 33}};
  for (const auto &c : cases) {
    RunOnWorker([&] { progress.SetPercent(c.done, c.total); });
    // Polled, because the new value reaches the bar only once this thread runs its event loop
    // again.
    QTRY_COMPARE(bar->value(), c.shown);
  }
  // Rows beyond what done * 100 fits in 32 bits still give the right share.
  RunOnWorker([&] { progress.SetPercent(30000000, 40000000); });
  QTRY_COMPARE(bar->value(), 75);
}

void DialogsTest::progressClosesOnlyThroughItsTimer() {
  TProgressDlg progress;
  auto *timer = progress.findChild<QTimer *>(QStringLiteral("close_time"));
  QVERIFY(timer);
  QVERIFY(!timer->isActive());
  QCOMPARE(timer->interval(), 1000);

  // The second run uses the same dialog, to show that the first closing leaves nothing behind that
  // affects it.
  for (int run = 0; run < 2; ++run) {
    bool stillOpenAfterCloseSoon = false;
    QTimer::singleShot(0, &progress, [&] {
      // Neither Escape nor the window system's close ends it while the worker runs.
      QTest::keyClick(&progress, Qt::Key_Escape);
      progress.close();
      QVERIFY(progress.isVisible());
      RunOnWorker([&] {
        progress.SetPercent(7, 7);
        progress.CloseSoon();
      });
      // The worker only asks for the closing; the timer starts when this thread handles the
      // request. With an interval of 1000 ms the dialog is still open at this point.
      QTRY_VERIFY(timer->isActive());
      stillOpenAfterCloseSoon = progress.isVisible();
    });
    // exec returns only after the timer has fired, and this way of ending counts as Rejected.
    QCOMPARE(progress.exec(), int(QDialog::Rejected));
    QVERIFY(stillOpenAfterCloseSoon);
    // Switched off in its own event, it cannot end the next showing early.
    QVERIFY(!timer->isActive());
  }
}

QTEST_MAIN(DialogsTest)
// A message box and a dialog with a system frame sit over the centre of the window that owns them, whatever
// size they take; like every window of the program the owner has no system frame.
void DialogsTest::framedDialogsOpenOverTheirOwnersCentre() {
  QWidget owner(nullptr, Qt::FramelessWindowHint);
  owner.setGeometry(200, 150, 716, 566);
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  // Each entry blocks until its dialog is closed, so the measuring shot has to be queued before
  // the call.
  const std::function<void()> shows[] = {
      [&owner] {
        qv::ShowMessageBox(&owner, "Are you sure to delete selected item(s)?", "Quirevane", QMessageBox::Warning,
                           QMessageBox::Ok | QMessageBox::Cancel);
      },
      [&owner] {
        QFileDialog picker(&owner, "Select Save Directories");
        // A native dialog would not be a Qt widget whose geometry can be read and which can be
        // closed from here.
        picker.setOption(QFileDialog::DontUseNativeDialog);
        InterFaceEffect::CentreWhenShown(&picker);
        picker.exec();
      },
  };
  for (const auto &show : shows) {
    QRect shown;
    QTimer::singleShot(0, [&shown] {
      // The position is taken before closing. If no modal widget is found, shown stays an invalid
      // rectangle and the check below fails.
      if (QWidget *dialog = QApplication::activeModalWidget()) {
        shown = dialog->geometry();
        dialog->close();
      }
    });
    show();
    QVERIFY(shown.isValid());
    const QPoint off = shown.center() - owner.geometry().center();
    // The tolerance of one pixel in total covers integer halving: the owner's centre is 557.5,
    // 432.5 and is cut to 557, 432.
    QVERIFY2(off.manhattanLength() <= 1, qPrintable(QString("%1,%2 off the centre").arg(off.x()).arg(off.y())));
  }
}

#include "dialogs_test.moc"
