// Program start: the start-up checks in their order against a program folder of the test's own, and the
// main window's state after a normal start.
#include "forms.h"
#include "main_dlg.h"
#include "message_box.h"
#include "program_folder.h"
#include "setting_dlg.h"
#include "single_instance.h"
#include "ui_main_dlg.h"
#include "widgets/mouse_events.h"

#include <QMimeData>

#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Starts the forms on a temporary program folder that is complete, damaged in one way or carries a
// settings file, and checks what the main window reports and holds afterwards. Most tests follow
// one order: fill the folder, announce it with SetProgramFolder, create the answerer, then
// StartForms, replace terminate, and show(), which runs the checks. The answerer is declared
// before the forms, so it is there for their whole life. Further tests cover desktop drops, the
// message from a second copy to the first, and maximising with the mouse limits it brings.
const QString kEngineMissing = "Can't find dynamic library:qvengine.dll";
// The messages are compared word for word and name the libraries with .dll, although the files
// removed below end in .so.
const QString kFoldersMissing = "Can't find dynamic library:qvfolders.dll";
const QString kDamaged = "Application been damaged,please reinstall.";

} // namespace

// There is no init() here: the forms, folder and answerer are locals of each test, destroyed at
// its end in reverse order of declaration.
class MainDlgTest : public QObject {
  Q_OBJECT

private:
  // Shared by all tests, so it has to outlive them; initTestCase() points the configuration lookup
  // at it.
  QTemporaryDir config_;

  // A complete program folder; then the named file is taken away or replaced.
  static void FillProgramFolder(const QString &folder) {
    const QString built = QV_PROGRAM_DIR;
    // Creates the folder's res subfolder, which QFile::copy() would not do by itself.
    QDir().mkpath(folder + "/res");
    for (const char *name : {"libqvengine.so", "libqvfolders.so"})
      QVERIFY(QFile::copy(built + "/" + name, folder + "/" + name));
    // The number is padded to two digits: 1 gives "qvres01.dat" and 10 gives "qvres10.dat".
    for (int i = 1; i <= 10; ++i) {
      const QString data = QStringLiteral("/res/qvres%1.dat").arg(i, 2, 10, QChar('0'));
      QVERIFY(QFile::copy(built + data, folder + data));
    }
  }

private slots:
  void initTestCase() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
  }
  void cleanupTestCase() { qv::SetProgramFolder(""); }

  // Each row names the files to take away, separated by commas, what to put in their place, and
  // the messages expected.
  void startUpChecksInOrder_data() {
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QString>("replaceWith");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("all present") << "" << "" << QStringList{};
    QTest::newRow("engine missing") << "libqvengine.so" << "" << QStringList{kEngineMissing};
    // The substitute is a library that loads but lacks the engine's entry points, and the user
    // sees the same message as for a missing file.
    QTest::newRow("engine without its ordinals")
        << "libqvengine.so" << QV_LOADER_LIB << QStringList{kEngineMissing};
    QTest::newRow("folders missing") << "libqvfolders.so" << "" << QStringList{kFoldersMissing};
    QTest::newRow("folders not a library") << "libqvfolders.so" << QV_PROGRAM_DIR "/help.html"
                                           << QStringList{kFoldersMissing};
    QTest::newRow("data file 07 missing") << "res/qvres07.dat" << "" << QStringList{kDamaged};
    QTest::newRow("data file 01 missing") << "res/qvres01.dat" << "" << QStringList{kDamaged};
    QTest::newRow("data file 10 missing") << "res/qvres10.dat" << "" << QStringList{kDamaged};
    // Only the engine is reported, so the checks run in order and stop at the first failure.
    QTest::newRow("both libraries missing") << "libqvengine.so,libqvfolders.so" << ""
                                            << QStringList{kEngineMissing};
  }
  void startUpChecksInOrder() {
    QFETCH(QString, remove);
    QFETCH(QString, replaceWith);
    QFETCH(QStringList, messages);
    QTemporaryDir folder;
    FillProgramFolder(folder.path());
    // With SkipEmptyParts an empty text yields no names, so the row "all present" leaves the
    // folder complete.
    for (const QString &name : remove.split(',', Qt::SkipEmptyParts)) {
      // The removal has to come first, because QFile::copy() does not overwrite an existing file.
      QVERIFY(QFile::remove(folder.path() + "/" + name));
      if (!replaceWith.isEmpty())
        QVERIFY(QFile::copy(replaceWith, folder.path() + "/" + name));
    }
    qv::SetProgramFolder(folder.path().toStdString());

    qv::ScopedMessageAnswerer answers;
    StartForms forms;
    int terminations = 0;
    // Set between the construction and show(), so that a failed check raises a counter instead of
    // ending the test program.
    MainDlg->terminate = [&] { ++terminations; };
    MainDlg->show();

    QStringList shown;
    for (const auto &asked : answers.asked) {
      shown.append(asked.text);
      QCOMPARE(asked.caption, QString("Error"));
      QCOMPARE(asked.icon, QMessageBox::Critical);
      QCOMPARE(asked.owner.data(), static_cast<QWidget *>(MainDlg));
    }
    QCOMPARE(shown, messages);
    // One failure ends the program once, not once per missing file.
    QCOMPARE(terminations, messages.isEmpty() ? 0 : 1);
    // A failed library is unloaded, its entry points cleared.
    const bool engineBound = messages.isEmpty() || messages[0] != kEngineMissing;
    QCOMPARE(MainDlg->engineLibrary.isOpen(), engineBound);
    QCOMPARE(MainDlg->EngineGetPageCount != nullptr, engineBound);
    if (messages.isEmpty()) {
      QVERIFY(MainDlg->EngineOpen && MainDlg->EngineClose && MainDlg->EngineConvertPage &&
              MainDlg->EngineSetOption);
      QVERIFY(MainDlg->FolderChooser != nullptr);
    }
    // The later steps run whatever the checks said.
    QVERIFY(MainDlg->logLines != nullptr);
    QCOMPARE(MainDlg->form()->file_count->text(), QString("Count: 0"));
  }

  void normalStartState() {
    QTemporaryDir folder;
    FillProgramFolder(folder.path());
    qv::SetProgramFolder(folder.path().toStdString());
    {
      // The inner block closes the file at its end, so the text is on disk before StartForms reads
      // the settings.
      QFile ini(folder.path() + "/Setting.ini");
      QVERIFY(ini.open(QIODevice::WriteOnly));
      ini.write("[Image]\nDpi_X=300\n");
    }
    qv::ScopedMessageAnswerer answers;
    StartForms forms;
    MainDlg->terminate = [] { QFAIL("a normal start must not end the program"); };
    MainDlg->show();
    QVERIFY(answers.asked.isEmpty());

    Ui::MainDlg &f = *MainDlg->form();
    QCOMPARE(f.title_name->text(), QString("Qv Quirevane"));
    QCOMPARE(MainDlg->windowTitle(), QString());
    QCOMPARE(f.FileList->topLevelItemCount(), 0);
    QCOMPARE(f.FileList->columnCount(), 5);
    const QStringList columns = {"Source PDF Files", "Status", "Pages", "Extract Pages", "Destination Files"};
    const int widths[] = {180, 80, 80, 110, 300};
    for (int c = 0; c < 5; ++c) {
      QCOMPARE(f.FileList->headerItem()->text(c), columns[c]);
      QCOMPARE(f.FileList->columnWidth(c), widths[c]);
    }
    QVERIFY(f.FileList->viewport()->acceptDrops());
    QCOMPARE(MainDlg->rowCount, 0);
    QCOMPARE(MainDlg->busy, uint8_t(0));
    // 300 comes from the file written above. The settings dialog has to hold the same values as
    // the main window.
    QCOMPARE(MainDlg->defaultSettings.Dpi_X, 300);
    QVERIFY(MainDlg->defaultSettings == SettingDlg->record());

    QCOMPARE(MainDlg->minimumSize(), QSize(600, 480));
    QCOMPARE(f.titlePanel->height(), 23);
    QCOMPARE(f.rightPanel->width(), 112);
    QCOMPARE(f.ImgExit->x(), 74);
    QCOMPARE(f.List_ToolBar->width(), 38);
    QVERIFY(f.convert_btn->isVisible() && !f.stop_btn->isVisible());

    // The whole sequence is compared, entries such as "N5" included, so adding or moving a menu
    // item means changing this list.
    const QStringList listItems = {"LAddFiles", "LAddDir", "LMakePDF", "N5", "Preview", "Browse", "N9",
                                   "EditSel", "DelSel", "ClearAllI", "N10", "Moveup", "Movedown"};
    QStringList names;
    for (QAction *a : MainDlg->listMenu()->actions())
      names.append(a->objectName());
    QCOMPARE(names, listItems);
    QCOMPARE(MainDlg->listMenu()->defaultAction()->objectName(), QString("EditSel"));
    QAction *help = MainDlg->logoMenu()->actions().first();
    QCOMPARE(help->text(), QString("&Help") + QString(16, ' '));
    QCOMPARE(help->shortcut(), QKeySequence(Qt::Key_F1));

    // The exit command unbinds both libraries.
    MainDlg->ImgExitClick();
    QVERIFY(!MainDlg->engineLibrary.isOpen() && !MainDlg->folderLibrary.isOpen());
    QVERIFY(!MainDlg->EngineOpen && !MainDlg->EngineClose && !MainDlg->EngineConvertPage &&
            !MainDlg->EngineSetOption && !MainDlg->EngineGetPageCount && !MainDlg->FolderChooser);
  }

  void dropsFromTheDesktopReachTheRows() {
    qv::ScopedMessageAnswerer answers;
    StartForms forms;
    MainDlg->show();
    QStringList dropped;
    connect(MainDlg, &TMainDlg::FilesDropped, this, [&](const QStringList &paths) { dropped = paths; });
    // Qt delivers drag and drop on an item view to its viewport, so the events are sent there.
    QWidget *viewport = MainDlg->form()->FileList->viewport();
    QMimeData data;
    // Three addresses, of which the web one has no local path and must be left out; the blank in
    // the first path has to survive.
    data.setUrls({QUrl::fromLocalFile("/tmp/a b.pdf"), QUrl("https://example.org/x.pdf"),
                  QUrl::fromLocalFile("/tmp/folder")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // The extra parentheses keep the macro from reading the comma within the braces as an argument
    // separator.
    QCOMPARE(dropped, (QStringList{"/tmp/a b.pdf", "/tmp/folder"}));
  }

  void secondCopyAsksTheFirstToShow() {
    QTemporaryDir runtime;
    // Set before ServerName() is first asked, because the name starts with this folder.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QVERIFY(qv::SingleInstance::ServerName().startsWith(runtime.path() + "/QV_Quirevane-"));
    qv::SingleInstance first;
    // With no listener the question fails, which is how a first copy learns that it is the first.
    QVERIFY(!first.AskRunningCopy()); // nobody runs yet
    int shows = 0;
    QVERIFY(first.Listen([&] { ++shows; }));
    // Other users may neither read nor write the socket file.
    QVERIFY((QFileInfo(qv::SingleInstance::ServerName()).permissions() & (QFile::ReadOther | QFile::WriteOther)) ==
            0);
    qv::SingleInstance second;
    QVERIFY(second.AskRunningCopy());
    // Both copies live in this one thread, so the request arrives only once the event loop runs;
    // QTRY_COMPARE keeps it running.
    QTRY_COMPARE(shows, 1);
  }

  void maximiseFillsTheWorkAreaAndRestores() {
    QTemporaryDir folder;
    FillProgramFolder(folder.path());
    qv::SetProgramFolder(folder.path().toStdString());
    qv::ScopedMessageAnswerer answers;
    StartForms forms;
    MainDlg->show();
    // Taken before maximising, as the size and place that the second click must bring back.
    const QRect normal = MainDlg->geometry();
    Ui::MainDlg &f = *MainDlg->form();
    MainDlg->ImgMaxClick();
    QVERIFY(MainDlg->isMaximisedState());
    QCOMPARE(MainDlg->geometry(), MainDlg->screen()->availableGeometry());
    QVERIFY(f.ImgRestore->isVisible() && !f.ImgMax->isVisible());
    QCOMPARE(f.rightPanel->x() + f.rightPanel->width(), MainDlg->width()); // the bar follows the size
    // Maximised, the window neither moves by its bar nor resizes from its edges.
    const QRect maximised = MainDlg->geometry();
    Drag(f.ImgMid, QPoint(50, 10), QPoint(90, 40));
    const QPoint corner(MainDlg->width() - 2, MainDlg->height() - 2);
    Drag(MainDlg, corner, corner - QPoint(100, 80));
    // Lets any pending move or resize take effect first, so the comparison cannot pass merely by
    // being early.
    QCoreApplication::processEvents();
    QCOMPARE(MainDlg->geometry(), maximised);
    // The same command toggles: maximised, it restores the earlier geometry.
    MainDlg->ImgMaxClick();
    QVERIFY(!MainDlg->isMaximisedState());
    QCOMPARE(MainDlg->geometry(), normal);
    QVERIFY(!f.ImgRestore->isVisible() && f.ImgMax->isVisible());
    // Restored, it does both again.
    Drag(f.ImgMid, QPoint(50, 10), QPoint(90, 40));
    // The drag goes from (50, 10) to (90, 40), so the window has to move by (40, 30).
    QTRY_COMPARE(MainDlg->pos(), normal.topLeft() + QPoint(40, 30));
    // Worked out again because the window is smaller now; 2 pixels inside the corner is where a
    // drag resizes in both directions.
    const QPoint normalCorner(MainDlg->width() - 2, MainDlg->height() - 2);
    Drag(MainDlg, normalCorner, normalCorner + QPoint(30, 20));
    QTRY_COMPARE(MainDlg->size(), normal.size() + QSize(30, 20));
  }
};

QTEST_MAIN(MainDlgTest)
#include "main_dlg_test.moc"
