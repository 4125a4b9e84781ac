// The settings-apply worker: gives rows of the batch list a new settings record, re-reads their page counts
// through the engine and rewrites their four visible columns, while the UI thread shows the progress dialog.
#pragma once

#include "convert_param.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <utility>
#include <vector>

class JobWindow;

class TModify : public QThread {
  Q_OBJECT
public:
  // Not started, and with no first row.
  explicit TModify(JobWindow *main);
  // Waits for the thread: the walk always runs to its last row.
  ~TModify() override;

  void InitModify(qv::ConvertParam newSettings);
  void SetItemCount(int32_t count);
  // On the UI thread: notes the selected rows from firstRow on, then starts the thread. Widgets are read
  // here, not by the worker, since only the UI thread may touch them.
  void Resume();

  int firstRow = -1; // index of the first selected row, set before Resume

  static int32_t ItemRecordOf(const QString &text);
  void ApplySettingsToItem(qv::ConvertParam &record) const;
  // Status, pages, extract text and destination of the row's record.
  static void MakeItemColumns(const qv::ConvertParam &record, QStringList &texts);

protected:
  // The thread's work: the rows, then the progress dialog's finish.
  void run() override;

private:
  void ApplyToItems();

  JobWindow *main_;
  qv::ConvertParam settings{};
  int32_t itemCount = 0;
  std::vector<std::pair<int, QString>> walk_; // row index and its record handle text
};
