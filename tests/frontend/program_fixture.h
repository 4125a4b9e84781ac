// The main window over the real engine library, in a program folder of the test's own: the build's libraries
// and data files are copied there, the documents go to a folder beside it, message boxes are answered OK.
#pragma once

#include "convert_param.h"
#include "forms.h"
#include "main_dlg.h"
#include "message_box.h"
#include "program_copy.h"
#include "program_folder.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class ProgramFixture {
public:
  // For initTestCase(): the desktop settings of the run stay in a folder of its own.
  void UsePrivateConfig() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
  }

  // For init(): a failed check fails the test case (see QTest::currentTestFailed).
  void Start() {
    program_ = std::make_unique<QTemporaryDir>();
    QVERIFY(CopyProgramFolder(program_->path()));
    qv::SetProgramFolder(program_->path().toStdString());
    docs_ = std::make_unique<QTemporaryDir>();
    dir = docs_->path() + "/";
    answers = std::make_unique<qv::ScopedMessageAnswerer>();
    forms_ = std::make_unique<StartForms>();
    MainDlg->terminate = [] { QFAIL("the program folder is complete"); };
    MainDlg->show();
    QVERIFY(answers->asked.isEmpty());
  }

  void Stop() {
    forms_.reset();
    answers.reset();
    docs_.reset();
    program_.reset();
    qv::SetProgramFolder("");
  }

  QString Doc(const QString &name) const { return dir + name; }
  QString ProgramPath() const { return program_->path(); }
  void CopyFixture(const char *fixture, const QString &as) {
    QDir().mkpath(QFileInfo(as).absolutePath());
    QVERIFY(QFile::copy(QString(QV_FIXTURES_DIR) + "/" + fixture, as));
  }

  QString dir; // the documents' folder, ending with "/"
  std::unique_ptr<qv::ScopedMessageAnswerer> answers;

private:
  QTemporaryDir config_;
  std::unique_ptr<QTemporaryDir> program_;
  std::unique_ptr<QTemporaryDir> docs_;
  std::unique_ptr<StartForms> forms_;
};

// A run's log lines against the expected ones, where "*" stands for a date line.
inline void CompareLogLines(const QStringList &log, const QStringList &expected) {
  QCOMPARE(log.size(), expected.size());
  const QRegularExpression date(R"(^DATE_TIME: \[\d{4}-\d\d-\d\d \d{1,2}:\d\d:\d\d\] $)");
  for (int i = 0; i < expected.size(); ++i) {
    if (expected[i] == "*")
      QVERIFY2(date.match(log[i]).hasMatch(), qPrintable(log[i]));
    else
      QCOMPARE(log[i], expected[i]);
  }
}

// The columns of a table of settings cases: a document, the settings a row of it gets, and what the row shows.
inline void AddSettingsCaseColumns() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("pageRange");
  QTest::addColumn<QString>("customPages");
  QTest::addColumn<bool>("multiPage");
  QTest::addColumn<QString>("savePath"); // SaveMode 1 when given
  QTest::addColumn<QString>("password");
  QTest::addColumn<QStringList>("texts"); // status, pages, extract pages, destination ("@" = docs folder)
  QTest::addColumn<int>("pageCount");
  QTest::addColumn<int>("extractCount");
}

// The current case's settings put into record.
inline void SetCaseSettings(qv::ConvertParam &record) {
  QFETCH(int, pageRange);
  QFETCH(QString, customPages);
  QFETCH(bool, multiPage);
  QFETCH(QString, savePath);
  QFETCH(QString, password);
  record.PageRange = pageRange;
  qv::SetText(record.C_Pages, customPages.toStdString());
  record.Tiff_IsAppend = multiPage ? 1 : 0;
  record.SaveMode = savePath.isEmpty() ? 0 : 1;
  qv::SetText(record.SavePath, savePath.toStdString());
  qv::SetText(record.O_passWord, password.toStdString());
}
