// The batch list's rows and the conversion run, through the real engine library in a program folder of the
// test's own.
#include "convert_param.h"
#include "forms.h"
#include "item_records.h"
#include "main_dlg.h"
#include "message_box.h"
#include "profile_file.h"
#include "program_fixture.h"
#include "program_folder.h"
#include "tcgauge.h"
#include "ui_main_dlg.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <tuple>

namespace {

// The folder chooser's answer for the next call.
struct ChooserAnswer {
  // The fields up to includeSubFolders, caption aside, are what a test sets before the call; the
  // rest is what the fake notes down for the test to check afterwards. The tests use 1 for a
  // chosen folder and 0 for a cancelled one.
  int32_t result = 0;
  QByteArray folder;
  int32_t includeSubFolders = 0;
  QString caption;
  // These two start at values the tests do not expect (they expect -1 and 0), so the checks cannot
  // pass if the chooser was never called.
  int32_t extraOnEntry = 0;
  int32_t flagOnEntry = -1;
  bool sameBuffer = false;
} chooser;

// Stands in for the real dialog through MainDlg->FolderChooser. It has no state of its own: it
// answers from the global chooser, which a test must fill before the click that leads here.
extern "C" int32_t FakeFolderChooser(QWidget *, const char *caption, char *initial, char *chosen,
                                     int32_t *includeSubFolders, int32_t *extra) {
  chooser.caption = caption;
  chooser.extraOnEntry = *extra;
  // Both in-out arguments are read before they are overwritten below; read later, the flag would
  // show this fake's own answer instead of the caller's value.
  chooser.flagOnEntry = *includeSubFolders;
  chooser.sameBuffer = initial == chosen;
  // Copies at most 259 bytes and adds no terminator when the folder is that long or longer, so the
  // tests answer with a short top folder. A shorter name is padded with zeros up to 259 bytes, so
  // the caller's buffer must hold at least that many.
  std::strncpy(chosen, chooser.folder.constData(), 259);
  *includeSubFolders = chooser.includeSubFolders;
  return chooser.result;
}

// The row must exist, as the item is used without a null check. The tests read columns 0 to 5:
// source path, status, page count, extracted pages, destination, and the text of the record's
// handle.
QString Column(int row, int column) {
  return MainDlg->form()->FileList->topLevelItem(row)->text(column);
}

// Goes from the row to its settings by the handle kept as text in column 5: text to number, number
// to record. Only valid while the record has not been freed; rows can outlive their records.
qv::ConvertParam &RecordOfRow(int row) {
  qv::ConvertParam *record = qv::ItemRecords::Find(TMainDlg::ItemRecordOf(Column(row, 5)));
  Q_ASSERT(record);
  return *record;
}

// A file that cannot be opened gives an empty array, so a missing log shows up as a failed
// comparison or a count of 0.
QByteArray ReadAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each row of its data table, so
// no case sees rows, settings or output files of another. The global chooser is the exception and
// is reset by the tests that use it.
class RowsTest : public QObject {
  Q_OBJECT

private:
  ProgramFixture program_;
  // Taken anew in init(), because each ProgramFixture::Start() makes another temporary folder.
  QString dir_; // the documents' folder, ending with "/"

  QString Doc(const QString &name) const { return dir_ + name; }
  void CopyFixture(const char *fixture, const QString &as) { program_.CopyFixture(fixture, as); }
  // The row takes the default settings as they stand at this call, so a test changes
  // MainDlg->defaultSettings first and may give successive rows different ones.
  void AddRow(const QString &path) { MainDlg->AddPdfFile(path, MainDlg->DefaultMultiPage()); }
  // The wait keeps the event loop turning, which the window needs to hear from its worker. A
  // timeout fails the test but returns only from this helper, not from the test function that
  // called it.
  void WaitForRunEnd() { QTRY_VERIFY_WITH_TIMEOUT(MainDlg->busy == 0, 120000); }

private slots:
  // Runs once before the first init(), so the settings folder is in place before a main window
  // exists.
  void initTestCase() { program_.UsePrivateConfig(); }

  void init() {
    program_.Start();
    // A QVERIFY that fails inside Start() leaves only Start(); without this check the lines below
    // would go on with a window that may not have been made.
    if (QTest::currentTestFailed())
      return;
    dir_ = program_.dir;
    CopyFixture("pdflatex-4-pages.pdf", Doc("report.pdf"));
    CopyFixture("annotated_pdf.pdf", Doc("one.pdf"));
    CopyFixture("libreoffice-writer-password.pdf", Doc("locked.pdf"));
    // A file that is no document, for the tests that expect the list to leave it out.
    QFile text(Doc("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a document\n");
    text.close();

    // The common starting point: one TIFF per page, written beside the source. Tests override
    // single fields from here.
    qv::ConvertParam &d = MainDlg->defaultSettings;
    d.Tiff_IsAppend = 0;
    d.Dpi_X = d.Dpi_Y = 36; // small pages keep the runs short
    qv::SetText(d.SavePath, "");
  }

  void cleanup() { program_.Stop(); }

  void addedRowShowsItsDocument_data() {
    AddSettingsCaseColumns();
    // Size of the record's OutputNames list: one name per extracted page, but 0 when all pages go
    // into one file or nothing can be extracted.
    QTest::addColumn<int>("names");

    // Numbers start at 0, so four pages end at 0003.
    const QString report = "@report0000.tif ~ @report0003.tif";
    QTest::newRow("all pages") << "report.pdf" << 0 << "" << false << ""
                               << "" << QStringList{"ready", "4", "All Pages", report} << 4 << 4 << 4;
    QTest::newRow("multi-page file") << "report.pdf" << 0 << "" << true << ""
                                     << "" << QStringList{"ready", "4", "All Pages", "@report.tif"} << 4 << 4
                                     << 0;
    // The row is only shown, not converted, so this folder need not exist.
    QTest::newRow("output folder") << "report.pdf" << 0 << "" << false << "/out/x/"
                                   << ""
                                   << QStringList{"ready", "4", "All Pages",
                                                  "/out/x/report0000.tif ~ /out/x/report0003.tif"}
                                   << 4 << 4 << 4;
    QTest::newRow("one page") << "one.pdf" << 0 << "" << false << ""
                              << "" << QStringList{"ready", "1", "All Pages", "@one0000.tif"} << 1 << 1 << 1;
    // A one-page document has no even page: the row is still ready, but with an empty destination
    // and nothing to extract.
    QTest::newRow("even pages of one page")
        << "one.pdf" << 1 << "" << false << ""
        << "" << QStringList{"ready", "1", "Even Pages", ""} << 1 << 0 << 0;
    // File numbers count the extracted pages, not the pages of the document: pages 2 and 4 become
    // 0000 and 0001.
    QTest::newRow("even pages") << "report.pdf" << 1 << "" << false << ""
                                << ""
                                << QStringList{"ready", "4", "Even Pages",
                                               "@report0000.tif ~ @report0001.tif"}
                                << 4 << 2 << 2;
    QTest::newRow("odd pages") << "report.pdf" << 2 << "" << false << ""
                               << ""
                               << QStringList{"ready", "4", "Odd Pages", "@report0000.tif ~ @report0001.tif"}
                               << 4 << 2 << 2;
    // For the same reason page 4, extracted alone, is named 0000.
    QTest::newRow("last page") << "report.pdf" << 4 << "" << false << ""
                               << "" << QStringList{"ready", "4", "Last Page", "@report0000.tif"} << 4 << 1
                               << 1;
    // With one file per page, the repeated page 1 is dropped: "1,1,2" gives two files, while the
    // column still shows the text as typed.
    QTest::newRow("custom drops duplicates")
        << "report.pdf" << 5 << "1,1,2" << false << ""
        << "" << QStringList{"ready", "4", "1,1,2", "@report0000.tif ~ @report0001.tif"} << 4 << 2 << 2;
    // In a single file the repeat is kept, so the same text gives three pages.
    QTest::newRow("custom keeps duplicates in one file")
        << "report.pdf" << 5 << "1,1,2" << true << ""
        << "" << QStringList{"ready", "4", "1,1,2", "@report.tif"} << 4 << 3 << 0;
    QTest::newRow("owner password") << "locked.pdf" << 0 << "" << false << ""
                                    << "permissionpassword"
                                    << QStringList{"ready", "1", "All Pages", "@locked0000.tif"} << 1 << 1
                                    << 1;
    QTest::newRow("owner password taken as user password")
        << "locked.pdf" << 0 << "" << false << ""
        << "openpassword" << QStringList{"ready", "1", "All Pages", "@locked0000.tif"} << 1 << 1 << 1;
    // A document that stays locked still gets a row. Its record holds -4 as the page count while
    // the column shows 0.
    QTest::newRow("password refused both ways")
        << "locked.pdf" << 0 << "" << false << ""
        << "wrong" << QStringList{"restricted", "0", "All Pages", ""} << -4 << 0 << 0;
    QTest::newRow("no password") << "locked.pdf" << 3 << "" << false << ""
                                 << "" << QStringList{"restricted", "0", "First Page", ""} << -4 << 0 << 0;
  }
  void addedRowShowsItsDocument() {
    QFETCH(QString, file);
    QFETCH(QStringList, texts);
    QFETCH(int, pageCount);
    QFETCH(int, extractCount);
    QFETCH(int, names);
    QFETCH(int, pageRange);
    qv::ConvertParam &d = MainDlg->defaultSettings;
    // Must come before AddRow(), which gives the row its settings.
    SetCaseSettings(d);

    AddRow(Doc(file));
    QTreeWidget *list = MainDlg->form()->FileList;
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(Column(0, 0), Doc(file));
    for (QString &text : texts)
      text.replace("@", dir_);
    QCOMPARE((QStringList{Column(0, 1), Column(0, 2), Column(0, 3), Column(0, 4)}), texts);
    QCOMPARE(MainDlg->rowCount, 1);
    QCOMPARE(MainDlg->form()->file_count->text(), QString("Count: 1"));

    const qv::ConvertParam &record = RecordOfRow(0);
    // The row's record must be separate from the defaults, and so must its list of names below: a
    // pointer merely copied along would leave the row and the defaults sharing one list.
    QVERIFY(&record != &d);
    QCOMPARE(QString::fromStdString(record.SourcePath), Doc(file));
    QCOMPARE(record.PageCount, pageCount);
    QCOMPARE(record.ExtractCount, extractCount);
    QVERIFY(record.OutputNames != nullptr && record.OutputNames != d.OutputNames);
    QCOMPARE(record.OutputNames->size(), names);
    QCOMPARE(QString::fromStdString(qv::TextOf(record.Metadata.FileName)),
             QFileInfo(file).completeBaseName());
    QCOMPARE(record.PageRange, pageRange);
  }

  // Four inputs that must add neither a row nor a count: a text file, a missing file, an empty
  // path, and a name of 304 characters, past the 255 bytes Linux file systems usually allow.
  void documentsTheEngineCannotOpenAreLeftOut() {
    AddRow(Doc("notes.txt"));
    AddRow(Doc("missing.pdf"));
    AddRow(QString());
    AddRow(dir_ + QString(300, 'x') + ".pdf");
    QCOMPARE(MainDlg->form()->FileList->topLevelItemCount(), 0);
    QCOMPARE(MainDlg->form()->file_count->text(), QString("Count: 0"));
  }

  void recordHandlesMapBack() {
    // Text that is not wholly a positive number that fits gives 0, the "no record" handle: "12abc"
    // is not read as 12, and 4294967296 is 2^32, too large for int32_t.
    for (const char *text : {"", "abc", "0", "12abc", "4294967296"})
      QCOMPARE(TMainDlg::ItemRecordOf(text), 0);
    QVERIFY(qv::ItemRecords::Find(TMainDlg::ItemRecordOf("-5")) == nullptr); // no record at or below 0
    // Freeing handle 0 must be harmless, since that is what unusable text turns into.
    MainDlg->FreeItemRecord(0);
    AddRow(Doc("one.pdf"));
    // The same document may be listed twice; each row gets a record and handle of its own, so
    // freeing one leaves the other usable.
    AddRow(Doc("one.pdf"));
    const int32_t first = TMainDlg::ItemRecordOf(Column(0, 5));
    const int32_t second = TMainDlg::ItemRecordOf(Column(1, 5));
    QVERIFY(first > 0 && second > 0 && first != second);
    QCOMPARE(MainDlg->form()->file_count->text(), QString("Count: 2"));
    MainDlg->FreeItemRecord(first);
    QVERIFY(qv::ItemRecords::Find(first) == nullptr);
    QVERIFY(qv::ItemRecords::Find(second) != nullptr);
    MainDlg->FreeItemRecord(first); // twice frees nothing more
    MainDlg->FreeAllItemRecords();
    QVERIFY(qv::ItemRecords::Find(second) == nullptr);
    QCOMPARE(MainDlg->form()->FileList->topLevelItemCount(), 2); // the rows stay for their callers
  }

  void foldersAndDrops_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("rows"); // relative to the documents' folder
    QTest::newRow("chooser with sub-folders") << "tree" << QStringList{"tree/a.pdf", "tree/sub/b.pdf"};
    QTest::newRow("chooser without sub-folders") << "files" << QStringList{"tree/a.pdf"};
    QTest::newRow("chooser cancelled") << "cancel" << QStringList{};
    QTest::newRow("drop of a file, a folder and a missing name")
        << "drop" << QStringList{"one.pdf", "tree/a.pdf", "tree/sub/b.pdf"};
  }
  void foldersAndDrops() {
    QFETCH(QString, how);
    QFETCH(QStringList, rows);
    CopyFixture("annotated_pdf.pdf", Doc("tree/a.pdf"));
    CopyFixture("annotated_pdf.pdf", Doc("tree/sub/b.pdf"));
    // Lies in the walked folder but appears in none of the expected lists, so the walk has to
    // leave it out.
    QVERIFY(QFile::copy(Doc("notes.txt"), Doc("tree/notes.txt")));
    if (how == "drop") {
      // Emits the window's signal directly in place of a real drop. The folder is walked with its
      // sub-folders, and the missing name gives no row.
      emit MainDlg->FilesDropped({Doc("one.pdf"), Doc("tree"), Doc("gone.pdf")});
    } else {
      MainDlg->FolderChooser = FakeFolderChooser;
      // The answer is global and would otherwise carry over what an earlier case left in it.
      chooser = ChooserAnswer{};
      chooser.result = how == "cancel" ? 0 : 1;
      // Filled in for the cancelled case too, so that only the result of 0 can keep the rows away.
      chooser.folder = Doc("tree").toUtf8();
      chooser.includeSubFolders = how == "tree" ? 1 : 0;
      MainDlg->addFolder_btnClick();
      QCOMPARE(chooser.caption, QString("Select Source Directories"));
      QCOMPARE(chooser.extraOnEntry, -1);
      QCOMPARE(chooser.flagOnEntry, 0);
      QVERIFY(chooser.sameBuffer);
      // The window must be usable again after the chooser, cancelled or not.
      QVERIFY(MainDlg->isEnabled());
    }
    QStringList shown;
    for (int i = 0; i < MainDlg->form()->FileList->topLevelItemCount(); ++i)
      shown.append(Column(i, 0));
    for (QString &row : rows)
      row.prepend(dir_);
    // Compares the order as well: names in the order dropped, and a folder's own files before
    // those of its sub-folder.
    QCOMPARE(shown, rows);
    QCOMPARE(MainDlg->rowCount, rows.size());
  }

  // A document far past 260 bytes of path, under folders of CJK names, becomes a row by each way in, and
  // the row converts beside it.
  void longPathsGiveRowsThatConvert_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("open dialog") << "files";
    QTest::newRow("folder walk") << "tree";
    QTest::newRow("drop of the file") << "drop file";
    QTest::newRow("drop of the top folder") << "drop folder";
  }
  void longPathsGiveRowsThatConvert() {
    QFETCH(QString, how);
    const QString level = QStringLiteral(u"\u9577\u3044\u540d\u524d\u306e\u30d5\u30a9\u30eb\u30c0");
    // Nine characters of three bytes make 27, doubled 54, so each name stays below the 255-byte
    // limit while the path grows: six levels, the separators, "top/" and the file name come to 344
    // bytes before the documents' folder is added.
    const QString folder = Doc("top/" + QStringList(6, level + level).join('/') + "/"); // 54 bytes a level
    const QString name = QStringLiteral(u"\u6587\u66f8");
    const QString document = folder + name + ".pdf";
    QVERIFY(document.toUtf8().size() > 350);
    CopyFixture("annotated_pdf.pdf", document);
    if (how == "files") {
      MainDlg->AddChosenFiles({document}, false);
    } else if (how == "tree") {
      MainDlg->FolderChooser = FakeFolderChooser;
      chooser = ChooserAnswer{};
      chooser.result = 1;
      // Only the short top folder passes through the chooser's buffer; the walk itself has to
      // build the long path.
      chooser.folder = Doc("top").toUtf8();
      chooser.includeSubFolders = 1;
      MainDlg->addFolder_btnClick();
    } else {
      emit MainDlg->FilesDropped({how == "drop file" ? document : Doc("top")});
    }
    QCOMPARE(MainDlg->form()->FileList->topLevelItemCount(), 1);
    QCOMPARE(Column(0, 0), document);
    QCOMPARE(QString::fromStdString(RecordOfRow(0).SourcePath), document);
    // With no output folder set, the destination is beside the source, so the long path must
    // survive here too.
    QCOMPARE(Column(0, 4), folder + name + "0000.tif");

    MainDlg->convert_btnClick();
    WaitForRunEnd();
    QCOMPARE(Column(0, 1), QString("success"));
    QVERIFY(QFileInfo(folder + name + "0000.tif").size() > 0);
  }

  void addFilesRemembersTheFolder() {
    QStringList initialFolders;
    QStringList answer;
    // The lambda holds references to the two locals above, so changing answer changes what the
    // next click gets. An empty list stands for a cancelled dialog.
    MainDlg->chooseFiles = [&](const QString &initial) {
      initialFolders.append(initial);
      return answer;
    };
    const std::string ini = qv::ProgramFolder() + "Setting.ini";
    MainDlg->addFile_btnClick(); // cancelled
    QVERIFY(!QFile::exists(QString::fromStdString(ini)));
    answer = {Doc("one.pdf"), Doc("notes.txt"), Doc("report.pdf")};
    MainDlg->addFile_btnClick();
    QCOMPARE(qv::GetProfileString(ini, "Other", "OpenFileDlg", ""), dir_.toStdString());
    MainDlg->addFile_btnClick();
    // The second call still starts at the home folder because the cancelled first one stored
    // nothing; the third starts where the second found its files.
    QCOMPARE(initialFolders, (QStringList{QString::fromStdString(qv::HomeFolder()),
                                          QString::fromStdString(qv::HomeFolder()), dir_}));
    // Two accepted calls with two usable documents each; notes.txt is left out both times.
    QCOMPARE(MainDlg->rowCount, 4);
    QVERIFY(MainDlg->isEnabled());
  }

  void runConvertsReadyRows() {
    qv::ConvertParam &d = MainDlg->defaultSettings;
    d.Record_Log = 1;
    // Neither level exists yet; the run has to create both.
    const QString logFolder = dir_ + "logs/2007";
    qv::SetText(d.LogPath, logFolder.toStdString());
    AddRow(Doc("report.pdf"));
    AddRow(Doc("one.pdf"));
    // Set after the first two rows were added, so only the locked document gets the wrong password
    // and is listed as restricted.
    qv::SetText(d.O_passWord, "wrong");
    AddRow(Doc("locked.pdf"));
    // The row stays ready in the list, so the run takes it up and fails on it.
    QVERIFY(QFile::remove(Doc("one.pdf"))); // gone since it was added
    Ui::MainDlg &f = *MainDlg->form();

    MainDlg->convert_btnClick();
    // Checked with no event loop in between: the busy state and the greyed buttons must be in
    // place by the time the click returns.
    QCOMPARE(MainDlg->busy, uint8_t(1));
    QVERIFY(!f.convert_btn->isVisible() && f.stop_btn->isVisible());
    QVERIFY(!f.addFile_btn->isEnabled() && !f.clear_btn->isEnabled() && !f.ImgExit->isEnabled());
    QThread *worker = MainDlg->runWorker;
    MainDlg->convert_btnClick(); // ignored while busy
    QCOMPARE(MainDlg->runWorker.data(), worker);
    WaitForRunEnd();

    QCOMPARE((QStringList{Column(0, 1), Column(1, 1), Column(2, 1)}),
             (QStringList{"success", "failure", "restricted"}));
    for (const char *name : {"report0000.tif", "report0001.tif", "report0002.tif", "report0003.tif"})
      QVERIFY2(QFileInfo(Doc(name)).size() > 0, name);
    const QStringList &log = *MainDlg->logLines;
    // Only rows taken up are logged: the restricted one has no block. A failed open has no
    // DESTINATION_DIR line, so its block is five lines against six, and each block ends with an
    // empty one.
    const QStringList expected = {"SOURCE_PDF_FILE: [" + Doc("report.pdf") + "]",
                                  "DESTINATION_DIR: [" + dir_ + "]",
                                  "STATUS: [success]",
                                  "Message: [Conversion success.]",
                                  "*",
                                  "",
                                  "SOURCE_PDF_FILE: [" + Doc("one.pdf") + "]",
                                  "STATUS: [failure]",
                                  "Message: [Damaged or restricted pdf file.]",
                                  "*",
                                  ""};
    CompareLogLines(log, expected);
    if (QTest::currentTestFailed())
      return;
    // The idle look again, the status bar cleared.
    QVERIFY(f.convert_btn->isVisible() && !f.stop_btn->isVisible() && f.addFile_btn->isEnabled());
    QVERIFY(f.ImgExit->isEnabled());
    QCOMPARE(f.status_from->text(), QString());
    QCOMPARE(f.status_to->text(), QString());
    QCOMPARE(f.status_singleProgress->progress(), 0);
    QCOMPARE(f.status_ItemsProgress->progress(), 0);
    QVERIFY(MainDlg->runWorker.isNull());

    // The log folders were made; a second run appends after the first.
    const QByteArray first = (log.join('\n') + '\n').toUtf8();
    QCOMPARE(ReadAll(logFolder + "/Quirevane.log"), first);
    // Only ready rows are converted again. Spaces around the word are ignored but case is not, so
    // row 0 runs and row 1 keeps its "READY".
    MainDlg->SetItemStatus(" ready ", 0);
    MainDlg->SetItemStatus("READY", 1);
    MainDlg->convert_btnClick();
    WaitForRunEnd();
    QCOMPARE(Column(1, 1), QString("READY"));
    // One block of six lines: logLines holds the latest run only, while the file keeps them all.
    // That is why the first run's text was saved above.
    QCOMPARE(MainDlg->logLines->size(), 6);
    QCOMPARE(ReadAll(logFolder + "/Quirevane.log"), first + (MainDlg->logLines->join('\n') + '\n').toUtf8());

    // Without logging nothing is written.
    d.Record_Log = 0;
    MainDlg->SetItemStatus("ready", 0);
    MainDlg->convert_btnClick();
    WaitForRunEnd();
    // Two blocks from the first run and one from the second; the unlogged third adds none.
    QCOMPARE(ReadAll(logFolder + "/Quirevane.log").count("SOURCE_PDF_FILE"), 3);

    // Without a log folder the log goes beside the program.
    d.Record_Log = 1;
    qv::SetText(d.LogPath, "");
    MainDlg->SetItemStatus("ready", 0);
    MainDlg->convert_btnClick();
    WaitForRunEnd();
    QCOMPARE(ReadAll(QString::fromStdString(qv::ProgramFolder()) + "Quirevane.log").count("SOURCE_PDF_FILE"),
             1);
  }

  // Adding the row and converting it each open the document, so the run too must try the password
  // as the user password.
  void encryptedRowOpensWithThePasswordAsUserPassword() {
    qv::SetText(MainDlg->defaultSettings.O_passWord, "openpassword");
    AddRow(Doc("locked.pdf"));
    MainDlg->convert_btnClick();
    WaitForRunEnd();
    QCOMPARE(Column(0, 1), QString("success"));
    QVERIFY(QFileInfo(Doc("locked0000.tif")).size() > 0);
  }

  void stopEndsTheDocumentAndTheRun() {
    // Sixty pages into one file give the stop time to arrive mid-document.
    qv::ConvertParam &d = MainDlg->defaultSettings;
    d.Tiff_IsAppend = 1;
    d.PageRange = 5;
    // Fifteen times four pages is 60. The repeats count only because the pages go into one file;
    // with separate files they would shrink to four.
    qv::SetText(d.C_Pages, "1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4,1-4");
    d.Dpi_X = d.Dpi_Y = 300;
    AddRow(Doc("report.pdf"));
    AddRow(Doc("one.pdf"));
    QCOMPARE(RecordOfRow(0).ExtractCount, 60);
    // A stop while idle must not linger and end the run started next.
    MainDlg->stop_btnClick(); // idle: nothing to stop
    MainDlg->convert_btnClick();
    // Waits until the run is inside the first document. Percentages are cut to whole numbers, and
    // 1 page of 60 already gives 1.
    QTRY_VERIFY_WITH_TIMEOUT(MainDlg->form()->status_singleProgress->progress() > 0, 60000);
    QCOMPARE(MainDlg->form()->status_to->text(), Doc("report.tif"));
    MainDlg->stop_btnClick();
    WaitForRunEnd();
    QCOMPARE(Column(0, 1), QString("failure"));
    // The stop ends the whole run: the second row is never taken up, keeps its status and leaves
    // no block in the log.
    QCOMPARE(Column(1, 1), QString("ready"));
    const QStringList &log = *MainDlg->logLines;
    QCOMPARE(log.size(), 6);
    QCOMPARE(log[2], QString("STATUS: [failure]"));
    QCOMPARE(log[3], QString("Message: [Conversion be stopped.]"));
    // Pages written before the stop stay on disk.
    QVERIFY(QFileInfo(Doc("report.tif")).size() > 0);
  }

  void statusBarShowsTheDocumentTakenUp_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("gauge");
    QTest::addColumn<bool>("followed");
    QTest::newRow("first of three") << 3 << 0 << 0 << true;
    // The gauge counts the documents already done, cut to a whole percent: at index 2 of 3 rows it
    // is 200 / 3 = 66.
    QTest::newRow("last of three") << 3 << 2 << 66 << true;
    QTest::newRow("last of four") << 4 << 3 << 75 << true;
    QTest::newRow("500 rows are followed") << 500 << 499 << 99 << true;
    // Above 500 rows the list no longer selects the current row, though the gauge and the texts
    // still move.
    QTest::newRow("501 rows are not") << 501 << 499 << 99 << false;
  }
  void statusBarShowsTheDocumentTakenUp() {
    QFETCH(int, rows);
    QFETCH(int, index);
    QFETCH(int, gauge);
    QFETCH(bool, followed);
    QTreeWidget *list = MainDlg->form()->FileList;
    // Bare items put straight into the widget, without documents or records, which keeps 500 rows
    // cheap.
    for (int i = 0; i < rows; ++i)
      new QTreeWidgetItem(list, QStringList{QString::number(i), "ready"});
    MainDlg->ShowCurrentItem(index, "/in/a.pdf", "03-05-2007 9:04:07", "12 KB");
    Ui::MainDlg &f = *MainDlg->form();
    QCOMPARE(f.status_from->text(), QString("/in/a.pdf"));
    QCOMPARE(f.file_status->text(), QString("Created Time: 03-05-2007 9:04:07"));
    QCOMPARE(f.file_size->text(), QString("12 KB"));
    QCOMPARE(f.status_ItemsProgress->progress(), gauge);
    QCOMPARE(list->topLevelItem(index)->isSelected(), followed);
    QCOMPARE(list->selectedItems().size(), followed ? 1 : 0);
    // Here the finished page counts, so 4 of 4 is 100, and 1 of 3 is cut to 33. Only the first
    // entry names std::tuple; the list takes its element type from it.
    for (const auto &[done, total, percent] : {std::tuple{1, 4, 25}, {3, 4, 75}, {4, 4, 100}, {1, 3, 33}}) {
      MainDlg->SetPageProgress(done, total);
      QCOMPARE(f.status_singleProgress->progress(), percent);
    }
  }
};

QTEST_MAIN(RowsTest)
#include "rows_test.moc"
