#include "file_dlg.h"

#include "ui_file_dlg.h"

TFileDlg::TFileDlg(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TFileDlg>()) {
  ui->setupUi(this);
  connect(ui->btnOK, &QPushButton::clicked, this, &TFileDlg::btnOKClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  skin.RemoveCaption(this);
  skin.CreateTitleBar(this);
}

TFileDlg::~TFileDlg() = default;

void TFileDlg::btnOKClick() {
  const struct {
    QCheckBox *box;
    const char *tag;
  } tags[] = {
      {ui->file_name, "<File_Name>"},
      {ui->file_type, "<File_Type>"},
      {ui->file_size, "<File_Size>"},
      {ui->file_creationtime, "<File_CreationTime>"},
      {ui->file_lastaccesstime, "<File_LastAccessTime>"},
      {ui->file_lastwritetime, "<File_LastWriteTime>"},
  };
  for (const auto &t : tags)
    if (t.box->isChecked())
      tagText += QLatin1String(t.tag);
  accept();
}
