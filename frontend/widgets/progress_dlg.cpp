#include "progress_dlg.h"

#include "ui_progress_dlg.h"

TProgressDlg::TProgressDlg(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TProgressDlg>()), close_time(new QTimer(this)) {
  ui->setupUi(this);
  close_time->setObjectName(QStringLiteral("close_time"));
  close_time->setInterval(1000);
  connect(close_time, &QTimer::timeout, this, &TProgressDlg::close_timeTimer);
  skin.RemoveCaption(this);
  skin.CreateTitleBar(this);
}

TProgressDlg::~TProgressDlg() = default;

void TProgressDlg::SetPercent(int done, int total) {
  if (total < 1)
    return;
  const int percent = static_cast<int>(static_cast<long long>(done) * 100 / total);
  // Queued to the UI thread when called from a worker; run at once on the UI thread itself.
  QMetaObject::invokeMethod(this, [this, percent] {
    ui->Progress_p->setValue(percent);
    ui->Progress_p->repaint();
  });
}

void TProgressDlg::CloseSoon() {
  QMetaObject::invokeMethod(this, [this] { close_time->start(); });
}

void TProgressDlg::close_timeTimer() {
  // Switched off first, so it cannot close a later showing before that run's worker has finished.
  close_time->stop();
  closing_ = true;
  close();
  closing_ = false;
}

void TProgressDlg::reject() {
  if (closing_)
    QDialog::reject();
}
