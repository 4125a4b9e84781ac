/*
 * Runs the folder chooser out of its loaded library and plays the user in its dialogs. The chooser
 * blocks until its dialog closes, so a test cannot act after calling it: it hands Choose() an
 * action, and a ModalDriver timer runs that action inside the dialog's own event loop. Results
 * come back in a Call, which is checked once the chooser has returned. Qt Test runs initTestCase()
 * first, and the other tests use the library, entry point and temporary folder it has checked.
 */
#include "folder_chooser_api.h"
#include "library_loader.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <functional>

namespace {

// Acts on whatever modal window is up, every few milliseconds, until the chooser returns. The timer is
// armed afresh before each action, so it still ticks in the loop of a box that an action opens.
class ModalDriver : public QObject {
public:
  // Has to exist before the blocking call and outlive it. The action runs again on each tick for
  // as long as a modal window is up, so it must cope with being repeated.
  explicit ModalDriver(std::function<void(QWidget *)> act) : act_(std::move(act)) {
    timer_.setInterval(20);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
      timer_.start();
      if (QWidget *modal = QApplication::activeModalWidget())
        act_(modal);
    });
    timer_.start();
  }

private:
  std::function<void(QWidget *)> act_;
  QTimer timer_;
};

// A folder inside `base` whose path is exactly `length` bytes long.
QString MakeFolderOfLength(const QString &base, int length) {
  // `length` must exceed the base by at least 2, for a slash and one letter.
  QString path = base;
  // Names stay well below the usual limit of 255 bytes. From a base of 20 to a length of 600, two
  // rounds add 201 each and reach 422; the last name is then 177 letters, and 422 + 1 + 177 = 600.
  // Going on only above 202 leaves at least 2 bytes for that last part.
  while (length - path.size() > 202)
    path += QLatin1Char('/') + QString(200, QLatin1Char('d'));
  path += QLatin1Char('/') + QString(length - path.size() - 1, QLatin1Char('e'));
  return QDir().mkpath(path) ? path : QString();
}

// The starting values show what the chooser touched: -1 in `extra` is expected to survive, and -99
// is not the 0 that a cancelled call returns. The zeroed buffer is an empty initial folder.
struct Call {
  char buffer[qv::folders::kFolderBufferSize] = {};
  int32_t include = 0;
  int32_t extra = -1;
  int32_t result = -99;
};

} // namespace

class FolderChooserTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void tableHoldsOnlyTheTwoEntries();
  void chosenFolderWithSubFolders();
  void cancelLeavesEverythingAlone();
  void opensOverTheOwnersCentre();
  void pathLengthLimit_data();
  void pathLengthLimit();

private:
  void Choose(Call &call, const std::function<void(QWidget *)> &act);

  // chooser_ points into the library that library_ holds, so it can be called only while that
  // stays open.
  qv::LibraryHandle library_;
  qv::folders::FolderChooserFn chooser_ = nullptr;
  QTemporaryDir temp_;
};

void FolderChooserTest::initTestCase() {
  QVERIFY2(library_.open(QV_PROGRAM_DIR, "qvfolders.dll"), library_.error().c_str());
  chooser_ = library_.resolveAs<qv::folders::FolderChooserFn>(qv::folders::kFolderChooserOrdinal);
  QVERIFY(chooser_);
  QVERIFY(temp_.isValid());
}

// The same buffer is passed twice: it brings the initial folder in and takes the chosen one out.
// There is no owner window here.
void FolderChooserTest::Choose(Call &call, const std::function<void(QWidget *)> &act) {
  ModalDriver driver(act);
  call.result = chooser_(nullptr, "Select Source Directories", call.buffer, call.buffer, &call.include, &call.extra);
}

void FolderChooserTest::tableHoldsOnlyTheTwoEntries() {
  QCOMPARE(library_.tableSize(), 3u);
  auto ready = library_.resolveAs<qv::folders::FolderLibraryReadyFn>(qv::folders::kFolderLibraryReadyOrdinal);
  QVERIFY(ready);
  QCOMPARE(ready(), 1);
  // The table size is 3, so ordinal 3 is the first one past its end.
  QVERIFY(!library_.resolve(3));
  // Nothing but the table is visible from outside.
  QProcess nm;
  // -D lists the dynamic symbols, and --defined-only leaves out those the library imports.
  nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                   QStringLiteral(QV_PROGRAM_DIR "/libqvfolders.so")});
  // Without nm only the export check is skipped; the table checks above have already run.
  if (!nm.waitForFinished(30000) || nm.exitCode() != 0)
    QSKIP("nm is not available");
  QStringList exported;
  // The symbol's name is the last field of a line, after its address and type.
  for (const QByteArray &line : nm.readAllStandardOutput().split('\n'))
    if (!line.trimmed().isEmpty())
      exported << QString::fromLatin1(line.split(' ').last());
  QCOMPARE(exported, QStringList{QStringLiteral("qv_ordinal_table")});
}

void FolderChooserTest::chosenFolderWithSubFolders() {
  const QString start = temp_.filePath(QStringLiteral("start"));
  const QString target = temp_.filePath(QStringLiteral("start/target"));
  QVERIFY(QDir().mkpath(target));
  Call call;
  std::strcpy(call.buffer, QFile::encodeName(start).constData());
  QString title, startedIn;
  // The values are copied out to be compared after the call, as the dialog may be gone by then. A
  // failing QVERIFY in here leaves only the lambda, not the test.
  Choose(call, [&](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    QVERIFY(dialog);
    title = dialog->windowTitle();
    startedIn = dialog->directory().absolutePath();
    auto *include = dialog->findChild<QCheckBox *>(QStringLiteral("includeSubFolders"));
    QVERIFY(include);
    QCOMPARE(include->text(), QStringLiteral("Include sub-folders"));
    include->setChecked(true);
    dialog->setDirectory(target);
    // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog *>(dialog)->accept();
  });
  QVERIFY(call.result != 0);
  QCOMPARE(title, QStringLiteral("Select Source Directories"));
  QCOMPARE(startedIn, QDir(start).absolutePath());
  QCOMPARE(QString::fromUtf8(call.buffer), QDir(target).absolutePath());
  QCOMPARE(call.include, 1);
  QCOMPARE(call.extra, -1);
}

void FolderChooserTest::cancelLeavesEverythingAlone() {
  Call call;
  QString startedIn;
  Choose(call, [&](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    QVERIFY(dialog);
    startedIn = dialog->directory().absolutePath();
    dialog->reject();
  });
  // The same values the Call started with, so a cancel has written neither a folder nor the check
  // box state.
  QCOMPARE(call.result, 0);
  QCOMPARE(call.buffer[0], '\0');
  QCOMPARE(call.include, 0);
  // An empty initial folder starts at home.
  QCOMPARE(startedIn, QDir::homePath());
}

// Over the centre of the owner, a window without a system frame like every window of the program.
void FolderChooserTest::opensOverTheOwnersCentre() {
  QWidget owner(nullptr, Qt::FramelessWindowHint);
  owner.setGeometry(200, 150, 716, 566);
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  Call call;
  QRect shown;
  // Driven directly because Choose() passes no owner.
  ModalDriver driver([&](QWidget *modal) {
    shown = modal->geometry();
    static_cast<QDialog *>(modal)->reject();
  });
  chooser_(&owner, "Select Source Directories", call.buffer, call.buffer, &call.include, &call.extra);
  const QPoint off = shown.center() - owner.geometry().center();
  // An invalid rectangle means that the driver never saw a dialog. One pixel is allowed for
  // because center() rounds to whole pixels: the owner's x centre is (200 + 915) / 2 = 557, not
  // 557.5.
  QVERIFY2(shown.isValid() && off.manhattanLength() <= 1,
           qPrintable(QString("%1,%2 off the centre").arg(off.x()).arg(off.y())));
}

// 259 and 260 lie on either side of the limit, which counts bytes without the terminator.
void FolderChooserTest::pathLengthLimit_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("259 bytes fit") << 259 << true;
  QTest::newRow("260 bytes refused") << 260 << false;
  QTest::newRow("far too long") << 600 << false;
}

void FolderChooserTest::pathLengthLimit() {
  QFETCH(int, length);
  QFETCH(bool, accepted);
  const QString folder = MakeFolderOfLength(temp_.path(), length);
  QVERIFY(!folder.isEmpty());
  // MakeFolderOfLength() counts characters while the limit is in bytes; the two would differ if
  // the temporary folder's path were not plain ASCII.
  QCOMPARE(QFile::encodeName(folder).size(), length);

  Call call;
  int tries = 0;
  QStringList messages;
  Choose(call, [&](QWidget *modal) {
    // With a box open over the chooser, the box is the active modal window. A refused folder
    // therefore goes: accept the folder (tries 1), close the box, reject the chooser (tries 2). An
    // accepted one ends after the first step, with no message.
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      messages << box->text();
      box->accept();
    } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
      // The refused folder leaves the chooser open; the user then gives up.
      if (tries++ == 0) {
        dialog->setDirectory(folder);
        static_cast<QDialog *>(dialog)->accept();
      } else {
        dialog->reject();
      }
    }
  });
  if (accepted) {
    QVERIFY(call.result != 0);
    QCOMPARE(QString::fromUtf8(call.buffer), folder);
    QVERIFY(messages.isEmpty());
  } else {
    QCOMPARE(call.result, 0);
    QCOMPARE(call.buffer[0], '\0');
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains(QStringLiteral("too long")));
    QCOMPARE(tries, 2);
  }
}

// Creates the QApplication that the widgets need. The .moc include below it is required because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(FolderChooserTest)
#include "folder_chooser_test.moc"
