// The workers without a window: the page list of a record, a run and a settings apply over a window and an
// engine of the test's own.
#include "convert_param.h"
#include "item_records.h"
#include "job_window.h"
#include "my_thread.h"
#include "t_modify.h"

#include <QtTest>

#include <vector>

namespace {

// An engine whose documents all open and whose pages are noted, not written. The even pages of a document
// whose name holds "full" cannot be written, as on a disk that is full.
constexpr intptr_t kFullDisk = 2;
std::vector<int32_t> convertedPages;
intptr_t FakeOpen(const char *path, const char *, const char *, int32_t) {
  return QString(path).contains("full") ? kFullDisk : 1;
}
int32_t FakeClose(intptr_t, int32_t) { return qv::ResultDone; }
int32_t FakeConvertPage(intptr_t handle, int32_t page, const char *, int32_t) {
  convertedPages.push_back(page);
  return handle == kFullDisk && page % 2 == 0 ? qv::ResultPageNotWritten : qv::ResultDone;
}
int32_t FakeSetOption(intptr_t, int32_t, const char *, intptr_t, intptr_t, int32_t) {
  return qv::ResultDone;
}

class FakeWindow : public QObject, public JobWindow {
public:
  QStringList log, statuses, targets, columns;
  bool finished = false;
  std::vector<std::pair<int, QString>> selected; // the rows a settings apply is handed
  int askedFrom = -2;

  EngineCalls engineCalls() const override { return {FakeOpen, FakeClose, FakeConvertPage, FakeSetOption}; }
  QObject *uiContext() override { return this; }
  void AddLogLine(const QString &text) override { log << text; }
  void AddLogDateTime() override { log << "date"; }
  void ShowCurrentItem(int, const QString &, const QString &, const QString &) override {}
  void ShowCurrentTarget(const QString &text) override { targets << text; }
  void SetPageProgress(int, int) override {}
  void SetItemStatus(const QString &text, int row) override { statuses << QString::number(row) + " " + text; }
  void UpdateItemColumns(int row, const QString &status, const QString &pages, const QString &extract,
                         const QString &destination) override {
    columns << QStringList{QString::number(row), status, pages, extract, destination}.join(' ');
  }
  void FinishRun() override { finished = true; }
  void SetApplyProgress(int, int) override {}
  void FinishApply() override {}
  std::vector<std::pair<int, QString>> SelectedRowsFrom(int firstRow) const override {
    const_cast<FakeWindow *>(this)->askedFrom = firstRow;
    return selected;
  }
  int32_t GetPdfPageCount(const char *, const char *, const char *) const override { return 0; }
};

// A record of pageCount pages with a page selection.
qv::ConvertParam PagedRecord(int pageCount, int pageRange, const QString &customPages, bool multiPage) {
  qv::ConvertParam record;
  qv::ClearRecord(record);
  record.PageCount = pageCount;
  record.PageRange = pageRange;
  record.Tiff_IsAppend = multiPage;
  qv::SetText(record.C_Pages, customPages.toStdString());
  return record;
}

// One run of a worker over the rows, to its end.
void RunRows(FakeWindow &window, const QStringList &rows) {
  convertedPages.clear();
  MyThread worker(&window);
  for (const QString &row : rows)
    worker.AddRunItem(row);
  worker.start();
  QTRY_VERIFY(window.finished);
}

} // namespace

class WorkersTest : public QObject {
  Q_OBJECT

private slots:
  void pageLists_data() {
    QTest::addColumn<int>("pageRange");
    QTest::addColumn<QString>("customPages");
    QTest::addColumn<bool>("multiPage");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("all") << 0 << "" << false << QList<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("even") << 1 << "" << false << QList<int>{2, 4, 6};
    QTest::newRow("odd") << 2 << "" << false << QList<int>{1, 3, 5, 7};
    QTest::newRow("first") << 3 << "" << false << QList<int>{1};
    QTest::newRow("last") << 4 << "" << false << QList<int>{7};
    QTest::newRow("custom") << 5 << "1,1,2" << false << QList<int>{1, 2};
    QTest::newRow("custom multi-page") << 5 << "1,1,2" << true << QList<int>{1, 1, 2};
    QTest::newRow("custom that no longer parses") << 5 << "x" << false << QList<int>{};
    QTest::newRow("unknown selection") << 9 << "" << false << QList<int>{};
  }
  void pageLists() {
    QFETCH(int, pageRange);
    QFETCH(QString, customPages);
    QFETCH(bool, multiPage);
    QFETCH(QList<int>, pages);
    const qv::ConvertParam record = PagedRecord(7, pageRange, customPages, multiPage);
    const std::vector<int32_t> list = MyThread::PageList(record);
    QCOMPARE(QList<int>(list.begin(), list.end()), pages);
  }

  // The run reaches the window only through its interface: the skipped row is left alone, the other row's
  // pages go to the engine under the row's names, and the status and the run's end arrive on this thread.
  void runReportsThroughTheWindow() {
    qv::ConvertParam record;
    qv::ClearRecord(record);
    record.PageCount = 3;
    record.PageRange = 2; // odd pages
    record.SaveMode = 1;
    qv::SetText(record.SavePath, "/out/");
    record.SourcePath = "/docs/a.pdf";
    record.OutputNames = new QStringList{"a0", "a1"};
    const int32_t handle = qv::ItemRecords::Add(record);
    FakeWindow window;
    RunRows(window, {"0", QString::number(handle)});
    qv::ItemRecords::Free(handle);
    QCOMPARE(convertedPages, (std::vector<int32_t>{1, 3}));
    QCOMPARE(window.targets, (QStringList{"/out/a0.tif", "/out/a1.tif"}));
    QCOMPARE(window.statuses, QStringList{"1 success"});
    QVERIFY(window.log.contains("SOURCE_PDF_FILE: [/docs/a.pdf]"));
    QVERIFY(window.log.contains("STATUS: [success]"));
  }

  // A row ends "failure" when one of its pages was not written or it has none to convert; its other pages
  // are still converted. A row whose every page was written still ends "success".
  void rowEndings_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("pageRange");
    QTest::addColumn<QString>("customPages");
    QTest::addColumn<bool>("multiPage");
    QTest::addColumn<QList<int>>("converted");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("every page written") << "/docs/a.pdf" << 0 << "" << false << QList<int>{1, 2, 3, 4}
                                        << "success" << "Message: [Conversion success.]";
    QTest::newRow("pages not written") << "/docs/full.pdf" << 0 << "" << false << QList<int>{1, 2, 3, 4}
                                       << "failure" << "Message: [2 of 4 pages could not be written.]";
    QTest::newRow("every page not written") << "/docs/full.pdf" << 1 << "" << false << QList<int>{2, 4}
                                            << "failure" << "Message: [2 of 2 pages could not be written.]";
    QTest::newRow("multi-page file") << "/docs/full.pdf" << 5 << "2-3" << true << QList<int>{2, 3} << "failure"
                                     << "Message: [1 of 2 pages could not be written.]";
    QTest::newRow("no pages to convert") << "/docs/a.pdf" << 5 << "x" << false << QList<int>{} << "failure"
                                         << "Message: [No pages to convert.]";
  }
  void rowEndings() {
    QFETCH(QString, source);
    QFETCH(int, pageRange);
    QFETCH(QString, customPages);
    QFETCH(bool, multiPage);
    QFETCH(QList<int>, converted);
    QFETCH(QString, status);
    QFETCH(QString, message);
    qv::ConvertParam record = PagedRecord(4, pageRange, customPages, multiPage);
    record.SourcePath = source.toStdString();
    record.OutputNames = new QStringList{"p1", "p2", "p3", "p4"};
    const int32_t handle = qv::ItemRecords::Add(record);
    FakeWindow window;
    RunRows(window, {QString::number(handle)});
    qv::ItemRecords::Free(handle);
    QCOMPARE(QList<int>(convertedPages.begin(), convertedPages.end()), converted);
    QCOMPARE(window.statuses, QStringList{"0 " + status});
    const qsizetype at = window.log.indexOf("STATUS: [" + status + "]");
    QVERIFY(at >= 0);
    QCOMPARE(window.log.value(at + 1), message);
  }

  // The settings apply asks the window for the selected rows from its first row on, gives each row's record
  // the new settings but keeps its document, and sends the row's texts back by row index; a row without a
  // record is passed over.
  void applyReachesTheRowsThroughTheWindow() {
    qv::ConvertParam row = PagedRecord(4, 0, "", false);
    row.SourcePath = "/docs/a.pdf";
    const int32_t handle = qv::ItemRecords::Add(row);
    FakeWindow window;
    window.selected = {{2, "0"}, {5, QString::number(handle)}};
    {
      TModify worker(&window);
      worker.InitModify(PagedRecord(0, 3, "", true)); // the first page into one file
      worker.SetItemCount(2);
      worker.firstRow = 2;
      worker.Resume();
    }
    QCoreApplication::processEvents(); // the row texts the worker queued
    const qv::ConvertParam applied = *qv::ItemRecords::Find(handle);
    qv::ItemRecords::Free(handle);
    QCOMPARE(window.askedFrom, 2);
    // The window's engine opens no document here, so the row counts as restricted.
    QCOMPARE(window.columns, QStringList{"5 restricted 0 First Page /docs/a.tif"});
    QCOMPARE(applied.PageRange, 3);
    QCOMPARE(applied.SourcePath, std::string("/docs/a.pdf"));
  }
};

QTEST_MAIN(WorkersTest)
#include "workers_test.moc"
