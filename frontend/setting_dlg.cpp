#include "setting_dlg.h"

#include "data_protection.h"
#include "file_dlg.h"
#include "forms.h"
#include "list_grid.h"
#include "main_dlg.h"
#include "message_box.h"
#include "profile_file.h"
#include "program_folder.h"
#include "range_analyzer.h"
#include "ui_setting_dlg.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QShowEvent>
#include <QSignalBlocker>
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

// A box's number: empty (or not a decimal number, which only a hand-edited file can bring) gives `ifEmpty`;
// otherwise the number with its sign, held within low..high however many digits it has.
int32_t ClampedNumber(const QString &text, int32_t ifEmpty, int32_t low, int32_t high) {
  QString t = text.trimmed();
  const bool negative = t.startsWith(u'-');
  if (negative || t.startsWith(u'+'))
    t.remove(0, 1);
  if (t.isEmpty() || std::any_of(t.begin(), t.end(), [](QChar c) { return c < '0' || c > '9'; }))
    return ifEmpty;
  int64_t value = 0;
  for (QChar c : t)
    value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), high);
  return static_cast<int32_t>(std::clamp<int64_t>(negative ? -value : value, low, high));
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

// A box's length limit in UTF-8 bytes, the measure of the record's fields, so that what the dialog checked is
// what the field keeps. It holds for typing and pasting only: text put in by code is shown whole, so a
// record's value from the file reaches the clamps of the read-back as it stands (a width of 12345 gives 5000,
// a resolution of 1200 gives 500, a long folder stays the same folder) instead of being cut to the limit.
class TypingLimit : public QValidator {
public:
  TypingLimit(int limit, QObject *parent) : QValidator(parent), limit_(limit) {}
  State validate(QString &input, int &) const override {
    return input.toUtf8().size() <= limit_ ? Acceptable : Invalid;
  }
  int limit() const { return limit_; }

private:
  int limit_;
};

void LimitTyping(QLineEdit *box, int limit) {
  box->setMaxLength(32767);
  box->setValidator(new TypingLimit(limit, box));
}

template <std::size_t N> constexpr int FieldLimit(const char (ConvertParam::*)[N]) { return static_cast<int>(N) - 1; }

// A field's text for a control; a field filled to its end without a terminator is read to its width only.
template <std::size_t N> QString Text(const char (&field)[N]) { return QString::fromStdString(TextOf(field)); }

// The paper table of the custom size, in pixels; the list's last entry, "Custom", is the record's own size.
struct Paper {
  int width;
  int height;
};
constexpr Paper kPapers[] = {
    {2380, 3368}, // A0
    {1684, 2380}, // A1
    {1190, 1684}, // A2
    {842, 1190},  // A3
    {594, 792},   // A4
    {421, 595},   // A5
    {297, 421},   // A6
    {501, 709},   // B5
    {612, 792},   // Letter
    {612, 1008},  // Legal
    {1224, 792},  // Ledger
    {792, 1224},  // P11x17
};
constexpr int kCustomPaper = static_cast<int>(std::size(kPapers));

constexpr char16_t kBackspace = u'\b';

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
void KeepIf(QChar &key, bool through) {
  if (!through)
    key = QChar();
}

// Keys that edit rather than type: the filters never see them, so Delete, Backspace, the caret keys and the
// shortcuts (select all, copy, cut, undo) always work. Paste is taken apart from these, to be filtered.
bool IsEditingKey(const QKeyEvent &event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return true;
  switch (event.key()) {
  case Qt::Key_Delete:
  case Qt::Key_Backspace:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Insert:
    return true;
  default:
    break;
  }
  const QString text = event.text();
  return text.isEmpty() || text.front().unicode() < u' ' || text.front().unicode() == 0x7f;
}

// First and last name of a list, each with ".tif"; empty for an empty list.
QString NameSpan(const QStringList &names) {
  if (names.isEmpty())
    return {};
  return names.first() + ".tif" + " ~ " + names.last() + ".tif";
}

} // namespace

TSettingDlg::FolderPicker TSettingDlg::folderPicker = [](QWidget *owner, const QString &title) {
  // Starts at the home folder: the box's current text is not offered.
  QFileDialog picker(owner, title, QString::fromStdString(qv::HomeFolder()));
  picker.setFileMode(QFileDialog::Directory);
  picker.setOption(QFileDialog::ShowDirsOnly);
  picker.setWindowModality(Qt::ApplicationModal);
  InterFaceEffect::CentreWhenShown(&picker);
  if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty())
    return QString();
  return picker.selectedFiles().first();
};

TSettingDlg::MetadataPickerRunner TSettingDlg::metadataPickerRunner = [](TFileDlg &picker) {
  return picker.exec();
};

TSettingDlg::TSettingDlg(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::SettingDlg>()) {
  ui->setupUi(this);
  for (QLineEdit *box : {ui->save_path, ui->log_path, ui->c_image_width, ui->c_image_height})
    LimitTyping(box, box->maxLength());
  LimitTyping(ui->xResolution->lineEdit(), 3);
  LimitTyping(ui->yResolution->lineEdit(), 3);
  LimitTyping(ui->o_password, FieldLimit(&ConvertParam::O_passWord));
  LimitTyping(ui->page_custom_pages, FieldLimit(&ConvertParam::C_Pages));
  LimitTyping(ui->start_at, FieldLimit(&ConvertParam::StartAt));
  LimitTyping(ui->template_edit, FieldLimit(&ConvertParam::Template));
  ui->page_zoom->SetSelEnd(100); // the form's selection 0..100, before the record's zoom moves it
  ui->temp_listview->header()->setSectionsClickable(false);
  ui->temp_listview->setColumnWidth(0, 100);
  ui->temp_listview->setColumnWidth(1, 500);
  qv::ShowGridLines(ui->temp_listview);
  GetPdfPageCount = [](const std::string &path, const std::string &owner, const std::string &user) {
    return MainDlg ? MainDlg->GetPdfPageCount(path.c_str(), owner.c_str(), user.c_str()) : 0;
  };
  ConnectHandlers();
  InstallKeyFilters();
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
  connect(ui->savePath_btn, &QPushButton::clicked, this, &TSettingDlg::savePath_btnClick);
  connect(ui->logPath_btn, &QPushButton::clicked, this, &TSettingDlg::logPath_btnClick);
  // Only the user's pick fills the size boxes; code that sets the index runs nothing.
  connect(ui->c_size_sel, &QComboBox::activated, this, &TSettingDlg::c_size_selChange);
  connect(ui->c_image_width, &QLineEdit::textChanged, this, &TSettingDlg::c_image_widthChange);
  connect(ui->c_image_height, &QLineEdit::textChanged, this, &TSettingDlg::c_image_heightChange);
  connect(ui->start_at, &QLineEdit::textChanged, this, &TSettingDlg::start_atChange);
  connect(ui->template_edit, &QLineEdit::textChanged, this, &TSettingDlg::template_editChange);
  connect(ui->insetMeta_btn, &QPushButton::clicked, this, &TSettingDlg::insetMeta_btnClick);
  connect(ui->clear_btn, &QPushButton::clicked, this, &TSettingDlg::clear_btnClick);
  connect(ui->PageCtrl, &QTabWidget::currentChanged, this, [this](int index) {
    if (ui->PageCtrl->widget(index) == ui->TabSheet3)
      TabSheet3Show();
  });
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
  EditItem item{*rowRecord, std::make_unique<QStringList>()};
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
    // Opaque and in front, so the log settings it lies over do not show through.
    ui->sourceGroup->setAutoFillBackground(true);
    ui->sourceGroup->raise();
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
  if (editMode_) {
    ControlsToSettings();
    RecomputeEditItems();
    ShowEditItemsPreview();
  } else {
    ShowExamplePreview();
  }
}

void TSettingDlg::ShowExamplePreview() {
  nameRule->SetFileMetadata("Example_123", "Adobe Acrobat 7.0 Document", "123KB", "01-01-2007 1:11:11",
                            "02-02-2007 0:00:00", "03-03-2007 3:33:33");
  QStringList names;
  nameRule->MakeNames(&names, ui->start_at->text().toStdString(), ui->template_edit->text().toStdString(),
                      ui->use_number->isChecked(), 10);
  const QString newName = names.size() < 2 ? QString() : NameSpan(names);
  ui->temp_listview->clear();
  auto *row = new QTreeWidgetItem(ui->temp_listview);
  row->setText(0, "Example_123");
  row->setText(1, newName);
}

void TSettingDlg::RecomputeEditItems() {
  if (!editItems_)
    return;
  const ConvertParam &p = record_;
  const std::string password = TextOf(p.O_passWord);
  auto countPages = [this](const std::string &path, const std::string &owner, const std::string &user) {
    return GetPdfPageCount ? GetPdfPageCount(path, owner, user) : 0;
  };
  for (EditItem &item : *editItems_) {
    ConvertParam &copy = item.record;
    const std::string &source = copy.SourcePath;
    int32_t pages = countPages(source, password, "");
    if (pages == -4) // the password was refused as owner password: try it as the user password
      pages = countPages(source, "", password);
    copy.PageCount = pages;
    if (pages <= 0)
      continue; // the names it had stay
    int32_t extract = pages;
    switch (p.PageRange) {
    case 1:
      extract = pages / 2;
      break;
    case 2:
      extract = pages - pages / 2;
      break;
    case 3:
    case 4:
      extract = 1;
      break;
    case 5: {
      qv::CQVRangeAnalyzer analyzer;
      const std::string expression = TextOf(p.C_Pages);
      if (analyzer.Analyze(expression.c_str(), pages, p.Tiff_IsAppend != 0 ? 1 : 0))
        extract = analyzer.GetPageCount();
      break;
    }
    default:
      break;
    }
    copy.ExtractCount = extract;
    const qv::FileMetadata &m = copy.Metadata;
    nameRule->SetFileMetadata(TextOf(m.FileName), TextOf(m.FileType), TextOf(m.FileSizeText),
                              TextOf(m.CreationTime), TextOf(m.LastAccessTime), TextOf(m.LastWriteTime));
    QStringList *names = item.outputNames.get();
    names->clear();
    nameRule->MakeNames(names, TextOf(p.StartAt), TextOf(p.Template), p.ReplaceMode == 0, extract);
  }
}

void TSettingDlg::ShowEditItemsPreview() {
  if (!editItems_ || editItems_->empty())
    return;
  ui->temp_listview->clear();
  ui->temp_listview->repaint();
  for (const EditItem &item : *editItems_) {
    auto *row = new QTreeWidgetItem(ui->temp_listview);
    row->setText(0, QString::fromStdString(TextOf(item.record.Metadata.FileName)) + ".pdf");
    row->setText(1, NameSpan(*item.outputNames));
  }
}

void TSettingDlg::start_atChange() {
  if (!ui->start_at->text().isEmpty())
    RefreshTemplatePreview();
}

void TSettingDlg::template_editChange() {
  if (!ui->template_edit->text().isEmpty())
    RefreshTemplatePreview();
}

void TSettingDlg::template_editMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
  QLineEdit *box = ui->template_edit;
  box->setFocus();
  caretPosition_ = box->cursorPositionAt(QPoint(x, y)) + 1;
  box->deselect();
}

void TSettingDlg::insetMeta_btnClick() {
  auto picker = std::make_unique<TFileDlg>();
  FileDlg = picker.get();
  if (metadataPickerRunner && metadataPickerRunner(*picker) == QDialog::Accepted) {
    QString text = ui->template_edit->text();
    const QString &tag = picker->tagText;
    // The remembered position is never moved, so a second tag lands in front of the first.
    if (caretPosition_ < 1 || caretPosition_ - 1 >= text.size())
      text += tag;
    else
      text.insert(caretPosition_ - 1, tag);
    ui->template_edit->setText(text);
  }
  picker.reset();
  FileDlg = nullptr;
}

void TSettingDlg::clear_btnClick() {
  ui->template_edit->setText("");
  QTreeWidget *list = ui->temp_listview;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    list->topLevelItem(i)->setText(1, "");
}

void TSettingDlg::TabSheet3Show() {
  // A template names one file per page, so it is offered only without the multi-page file.
  const bool offered = CheckCustomPages() && !ui->tiffAppend->isChecked();
  {
    const QSignalBlocker quiet(ui->use_template); // the rule runs once, below
    ui->use_template->setChecked(offered);
  }
  ui->use_template->setEnabled(offered);
  use_templateClick();
}

// ---- Folder pickers and the paper table ----

void TSettingDlg::PickFolderInto(QLineEdit *box) {
  const QString folder = folderPicker ? folderPicker(this, "Select Save Directories") : QString();
  if (!folder.isEmpty())
    box->setText(folder);
}

void TSettingDlg::savePath_btnClick() { PickFolderInto(ui->save_path); }

void TSettingDlg::logPath_btnClick() { PickFolderInto(ui->log_path); }

void TSettingDlg::c_size_selChange() {
  const int index = ui->c_size_sel->currentIndex();
  if (index >= 0 && index < kCustomPaper) {
    ui->c_image_width->setText(QString::number(kPapers[index].width));
    ui->c_image_height->setText(QString::number(kPapers[index].height));
  } else if (index == kCustomPaper) {
    ui->c_image_width->setFocus();
    ui->c_image_width->setText(QString::number(record_.C_ImgSizeW));
    ui->c_image_height->setText(QString::number(record_.C_ImgSizeH));
  }
}

void TSettingDlg::c_image_widthChange() { PaperSizeChange(true); }

void TSettingDlg::c_image_heightChange() { PaperSizeChange(false); }

// A size that is not the selected paper's makes the choice "Custom"; a pasted text that is no number counts
// as different.
void TSettingDlg::PaperSizeChange(bool width) {
  const QString text = (width ? ui->c_image_width : ui->c_image_height)->text();
  if (text.isEmpty())
    return;
  const int index = ui->c_size_sel->currentIndex();
  int paper = 0;
  if (index >= 0 && index < kCustomPaper)
    paper = width ? kPapers[index].width : kPapers[index].height;
  bool isNumber = false;
  const int value = text.toInt(&isNumber);
  if (!isNumber || value != paper)
    ui->c_size_sel->setCurrentIndex(kCustomPaper);
}

// ---- Key filters ----

void TSettingDlg::InstallKeyFilters() {
  const struct {
    QObject *box;
    void (TSettingDlg::*filter)(QObject *, QChar &);
  } filters[] = {
      {ui->c_image_width, &TSettingDlg::yResolutionKeyPress},
      {ui->c_image_height, &TSettingDlg::yResolutionKeyPress},
      {ui->xResolution->lineEdit(), &TSettingDlg::yResolutionKeyPress},
      {ui->yResolution->lineEdit(), &TSettingDlg::yResolutionKeyPress},
      {ui->save_path, &TSettingDlg::save_pathKeyPress},
      {ui->log_path, &TSettingDlg::save_pathKeyPress},
      {ui->page_custom_pages, &TSettingDlg::page_custom_pagesKeyPress},
      {ui->start_at, &TSettingDlg::start_atKeyPress},
      {ui->template_edit, &TSettingDlg::template_editKeyPress},
  };
  for (const auto &f : filters) {
    keyFilters_.insert(f.box, f.filter);
    f.box->installEventFilter(this);
  }
  // An editable combo box keeps the focus and hands its keys to its text box directly, past that box's
  // filters: the keys are judged where they arrive.
  for (QComboBox *combo : {ui->xResolution, ui->yResolution}) {
    keyFilters_.insert(combo, &TSettingDlg::yResolutionKeyPress);
    combo->installEventFilter(this);
  }
}

QString TSettingDlg::FilteredText(QObject *box, const QString &text, qsizetype most) {
  const auto filter = keyFilters_.constFind(box);
  QString kept;
  for (QChar c : text) {
    if (kept.size() == most)
      break;
    QChar key = c;
    if (c.unicode() >= u' ' && filter != keyFilters_.constEnd())
      (this->*(*filter))(box, key);
    if (!key.isNull() && c.unicode() >= u' ')
      kept += c;
  }
  return box == ui->start_at ? kept.toUpper() : kept;
}

void TSettingDlg::InsertFiltered(QLineEdit *box, const QString &text) {
  // Each UTF-16 unit takes at least one UTF-8 byte (a lone surrogate too), so no more units than the limit
  // has bytes can fit: a large paste is filtered only that far before the limit is tried from the end.
  const auto *typing = dynamic_cast<const TypingLimit *>(box->validator());
  QString kept = FilteredText(box, text, typing ? typing->limit() : -1);
  // As much as the box's limit lets in, like a paste into a box with a maximum length.
  const QValidator *limit = box->validator();
  for (; limit && !kept.isEmpty(); kept.chop(1)) {
    // Half a character would reach the box as a "?" of its own.
    if (kept.back().isHighSurrogate())
      continue;
    QString result = box->text();
    int at = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    result.replace(at, box->selectedText().size(), kept);
    if (limit->validate(result, at) != QValidator::Invalid)
      break;
  }
  if (!kept.isEmpty() || box->hasSelectedText())
    box->insert(kept);
}

bool TSettingDlg::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress && watched == ui->template_edit) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    template_editMouseDown(watched, mouse->button(), mouse->modifiers(), at.x(), at.y());
    return false; // the box still places its caret
  }
  if (!keyFilters_.contains(watched))
    return QDialog::eventFilter(watched, event);
  auto *combo = qobject_cast<QComboBox *>(watched);
  QLineEdit *box = combo ? combo->lineEdit() : static_cast<QLineEdit *>(watched);
  if (!box || (combo && event->type() != QEvent::KeyPress))
    return QDialog::eventFilter(watched, event);
  // Text that arrives by paste or drop passes the same filter as typing, its refused characters dropped.
  switch (event->type()) {
  case QEvent::KeyPress:
    break;
  case QEvent::Drop: {
    auto *drop = static_cast<QDropEvent *>(event);
    if (drop->source() == box || !drop->mimeData()->hasText())
      return false; // a move inside the box brings nothing new
    box->setCursorPosition(box->cursorPositionAt(drop->position().toPoint()));
    InsertFiltered(box, drop->mimeData()->text());
    drop->acceptProposedAction();
    box->setFocus();
    return true;
  }
  case QEvent::MouseButtonRelease:
    // X11's middle-button paste of the selection.
    if (static_cast<QMouseEvent *>(event)->button() != Qt::MiddleButton ||
        !QGuiApplication::clipboard()->supportsSelection())
      return false;
    box->deselect();
    InsertFiltered(box, QGuiApplication::clipboard()->text(QClipboard::Selection));
    return true;
  case QEvent::ContextMenu: {
    QMenu *menu = box->createStandardContextMenu();
    const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction *action : menu->actions())
      if (action->text().startsWith(paste) && disconnect(action, nullptr, box, nullptr))
        connect(action, &QAction::triggered, box,
                [this, box] { InsertFiltered(box, QGuiApplication::clipboard()->text()); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
    return true;
  }
  default:
    return QDialog::eventFilter(watched, event);
  }
  auto *key = static_cast<QKeyEvent *>(event);
  if (key->matches(QKeySequence::Paste)) {
    InsertFiltered(box, QGuiApplication::clipboard()->text());
    return true;
  }
  const int code = key->key();
  // Enter for "&OK", Escape and Tab are the dialog's; no filter sees them.
  if (code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Escape || code == Qt::Key_Tab ||
      code == Qt::Key_Backtab || IsEditingKey(*key))
    return false;
  const QString typed = key->text();
  if (FilteredText(watched, typed).size() != typed.size())
    return true; // dropped: the box never sees it
  // The start box shows its letters in upper case.
  if (watched == ui->start_at && typed != typed.toUpper()) {
    ui->start_at->insert(typed.toUpper());
    return true;
  }
  return false;
}

void TSettingDlg::yResolutionKeyPress(QObject *, QChar &key) { KeepIf(key, IsDigit(key) || key == kBackspace); }

// "/" is the separator here, so it passes and "\" takes its place among the refused characters.
void TSettingDlg::save_pathKeyPress(QObject *, QChar &key) { KeepIf(key, !QStringView(u"\"*\\<>?|").contains(key)); }

void TSettingDlg::page_custom_pagesKeyPress(QObject *, QChar &key) {
  KeepIf(key, IsDigit(key) || key == u',' || key == u'-' || key == kBackspace);
}

void TSettingDlg::start_atKeyPress(QObject *, QChar &key) {
  KeepIf(key, (numbersMode_ ? IsDigit(key) : IsLetter(key)) || key == kBackspace);
}

void TSettingDlg::template_editKeyPress(QObject *, QChar &key) {
  KeepIf(key, !QStringView(u"\"*/:?\\|").contains(key));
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
