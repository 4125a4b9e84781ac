// The settings dialog: one set of conversion settings, either the defaults that new rows receive or the
// settings of up to 10 selected rows. This side owns the dialog's record, moves it into the controls and
// back, and reads and writes "Setting.ini"; the controls' own rules keep dependent controls in step.
#pragma once

#include "convert_param.h"
#include "interface_effect.h"
#include "name_rule.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class SettingDlg;
}

class TSettingDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr int kMaxEditItems = 10;
  static constexpr const char *kSettingsFileName = "Setting.ini";

  // A private copy of one row's record, with an output-name list of its own.
  struct EditItem {
    qv::ConvertParam record;
    std::unique_ptr<QStringList> outputNames;
  };

  // Builds the form, its members and state, then reads "Setting.ini".
  explicit TSettingDlg(QWidget *owner = nullptr);
  ~TSettingDlg() override;

  void CopySettings(qv::ConvertParam &destination) const;
  void LoadDefaultSettings();
  void BeginEditItems();
  void SetEditMode(bool itemsEdit);
  // Appends a private copy of the row's record (ignored for none, or past the tenth), and makes the dialog's
  // record a byte copy of it.
  void AddEditItem(const qv::ConvertParam *rowRecord);
  void FreeEditItems();
  void ReadSettingsIni();
  void SettingsToControls();
  void ControlsToSettings();
  void SaveSettingsIni();
  bool CheckCustomPages();
  // The show event's work, run once when the dialog is first shown.
  void FormShow();
  void FormDestroy();

  // "Setting.ini" beside the executable.
  static std::string SettingsPath();

  qv::ConvertParam &record() { return record_; }
  const qv::ConvertParam &record() const { return record_; }
  const std::vector<EditItem> *editItems() const { return editItems_.get(); }
  bool editMode() const { return editMode_; }
  bool numbersMode() const { return numbersMode_; }
  bool isShown() const { return shown_; }
  int caretPosition() const { return caretPosition_; }
  Ui::SettingDlg *form() const { return ui.get(); }

public slots:
  void save_inputClick();
  void save_followClick();
  void record_logClick();
  void page_allClick();
  void page_zoomChange();
  void tiffJpeg_qualityChange();
  void c_imageSizeClick();
  void c_imageRotateClick();
  void use_numberClick();
  void use_letterClick();
  void use_templateClick();
  void tiffColorsChange();
  void tiffJpegClick();
  void tiffGrayscaleClick();
  void tiffColorizedClick();
  void btnOKClick();
  void RefreshTemplatePreview();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void ConnectHandlers();

  std::unique_ptr<Ui::SettingDlg> ui;
  qv::ConvertParam record_{};
  std::unique_ptr<std::vector<EditItem>> editItems_; // absent in default-settings mode
  bool editMode_ = false;
  bool numbersMode_ = true;
  bool shown_ = false;
  int caretPosition_ = -1;
  InterFaceEffect skin;
  std::unique_ptr<qv::NameRule> nameRule;
};
