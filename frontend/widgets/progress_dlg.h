// The progress dialog shown while new settings are applied to the list's rows. The worker that applies
// them calls SetPercent and CloseSoon from its own thread; both take effect on the UI thread.
#pragma once

#include "interface_effect.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class TProgressDlg;
}

class TProgressDlg : public QDialog {
  Q_OBJECT

public:
  explicit TProgressDlg(QWidget *owner = nullptr);
  ~TProgressDlg() override;

  // Bar position := done * 100 / total, rounded down; a total below 1 is ignored. Callable from any thread.
  void SetPercent(int done, int total);
  // Closes the dialog about one second later. Callable from any thread.
  void CloseSoon();

  // Only the close timer ends the dialog: it has no control that closes it, and Escape or the window
  // system's close would let the caller go on while the worker still runs.
  void reject() override;

public slots:
  void close_timeTimer();

private:
  std::unique_ptr<Ui::TProgressDlg> ui;
  QTimer *close_time;
  bool closing_ = false;
  InterFaceEffect skin;
};
