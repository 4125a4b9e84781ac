#include "t_modify.h"

#include "engine_interface.h"
#include "item_records.h"
#include "job_window.h"
#include "name_rule.h"

#include <QMetaObject>

TModify::TModify(JobWindow *main) : main_(main) {}

TModify::~TModify() { wait(); }

void TModify::InitModify(qv::ConvertParam newSettings) { qv::CopyRecord(settings, newSettings); }

void TModify::SetItemCount(int32_t count) { itemCount = count; }

int32_t TModify::ItemRecordOf(const QString &text) { return qv::HandleOfText(text); }

void TModify::Resume() {
  walk_ = main_->SelectedRowsFrom(firstRow);
  start();
}

void TModify::run() {
  ApplyToItems();
  firstRow = -1;
  main_->FinishApply();
}

void TModify::ApplyToItems() {
  QStringList texts;
  int done = 0;
  for (const auto &[row, handleText] : walk_) {
    const int32_t handle = ItemRecordOf(handleText);
    qv::ConvertParam *record = qv::ItemRecords::Find(handle);
    if (handle <= 0 || !record)
      continue;
    ++done;
    ApplySettingsToItem(*record);
    MakeItemColumns(*record, texts);
    JobWindow *main = main_;
    // Queued in order, so every row's texts are in place before the dialog's close is.
    QMetaObject::invokeMethod(
        main->uiContext(), [main, row, texts] { main->UpdateItemColumns(row, texts[0], texts[1], texts[2], texts[3]); },
        Qt::QueuedConnection);
    main_->SetApplyProgress(done, itemCount);
  }
}

void TModify::ApplySettingsToItem(qv::ConvertParam &record) const {
  QStringList *names = record.OutputNames;
  const qv::FileMetadata metadata = record.Metadata;
  std::string source = std::move(record.SourcePath);
  qv::CopyRecord(record, settings);
  record.OutputNames = names;
  record.Metadata = metadata;
  record.SourcePath = std::move(source);

  const std::string &path = record.SourcePath;
  const std::string password = qv::TextOf(record.O_passWord);
  int32_t pages = main_->GetPdfPageCount(path.c_str(), password.c_str(), nullptr);
  if (pages == qv::ResultPasswordRefused)
    pages = main_->GetPdfPageCount(path.c_str(), nullptr, password.c_str());
  record.PageCount = pages;
  if (pages <= 0)
    return;
  const bool multiPage = record.Tiff_IsAppend != 0;
  record.ExtractCount = qv::ExtractCountOf(record, pages, multiPage);
  if (multiPage || !names)
    return;
  qv::NameRule rule;
  const qv::FileMetadata &m = record.Metadata;
  rule.SetFileMetadata(qv::TextOf(m.FileName), qv::TextOf(m.FileType), qv::TextOf(m.FileSizeText),
                       qv::TextOf(m.CreationTime), qv::TextOf(m.LastAccessTime), qv::TextOf(m.LastWriteTime));
  names->clear();
  rule.MakeNames(names, qv::TextOf(record.StartAt), qv::TextOf(record.Template), record.ReplaceMode == 0,
                 record.ExtractCount);
}

void TModify::MakeItemColumns(const qv::ConvertParam &record, QStringList &texts) {
  texts.clear();
  const QString folder = QString::fromStdString(qv::OutputFolderText(record));
  const bool readable = record.PageCount >= 1;
  texts << (readable ? "ready" : "restricted") << (readable ? QString::number(record.PageCount) : "0")
        << qv::ExtractPagesText(record);
  QString destination;
  if (record.Tiff_IsAppend != 0) {
    destination = folder + QString::fromStdString(qv::BaseNameOf(record.SourcePath)) + ".tif";
  } else if (const QStringList *names = record.OutputNames; names && !names->isEmpty()) {
    destination = folder + names->first() + ".tif";
    if (names->size() >= 2)
      destination += " ~ " + folder + names->last() + ".tif";
  }
  texts << destination;
}
