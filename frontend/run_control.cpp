// The main window's side of a conversion run: the Convert and Stop commands, the toolbars' two looks, the
// status bar while the worker converts, and the log file at the end.
#include "main_dlg.h"
#include "my_thread.h"
#include "program_folder.h"
#include "resource_bitmap.h"
#include "tcgauge.h"
#include "ui_main_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr int kStatusColumn = 1;
constexpr int kHandleColumn = 5;
constexpr int kLongestPath = 259;
constexpr int kMostFollowedRows = 500;

// The status text as the run compares it: without surrounding blanks and control characters.
QString StrippedStatus(const QString &text) {
  int first = 0;
  int last = static_cast<int>(text.size());
  while (first < last && text[first].unicode() <= ' ')
    ++first;
  while (last > first && text[last - 1].unicode() <= ' ')
    --last;
  return text.mid(first, last - first);
}

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

void TMainDlg::convert_btnClick() {
  QTreeWidget *list = ui->FileList;
  if (list->topLevelItemCount() == 0 || busy != 0)
    return;
  busy = 1;
  logLines->clear();
  SetToolbarState(false);
  auto *worker = new MyThread(this);
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem *row = list->topLevelItem(i);
    worker->AddRunItem(StrippedStatus(row->text(kStatusColumn)) == "ready" ? row->text(kHandleColumn) : "0");
  }
  runWorker = worker;
  worker->start();
}

void TMainDlg::stop_btnClick() {
  if (busy == 1 && runWorker)
    runWorker->requestInterruption();
}

void TMainDlg::closeEvent(QCloseEvent *event) {
  // The window manager's close (Alt+F4, its title bar) does what the greyed close button does during a run:
  // nothing. The user stops the run, which writes its log, and closes then.
  if (busy != 0) {
    event->ignore();
    QApplication::beep();
    return;
  }
  QWidget::closeEvent(event);
}

void TMainDlg::EndProgram() {
  if (busy == 0) {
    if (terminate)
      terminate();
    return;
  }
  endAfterRun_ = true;
  stop_btnClick();
}

void TMainDlg::SetToolbarState(bool idle) {
  Ui::MainDlg &f = *ui;
  f.convert_btn->setVisible(idle);
  f.convert_btn->setEnabled(idle);
  f.stop_btn->setVisible(!idle);
  f.stop_btn->setEnabled(!idle);
  const struct {
    QLabel *image;
    const char *idleBitmap;
    const char *runningBitmap;
  } images[] = {
      {f.addFile_btn, "ADD_F", "ADD_F1"},
      {f.addFolder_btn, "ADD_D", "ADD_D1"},
      {f.setting_btn, "SETTINGS", "SETTINGS1"},
      {f.reset_btn, "RESET", "RESET1"},
      {f.up_btn, "UP", "UP1"},
      {f.dwon_btn, "DOWN", "DOWN1"},
      {f.edit_btn, "EDIT", "EDIT1"},
      {f.del_btn, "DEL", "DEL1"},
      {f.clear_btn, "CLEAR", "CLEAR1"},
  };
  for (const auto &i : images)
    i.image->setEnabled(idle);
  for (const auto &i : images)
    qv::LoadResourcePicture(i.image, idle ? i.idleBitmap : i.runningBitmap);
  f.ImgExit->setEnabled(idle);
  f.FileList->setContextMenuPolicy(idle ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

void TMainDlg::AddLogLine(const QString &text) {
  logLines->append(text);
}

void TMainDlg::AddLogDateTime() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  const QString date = QString::asprintf("%d-%02d-%02d", d.year(), d.month(), d.day());
  const QString time = QString::asprintf("%d:%02d:%02d", t.hour(), t.minute(), t.second());
  logLines->append("DATE_TIME: [" + date + " " + time + "] ");
  logLines->append(QString());
}

void TMainDlg::ShowCurrentItem(int row, const QString &path, const QString &creationTime,
                               const QString &sizeText) {
  Ui::MainDlg &f = *ui;
  f.status_from->setText(path);
  f.file_status->setText("Created Time: " + creationTime);
  f.file_size->setText(sizeText);
  const int rows = f.FileList->topLevelItemCount();
  f.status_ItemsProgress->setProgress(rows > 0 ? row * 100 / rows : 0);
  ScrollToItem(row, rows);
}

void TMainDlg::ShowCurrentTarget(const QString &text) {
  ui->status_to->setText(text);
}

void TMainDlg::SetPageProgress(int done, int total) {
  ui->status_singleProgress->setProgress(done * 100 / std::max(1, total));
}

void TMainDlg::SetItemStatus(const QString &text, int row) {
  if (QTreeWidgetItem *item = ui->FileList->topLevelItem(row))
    item->setText(kStatusColumn, text);
}

void TMainDlg::ScrollToItem(int row, int count) {
  QTreeWidget *list = ui->FileList;
  if (row > count || row < 0 || count > kMostFollowedRows)
    return;
  QTreeWidgetItem *item = list->topLevelItem(row);
  if (!item)
    return;
  const QRect bounds = list->visualItemRect(item);
  if (bounds.top() < 0 || bounds.bottom() >= list->viewport()->height()) {
    // The row above at the top, so the row sits one row below it; near the end the list stops scrolling
    // earlier, and the row is then brought wholly into view from below.
    list->scrollToItem(row > 0 ? list->topLevelItem(row - 1) : item, QAbstractItemView::PositionAtTop);
    list->scrollToItem(item, QAbstractItemView::EnsureVisible);
  }
  list->clearSelection();
  item->setSelected(true);
  list->viewport()->repaint();
}

void TMainDlg::FinishRun() {
  // The worker's last log line is in once its thread has ended.
  std::unique_ptr<QThread> worker(runWorker.data());
  runWorker = nullptr;
  if (worker)
    worker->wait();
  if (defaultSettings.Record_Log != 0)
    WriteLogFile(QString::fromStdString(qv::TextOf(defaultSettings.LogPath)));
  SetToolbarState(true);
  ui->status_from->setText(QString());
  ui->status_to->setText(QString());
  ui->status_singleProgress->setProgress(0);
  ui->status_ItemsProgress->setProgress(0);
  busy = 0;
  if (std::exchange(endAfterRun_, false) && terminate)
    terminate();
}

void TMainDlg::WriteLogFile(const QString &folder) {
  // Without a folder of its own the log goes beside the program, with "Setting.ini".
  QString path = folder.isEmpty() ? QString::fromStdString(qv::ProgramFolder()) : folder;
  if (!path.endsWith('/'))
    path += '/';
  ForceDirectories(path);
  path += "Quirevane.log";
  const QByteArray name = QFile::encodeName(path);
  if (name.size() > kLongestPath)
    return;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.constData(), "a+"));
  if (!file)
    return;
  for (const QString &line : *logLines) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), file.get());
    std::fputc('\n', file.get());
  }
}

void TMainDlg::ForceDirectories(const QString &path) {
  if (path.isEmpty())
    return;
  const QString full = path.endsWith('/') ? path : path + '/';
  for (int at = full.indexOf('/'); at >= 0; at = full.indexOf('/', at + 1)) {
    const QString level = full.left(at);
    if (!level.isEmpty() && QFile::encodeName(level).size() <= kLongestPath)
      QDir().mkdir(level);
  }
}
