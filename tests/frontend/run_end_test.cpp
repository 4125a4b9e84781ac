// A close request or a terminate signal during a conversion run, through the real engine library: nothing the
// run did goes unlogged, and a close never cuts a run short.
#include "forms.h"
#include "main_dlg.h"
#include "program_fixture.h"
#include "tcgauge.h"
#include "termination_signals.h"
#include "ui_main_dlg.h"

#include <QCloseEvent>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <csignal>

class RunEndTest : public QObject {
  Q_OBJECT

private:
  ProgramFixture program_;
  std::unique_ptr<QTemporaryDir> logs_; // outlives the program folder, so the forms' end can be read
  QString Doc(const QString &name) const { return program_.dir + name; }
  QString LogPath() const { return logs_->path() + "/Quirevane.log"; }

  // A one-page row, then a row of sixty pages into one file; back once the second row is under way.
  void StartLongRun() {
    qv::ConvertParam &d = MainDlg->defaultSettings;
    d.Record_Log = 1;
    qv::SetText(d.LogPath, logs_->path().toStdString());
    d.Tiff_IsAppend = 0;
    d.Dpi_X = d.Dpi_Y = 36;
    MainDlg->AddPdfFile(Doc("one.pdf"), false);
    d.Tiff_IsAppend = 1;
    d.PageRange = 5;
    qv::SetText(d.C_Pages, "1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4");
    d.Dpi_X = d.Dpi_Y = 300;
    MainDlg->AddPdfFile(Doc("report.pdf"), true);
    MainDlg->convert_btnClick();
    QTRY_COMPARE_WITH_TIMEOUT(MainDlg->form()->status_to->text(), Doc("report.tif"), 60000);
    QCOMPARE(MainDlg->form()->FileList->topLevelItem(0)->text(1), QString("success"));
  }

  // The log file holds the first row's success and the second row's stop, each block complete.
  void VerifyFinishedAndStoppedRowsLogged() {
    QFile file(LogPath());
    QVERIFY2(file.open(QIODevice::ReadOnly), "the log file is written");
    const QStringList log = QString::fromUtf8(file.readAll()).split('\n');
    const QStringList expected = {"SOURCE_PDF_FILE: [" + Doc("one.pdf") + "]",
                                  "DESTINATION_DIR: [" + program_.dir + "]",
                                  "STATUS: [success]",
                                  "Message: [Conversion success.]",
                                  "*",
                                  "",
                                  "SOURCE_PDF_FILE: [" + Doc("report.pdf") + "]",
                                  "DESTINATION_DIR: [" + program_.dir + "]",
                                  "STATUS: [failure]",
                                  "Message: [Conversion be stopped.]",
                                  "*",
                                  "",
                                  ""};
    CompareLogLines(log, expected);
  }

private slots:
  void initTestCase() { program_.UsePrivateConfig(); }

  void init() {
    logs_ = std::make_unique<QTemporaryDir>();
    program_.Start();
    if (QTest::currentTestFailed())
      return;
    program_.CopyFixture("annotated_pdf.pdf", Doc("one.pdf"));
    program_.CopyFixture("pdflatex-4-pages.pdf", Doc("report.pdf"));
  }

  void cleanup() {
    program_.Stop();
    logs_.reset();
  }

  // The window manager's close is refused during a run, as the greyed close button is; the run goes on.
  void closeDuringRunIsRefused_data() {
    QTest::addColumn<bool>("byWindowManager"); // the close event on the window, as the window manager's close
    QTest::newRow("the window's close") << false;
    QTest::newRow("the window manager's close") << true;
  }
  void closeDuringRunIsRefused() {
    QFETCH(bool, byWindowManager);
    StartLongRun();
    if (QTest::currentTestFailed())
      return;
    auto close = [&] {
      if (!byWindowManager)
        return MainDlg->close();
      QCloseEvent event;
      QCoreApplication::sendEvent(MainDlg->windowHandle(), &event);
      return event.isAccepted();
    };
    QVERIFY(!close());
    QVERIFY(MainDlg->isVisible());
    QCOMPARE(MainDlg->busy, uint8_t(1));
    QVERIFY(!MainDlg->runWorker->isInterruptionRequested());
    MainDlg->stop_btnClick();
    QTRY_VERIFY_WITH_TIMEOUT(MainDlg->busy == 0, 60000);
    VerifyFinishedAndStoppedRowsLogged();
    QVERIFY(close()); // idle, the window closes
  }

  // However the program ends during a run, the run stops after its page and every row it took up is logged.
  void programEndDuringRunKeepsTheLog_data() {
    QTest::addColumn<int>("signal"); // 0: the forms go without a signal
    QTest::newRow("terminate") << SIGTERM;
    QTest::newRow("hang-up") << SIGHUP;
    QTest::newRow("interrupt") << SIGINT;
    QTest::newRow("the forms' end") << 0;
  }
  void programEndDuringRunKeepsTheLog() {
    QFETCH(int, signal);
    int terminations = 0;
    MainDlg->terminate = [&] { ++terminations; };
    struct sigaction before = {};
    sigaction(signal != 0 ? signal : SIGTERM, nullptr, &before);
    {
      qv::TerminationSignals watcher;
      QVERIFY(watcher.isWatching());
      connect(&watcher, &qv::TerminationSignals::received, MainDlg, &TMainDlg::EndProgram);
      StartLongRun();
      if (QTest::currentTestFailed())
        return;
      if (signal == 0) {
        program_.Stop();
      } else {
        QVERIFY(std::raise(signal) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(MainDlg->busy == 0, 60000);
        QCOMPARE(terminations, 1);
        QCOMPARE(MainDlg->form()->FileList->topLevelItem(1)->text(1), QString("failure"));
      }
    }
    VerifyFinishedAndStoppedRowsLogged();
    // The watcher gives the signal back as it found it.
    struct sigaction after = {};
    sigaction(signal != 0 ? signal : SIGTERM, nullptr, &after);
    QVERIFY(after.sa_handler == before.sa_handler);
  }

  void terminateSignalWhenIdleEndsAtOnce() {
    int terminations = 0;
    MainDlg->terminate = [&] { ++terminations; };
    qv::TerminationSignals watcher;
    connect(&watcher, &qv::TerminationSignals::received, MainDlg, &TMainDlg::EndProgram);
    qv::TerminationSignals second; // one watcher at a time: the second stays out
    QVERIFY(!second.isWatching());
    QVERIFY(std::raise(SIGTERM) == 0);
    QTRY_COMPARE(terminations, 1);
    QVERIFY(!QFile::exists(LogPath()));
  }
};

QTEST_MAIN(RunEndTest)
#include "run_end_test.moc"
