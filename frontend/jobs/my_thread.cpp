#include "my_thread.h"

#include "item_records.h"
#include "range_analyzer.h"

#include <QMetaObject>

MyThread::MyThread(JobWindow *main)
    : main_(main), open_(main->engineCalls().open), close_(main->engineCalls().close),
      convertPage_(main->engineCalls().convertPage), setOption_(main->engineCalls().setOption) {}

MyThread::~MyThread() {
  wait();
}

void MyThread::AddRunItem(const QString &text) {
  runItems_.append(text);
}

void MyThread::OnUiThread(std::function<void()> change) {
  QMetaObject::invokeMethod(main_->uiContext(), std::move(change), Qt::QueuedConnection);
}

void MyThread::run() {
  ConvertAll();
  JobWindow *main = main_;
  OnUiThread([main] { main->FinishRun(); });
}

void MyThread::ConvertAll() {
  for (int i = 0; i < runItems_.size() && !isInterruptionRequested(); ++i) {
    const qv::ConvertParam *record = qv::ItemRecords::Find(qv::HandleOfText(runItems_[i]));
    if (!record)
      continue;
    const DocumentResult done = ConvertDocument(*record, i);
    QString status = "failure";
    QString message = "Message: [Damaged or restricted pdf file.]";
    if (done.code == 1 && done.pages == 0) {
      message = "Message: [No pages to convert.]";
    } else if (done.code == 1 && done.notWritten > 0) {
      message = QString("Message: [%1 of %2 pages could not be written.]").arg(done.notWritten).arg(done.pages);
    } else if (done.code == 1) {
      status = "success";
      message = "Message: [Conversion success.]";
    } else if (done.code == 2) {
      message = "Message: [Conversion be stopped.]";
    }
    main_->AddLogLine("STATUS: [" + status + "]");
    main_->AddLogLine(message);
    JobWindow *main = main_;
    OnUiThread([main, status, i] { main->SetItemStatus(status, i); });
    main_->AddLogDateTime();
  }
}

std::vector<int32_t> MyThread::PageList(const qv::ConvertParam &record) {
  const int32_t n = record.PageCount;
  std::vector<int32_t> pages;
  switch (record.PageRange) {
  case 0:
    for (int32_t page = 1; page <= n; ++page)
      pages.push_back(page);
    break;
  case 1:
    for (int32_t page = 2; page <= n; page += 2)
      pages.push_back(page);
    break;
  case 2:
    for (int32_t page = 1; page <= n; page += 2)
      pages.push_back(page);
    break;
  case 3:
    pages.push_back(1);
    break;
  case 4:
    pages.push_back(n);
    break;
  case 5: {
    qv::CQVRangeAnalyzer analyzer;
    const std::string text = qv::TextOf(record.C_Pages);
    if (analyzer.Analyze(text.c_str(), n, record.Tiff_IsAppend != 0 ? 1 : 0))
      for (int k = analyzer.GetPageCount(); k > 0; --k)
        pages.push_back(analyzer.NextPage());
    break;
  }
  default:
    break;
  }
  return pages;
}

void MyThread::SetOptions(intptr_t handle, const qv::ConvertParam &r) {
  auto set = [&](int32_t code, intptr_t value, const char *text = nullptr) {
    setOption_(handle, code, text, value, 0, MakeCallerToken());
  };
  const std::string savePath = qv::TextOf(r.SavePath);
  if (r.SaveMode != 0)
    set(qv::OptOutputFolder, 0, savePath.c_str());
  set(qv::OptZoom, r.PageZoom);
  set(qv::OptOutputKind, 7);
  // A hand-edited colour index outside the four choices is sent as full colour.
  const int32_t bits[] = {24, 8, 4, 1};
  set(qv::OptBitsPerPixel, r.BitCount >= 0 && r.BitCount <= 3 ? bits[r.BitCount] : 24);
  if (r.Grayscale == 0)
    set(qv::OptGrayscale, 1);
  set(qv::OptDpiX, r.Dpi_X);
  set(qv::OptDpiY, r.Dpi_Y);
  set(qv::OptJpegQuality, r.Tiff_Jpg_Quality);
  set(qv::OptCompression, r.Tiff_Compress);
  set(qv::OptMultiPage, r.Tiff_IsAppend);
  if (r.C_ImgSize != 0) {
    set(qv::OptWidth, r.C_ImgSizeW);
    set(qv::OptHeight, r.C_ImgSizeH);
  }
  if (r.C_ImgRotate != 0)
    set(qv::OptRotation, r.C_ImgAngle);
}

MyThread::DocumentResult MyThread::ConvertDocument(const qv::ConvertParam &record, int row) {
  const std::string &source = record.SourcePath;
  const std::string password = qv::TextOf(record.O_passWord);
  main_->AddLogLine(QString::fromStdString("SOURCE_PDF_FILE: [" + source + "]"));
  if (!open_ || !close_ || !convertPage_ || !setOption_)
    return {qv::ResultOtherFailure}; // an unbound engine opens nothing
  intptr_t handle = open_(source.c_str(), password.c_str(), nullptr, MakeCallerToken());
  if (handle <= 0)
    handle = open_(source.c_str(), nullptr, password.c_str(), MakeCallerToken());
  if (handle <= 0)
    return {static_cast<int32_t>(handle)};

  JobWindow *main = main_;
  const QString path = QString::fromStdString(source);
  const QString created = QString::fromStdString(qv::TextOf(record.Metadata.CreationTime));
  const QString size = QString::fromStdString(qv::TextOf(record.Metadata.FileSizeText));
  OnUiThread([main, row, path, created, size] { main->ShowCurrentItem(row, path, created, size); });
  SetOptions(handle, record);

  const bool multi = record.Tiff_IsAppend != 0;
  const std::vector<int32_t> pages = PageList(record);
  const QString folder = QString::fromStdString(qv::OutputFolderText(record));
  main_->AddLogLine("DESTINATION_DIR: [" + folder + "]");
  const QString multiTarget = folder + QString::fromStdString(qv::BaseNameOf(source)) + ".tif";
  const QStringList names = record.OutputNames ? *record.OutputNames : QStringList();
  const int count = static_cast<int>(pages.size());
  DocumentResult result{1, 0, count};
  for (int k = 0; k < count; ++k) {
    if (isInterruptionRequested()) {
      result.code = 2;
      break;
    }
    // A page without a name of its own is not converted, so it counts as not written too.
    int32_t pageResult = qv::ResultPageNotWritten;
    if (multi) {
      OnUiThread([main, multiTarget] { main->ShowCurrentTarget(multiTarget); });
      pageResult = convertPage_(handle, pages[k], nullptr, MakeCallerToken());
    } else if (k < names.size()) {
      // The list code keeps one name per page; a page without one is left out rather than written over
      // another page's file under the engine's default name.
      const QString target = folder + names[k] + ".tif";
      OnUiThread([main, target] { main->ShowCurrentTarget(target); });
      const QByteArray name = names[k].toUtf8();
      pageResult = convertPage_(handle, pages[k], name.constData(), MakeCallerToken());
    }
    if (pageResult != qv::ResultDone)
      result.notWritten += 1;
    OnUiThread([main, k, count] { main->SetPageProgress(k + 1, count); });
  }
  close_(handle, MakeCallerToken());
  return result;
}
