// The workers without a window: the page list of a record, and a run over a window and an engine of the
// test's own.
#include "convert_param.h"
#include "item_records.h"
#include "job_window.h"
#include "my_thread.h"

#include <QtTest>

#include <vector>

namespace {

// An engine whose documents all open and whose pages are noted, not written.
std::vector<int32_t> convertedPages;
intptr_t FakeOpen(const char *, const char *, const char *, int32_t) { return 1; }
int32_t FakeClose(intptr_t, int32_t) { return qv::ResultDone; }
int32_t FakeConvertPage(intptr_t, int32_t page, const char *, int32_t) {
  convertedPages.push_back(page);
  return qv::ResultDone;
}
int32_t FakeSetOption(intptr_t, int32_t, const char *, intptr_t, intptr_t, int32_t) {
  return qv::ResultDone;
}

class FakeWindow : public QObject, public JobWindow {
public:
  QStringList log, statuses, targets;
  bool finished = false;

  EngineCalls engineCalls() const override { return {FakeOpen, FakeClose, FakeConvertPage, FakeSetOption}; }
  QObject *uiContext() override { return this; }
  void AddLogLine(const QString &text) override { log << text; }
  void AddLogDateTime() override { log << "date"; }
  void ShowCurrentItem(int, const QString &, const QString &, const QString &) override {}
  void ShowCurrentTarget(const QString &text) override { targets << text; }
  void SetPageProgress(int, int) override {}
  void SetItemStatus(const QString &text, int row) override { statuses << QString::number(row) + " " + text; }
  void UpdateItemColumns(int, const QString &, const QString &, const QString &, const QString &) override {}
  void FinishRun() override { finished = true; }
  void SetApplyProgress(int, int) override {}
  void FinishApply() override {}
  std::vector<std::pair<int, QString>> SelectedRowsFrom(QTreeWidgetItem *) const override { return {}; }
  int32_t GetPdfPageCount(const char *, const char *, const char *) const override { return 0; }
};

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
    qv::ConvertParam record;
    qv::ClearRecord(record);
    record.PageCount = 7;
    record.PageRange = pageRange;
    record.Tiff_IsAppend = multiPage;
    qv::SetText(record.C_Pages, customPages.toStdString());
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
    qv::SetText(record.SourcePath, "/docs/a.pdf");
    record.OutputNames = new QStringList{"a0", "a1"};
    const int32_t handle = qv::ItemRecords::Add(record);
    convertedPages.clear();
    FakeWindow window;
    {
      MyThread worker(&window);
      worker.AddRunItem("0");
      worker.AddRunItem(QString::number(handle));
      worker.start();
      QTRY_VERIFY(window.finished);
    }
    qv::ItemRecords::Free(handle);
    QCOMPARE(convertedPages, (std::vector<int32_t>{1, 3}));
    QCOMPARE(window.targets, (QStringList{"/out/a0.tif", "/out/a1.tif"}));
    QCOMPARE(window.statuses, QStringList{"1 success"});
    QVERIFY(window.log.contains("SOURCE_PDF_FILE: [/docs/a.pdf]"));
    QVERIFY(window.log.contains("STATUS: [success]"));
  }
};

QTEST_MAIN(WorkersTest)
#include "workers_test.moc"
