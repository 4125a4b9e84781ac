// The settings commands: the default settings and the settings of the selected rows, edited in a dialog of
// their own and carried into the rows by the settings-apply worker under the modal progress dialog.
#include "forms.h"
#include "item_records.h"
#include "main_dlg.h"
#include "progress_dlg.h"
#include "setting_dlg.h"
#include "t_modify.h"
#include "ui_main_dlg.h"
#include "ui_setting_dlg.h"

#include <QAction>

namespace {
constexpr int kHandleColumn = 5; // sub-item 4
}

void TMainDlg::ConnectSettingsCommands() {
  OnClick(ui->setting_btn, [this] { setting_btnClick(); });
  OnClick(ui->edit_btn, [this] { edit_btnClick(); });
  if (QAction *action = List_Menu->findChild<QAction *>("EditSel"))
    connect(action, &QAction::triggered, this, &TMainDlg::edit_btnClick);
  connect(ui->FileList, &QTreeWidget::itemDoubleClicked, this, [this] { edit_btnClick(); });
}

// Walks the rows from top to bottom, because QTreeWidget::selectedItems() promises no row order
// and edit_btnClick takes the first and last entries as the ends of the selection.
QList<QTreeWidgetItem *> TMainDlg::SelectedRowsInOrder() const {
  QList<QTreeWidgetItem *> rows;
  for (int i = 0; i < ui->FileList->topLevelItemCount(); ++i)
    if (QTreeWidgetItem *item = ui->FileList->topLevelItem(i); item->isSelected())
      rows << item;
  return rows;
}

TMainDlg::EngineCalls TMainDlg::engineCalls() const {
  return {EngineOpen, EngineClose, EngineConvertPage, EngineSetOption};
}

// Pairs each selected row's index with its handle text, from firstRow down: with firstRow 2 and
// rows 1, 2 and 4 selected, it returns rows 2 and 4. A negative firstRow gives an empty list.
std::vector<std::pair<int, QString>> TMainDlg::SelectedRowsFrom(int firstRow) const {
  std::vector<std::pair<int, QString>> rows;
  QTreeWidget *list = ui->FileList;
  if (firstRow >= 0)
    for (int row = firstRow; row < list->topLevelItemCount(); ++row)
      if (QTreeWidgetItem *item = list->topLevelItem(row); item->isSelected())
        rows.emplace_back(row, item->text(kHandleColumn));
  return rows;
}

void TMainDlg::SetApplyProgress(int done, int total) {
  if (ProgressDlg)
    ProgressDlg->SetPercent(done, total);
}

void TMainDlg::FinishApply() {
  if (ProgressDlg)
    ProgressDlg->CloseSoon();
}

// Runs one apply pass and returns after it: the worker is a local, set up in full before Resume(),
// and exec() keeps events flowing so that SetApplyProgress and FinishApply can update and close
// the dialog.
void TMainDlg::ApplySettingsToRows(const qv::ConvertParam &settings, int count, int firstRow) {
  TModify worker(this);
  worker.InitModify(settings);
  worker.SetItemCount(count);
  worker.firstRow = firstRow;
  worker.Resume();
  if (ProgressDlg)
    ProgressDlg->exec();
  // Leaving the scope waits for the thread; without a dialog its queued row texts are shown afterwards.
}

void TMainDlg::setting_btnClick() {
  UndoRaise(ui->setting_btn, settingRaised);
  TSettingDlg dialog(nullptr);
  dialog.setWindowTitle("Default settings");
  dialog.form()->notice_lbl->setText("Change the default setting will change all the listed items.");
  dialog.SetEditMode(false);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // The new defaults are stored before the row count is looked at, so they hold even when the list
  // is empty.
  dialog.CopySettings(defaultSettings);
  QTreeWidget *list = ui->FileList;
  const int n = list->topLevelItemCount();
  if (n <= 0)
    return;
  // SelectedRowsFrom returns selected rows only, so all are selected here; the user's own
  // selection is not restored afterwards.
  list->selectAll();
  ApplySettingsToRows(defaultSettings, n, 0);
  list->clearSelection();
}

void TMainDlg::edit_btnClick() {
  UndoRaise(ui->edit_btn, editRaised);
  if (busy != 0)
    return;
  const QList<QTreeWidgetItem *> rows = SelectedRowsInOrder();
  if (rows.isEmpty())
    return;
  TSettingDlg dialog(nullptr);
  dialog.BeginEditItems();
  const int n = static_cast<int>(rows.size());
  auto nameOf = [](const QTreeWidgetItem *row) {
    return QString::fromStdString(qv::BaseNameOf(row->text(0).toStdString())) + ".pdf";
  };
  const QString source = n > 1 ? nameOf(rows.first()) + "  ---  " + nameOf(rows.last()) : rows.first()->text(0);
  // AddEditItem skips a null record and copies any other into the dialog's own, so a single row
  // opens with its own values; with several, FormShow loads the built-in defaults instead. Rows
  // past the cap miss only the preview, since n still counts them.
  for (int i = 0; i < n && i < TSettingDlg::kMaxEditItems; ++i)
    dialog.AddEditItem(qv::ItemRecords::Find(ItemRecordOf(rows[i]->text(kHandleColumn))));
  dialog.SetEditMode(true);
  dialog.setWindowTitle("Items edit");
  dialog.form()->notice_lbl->setText(QString());
  dialog.form()->edSrcPDF->setText(source);
  if (dialog.exec() != QDialog::Accepted)
    return;
  qv::ConvertParam result;
  dialog.CopySettings(result);
  ApplySettingsToRows(result, n, ui->FileList->indexOfTopLevelItem(rows.first()));
}
