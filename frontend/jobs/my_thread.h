// The conversion worker: converts the rows of one run, one document after another and page by page,
// through the engine's page export, with each row's own settings record.
#pragma once

#include "convert_param.h"
#include "job_window.h"

#include <QStringList>
#include <QThread>

#include <cstdint>
#include <functional>
#include <vector>

class MyThread : public QThread {
  Q_OBJECT
public:
  // Takes the window's bound entry points; filled with AddRunItem before start().
  explicit MyThread(JobWindow *main);
  ~MyThread() override;

  // One entry per row, in row order: the row's record handle, or "0" for a row the run skips.
  void AddRunItem(const QString &text);
  const QStringList &runItems() const { return runItems_; }

  // The pages a record converts, in order: by its selection, up to its page count.
  static std::vector<int32_t> PageList(const qv::ConvertParam &record);

protected:
  // The thread's work: the rows, then the run's end on the UI thread.
  void run() override;

private:
  // How a row ended. code: 1 every page gone through (notWritten of pages not written), 2 stopped, 0 or less
  // the engine's open result.
  struct DocumentResult {
    int32_t code = 1;
    int notWritten = 0;
    int pages = 0;
  };

  void ConvertAll();
  DocumentResult ConvertDocument(const qv::ConvertParam &record, int row);
  void SetOptions(intptr_t handle, const qv::ConvertParam &record);
  // Runs a change of the window's controls on the UI thread.
  void OnUiThread(std::function<void()> change);

  JobWindow *main_;
  QvEngineOpenFn open_;
  QvEngineCloseFn close_;
  QvEngineConvertPageFn convertPage_;
  QvEngineSetOptionFn setOption_;
  QStringList runItems_;
};
