// The settings commands: the dialog's outcome carried into the rows by the settings-apply worker, through the
// real engine library in a program folder of the test's own.
#include "convert_param.h"
#include "forms.h"
#include "item_records.h"
#include "main_dlg.h"
#include "message_box.h"
#include "profile_file.h"
#include "program_fixture.h"
#include "program_folder.h"
#include "progress_dlg.h"
#include "setting_dlg.h"
#include "t_modify.h"
#include "ui_main_dlg.h"
#include "ui_setting_dlg.h"

#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QTreeWidget *List() { return MainDlg->form()->FileList; }

// Index 0 of the result is column 1, so Texts(row)[2] is the page range text and Texts(row)[3] the
// output names. Column 5, which holds the record's handle, is left out.
QStringList Texts(int row) {
  QStringList texts;
  for (int column = 1; column <= 4; ++column)
    texts << List()->topLevelItem(row)->text(column);
  return texts;
}

// Follows the handle text in column 5 to the stored record, so a test can compare what the engine
// will read with what the row shows.
qv::ConvertParam &RecordOfRow(int row) {
  qv::ConvertParam *record = qv::ItemRecords::Find(TMainDlg::ItemRecordOf(List()->topLevelItem(row)->text(5)));
  Q_ASSERT(record);
  return *record;
}

// Runs answer on the settings dialog once the command shows it modally; notes whether a dialog came.
struct DialogAnswer {
  bool shown = false;
  QString caption, source, notice;
  QObject alive; // stops the polling when the answer goes

  // Call this before the command: the command returns only once its modal dialog has closed, so
  // the timer has to fire inside the dialog's own event loop. Until a TSettingDlg is the active
  // modal widget it re-arms itself every 20 ms. The answer must close the dialog, or the command
  // under test never returns.
  void Arm(std::function<void(TSettingDlg &)> answer) {
    // The lambda captures this, so alive is the timer's context object: once the answer is
    // destroyed, a pending shot is dropped instead of touching a dead object.
    QTimer::singleShot(20, &alive, [this, answer] {
      auto *dialog = qobject_cast<TSettingDlg *>(QApplication::activeModalWidget());
      if (!dialog)
        return Arm(answer);
      shown = true;
      // The texts are read before the answer runs, because the answer changes the form and closes
      // it.
      caption = dialog->windowTitle();
      source = dialog->form()->edSrcPDF->text();
      notice = dialog->form()->notice_lbl->text();
      answer(*dialog);
    });
  }
};

// Leads to PageRange 1 and Tiff_IsAppend 0 in the records. For the four-page fixture that means
// pages 2 and 4, hence two output files.
void ChooseEvenPagesSeparateFiles(TSettingDlg &dialog) {
  dialog.form()->page_even->setChecked(true);
  dialog.form()->tiffAppend->setChecked(false);
  dialog.btnOKClick();
}

} // namespace

// QtTest runs init and cleanup around each test function and each data row, so a case starts from
// a new program run with three rows, each a copy of the same four-page document. Rows 0, 1 and 2
// are report, middle and last; the tests rely on that order.
class SettingsCmdsTest : public QObject {
  Q_OBJECT

private:
  ProgramFixture program_;
  // Joined to file names without a separator, so it must already end in one.
  QString dir_;

  QString Doc(const QString &name) const { return dir_ + name; }
  void AddRow(const QString &name) { MainDlg->AddPdfFile(Doc(name), MainDlg->DefaultMultiPage()); }
  // Its absence after a command shows that no default settings were saved there.
  QString SettingsIni() const { return program_.ProgramPath() + "/Setting.ini"; }

private slots:
  void initTestCase() { program_.UsePrivateConfig(); }

  void init() {
    program_.Start();
    // A failed check inside Start returns only from Start, so init has to stop here itself rather
    // than go on with a half-started program.
    if (QTest::currentTestFailed())
      return;
    dir_ = program_.dir;
    for (const char *name : {"report.pdf", "middle.pdf", "last.pdf"})
      program_.CopyFixture("pdflatex-4-pages.pdf", Doc(name));
    // Set before the rows are added, because new rows take their settings from the defaults. The
    // tests count on rows that begin with range 0 (all pages) and a single appended file.
    qv::ConvertParam &d = MainDlg->defaultSettings;
    d.Tiff_IsAppend = 1;
    d.PageRange = 0;
    AddRow("report.pdf");
    AddRow("middle.pdf");
    AddRow("last.pdf");
    QCOMPARE(List()->topLevelItemCount(), 3);
  }

  void cleanup() { program_.Stop(); }

  // QtTest calls this before init, when the folder for the case is not known yet. The expected
  // names therefore carry "@", which the test replaces with dir_. The values must follow the
  // column order set up by AddSettingsCaseColumns.
  void workerRewritesTheRow_data() {
    AddSettingsCaseColumns();

    // The file number counts outputs from 0, not pages: pages 2 and 4 become 0000 and 0001.
    QTest::newRow("even pages") << "report.pdf" << 1 << "" << false << "" << ""
                                << QStringList{"ready", "4", "Even Pages", "@report0000.tif ~ @report0001.tif"}
                                << 4 << 2;
    // One file has no number in its name, yet the extract count is still the two pages 1 and 3.
    QTest::newRow("odd pages, one file") << "report.pdf" << 2 << "" << true << "" << ""
                                         << QStringList{"ready", "4", "Odd Pages", "@report.tif"} << 4 << 2;
    QTest::newRow("last page") << "report.pdf" << 4 << "" << false << "" << ""
                               << QStringList{"ready", "4", "Last Page", "@report0000.tif"} << 4 << 1;
    // In one file the repeated page is kept, so "2,2,3" extracts 3 pages.
    QTest::newRow("repeated page, one file") << "report.pdf" << 5 << "2,2,3" << true << "" << ""
                                             << QStringList{"ready", "4", "2,2,3", "@report.tif"} << 4 << 3;
    // With separate files the repeat counts once, so the same "2,2,3" gives 2 files.
    QTest::newRow("repeated page, separate files")
        << "report.pdf" << 5 << "2,2,3" << false << "" << ""
        << QStringList{"ready", "4", "2,2,3", "@report0000.tif ~ @report0001.tif"} << 4 << 2;
    QTest::newRow("output folder") << "report.pdf" << 3 << "" << false << "/out/x/" << ""
                                   << QStringList{"ready", "4", "First Page", "/out/x/report0000.tif"} << 4 << 1;
    QTest::newRow("owner password") << "locked.pdf" << 0 << "" << false << "" << "permissionpassword"
                                    << QStringList{"ready", "1", "All Pages", "@locked0000.tif"} << 1 << 1;
    QTest::newRow("password opens as user password")
        << "locked.pdf" << 0 << "" << false << "" << "openpassword"
        << QStringList{"ready", "1", "All Pages", "@locked0000.tif"} << 1 << 1;
    // The record keeps the negative result -4 as its page count, while the row shows 0 pages and
    // "restricted".
    QTest::newRow("wrong password") << "locked.pdf" << 0 << "" << true << "" << "nope"
                                    << QStringList{"restricted", "0", "All Pages", "@locked.tif"} << -4 << 0;
  }
  void workerRewritesTheRow() {
    QFETCH(QString, file);
    QFETCH(QStringList, texts);
    QFETCH(int, pageCount);
    QFETCH(int, extractCount);
    if (file == "locked.pdf") {
      program_.CopyFixture("libreoffice-writer-password.pdf", Doc(file));
      AddRow(file);
    }
    // report.pdf is the first row from init; locked.pdf was just appended, which makes it row 3 of
    // 4.
    const int row = file == "report.pdf" ? 0 : List()->topLevelItemCount() - 1;
    List()->topLevelItem(row)->setText(1, "failure"); // a converted row is ready again afterwards

    qv::ConvertParam settings;
    // The case is laid over a copy, so defaultSettings stays as init left it.
    qv::CopyRecord(settings, MainDlg->defaultSettings);
    SetCaseSettings(settings);
    List()->topLevelItem(row)->setSelected(true);
    // Row 1 is never the target, which is 0 or 3, so it shows whether the worker strays to other
    // rows.
    const QStringList other = Texts(1);
    {
      // The settings, the item count and the first row are all handed over before Resume. The
      // block destroys the worker before the queued row texts are processed and compared.
      TModify worker(MainDlg);
      worker.InitModify(settings);
      worker.SetItemCount(1);
      worker.firstRow = row;
      worker.Resume();
    }
    QCoreApplication::processEvents(); // the row texts the worker queued

    // Replaces each "@" within a text, so both ends of a "first ~ last" range get the folder.
    texts.replaceInStrings("@", dir_);
    QCOMPARE(Texts(row), texts);
    QCOMPARE(Texts(1), other);
    const qv::ConvertParam &r = RecordOfRow(row);
    QCOMPARE(r.PageCount, pageCount);
    QCOMPARE(r.ExtractCount, extractCount);
    QCOMPARE(r.SourcePath, Doc(file).toStdString());
  }

  // The workers name rows by index: the selected rows from an index on, none from an index outside the list.
  void selectedRowsFromARowIndex() {
    List()->topLevelItem(0)->setSelected(true);
    List()->topLevelItem(2)->setSelected(true);
    const auto handle = [](int row) { return List()->topLevelItem(row)->text(5); };
    using Rows = std::vector<std::pair<int, QString>>;
    // Each pair is a row index with that row's handle. Starting at 1 drops row 0 although it is
    // selected, and unselected row 1 does not appear.
    QVERIFY(MainDlg->SelectedRowsFrom(0) == (Rows{{0, handle(0)}, {2, handle(2)}}));
    QVERIFY(MainDlg->SelectedRowsFrom(1) == (Rows{{2, handle(2)}}));
    // Row 3 is one past the last of the three rows.
    for (int outside : {-1, 3})
      QVERIFY(MainDlg->SelectedRowsFrom(outside).empty());
  }

  void itemsEditChangesOnlyTheSelectedRows() {
    List()->topLevelItem(0)->setText(1, "success"); // a converted row is ready again afterwards
    List()->topLevelItem(0)->setSelected(true);
    List()->topLevelItem(2)->setSelected(true);
    const QStringList middle = Texts(1);
    DialogAnswer answer;
    answer.Arm(ChooseEvenPagesSeparateFiles);
    MainDlg->edit_btnClick();

    QVERIFY(answer.shown);
    QCOMPARE(answer.caption, QString("Items edit"));
    // For several rows the field shows only the first and last selected names, without their
    // folder.
    QCOMPARE(answer.source, QString("report.pdf  ---  last.pdf"));
    QCOMPARE(answer.notice, QString());
    // No events are processed between the command and these checks, so the command itself must
    // have finished the worker and updated the rows before returning.
    QVERIFY(!ProgressDlg->isVisible());
    QCOMPARE(Texts(0), (QStringList{"ready", "4", "Even Pages", dir_ + "report0000.tif ~ " + dir_ + "report0001.tif"}));
    QCOMPARE(Texts(2), (QStringList{"ready", "4", "Even Pages", dir_ + "last0000.tif ~ " + dir_ + "last0001.tif"}));
    QCOMPARE(Texts(1), middle);
    for (int row : {0, 2}) {
      const qv::ConvertParam &r = RecordOfRow(row);
      QCOMPARE(r.PageRange, 1);
      QCOMPARE(r.Tiff_IsAppend, 0);
      QCOMPARE(r.ExtractCount, 2);
      QCOMPARE(r.OutputNames->size(), 2);
    }
    // The settings are copied into each record, but the path must stay the row's own.
    QCOMPARE(RecordOfRow(2).SourcePath, Doc("last.pdf").toStdString());
    QCOMPARE(RecordOfRow(1).PageRange, 0);
    QCOMPARE(RecordOfRow(1).Tiff_IsAppend, 1);
    QVERIFY(List()->topLevelItem(0)->isSelected() && List()->topLevelItem(2)->isSelected());
    QVERIFY(!List()->topLevelItem(1)->isSelected());
    // An items edit must leave the defaults alone and save nothing.
    QCOMPARE(MainDlg->defaultSettings.PageRange, 0);
    QVERIFY(!QFile::exists(SettingsIni()));
  }

  // The list grows to 3 + 9 = 12 selected rows. The dialog is given only 10 of them, yet the
  // chosen settings must reach all 12.
  void itemsEditHandsTheDialogTenRowsAndAppliesToAll() {
    for (int i = 0; i < 9; ++i) {
      const QString name = QStringLiteral("more%1.pdf").arg(i);
      QVERIFY(QFile::copy(Doc("report.pdf"), Doc(name)));
      AddRow(name);
    }
    List()->selectAll();
    size_t editItems = 0;
    DialogAnswer answer;
    answer.Arm([&](TSettingDlg &dialog) {
      editItems = dialog.editItems()->size();
      ChooseEvenPagesSeparateFiles(dialog);
    });
    MainDlg->edit_btnClick();
    QVERIFY(answer.shown);
    QCOMPARE(editItems, size_t(10));
    QCOMPARE(List()->topLevelItemCount(), 12);
    for (int row = 0; row < 12; ++row)
      QCOMPARE(Texts(row)[2], QString("Even Pages"));
  }

  void doubleClickEditsTheRowShowingItsPath() {
    DialogAnswer answer;
    answer.Arm([](TSettingDlg &dialog) { dialog.reject(); });
    const QRect bounds = List()->visualItemRect(List()->topLevelItem(1));
    // A widget's double click arrives after the click that pressed the row, as from a real mouse.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, bounds.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, bounds.center());
    QVERIFY(answer.shown);
    // A single row shows its full path, unlike the bare names shown for several rows.
    QCOMPARE(answer.source, Doc("middle.pdf"));
  }

  void itemsEditNeedsASelectionAndNoRun() {
    DialogAnswer answer;
    answer.Arm([](TSettingDlg &dialog) { dialog.reject(); });
    MainDlg->edit_btnClick(); // nothing selected
    List()->topLevelItem(0)->setSelected(true);
    MainDlg->busy = 1;
    MainDlg->edit_btnClick();
    // Put back before the check, since a failing QVERIFY leaves the function at once.
    MainDlg->busy = 0;
    // Gives the 20 ms polling several turns to find a dialog that should not be there.
    QTest::qWait(100);
    QVERIFY(!answer.shown);
  }

  void cancelChangesNothing_data() {
    QTest::addColumn<bool>("defaults");
    QTest::newRow("default settings") << true;
    QTest::newRow("items edit") << false;
  }
  void cancelChangesNothing() {
    QFETCH(bool, defaults);
    List()->selectAll();
    QList<QStringList> before;
    for (int row = 0; row < 3; ++row)
      before << Texts(row);
    DialogAnswer answer;
    // A control is really changed before the reject, so the test would notice a dialog that writes
    // its choices back without OK.
    answer.Arm([](TSettingDlg &dialog) {
      dialog.form()->page_even->setChecked(true);
      dialog.reject();
    });
    defaults ? MainDlg->setting_btnClick() : MainDlg->edit_btnClick();
    QVERIFY(answer.shown);
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(Texts(row), before[row]);
      QCOMPARE(RecordOfRow(row).PageRange, 0);
    }
    QCOMPARE(MainDlg->defaultSettings.PageRange, 0);
    QVERIFY(!QFile::exists(SettingsIni()));
  }

  void defaultSettingsApplyToEveryRowAndLaterOnes() {
    // Only one row is selected, to show that default settings ignore the selection; afterwards the
    // selection is cleared.
    List()->topLevelItem(1)->setSelected(true);
    DialogAnswer answer;
    answer.Arm([](TSettingDlg &dialog) {
      dialog.form()->page_first->setChecked(true);
      dialog.form()->tiffAppend->setChecked(true);
      dialog.btnOKClick();
    });
    QList<int> progress;
    auto *bar = ProgressDlg->findChild<QProgressBar *>("Progress_p");
    QVERIFY(bar);
    // valueChanged fires only on a real change, so a value left in the bar could hide a step. From
    // 0, three rows give 100/3 = 33, 200/3 = 66 and 300/3 = 100.
    bar->setValue(0);
    QObject listening; // the connection ends with the test
    connect(bar, &QProgressBar::valueChanged, &listening, [&](int value) { progress << value; });
    MainDlg->setting_btnClick();
    QVERIFY(answer.shown);
    QCOMPARE(progress, (QList<int>{33, 66, 100}));
    QCOMPARE(answer.caption, QString("Default settings"));
    QCOMPARE(answer.notice, QString("Change the default setting will change all the listed items."));
    QVERIFY(!ProgressDlg->isVisible());
    QCOMPARE(MainDlg->defaultSettings.PageRange, 3);
    // The fallback of -1 tells a missing key from a saved range.
    QCOMPARE(qv::GetProfileInt(SettingsIni().toStdString(), "Page", "PageRange", -1), 3);
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(Texts(row)[2], QString("First Page"));
      QCOMPARE(RecordOfRow(row).ExtractCount, 1);
    }
    QCOMPARE(Texts(1)[3], dir_ + "middle.tif");
    QVERIFY(List()->selectedItems().isEmpty());

    QVERIFY(QFile::copy(Doc("report.pdf"), Doc("later.pdf")));
    AddRow("later.pdf");
    QCOMPARE(Texts(3)[2], QString("First Page"));
    QCOMPARE(RecordOfRow(3).PageRange, 3);
  }

  void defaultSettingsOnAnEmptyListShowNoProgress() {
    // The records are freed first, while the rows still carry the handles that lead to them.
    MainDlg->FreeAllItemRecords();
    List()->clear();
    DialogAnswer answer;
    answer.Arm([](TSettingDlg &dialog) {
      dialog.form()->page_odd->setChecked(true);
      dialog.btnOKClick();
    });
    bool progressShown = false;
    QTimer poll;
    // Sampled while the command runs, because a progress dialog that opened and closed again would
    // go unnoticed by a check afterwards.
    connect(&poll, &QTimer::timeout, [&] { progressShown |= ProgressDlg->isVisible(); });
    poll.start(5);
    MainDlg->setting_btnClick();
    QVERIFY(answer.shown);
    QVERIFY(!progressShown);
    QCOMPARE(MainDlg->defaultSettings.PageRange, 2);
  }
};

QTEST_MAIN(SettingsCmdsTest)
#include "settings_cmds_test.moc"
