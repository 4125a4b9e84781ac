// The settings dialog: one set of conversion settings, either the defaults that new rows receive or the
// settings of up to 10 selected rows. This side owns the dialog's record, moves it into the controls and
// back, and reads and writes "Setting.ini"; the controls' own rules keep dependent controls in step.
#pragma once

#include "convert_param.h"
#include "interface_effect.h"
#include "name_rule.h"

#include <QDialog>
#include <QHash>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class SettingDlg;
}
class TFileDlg;
class QLineEdit;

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

  // The text boxes' key filters: each looks at one typed character and drops it by setting it to null.
  void yResolutionKeyPress(QObject *sender, QChar &key);
  void save_pathKeyPress(QObject *sender, QChar &key);
  void page_custom_pagesKeyPress(QObject *sender, QChar &key);
  void start_atKeyPress(QObject *sender, QChar &key);
  void template_editKeyPress(QObject *sender, QChar &key);
  // Remembers the 1-based position of the character before which a tag is inserted.
  void template_editMouseDown(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                              int y);

  void RecomputeEditItems();
  void ShowEditItemsPreview();
  void ShowExamplePreview();

  // The folder chooser of the two browse buttons: the chosen folder, or empty when cancelled.
  using FolderPicker = std::function<QString(QWidget *owner, const QString &title)>;
  static FolderPicker folderPicker;
  // Shows the metadata picker modally and returns its result.
  using MetadataPickerRunner = std::function<int(TFileDlg &picker)>;
  static MetadataPickerRunner metadataPickerRunner;
  // A document's page count through the engine, or the engine's non-positive open result (path, owner
  // password, user password). The main window's by default; without a main window, or unset, every document
  // counts as one that cannot be opened.
  using PageCounter =
      std::function<int32_t(const std::string &path, const std::string &owner, const std::string &user)>;
  PageCounter GetPdfPageCount;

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
  void savePath_btnClick();
  void logPath_btnClick();
  void c_size_selChange();
  void c_image_widthChange();
  void c_image_heightChange();
  void start_atChange();
  void template_editChange();
  void insetMeta_btnClick();
  void clear_btnClick();
  void TabSheet3Show();

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ConnectHandlers();
  void InstallKeyFilters();
  void PaperSizeChange(bool width);
  void PickFolderInto(QLineEdit *box);
  // The characters of pasted or dropped text that the box's key filter lets through, no more than `most`
  // of them (all for -1).
  QString FilteredText(QObject *box, const QString &text, qsizetype most = -1);
  void InsertFiltered(QLineEdit *box, const QString &text);

  std::unique_ptr<Ui::SettingDlg> ui;
  qv::ConvertParam record_{};
  std::unique_ptr<std::vector<EditItem>> editItems_; // absent in default-settings mode
  bool editMode_ = false;
  bool numbersMode_ = true;
  bool shown_ = false;
  int caretPosition_ = -1;
  InterFaceEffect skin;
  std::unique_ptr<qv::NameRule> nameRule;
  QHash<QObject *, void (TSettingDlg::*)(QObject *, QChar &)> keyFilters_;
};
