// The about box; it also opens the program's web page and the support mail for the main window's menu.
#pragma once

#include "interface_effect.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutDlg;
}

class TAboutDlg : public QDialog {
  Q_OBJECT

public:
  explicit TAboutDlg(QWidget *owner = nullptr);
  ~TAboutDlg() override;

  // The mail link SendSupportMail opens.
  static QString SupportMailLink();

public slots:
  void webClick();
  void mailClick();
  void btnOKClick();
  // Opens the address the `web` label shows.
  void OpenWebLink();
  void SendSupportMail();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::unique_ptr<Ui::TAboutDlg> ui;
  InterFaceEffect skin;
};
