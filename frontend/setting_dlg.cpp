#include "setting_dlg.h"

#include "data_protection.h"
#include "message_box.h"
#include "profile_file.h"
#include "program_folder.h"
#include "range_analyzer.h"
#include "ui_setting_dlg.h"

#include <QShowEvent>
#include <QValidator>

#include <algorithm>
#include <array>

using qv::ConvertParam;
using qv::SetText;
using qv::TextOf;

namespace {

constexpr const char *kDefaultTemplate = "<File_Name>####";

// The record's built-in defaults; the settings file's defaults differ in LogPath and Tiff_Compress.
void FillDefaults(ConvertParam &p) {
  p.SaveMode = 0;
  SetText(p.SavePath, qv::HomeFolder());
  p.Record_Log = 0;
  p.PageRange = 0;
  p.PageZoom = 100;
  p.C_ImgSize = 0;
  p.C_ImgSizeW = 594;
  p.C_ImgSizeH = 792;
  p.C_ImgSize_Sel = 4;
  p.C_ImgRotate = 0;
  p.C_ImgAngle = 90;
  p.UseTemplate = 0;
  p.ReplaceMode = 0;
  SetText(p.StartAt, "0");
  SetText(p.Template, kDefaultTemplate);
  p.Dpi_X = 100;
  p.Dpi_Y = 100;
  p.BitCount = 0;
  p.Grayscale = 0;
  p.Tiff_Compress = 1;
  p.Tiff_Jpg_Quality = 75;
  p.Tiff_IsAppend = 1;
}

// Checks the button of `code` in the group; any other code leaves every button unchecked.
template <std::size_t N> void CheckByCode(const std::array<QRadioButton *, N> &buttons, int32_t code) {
  if (code >= 0 && static_cast<std::size_t>(code) < N) {
    buttons[static_cast<std::size_t>(code)]->setChecked(true);
    return;
  }
  // Exclusive radio buttons cannot be unchecked one by one.
  for (QRadioButton *button : buttons) {
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
  }
}

// The code of the checked button; none checked leaves `field` as it was.
template <std::size_t N> void ReadCode(const std::array<QRadioButton *, N> &buttons, int32_t &field) {
  for (std::size_t i = 0; i < N; ++i)
    if (buttons[i]->isChecked()) {
      field = static_cast<int32_t>(i);
      return;
    }
}

// A box's number: empty (or not a decimal number, which only pasting can bring) gives `ifEmpty`; otherwise
// the number, held within low..high however many digits it has.
int32_t ClampedNumber(const QString &text, int32_t ifEmpty, int32_t low, int32_t high) {
  const QString t = text.trimmed();
  if (t.isEmpty() || std::any_of(t.begin(), t.end(), [](QChar c) { return c < '0' || c > '9'; }))
    return ifEmpty;
  int64_t value = 0;
  for (QChar c : t)
    value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), high);
  return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

// A folder box's text with its trailing "/", cut so the "/" always fits the field.
template <std::size_t N> void SetFolder(char (&field)[N], const QString &text) {
  std::string folder = text.toStdString();
  folder.resize(qv::FittingLength(folder, N - 1));
  if (folder.empty() || folder.back() != '/') {
    folder.resize(qv::FittingLength(folder, N - 2));
    folder += '/';
  }
  SetText(field, folder);
}

// A box's length limit that holds for typing and pasting only: text put in by code is shown whole, so a
// record's value from the file reaches the clamps of the read-back as it stands (a width of 12345 gives 5000,
// a resolution of 1200 gives 500, a long folder stays the same folder) instead of being cut to the limit.
class TypingLimit : public QValidator {
public:
  TypingLimit(int limit, QObject *parent) : QValidator(parent), limit_(limit) {}
  State validate(QString &input, int &) const override { return input.size() <= limit_ ? Acceptable : Invalid; }

private:
  int limit_;
};

void LimitTyping(QLineEdit *box, int limit) {
  box->setMaxLength(32767);
  box->setValidator(new TypingLimit(limit, box));
}

// A field's text for a control; a field filled to its end without a terminator is read to its width only.
template <std::size_t N> QString Text(const char (&field)[N]) { return QString::fromStdString(TextOf(field)); }

} // namespace

TSettingDlg::TSettingDlg(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::SettingDlg>()) {
  ui->setupUi(this);
  for (QLineEdit *box : {ui->save_path, ui->log_path, ui->c_image_width, ui->c_image_height})
    LimitTyping(box, box->maxLength());
  LimitTyping(ui->xResolution->lineEdit(), 3);
  LimitTyping(ui->yResolution->lineEdit(), 3);
  ui->page_zoom->SetSelEnd(100); // the form's selection 0..100, before the record's zoom moves it
  ui->temp_listview->header()->setSectionsClickable(false);
  ui->temp_listview->setColumnWidth(0, 100);
  ui->temp_listview->setColumnWidth(1, 500);
  ConnectHandlers();
  skin.RemoveCaption(this);
  nameRule = std::make_unique<qv::NameRule>();
  editMode_ = false;
  numbersMode_ = true;
  shown_ = false;
  caretPosition_ = -1;
  ReadSettingsIni();
}

TSettingDlg::~TSettingDlg() {
  FormDestroy();
  nameRule.reset();
}

void TSettingDlg::ConnectHandlers() {
  // Toggles reach the handlers whether the user or the code changed the control, as the rules expect.
  auto onCheck = [this](QAbstractButton *button, void (TSettingDlg::*handler)()) {
    connect(button, &QAbstractButton::toggled, this, [this, handler](bool on) {
      if (on)
        (this->*handler)();
    });
  };
  auto onToggle = [this](QAbstractButton *button, void (TSettingDlg::*handler)()) {
    connect(button, &QAbstractButton::toggled, this, handler);
  };
  onCheck(ui->save_input, &TSettingDlg::save_inputClick);
  onCheck(ui->save_follow, &TSettingDlg::save_followClick);
  onToggle(ui->record_log, &TSettingDlg::record_logClick);
  for (QRadioButton *b : {ui->page_all, ui->page_even, ui->page_odd, ui->page_first, ui->page_last,
                          ui->page_custom})
    onToggle(b, &TSettingDlg::page_allClick);
  connect(ui->page_zoom, &QSlider::valueChanged, this, &TSettingDlg::page_zoomChange);
  connect(ui->tiffJpeg_quality, &QSlider::valueChanged, this, &TSettingDlg::tiffJpeg_qualityChange);
  onToggle(ui->c_imageSize, &TSettingDlg::c_imageSizeClick);
  onToggle(ui->c_imageRotate, &TSettingDlg::c_imageRotateClick);
  onCheck(ui->use_number, &TSettingDlg::use_numberClick);
  onCheck(ui->use_letter, &TSettingDlg::use_letterClick);
  onToggle(ui->use_template, &TSettingDlg::use_templateClick);
  // Only the user's choice runs the colour rule; code that sets the index runs it itself when it must.
  connect(ui->tiffColors, &QComboBox::activated, this, &TSettingDlg::tiffColorsChange);
  for (QRadioButton *b : {ui->tiffNone, ui->tiffLZW, ui->tiffRLE, ui->tiffPackbits, ui->tiffJpeg, ui->tiffCG3,
                          ui->tiffCG4})
    onToggle(b, &TSettingDlg::tiffJpegClick);
  onCheck(ui->tiffGrayscale, &TSettingDlg::tiffGrayscaleClick);
  onCheck(ui->tiffColorized, &TSettingDlg::tiffColorizedClick);
  connect(ui->btnOK, &QPushButton::clicked, this, &TSettingDlg::btnOKClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TSettingDlg::SettingsPath() { return qv::ProgramFolder() + kSettingsFileName; }

void TSettingDlg::CopySettings(ConvertParam &destination) const { qv::CopyRecord(destination, record_); }

void TSettingDlg::LoadDefaultSettings() {
  qv::ClearRecord(record_);
  FillDefaults(record_);
}

void TSettingDlg::BeginEditItems() { editItems_ = std::make_unique<std::vector<EditItem>>(); }

void TSettingDlg::SetEditMode(bool itemsEdit) { editMode_ = itemsEdit; }

void TSettingDlg::AddEditItem(const ConvertParam *rowRecord) {
  if (!rowRecord || !editItems_ || editItems_->size() >= kMaxEditItems)
    return;
  EditItem item{{}, std::make_unique<QStringList>()};
  qv::CopyRecord(item.record, *rowRecord);
  item.record.OutputNames = item.outputNames.get();
  editItems_->push_back(std::move(item));
  qv::CopyRecord(record_, *rowRecord);
}

void TSettingDlg::FreeEditItems() {
  if (editMode_)
    editItems_.reset();
}

void TSettingDlg::ReadSettingsIni() {
  const std::string path = SettingsPath();
  auto text = [&](const char *section, const char *key, const std::string &fallback) {
    return qv::GetProfileString(path, section, key, fallback);
  };
  auto number = [&](const char *section, const char *key, int32_t fallback) {
    return qv::GetProfileInt(path, section, key, fallback);
  };
  ConvertParam &p = record_;
  qv::ClearRecord(p);

  p.SaveMode = number("General", "SaveMode", 0);
  SetText(p.SavePath, text("General", "SavePath", qv::HomeFolder()));
  // A value that does not unprotect for this user is an older file's clear-text password.
  const std::string stored = text("General", "O_passWord", "");
  SetText(p.O_passWord, qv::UnprotectData(stored).value_or(stored));
  p.Record_Log = number("General", "Record_Log", 0);
  SetText(p.LogPath, text("General", "LogPath", qv::ProgramFolder()));

  p.PageRange = number("Page", "PageRange", 0);
  SetText(p.C_Pages, text("Page", "C_Pages", ""));
  p.PageZoom = number("Page", "PageZoom", 100);
  p.C_ImgSize = number("Page", "C_ImgSize", 0);
  p.C_ImgSizeW = number("Page", "C_ImgSizeW", 594);
  p.C_ImgSizeH = number("Page", "C_ImgSizeH", 792);
  p.C_ImgSize_Sel = number("Page", "C_ImgSize_Sel", 4);
  p.C_ImgRotate = number("Page", "C_ImgRotate", 0);
  p.C_ImgAngle = number("Page", "C_ImgAngle", 90);

  p.UseTemplate = number("FilenName", "UseTemplate", 0);
  if (p.UseTemplate != 0) {
    p.ReplaceMode = number("FilenName", "ReplaceMode", 0);
    SetText(p.StartAt, text("FilenName", "StartAt", "0"));
    SetText(p.Template, text("FilenName", "Template", kDefaultTemplate));
  } else {
    p.ReplaceMode = 0;
    SetText(p.StartAt, "0");
    SetText(p.Template, kDefaultTemplate);
  }

  p.Dpi_X = number("Image", "Dpi_X", 100);
  p.Dpi_Y = number("Image", "Dpi_Y", 100);
  p.BitCount = number("Image", "BitCount", 0);
  p.Grayscale = number("Image", "Grayscale", 0);
  p.Tiff_Compress = number("Image", "Tiff_Compress", 2);
  p.Tiff_Jpg_Quality = number("Image", "Tiff_Jpg_Quality", 75);
  p.Tiff_IsAppend = number("Image", "Tiff_IsAppend", 1);
}

void TSettingDlg::SettingsToControls() {
  const ConvertParam &p = record_;
  Ui::SettingDlg &f = *ui;
  if (p.SaveMode != 0)
    f.save_follow->setChecked(true);
  f.save_path->setText(Text(p.SavePath));
  f.o_password->setText(Text(p.O_passWord));
  f.record_log->setChecked(p.Record_Log != 0);
  f.log_path->setText(Text(p.LogPath));
  record_logClick();

  CheckByCode(std::array{f.page_all, f.page_even, f.page_odd, f.page_first, f.page_last, f.page_custom},
              p.PageRange);
  f.page_custom_pages->setText(Text(p.C_Pages));
  page_allClick();
  f.page_zoom->setValue(p.PageZoom);
  f.page_zoom->SetSelEnd(p.PageZoom);

  f.c_imageSize->setChecked(p.C_ImgSize != 0);
  f.c_image_width->setText(QString::number(p.C_ImgSizeW));
  f.c_image_height->setText(QString::number(p.C_ImgSizeH));
  f.c_size_sel->setCurrentIndex(p.C_ImgSize_Sel);
  f.c_imageRotate->setChecked(p.C_ImgRotate != 0);
  f.c_image_angle->setCurrentIndex(f.c_image_angle->findText(QString::number(p.C_ImgAngle)));

  f.use_template->setChecked(p.UseTemplate != 0);
  if (p.ReplaceMode != 0)
    f.use_letter->setChecked(true);
  f.start_at->setText(Text(p.StartAt));
  f.template_edit->setText(Text(p.Template));
  use_templateClick();

  f.xResolution->setCurrentText(QString::number(p.Dpi_X));
  f.yResolution->setCurrentText(QString::number(p.Dpi_Y));
  f.tiffColors->setCurrentIndex(p.BitCount);
  tiffColorsChange();
  CheckByCode(std::array{f.tiffNone, f.tiffLZW, f.tiffJpeg, f.tiffPackbits, f.tiffCG4, f.tiffCG3, f.tiffRLE},
              p.Tiff_Compress);
  if (p.Grayscale != 0) {
    f.tiffColorized->setChecked(true);
    tiffColorizedClick();
  } else {
    f.tiffGrayscale->setChecked(true);
    tiffGrayscaleClick();
  }
  f.tiffJpeg_quality->setValue(p.Tiff_Jpg_Quality);
  f.tiffJpeg_quality->SetSelEnd(p.Tiff_Jpg_Quality);
  f.tiffAppend->setChecked(p.Tiff_IsAppend != 0);
}

void TSettingDlg::ControlsToSettings() {
  ConvertParam &p = record_;
  const Ui::SettingDlg &f = *ui;
  p.SaveMode = f.save_input->isChecked() ? 0 : 1;
  SetFolder(p.SavePath, f.save_path->text());
  SetText(p.O_passWord, f.o_password->text().toStdString());
  p.Record_Log = f.record_log->isChecked() ? 1 : 0;
  SetFolder(p.LogPath, f.log_path->text());

  ReadCode(std::array{f.page_all, f.page_even, f.page_odd, f.page_first, f.page_last, f.page_custom},
           p.PageRange);
  SetText(p.C_Pages, f.page_custom_pages->text().toStdString());
  p.PageZoom = f.page_zoom->value();

  p.C_ImgSize = f.c_imageSize->isChecked() ? 1 : 0;
  p.C_ImgSizeW = ClampedNumber(f.c_image_width->text(), 10, 10, 5000);
  p.C_ImgSizeH = ClampedNumber(f.c_image_height->text(), 10, 10, 5000);
  p.C_ImgSize_Sel = f.c_size_sel->currentIndex();
  p.C_ImgRotate = f.c_imageRotate->isChecked() ? 1 : 0;
  // The list holds only "90", "180" and "270"; with none selected the angle stays as it was.
  bool angleOk = false;
  const int angle = f.c_image_angle->currentText().toInt(&angleOk);
  if (angleOk)
    p.C_ImgAngle = angle;

  p.UseTemplate = f.use_template->isChecked() ? 1 : 0;
  if (p.UseTemplate == 1) {
    p.ReplaceMode = f.use_number->isChecked() ? 0 : 1;
    const QString start = f.start_at->text();
    SetText(p.StartAt, start.isEmpty() ? std::string("0") : start.toStdString());
    const QString templateText = f.template_edit->text();
    SetText(p.Template, templateText.isEmpty() ? std::string(kDefaultTemplate) : templateText.toStdString());
  } else {
    p.ReplaceMode = 0;
    SetText(p.StartAt, "0");
    SetText(p.Template, kDefaultTemplate);
  }

  p.Dpi_X = ClampedNumber(f.xResolution->currentText(), 100, 72, 500);
  p.Dpi_Y = ClampedNumber(f.yResolution->currentText(), 100, 72, 500);
  p.BitCount = f.tiffColors->currentIndex();
  p.Grayscale = f.tiffGrayscale->isChecked() ? 0 : 1;
  ReadCode(std::array{f.tiffNone, f.tiffLZW, f.tiffJpeg, f.tiffPackbits, f.tiffCG4, f.tiffCG3, f.tiffRLE},
           p.Tiff_Compress);
  p.Tiff_Jpg_Quality = f.tiffJpeg_quality->value();
  p.Tiff_IsAppend = f.tiffAppend->isChecked() ? 1 : 0;
}

void TSettingDlg::SaveSettingsIni() {
  ControlsToSettings();
  const ConvertParam &p = record_;
  auto number = [](int32_t value) { return std::to_string(value); };
  std::vector<qv::ProfileEntry> entries = {
      {"General", "SaveMode", number(p.SaveMode)},
      {"General", "SavePath", TextOf(p.SavePath)},
  };
  // Never the clear text: when the user's key cannot be had, the file keeps the password it held.
  const std::string password = TextOf(p.O_passWord);
  if (password.empty())
    entries.push_back({"General", "O_passWord", ""});
  else if (const auto blob = qv::ProtectData(password))
    entries.push_back({"General", "O_passWord", *blob});
  entries.insert(entries.end(), {
      {"General", "Record_Log", number(p.Record_Log)},
      {"General", "LogPath", TextOf(p.LogPath)},
      {"Page", "PageRange", number(p.PageRange)},
      {"Page", "C_Pages", TextOf(p.C_Pages)},
      {"Page", "PageZoom", number(p.PageZoom)},
      {"Page", "C_ImgSize", number(p.C_ImgSize)},
      {"Page", "C_ImgSizeW", number(p.C_ImgSizeW)},
      {"Page", "C_ImgSizeH", number(p.C_ImgSizeH)},
      {"Page", "C_ImgSize_Sel", number(p.C_ImgSize_Sel)},
      {"Page", "C_ImgRotate", number(p.C_ImgRotate)},
      {"Page", "C_ImgAngle", number(p.C_ImgAngle)},
      {"FilenName", "UseTemplate", number(p.UseTemplate)},
      {"FilenName", "ReplaceMode", number(p.ReplaceMode)},
      {"FilenName", "StartAt", TextOf(p.StartAt)},
      {"FilenName", "Template", TextOf(p.Template)},
      {"Image", "Dpi_X", number(p.Dpi_X)},
      {"Image", "Dpi_Y", number(p.Dpi_Y)},
      {"Image", "BitCount", number(p.BitCount)},
      {"Image", "Grayscale", number(p.Grayscale)},
      {"Image", "Tiff_Compress", number(p.Tiff_Compress)},
      {"Image", "Tiff_Jpg_Quality", number(p.Tiff_Jpg_Quality)},
      {"Image", "Tiff_IsAppend", number(p.Tiff_IsAppend)},
  });
  // A failed write (a read-only folder) is not reported; the old file stays and the record keeps its values.
  qv::WriteProfileStrings(SettingsPath(), entries);
}

void TSettingDlg::FormShow() {
  skin.CreateTitleBar(this);
  if (editMode_) {
    ui->sourceGroup->setVisible(true);
    if (editItems_ && editItems_->size() > 1)
      LoadDefaultSettings();
  } else {
    ui->sourceGroup->setVisible(false);
  }
  SettingsToControls();
  shown_ = true;
}

void TSettingDlg::FormDestroy() { FreeEditItems(); }

void TSettingDlg::showEvent(QShowEvent *event) {
  if (!shown_ && !event->spontaneous())
    FormShow();
  QDialog::showEvent(event);
}

// ---- Rules of the controls ----

void TSettingDlg::save_inputClick() {
  ui->save_path->setEnabled(false);
  ui->savePath_btn->setEnabled(false);
}

void TSettingDlg::save_followClick() {
  ui->save_path->setEnabled(true);
  ui->savePath_btn->setEnabled(true);
}

void TSettingDlg::record_logClick() {
  const bool on = ui->record_log->isChecked();
  ui->log_path->setEnabled(on);
  ui->logPath_btn->setEnabled(on);
}

void TSettingDlg::page_allClick() { ui->page_custom_pages->setEnabled(ui->page_custom->isChecked()); }

void TSettingDlg::page_zoomChange() {
  const int position = ui->page_zoom->value();
  ui->lblPageZoom->setText(QString::number(position) + "%");
  ui->page_zoom->SetSelEnd(position);
}

void TSettingDlg::tiffJpeg_qualityChange() {
  const int position = ui->tiffJpeg_quality->value();
  ui->lblquality2->setText(QString::number(position) + "%");
  ui->tiffJpeg_quality->SetSelEnd(position);
}

void TSettingDlg::c_imageSizeClick() {
  const bool on = ui->c_imageSize->isChecked();
  for (QWidget *w : std::initializer_list<QWidget *>{ui->lblwidth, ui->c_image_width, ui->lblheight,
                                                     ui->c_image_height, ui->lblsize, ui->c_size_sel})
    w->setEnabled(on);
}

void TSettingDlg::c_imageRotateClick() {
  const bool on = ui->c_imageRotate->isChecked();
  ui->lblangle->setEnabled(on);
  ui->c_image_angle->setEnabled(on);
}

void TSettingDlg::use_numberClick() {
  numbersMode_ = true;
  ui->start_at->setText("0");
}

void TSettingDlg::use_letterClick() {
  numbersMode_ = false;
  ui->start_at->setText("A");
}

void TSettingDlg::use_templateClick() {
  const bool on = ui->use_template->isChecked();
  for (QWidget *w : std::initializer_list<QWidget *>{ui->use_number, ui->use_letter, ui->lblstartat,
                                                     ui->start_at, ui->lblinsert, ui->insetMeta_btn,
                                                     ui->clear_btn, ui->template_edit, ui->temp_listview})
    w->setEnabled(on);
  if (on)
    RefreshTemplatePreview();
  else
    ui->temp_listview->clear();
}

void TSettingDlg::RefreshTemplatePreview() {
  if (!shown_)
    return;
  // The rename preview itself comes with the dialog's template rules.
}

void TSettingDlg::tiffColorsChange() {
  struct DepthRule {
    bool palette, packbits, jpeg, ccitt3, ccitt4, rle;
    QRadioButton *Ui::SettingDlg::*checked;
  };
  static const DepthRule rules[] = {
      {false, true, true, false, false, false, &Ui::SettingDlg::tiffJpeg}, // High Color(24bits)
      {true, true, true, false, false, false, &Ui::SettingDlg::tiffJpeg},  // 256 Color(8bits)
      {true, true, false, false, false, false, &Ui::SettingDlg::tiffLZW},  // 16 Color(4bits)
      {false, false, false, true, true, true, &Ui::SettingDlg::tiffCG4},   // 2 Color(1bits,black/white)
  };
  const int index = ui->tiffColors->currentIndex();
  if (index < 0 || index >= static_cast<int>(std::size(rules)))
    return;
  const DepthRule &rule = rules[index];
  ui->tiffGrayscale->setEnabled(rule.palette);
  ui->tiffColorized->setEnabled(rule.palette);
  ui->tiffPackbits->setEnabled(rule.packbits);
  ui->tiffJpeg->setEnabled(rule.jpeg);
  ui->tiffCG3->setEnabled(rule.ccitt3);
  ui->tiffCG4->setEnabled(rule.ccitt4);
  ui->tiffRLE->setEnabled(rule.rle);
  (ui.get()->*rule.checked)->setChecked(true);
  tiffJpegClick();
}

void TSettingDlg::tiffJpegClick() {
  const bool on = ui->tiffJpeg->isChecked();
  ui->lblquality->setEnabled(on);
  ui->tiffJpeg_quality->setEnabled(on);
  ui->lblquality2->setEnabled(on);
}

void TSettingDlg::tiffGrayscaleClick() {
  if (ui->tiffColors->currentIndex() != 1)
    return;
  ui->tiffJpeg->setEnabled(true);
  ui->tiffJpeg->setChecked(true);
  tiffJpegClick();
}

void TSettingDlg::tiffColorizedClick() {
  if (ui->tiffColors->currentIndex() != 1)
    return;
  ui->tiffLZW->setChecked(true);
  ui->tiffJpeg->setEnabled(false);
  tiffJpegClick();
}

bool TSettingDlg::CheckCustomPages() {
  if (!ui->page_custom->isChecked())
    return true;
  qv::CQVRangeAnalyzer analyzer;
  const std::string text = ui->page_custom_pages->text().toStdString();
  if (analyzer.CheckSyntax(text.c_str(), 9999))
    return true;
  qv::ShowMessageBox(this, "Custom pages input error!", "Quirevane", QMessageBox::Critical);
  return false;
}

void TSettingDlg::btnOKClick() {
  if (!CheckCustomPages())
    return;
  if (editMode_)
    ControlsToSettings();
  else
    SaveSettingsIni();
  accept();
}
