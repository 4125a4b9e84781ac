// What the workers ask of the window that started them. The window implements it; a worker depends only on
// this, so it can run without a window. The row, progress and run-end calls are made on the UI thread (the
// worker queues them on uiContext()); the log, apply-progress and page-count calls are made from the worker's thread.
#pragma once

#include "engine_interface.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QObject;

class JobWindow {
public:
  // The engine's bound entry points; each null while not bound.
  struct EngineCalls {
    QvEngineOpenFn open = nullptr;
    QvEngineCloseFn close = nullptr;
    QvEngineConvertPageFn convertPage = nullptr;
    QvEngineSetOptionFn setOption = nullptr;
  };

  virtual EngineCalls engineCalls() const = 0;
  // The object whose thread runs the queued calls.
  virtual QObject *uiContext() = 0;

  // The run's log lines.
  virtual void AddLogLine(const QString &text) = 0;
  virtual void AddLogDateTime() = 0;
  // The status bar: the document and the file being converted, the page gauge.
  virtual void ShowCurrentItem(int row, const QString &path, const QString &creationTime,
                               const QString &sizeText) = 0;
  virtual void ShowCurrentTarget(const QString &text) = 0;
  virtual void SetPageProgress(int done, int total) = 0;
  // The rows: a run's status, the four visible texts of a settings apply.
  virtual void SetItemStatus(const QString &text, int row) = 0;
  virtual void UpdateItemColumns(int row, const QString &status, const QString &pages, const QString &extract,
                                 const QString &destination) = 0;
  // The run's end.
  virtual void FinishRun() = 0;
  // The progress dialog of a settings apply; callable from any thread.
  virtual void SetApplyProgress(int done, int total) = 0;
  virtual void FinishApply() = 0;

  // The selected rows from row index firstRow on (row index, record handle text); none for an index outside
  // the list. Read on the UI thread.
  virtual std::vector<std::pair<int, QString>> SelectedRowsFrom(int firstRow) const = 0;
  // The engine's page count of a document, or its non-positive open result.
  virtual int32_t GetPdfPageCount(const char *path, const char *ownerPassword, const char *userPassword) const = 0;

protected:
  ~JobWindow() = default;
};
