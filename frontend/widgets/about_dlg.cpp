#include "about_dlg.h"

#include "about_texts.h"
#include "ui_about_dlg.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

TAboutDlg::TAboutDlg(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TAboutDlg>()) {
  ui->setupUi(this);
  ui->Label8->setText(QString::fromUtf8(qv::about::kRightsCaption));
  ui->Label9->setText(QString::fromUtf8(qv::about::kRightsNotice));
  ui->web->setText(QString::fromUtf8(qv::about::kWebAddress));
  ui->mail->setText(QString::fromUtf8(qv::about::kSupportAddress));
  ui->web->installEventFilter(this);
  ui->mail->installEventFilter(this);
  connect(ui->btnOK, &QPushButton::clicked, this, &TAboutDlg::btnOKClick);
  skin.RemoveCaption(this);
  skin.CreateTitleBar(this);
}

TAboutDlg::~TAboutDlg() = default;

bool TAboutDlg::eventFilter(QObject *watched, QEvent *event) {
  // The two links are plain labels; a left click on one is its click.
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    if (watched == ui->web)
      webClick();
    else if (watched == ui->mail)
      mailClick();
  }
  return QDialog::eventFilter(watched, event);
}

void TAboutDlg::webClick() { OpenWebLink(); }

void TAboutDlg::mailClick() { SendSupportMail(); }

void TAboutDlg::btnOKClick() { accept(); }

void TAboutDlg::OpenWebLink() {
  // Handed to the desktop's URL opener, never to a shell; a failure is not reported.
  QDesktopServices::openUrl(QUrl(ui->web->text(), QUrl::TolerantMode));
}

QString TAboutDlg::SupportMailLink() {
  return QString::fromUtf8(qv::about::kMailFormat)
      .arg(QString::fromUtf8(qv::about::kSupportAddress), QString::fromUtf8(qv::about::kMailSubject),
           QString::fromUtf8(qv::about::kMailBody));
}

void TAboutDlg::SendSupportMail() {
  // Tolerant parsing keeps the body's "%0a" line breaks and encodes the blanks.
  QDesktopServices::openUrl(QUrl(SupportMailLink(), QUrl::TolerantMode));
}
