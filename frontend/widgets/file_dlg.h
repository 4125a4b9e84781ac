// The metadata picker: the user ticks file properties and gets their name-template tags.
#pragma once

#include "interface_effect.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TFileDlg;
}

class TFileDlg : public QDialog {
  Q_OBJECT

public:
  explicit TFileDlg(QWidget *owner = nullptr);
  ~TFileDlg() override;

  // The tags chosen with "&OK", in the fixed order of the check boxes, whatever the order of the clicks;
  // a second "&OK" appends to the first's.
  QString tagText;

public slots:
  void btnOKClick();

private:
  std::unique_ptr<Ui::TFileDlg> ui;
  InterFaceEffect skin;
};
