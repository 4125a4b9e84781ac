// The batch list's operations on existing rows: sort, reorder, reset, delete, clear, keys, the selection
// information and opening a row, on a main window bound to the real engine in a program folder of its own.
#include "convert_param.h"
#include "forms.h"
#include "item_records.h"
#include "main_dlg.h"
#include "message_box.h"
#include "program_copy.h"
#include "program_folder.h"
#include "resource_bitmap.h"
#include "ui_main_dlg.h"

#include <QHeaderView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Drives the global MainDlg from outside: a test fills FileList through AddRow, acts by synthetic
// clicks and keys or by calling a handler, then compares rows, labels and the window's fields.
// Column 5 of a row holds the number of its record as text, which RecordOf turns back into the
// record. Letters and SelectedLetters squeeze the list into a string with one letter per row, so
// an order or a selection reads as "ACEBD". The helpers look MainDlg up on each call, so init()
// must have built the forms first. Questions from the window go to a ScopedMessageAnswerer, which
// records and answers them.
QTreeWidget *List() {
  return MainDlg->form()->FileList;
}

// A row as the add commands make it, with a record of its own; the caption's file need not exist.
QTreeWidgetItem *AddRow(const QString &caption, const QString &status = "ready", const QString &pages = "1",
                        const QString &extract = "All Pages", const QString &destination = QString()) {
  // Constructing the item with the list as its parent appends it as the last row and hands its
  // ownership to the list.
  auto *row = new QTreeWidgetItem(List());
  // The array order is the column order, 0 to 4: source, status, pages, extract pages,
  // destination.
  const QString texts[] = {caption, status, pages, extract, destination};
  for (int column = 0; column < 5; ++column)
    row->setText(column, texts[column]);
  // Text 5 lies behind the five displayed columns. It carries the handle that ItemRecordOf()
  // parses back, so a row without it cannot be traced to its record.
  row->setText(5, QString::number(MainDlg->NewItemRecord(caption, pages.toInt())));
  // The window keeps its row count apart from the tree. A row inserted here directly has to be
  // counted by hand, or rowCount and the count label would be too low.
  ++MainDlg->rowCount;
  return row;
}

// Rows "/d/A.pdf" ... named by the letters given.
void AddLetterRows(const QString &letters) {
  // Case is kept: the letter B gives "/d/B.pdf", which Select() and Letters() also see as "B".
  for (QChar letter : letters)
    AddRow(QStringLiteral("/d/%1.pdf").arg(letter));
}

// Each row's letter: the caption's file name without its extension.
QString Letters() {
  // completeBaseName() drops the folder and the last suffix, so "/d/A.pdf" adds "A". An empty list
  // gives an empty string.
  QString letters;
  for (int i = 0; i < List()->topLevelItemCount(); ++i)
    letters += QFileInfo(List()->topLevelItem(i)->text(0)).completeBaseName();
  return letters;
}

// Takes the rows in the order SelectedRows() returns them, so comparing with "BD" checks that
// order as well as the selection itself.
QString SelectedLetters() {
  QString letters;
  for (QTreeWidgetItem *row : MainDlg->SelectedRows())
    letters += QFileInfo(row->text(0)).completeBaseName();
  return letters;
}

// Replaces the selection without a mouse event, so no click handler runs. A row is taken when its
// base name occurs in the letters, compared with case; for "BD" that is B and D, and an empty
// string leaves nothing selected.
void Select(const QString &letters) {
  List()->clearSelection();
  for (int i = 0; i < List()->topLevelItemCount(); ++i)
    if (letters.contains(QFileInfo(List()->topLevelItem(i)->text(0)).completeBaseName()))
      List()->topLevelItem(i)->setSelected(true);
}

// Goes from the row's text through its handle to the record. The result is null when no record has
// that handle, so a caller that dereferences it needs a row that still owns one.
qv::ConvertParam *RecordOf(QTreeWidgetItem *row) {
  return qv::ItemRecords::Find(TMainDlg::ItemRecordOf(row->text(5)));
}

// Sends a real click to the header, so the window's own signal connections are tested too. The
// event goes to the viewport, which is the widget that receives mouse input in a Qt item view; 5
// pixels in from the section's left edge keeps off the border, where a press could start a column
// resize.
void ClickHeader(int column) {
  QHeaderView *header = List()->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each of its data rows,
// so no row sees the list, sort state or settings of the row before. The _data slots only fill the
// tables that QFETCH reads.
class ListOpsTest : public QObject {
  Q_OBJECT

private:
  // Lives as long as the test object, since the environment variable set in initTestCase() names
  // this folder for the whole run.
  QTemporaryDir config_;
  // Held by pointer so that cleanup() can delete the folder between tests, at a chosen point after
  // the forms are gone.
  std::unique_ptr<QTemporaryDir> program_;
  // Answers Cancel, so a question that a test did not expect changes nothing. deleteAndClear()
  // puts an answerer of its own in front of it.
  std::unique_ptr<qv::ScopedMessageAnswerer> answers_;
  std::unique_ptr<StartForms> forms_;

private slots:
  // Must run before the first StartForms: whatever looks up the configuration folder through
  // XDG_CONFIG_HOME then lands in the temporary folder and not in the user's own.
  void initTestCase() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
  }

  // The order matters. The folder is filled before it is announced, the answerer exists before the
  // forms can ask anything, and the forms are built last because they work with both.
  void init() {
    program_ = std::make_unique<QTemporaryDir>();
    QVERIFY(CopyProgramFolder(program_->path()));
    qv::SetProgramFolder(program_->path().toStdString());
    answers_ = std::make_unique<qv::ScopedMessageAnswerer>(QMessageBox::Cancel);
    forms_ = std::make_unique<StartForms>();
    // Replaced before show(), because the start-up checks run there and a failed one calls it. The
    // copied folder should pass them, so a call here fails the test.
    MainDlg->terminate = [] { QFAIL("the program folder is complete"); };
    MainDlg->show();
    // Header and row positions are used as click targets below, so the window has to be exposed
    // and laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(MainDlg));
  }

  // Undoes init() backwards: the forms go while their program folder and the answerer still exist,
  // and the folder is deleted only after them.
  void cleanup() {
    forms_.reset();
    answers_.reset();
    program_.reset();
    qv::SetProgramFolder("");
  }

  // The clicks column lists the header sections pressed one after another. The three rows are
  // added in the order c, B, a, which is none of the expected orders, so a sort that does nothing
  // fails in each row.
  void headerClicksSort_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("arrow"); // picture of the arrow shown on the last clicked column

    QTest::newRow("source A to Z") << QList<int>{0} << "aBc" << 0;
    QTest::newRow("source Z to A") << QList<int>{0, 0} << "cBa" << 1;
    // Folded, failure < ready < success gives a, B, c. Comparing with case would put "Ready"
    // before "failure" and yield "Bac".
    QTest::newRow("status A to Z, case folded") << QList<int>{1} << "aBc" << 0;
    QTest::newRow("status Z to A") << QList<int>{1, 1} << "cBa" << 1;
    // Pages compare as numbers: 30, 10, 2 gives a, c, B. As text, "2" would come before "10" in a
    // falling order and give "aBc". The first click here sorts downwards, unlike the other
    // columns.
    QTest::newRow("pages largest first") << QList<int>{2} << "acB" << 0;
    QTest::newRow("pages smallest first") << QList<int>{2, 2} << "Bca" << 1;
    QTest::newRow("extract pages") << QList<int>{3} << "Bca" << 0;
    // Without case, "/o/a" is a prefix of "/o/AB" and that one of "/o/abc", so the shorter text
    // comes first: B, c, a.
    QTest::newRow("destination, prefix first") << QList<int>{4} << "Bca" << 0;
    QTest::newRow("destination reversed") << QList<int>{4, 4} << "acB" << 1;
    // Pages is clicked first and status second; the direction does not carry over, so status
    // begins with A to Z and arrow 0.
    QTest::newRow("other column starts over") << QList<int>{2, 1} << "aBc" << 0;
  }

  void headerClicksSort() {
    QFETCH(QList<int>, clicks);
    QFETCH(QString, order);
    QFETCH(int, arrow);
    AddRow("/d/c.pdf", "success", "10", "All Pages", "/o/AB");
    AddRow("/d/B.pdf", "Ready", "2", "1-2", "/o/a");
    AddRow("/d/a.pdf", "failure", "30", "Odd Pages", "/o/abc");
    // Row 1 is B at this moment. It is selected before the sort to show that the selection follows
    // the row and not the position.
    List()->topLevelItem(1)->setSelected(true);
    for (int column : clicks)
      ClickHeader(column);
    QCOMPARE(Letters(), order);
    // The sort state and the column showing the arrow both have to name the section clicked last.
    QCOMPARE(MainDlg->sortColumn, clicks.last());
    QCOMPARE(MainDlg->SortArrowColumn(), clicks.last());
    // Pictures are compared as images, pixel by pixel, with the resource that belongs to the
    // expected direction.
    QCOMPARE(MainDlg->sortArrow.toImage(),
             qv::ResourceBitmap(arrow ? "SORTARROW_1" : "SORTARROW_0").toImage());
    QCOMPARE(SelectedLetters(), QString("B"));
    for (int i = 0; i < 3; ++i) // the records travel with their rows
      QCOMPARE(RecordOf(List()->topLevelItem(i))->SourcePath,
               List()->topLevelItem(i)->text(0).toStdString());
  }

  // Each row gives a start order, the selected letters and the order expected after one command.
  // The selected letters are listed in list order, which the moved rows must keep among
  // themselves.
  void reorder_data() {
    QTest::addColumn<QString>("command"); // "drag" onto the target's letter, "up", "down"
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("moved"); // the sort state is dropped only when rows moved

    // B and D are taken out, leaving ACE, and are put in behind the target E: ACEBD.
    QTest::newRow("drag onto a later row") << "drag"
                                           << "E"
                                           << "ABCDE"
                                           << "BD"
                                           << "ACEBD" << true;
    // A target that is itself selected stays where it is, and the other selected rows gather
    // behind it: D moves up to B, giving ABDCE.
    QTest::newRow("drag onto a selected row") << "drag"
                                              << "B"
                                              << "ABCDE"
                                              << "BD"
                                              << "ABDCE" << true;
    QTest::newRow("drop without target") << "drag"
                                         << ""
                                         << "ABCDE"
                                         << "BD"
                                         << "ABCDE" << false;
    // Each selected row changes places with the one above it: B passes A, then D passes C.
    QTest::newRow("up, single rows") << "up"
                                     << ""
                                     << "ABCD"
                                     << "BD"
                                     << "BADC" << true;
    // Adjacent selected rows move as one block, so A drops below both of them and B and C keep
    // their order.
    QTest::newRow("up, a block") << "up"
                                 << ""
                                 << "ABCD"
                                 << "BC"
                                 << "BCAD" << true;
    // A is already first, which holds back the whole command: C stays too, although it has B above
    // it to pass.
    QTest::newRow("up from the top") << "up"
                                     << ""
                                     << "ABCD"
                                     << "AC"
                                     << "ABCD" << false;
    QTest::newRow("down, single rows") << "down"
                                       << ""
                                       << "ABCD"
                                       << "AC"
                                       << "BADC" << true;
    // The same rule at the other end: D is last, so B does not move either.
    QTest::newRow("down from the bottom") << "down"
                                          << ""
                                          << "ABCD"
                                          << "BD"
                                          << "ABCD" << false;
    QTest::newRow("up, nothing selected") << "up"
                                          << ""
                                          << "ABCD"
                                          << ""
                                          << "ABCD" << false;
    QTest::newRow("down, nothing selected") << "down"
                                            << ""
                                            << "ABCD"
                                            << ""
                                            << "ABCD" << false;
  }

  void reorder() {
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(QString, rows);
    QFETCH(QString, selected);
    QFETCH(QString, order);
    QFETCH(bool, moved);
    AddLetterRows(rows);
    // All rows have the status "ready", so this sort leaves their order alone but sets sortColumn
    // to 1. The checks below can then tell a dropped sort state (-1) from a kept one.
    ClickHeader(1);
    Select(selected);
    if (command == "drag") {
      // Stays null when the target is empty, which stands for a drop on no row. The isEmpty() test
      // is needed because contains() is true for an empty string. Targets are capitals, so they
      // cannot match the small letters of "/d/" or ".pdf".
      QTreeWidgetItem *drop = nullptr;
      for (int i = 0; i < List()->topLevelItemCount(); ++i)
        if (!target.isEmpty() && List()->topLevelItem(i)->text(0).contains(target))
          drop = List()->topLevelItem(i);
      MainDlg->FileListDragDrop(drop);
    } else {
      QTest::mouseClick(command == "up" ? MainDlg->form()->up_btn : MainDlg->form()->dwon_btn,
                        Qt::LeftButton);
    }
    QCOMPARE(Letters(), order);
    QCOMPARE(SelectedLetters(), selected);
    // A manual move makes the list unsorted, so both values fall back to -1. A refused or empty
    // move must leave the sort on column 1.
    QCOMPARE(MainDlg->sortColumn, moved ? -1 : 1);
    QCOMPARE(MainDlg->SortArrowColumn(), moved ? -1 : 1);
    QCOMPARE(MainDlg->rowCount, int(rows.size()));
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      QTreeWidgetItem *row = List()->topLevelItem(i);
      // Checked before the dereference in the next line, so a row that lost its record fails the
      // test instead of crashing it.
      QVERIFY(RecordOf(row));
      QCOMPARE(RecordOf(row)->SourcePath, row->text(0).toStdString());
    }
  }

  // The limit counts selected rows, not rows in the list: 9999 still move and 10000 do not, in
  // both directions.
  void moveRefusesTenThousandRows_data() {
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("moves");
    QTest::newRow("up 9999") << true << 9999 << true;
    QTest::newRow("up 10000") << true << 10000 << false;
    QTest::newRow("down 9999") << false << 9999 << true;
    QTest::newRow("down 10000") << false << 10000 << false;
  }

  void moveRefusesTenThousandRows() {
    QFETCH(bool, up);
    QFETCH(int, selected);
    QFETCH(bool, moves);
    // Plain rows without records keep the setup short; moving never looks at records.
    QList<QTreeWidgetItem *> rows;
    // Makes 10001 rows, numbered 0 to 10000 in their text. Even with 10000 selected one row is
    // left to be passed, so a refusal cannot come from a lack of room.
    for (int i = 0; i <= 10000; ++i)
      rows.append(new QTreeWidgetItem(QStringList{QString::number(i)}));
    List()->addTopLevelItems(rows);
    // For the move up, row 0 stays unselected above the block; for the move down, the block starts
    // at 0 and row number "selected" stays free below it.
    const int first = up ? 1 : 0;
    QAbstractItemModel *model = List()->model();
    // One range selected through the model replaces thousands of setSelected() calls, each of
    // which would signal a change of its own.
    List()->selectionModel()->select(
        QItemSelection(model->index(first, 0), model->index(first + selected - 1, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    up ? MainDlg->up_btnClick() : MainDlg->dwon_btnClick();
    // Moving the block up lifts row 0 below it; moving it down lifts the row after it above it.
    const int lifted = up ? 0 : selected;
    // Up with 9999: rows 1 to 9999 shift to 0 to 9998 and row 0 lands at 9999. Down with 9999:
    // rows 0 to 9998 shift by one and row 9999 lands at 0. After a refusal the place still holds
    // its own number.
    const int landed = up ? selected : 0;
    QCOMPARE(List()->topLevelItem(landed)->text(0), QString::number(moves ? lifted : landed));
  }

  // Success and failure turn to "ready" in any case of letters, while "restricted" stays. The
  // sixth row is a failure left unselected, so it shows that reset touches selected rows only.
  void resetTurnsFinishedRowsReady() {
    const QStringList statuses{"success", "FAILURE", "Success", "restricted", "ready", "failure"};
    for (const QString &status : statuses)
      AddRow("/d/x.pdf", status);
    for (int i = 0; i < 5; ++i)
      List()->topLevelItem(i)->setSelected(true);
    QTest::mouseClick(MainDlg->form()->reset_btn, Qt::LeftButton);
    const QStringList expected{"ready", "ready", "ready", "restricted", "ready", "failure"};
    for (int i = 0; i < expected.size(); ++i)
      QCOMPARE(List()->topLevelItem(i)->text(1), expected[i]);
  }

  // "asked" tells whether the question must appear at all; "answer" is what it would get. "left"
  // lists the rows expected to remain, and with them the records that must survive.
  void deleteAndClear_data() {
    QTest::addColumn<QString>("command"); // "delete" or "clear"
    QTest::addColumn<QString>("rows");    // "-" is a row without a record
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("label");

    // The columns are declared as int, and Qt Test demands the same type in <<, so the button
    // values are turned into int first.
    const int ok = QMessageBox::Ok, cancel = QMessageBox::Cancel;
    // The answer would be OK, so if the window asked here, or deleted without asking, the test
    // would notice.
    QTest::newRow("delete, nothing selected") << "delete"
                                              << "ABC"
                                              << "" << ok << false << "ABC"
                                              << "Count: 3";
    QTest::newRow("delete, Cancel") << "delete"
                                    << "ABC"
                                    << "AC" << cancel << true << "ABC"
                                    << "Count: 3";
    QTest::newRow("delete, OK") << "delete"
                                << "ABC"
                                << "AC" << ok << true << "B"
                                << "Count: 1";
    // Three rows but a rowCount of 2, as the row without a record is not counted. Deleting A and
    // "-" must lower it by one only, to 1.
    QTest::newRow("delete, OK, a row without record") << "delete"
                                                      << "AB-"
                                                      << "A-" << ok << true << "B"
                                                      << "Count: 1";
    // With no rows the command ends before the question and before the label is written, so the
    // text "kept" survives.
    QTest::newRow("clear, empty list") << "clear"
                                       << ""
                                       << "" << ok << false << ""
                                       << "kept";
    QTest::newRow("clear, Cancel") << "clear"
                                   << "ABC"
                                   << "" << cancel << true << "ABC"
                                   << "Count: 3";
    QTest::newRow("clear, OK") << "clear"
                               << "ABC"
                               << "" << ok << true << ""
                               << "Count: 0";
  }

  void deleteAndClear() {
    QFETCH(QString, command);
    QFETCH(QString, rows);
    QFETCH(QString, selected);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, left);
    QFETCH(QString, label);
    // Kept as numbers because the row items may be deleted by the command; their records can still
    // be looked up by handle afterwards.
    QList<int32_t> handles;
    for (QChar letter : rows) {
      QTreeWidgetItem *row = AddRow(QStringLiteral("/d/%1.pdf").arg(letter));
      if (letter == '-') { // its record is not the row's: the handle text does not name one
        // Freed before the text is overwritten, since the text is where the handle is read from.
        qv::ItemRecords::Free(TMainDlg::ItemRecordOf(row->text(5)));
        row->setText(5, "0");
        --MainDlg->rowCount;
      }
      handles.append(TMainDlg::ItemRecordOf(row->text(5)));
    }
    if (rows.isEmpty())
      MainDlg->form()->file_count->setText("kept");
    else
      MainDlg->ShowItemCount();
    Select(selected);

    // Takes the questions of this test in place of answers_, so its list holds just what the
    // command below asked.
    qv::ScopedMessageAnswerer answers(static_cast<QMessageBox::StandardButton>(answer));
    QTest::mouseClick(command == "delete" ? MainDlg->form()->del_btn : MainDlg->form()->clear_btn,
                      Qt::LeftButton);
    QCOMPARE(answers.asked.size(), asked ? 1 : 0);
    if (asked) {
      const qv::MessageRequest &box = answers.asked.first();
      QCOMPARE(box.text, command == "delete" ? "Are you sure to delete selected item(s)?"
                                             : "Are you sure to clear all item(s)?");
      QCOMPARE(box.caption, QString("Quirevane"));
      QCOMPARE(box.icon, QMessageBox::Warning);
      QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
      QCOMPARE(box.owner.data(), static_cast<QWidget *>(MainDlg));
    }
    QCOMPARE(Letters(), left);
    QCOMPARE(MainDlg->form()->file_count->text(), label);
    // A record has to live exactly as long as its row: with "ABC" and "B" left, the handles of A
    // and C must find nothing. Handles not above 0 belong to the row without a record and are
    // skipped.
    for (int i = 0; i < rows.size(); ++i)
      if (handles[i] > 0)
        QCOMPARE(qv::ItemRecords::Find(handles[i]) != nullptr, left.contains(rows[i]));
  }

  void keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("status"); // file_status after the key

    const int ctrl = Qt::ControlModifier, none = Qt::NoModifier;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << false << true << "";
    // The keypad's decimal key deletes like Delete. It is told from the ordinary period only by
    // the keypad modifier, which the next row leaves out.
    QTest::newRow("keypad decimal") << int(Qt::Key_Period) << int(Qt::KeypadModifier) << false << true << "";
    QTest::newRow("period") << int(Qt::Key_Period) << none << false << false << "";
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << false << false << "Selected 3 files.";
    // An added Shift does not stop Ctrl+A.
    QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << int(ctrl | Qt::ShiftModifier) << false << false
                                  << "Selected 3 files.";
    QTest::newRow("Delete during a run") << int(Qt::Key_Delete) << none << true << false << "";
    QTest::newRow("Ctrl+A during a run") << int(Qt::Key_A) << ctrl << true << false << "";
  }

  void keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, busy);
    QFETCH(bool, asked);
    QFETCH(QString, status);
    AddLetterRows("ABC");
    // With one of three rows selected, "Selected 3 files." can only come from a selection that the
    // key has widened.
    Select("B");
    MainDlg->form()->file_status->setText(QString());
    MainDlg->busy = busy ? 1 : 0;
    List()->setFocus();
    QTest::keyClick(List(), static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
    // Reset before the comparisons, because a failing QCOMPARE returns at once and would leave the
    // window busy for cleanup().
    MainDlg->busy = 0;
    QCOMPARE(answers_->asked.size(), asked ? 1 : 0);
    QCOMPARE(MainDlg->form()->file_status->text(), status);
    QCOMPARE(Letters(), QString("ABC")); // the question was cancelled
  }

  // One selected row shows its own creation time and size text; several show their number and the
  // sum of their sizes; none empties both labels.
  void selectionInformation_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("size");
    QTest::newRow("none") << ""
                          << ""
                          << "";
    QTest::newRow("one") << "B"
                         << "Created Time: 03-04-2025 9:05:06"
                         << "512 KB";
    // 1048576 + 524288 + 0 = 1572864 bytes, which divided by 1048576 is 1.50.
    QTest::newRow("three") << "ABC"
                           << "Selected 3 files."
                           << "Size: 1.50 MB";
    // INT32_MAX + 1048576 bytes, summed without wrapping.
    QTest::newRow("two, beyond 32 bits") << "AD"
                                         << "Selected 2 files."
                                         << "Size: 2049.00 MB";
  }

  void selectionInformation() {
    QFETCH(QString, selected);
    QFETCH(QString, status);
    QFETCH(QString, size);
    AddLetterRows("ABCD");
    // Sizes of A, B, C and D in this order. B's text becomes 524288 / 1024 = "512 KB".
    const int32_t sizes[] = {1048576, 524288, 0, INT32_MAX};
    for (int i = 0; i < 4; ++i) {
      qv::FileMetadata &m = RecordOf(List()->topLevelItem(i))->Metadata;
      m.FileSize = sizes[i];
      qv::SetText(m.FileSizeText, std::to_string(sizes[i] / 1024) + " KB");
      qv::SetText(m.CreationTime, "03-04-2025 9:05:06");
    }
    // Without a text to remove, the row "none" could not tell cleared labels from labels left
    // alone.
    MainDlg->form()->file_status->setText("old");
    MainDlg->form()->file_size->setText("old");
    Select(selected);
    MainDlg->FileListClick();
    QCOMPARE(MainDlg->form()->file_status->text(), status);
    QCOMPARE(MainDlg->form()->file_size->text(), size);

    // A click in the list shows the same after the list has taken it.
    Select("");
    // The point lies in the first row. The label is awaited with QTRY_COMPARE since it is updated
    // only after the list has handled the click.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(MainDlg->form()->file_status->text(), QString("Created Time: 03-04-2025 9:05:06"));
  }

  // The order CBA would change under either command: a sort by source gives ABC, and a drop on the
  // first row puts A behind C.
  void busyIgnoresListCommands() {
    AddLetterRows("CBA");
    Select("A");
    MainDlg->form()->file_status->setText("old");
    MainDlg->busy = 1;
    ClickHeader(0);
    MainDlg->FileListDragDrop(List()->topLevelItem(0));
    MainDlg->FileListClick();
    MainDlg->busy = 0;
    QCOMPARE(Letters(), QString("CBA"));
    // sortColumn is 0 even before any sort, so it is the missing arrow, -1, that shows the header
    // click had no effect.
    QCOMPARE(MainDlg->sortColumn, 0);
    QCOMPARE(int(MainDlg->sortFlag), 0);
    QCOMPARE(MainDlg->SortArrowColumn(), -1);
    QCOMPARE(MainDlg->form()->file_status->text(), QString("old"));
  }

  // Preview opens the source whatever the status. Browse needs a success, in any case of letters,
  // and then picks by the record: the output file when appending, else the set output folder, else
  // the source's folder.
  void openRow_data() {
    QTest::addColumn<bool>("browse");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("append");
    QTest::addColumn<QString>("savePath"); // SaveMode 1 when given
    QTest::addColumn<QString>("opened");   // none when empty

    QTest::newRow("preview") << false << "failure" << 0 << ""
                             << "/d/x/doc.pdf";
    QTest::newRow("browse one file") << true << "SUCCESS" << 1 << ""
                                     << "/o/doc.tif";
    QTest::newRow("browse output folder") << true << "success" << 0 << "/out/"
                                          << "/out/";
    QTest::newRow("browse source folder") << true << "Success" << 0 << ""
                                          << "/d/x/";
    QTest::newRow("browse ready") << true << "ready" << 0 << ""
                                  << "";
    QTest::newRow("browse failure") << true << "failure" << 1 << ""
                                    << "";
    QTest::newRow("browse restricted") << true << "restricted" << 0 << ""
                                       << "";
  }

  void openRow() {
    QFETCH(bool, browse);
    QFETCH(QString, status);
    QFETCH(int, append);
    QFETCH(QString, savePath);
    QFETCH(QString, opened);
    QStringList urls;
    // Stands in for the desktop, so no viewer starts and the paths can be compared.
    MainDlg->openWithDesktop = [&urls](const QUrl &url) { urls.append(url.toLocalFile()); };
    QTreeWidgetItem *row = AddRow("/d/x/doc.pdf", status, "2", "All Pages", "/o/doc.tif");
    qv::ConvertParam *record = RecordOf(row);
    record->Tiff_IsAppend = append;
    record->SaveMode = savePath.isEmpty() ? 0 : 1;
    qv::SetText(record->SavePath, savePath.toStdString());

    // Called once with nothing selected, which must open nothing, and again after the row is
    // selected. The list then has to hold exactly one path, or none.
    browse ? MainDlg->BrowseClick() : MainDlg->PreviewClick();
    QVERIFY(urls.isEmpty()); // nothing selected
    row->setSelected(true);
    browse ? MainDlg->BrowseClick() : MainDlg->PreviewClick();
    QCOMPARE(urls, opened.isEmpty() ? QStringList() : QStringList{opened});
  }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated meta-object code has to be
// included below it; without that the slots would not link.
QTEST_MAIN(ListOpsTest)
#include "list_ops_test.moc"
