// The batch list's rows: documents enter through the open-file dialog, the folder chooser and drops; each
// row owns a copy of the default settings completed with what its document needs.
#include "item_records.h"
#include "main_dlg.h"
#include "profile_file.h"
#include "program_folder.h"
#include "ui_main_dlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>

#include <sys/stat.h>

namespace {

constexpr int kPathBytes = 260; // the folder chooser's buffers and the settings file's folders
constexpr int kDestinationColumn = 4;
constexpr int kHandleSubItem = 4;

// Sub-item i of a row sits in column i + 1; the fifth lies past the columns the list shows.
int ColumnOf(int subItem) {
  return subItem + 1;
}

std::string SettingsIniPath() {
  return qv::ProgramFolder() + "Setting.ini";
}

QString WithSlash(QString folder) {
  if (!folder.endsWith('/'))
    folder += '/';
  return folder;
}

} // namespace

void TMainDlg::ConnectRowCommands() {
  OnClick(ui->addFile_btn, [this] { addFile_btnClick(); });
  OnClick(ui->addFolder_btn, [this] { addFolder_btnClick(); });
  OnClick(ui->convert_btn, [this] { convert_btnClick(); });
  OnClick(ui->stop_btn, [this] { stop_btnClick(); });
  const struct {
    const char *name;
    void (TMainDlg::*command)();
  } items[] = {{"LAddFiles", &TMainDlg::addFile_btnClick},
               {"LAddDir", &TMainDlg::addFolder_btnClick},
               {"LMakePDF", &TMainDlg::convert_btnClick}};
  for (const auto &item : items)
    if (QAction *action = List_Menu->findChild<QAction *>(item.name))
      connect(action, &QAction::triggered, this, item.command);
  connect(this, &TMainDlg::FilesDropped, this, &TMainDlg::AddDroppedFiles);
  chooseFiles = [this](const QString &initialFolder) {
    QFileDialog dialog(this, QString(), initialFolder, "PDF files (*.pdf);;All files(*.*)");
    dialog.setFileMode(QFileDialog::ExistingFiles);
    InterFaceEffect::CentreWhenShown(&dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
  };
}

int32_t TMainDlg::GetPdfPageCount(const char *path, const char *ownerPassword,
                                  const char *userPassword) const {
  if (!EngineOpen || !EngineGetPageCount || !EngineClose)
    return qv::ResultOtherFailure;
  const intptr_t handle = EngineOpen(path, ownerPassword, userPassword, MakeCallerToken());
  if (handle <= 0)
    return static_cast<int32_t>(handle);
  const int32_t pages = EngineGetPageCount(handle, MakeCallerToken());
  EngineClose(handle, MakeCallerToken());
  return pages;
}

void TMainDlg::AddPdfFile(const QString &path, bool multiPage) {
  const QByteArray bytes = path.toUtf8();
  if (bytes.isEmpty())
    return;
  const std::string password = qv::TextOf(defaultSettings.O_passWord);
  int32_t pages = GetPdfPageCount(bytes.constData(), password.c_str(), nullptr);
  if (pages < 0 && pages != qv::ResultPasswordRefused)
    return;
  if (pages == qv::ResultPasswordRefused)
    pages = GetPdfPageCount(bytes.constData(), nullptr, password.c_str());

  auto *row = new QTreeWidgetItem(ui->FileList);
  row->setIcon(0, Images.icon(QFileInfo(path)));
  row->setText(0, path);
  row->setText(ColumnOf(0), pages > 0 ? "ready" : "restricted");
  row->setText(ColumnOf(1), pages > 0 ? QString::number(pages) : "0");
  row->setText(ColumnOf(2), qv::ExtractPagesText(defaultSettings));
  const int32_t handle = NewItemRecord(path, pages);
  QString destination;
  if (pages > 0)
    destination = MakeDestinationText(qv::ItemRecords::Find(handle),
                                      qv::ExtractCountOf(defaultSettings, pages, multiPage), multiPage);
  row->setText(ColumnOf(3), destination);
  row->setText(ColumnOf(kHandleSubItem), QString::number(handle));
  ++rowCount;
  ShowItemCount();
}

int32_t TMainDlg::NewItemRecord(const QString &path, int32_t pageCount) {
  qv::ConvertParam record;
  qv::CopyRecord(record, defaultSettings);
  record.SourcePath = path.toStdString();
  record.Metadata = nameRule->ReadFileMetadata(record.SourcePath);
  record.PageCount = pageCount;
  record.OutputNames = new QStringList;
  return qv::ItemRecords::Add(record);
}

QString TMainDlg::MakeDestinationText(qv::ConvertParam *record, int extractCount, bool multiPage) {
  if (!record || extractCount < 1)
    return QString();
  record->ExtractCount = extractCount;
  const QString folder = QString::fromStdString(qv::OutputFolderText(*record));
  if (multiPage)
    return folder + QString::fromStdString(qv::BaseNameOf(record->SourcePath)) + ".tif";
  record->OutputNames->clear();
  nameRule->MakeNames(record->OutputNames, qv::TextOf(record->StartAt), qv::TextOf(record->Template),
                      record->ReplaceMode == 0, extractCount);
  const QStringList &names = *record->OutputNames;
  if (names.size() >= 2)
    return folder + names.first() + ".tif ~ " + folder + names.last() + ".tif";
  if (names.size() == 1)
    return folder + names.first() + ".tif";
  return folder;
}

int32_t TMainDlg::ItemRecordOf(const QString &text) {
  return qv::HandleOfText(text);
}

void TMainDlg::UpdateItemColumns(int row, const QString &status, const QString &pages, const QString &extract,
                                 const QString &destination) {
  QTreeWidgetItem *item = ui->FileList->topLevelItem(row);
  if (!item)
    return;
  const QString texts[] = {status, pages, extract, destination};
  for (int i = 0; i < 4; ++i)
    item->setText(ColumnOf(i), texts[i]);
}

void TMainDlg::FreeItemRecord(int32_t handle) {
  qv::ItemRecords::Free(handle);
}

void TMainDlg::FreeAllItemRecords() {
  QTreeWidget *list = ui->FileList;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    FreeItemRecord(ItemRecordOf(list->topLevelItem(i)->text(ColumnOf(kHandleSubItem))));
}

void TMainDlg::AddDroppedFiles(const QStringList &paths) {
  const bool multiPage = DefaultMultiPage();
  for (const QString &path : paths) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
      continue;
    if (S_ISDIR(status.st_mode))
      AddFolderTree(path, multiPage);
    else
      AddPdfFile(path, multiPage);
  }
}

void TMainDlg::AddFolderFiles(const QString &folder, bool multiPage) {
  const QString base = WithSlash(folder);
  const QStringList names = QDir(base).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  for (const QString &name : names) {
    QCoreApplication::processEvents();
    AddPdfFile(base + name, multiPage);
  }
}

void TMainDlg::AddFolderTree(const QString &folder, bool multiPage) {
  AddFolderFiles(folder, multiPage);
  const QString base = WithSlash(folder);
  // Linked folders are not followed: a link back up the tree would never end the walk.
  const QStringList names = QDir(base).entryList(
      QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Unsorted);
  for (const QString &name : names) {
    QCoreApplication::processEvents();
    AddFolderTree(base + name, multiPage);
  }
}

void TMainDlg::SetMainEnabled(bool enabled) {
  setEnabled(enabled);
}

bool TMainDlg::DefaultMultiPage() const {
  return defaultSettings.Tiff_IsAppend != 0;
}

void TMainDlg::ShowItemCount() {
  ui->file_count->setText("Count: " + QString::number(rowCount));
}

void TMainDlg::addFile_btnClick() {
  UndoRaise(ui->addFile_btn, addFileRaised);
  const bool multiPage = DefaultMultiPage();
  const QString initial =
      QString::fromStdString(qv::GetProfileString(SettingsIniPath(), "Other", "OpenFileDlg", qv::HomeFolder())
                                 .substr(0, kPathBytes - 1));
  const QStringList files = chooseFiles ? chooseFiles(initial) : QStringList();
  if (!files.isEmpty())
    AddChosenFiles(files, multiPage);
  SetMainEnabled(true);
}

void TMainDlg::AddChosenFiles(const QStringList &files, bool multiPage) {
  qv::WriteProfileString(SettingsIniPath(), "Other", "OpenFileDlg",
                         WithSlash(QFileInfo(files.first()).absolutePath()).toStdString());
  SetMainEnabled(false);
  for (const QString &file : files) {
    QCoreApplication::processEvents();
    AddPdfFile(file, multiPage);
  }
  ui->FileList->resizeColumnToContents(kDestinationColumn);
}

void TMainDlg::addFolder_btnClick() {
  UndoRaise(ui->addFolder_btn, addFolderRaised);
  if (!FolderChooser)
    return;
  char buffer[kPathBytes] = {};
  int32_t includeSubFolders = 0;
  int32_t extra = -1;
  if (FolderChooser(this, "Select Source Directories", buffer, buffer, &includeSubFolders, &extra) == 0)
    return;
  buffer[kPathBytes - 1] = '\0'; // whatever the chooser left there, the path ends inside the buffer
  const QString folder = QString::fromUtf8(buffer);
  const bool multiPage = DefaultMultiPage();
  SetMainEnabled(false);
  if (includeSubFolders == 1)
    AddFolderTree(folder, multiPage);
  else
    AddFolderFiles(folder, multiPage);
  SetMainEnabled(true);
  ui->FileList->resizeColumnToContents(kDestinationColumn);
}
