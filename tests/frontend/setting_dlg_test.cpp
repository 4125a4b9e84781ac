// The settings dialog's record side: defaults, "Setting.ini", the transfer between record and controls, and
// the rules of the controls that the transfer runs.
#include "data_protection.h"
#include "file_dlg.h"
#include "forms.h"
#include "message_box.h"
#include "profile_file.h"
#include "program_folder.h"
#include "setting_dlg.h"
#include "../platform/write_limit.h"
#include "ui_setting_dlg.h"

#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <sstream>

using qv::ConvertParam;
using qv::TextOf;

namespace {

// Reads in binary mode so the bytes come back as they lie on disk. A path that cannot be opened
// gives an empty string rather than an error, so a comparison against expected text is what
// exposes a missing file.
std::string ReadWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

} // namespace

// Each test builds its own dialogs, but they share one program folder and one settings file.
// Constructing a dialog reads that file into its record, FormShow moves the record into the
// controls, ControlsToSettings reads the controls back, and SaveSettingsIni does that and writes
// the file as well. A test therefore has to call PutIni before it constructs the dialog, and set
// controls after FormShow, or the transfer overwrites them.
class SettingDlgTest : public QObject {
  Q_OBJECT

private:
  // Stands in for the program folder. Both temporary directories live as long as the test object
  // and are deleted with it, so nothing is left on the machine.
  QTemporaryDir folder_;
  QTemporaryDir config_;
  // Taken from ProgramFolder() after the folder is set, not from folder_ directly. IniPath appends
  // the file name without a separator, so this string has to end in one.
  std::string program_;

  std::string IniPath() const { return program_ + "Setting.ini"; }
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the next line constructs a dialog. Earlier content of the file is replaced, not extended.
  void PutIni(const std::string &text) { std::ofstream(IniPath(), std::ios::binary) << text; }
  // The fallback text makes an absent key differ from a key that is present but empty.
  std::string Key(const char *section, const char *key) {
    return qv::GetProfileString(IniPath(), section, key, "<missing>");
  }

private slots:
  // A failed check here makes Qt Test skip the test functions, so none of them runs against a real
  // program folder or a real user key.
  void initTestCase() {
    QVERIFY(folder_.isValid() && config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8()); // the user key of this test run only
    qv::SetProgramFolder(folder_.path().toStdString());
    program_ = qv::ProgramFolder();
  }
  // The program folder is a program-wide setting, so it is reset here before the temporary
  // directory disappears.
  void cleanupTestCase() { qv::SetProgramFolder(""); }
  // Qt Test calls this before each test function and before each row of a data-driven one. A test
  // that writes no file thus starts from a missing one, which the tests of defaults depend on.
  void init() { QFile::remove(QString::fromStdString(IniPath())); }

  // FormShow is not called here, so these values come from construction alone. The slider's
  // selected part, 0 to 100, matches the default zoom of 100.
  void opensWithFourTabs() {
    TSettingDlg dlg;
    const QTabWidget *tabs = dlg.form()->PageCtrl;
    QCOMPARE(tabs->count(), 4);
    const QStringList titles = {"General Options", "Page Options", "Rename Options", "Image Options"};
    for (int i = 0; i < 4; ++i)
      QCOMPARE(tabs->tabText(i), titles[i]);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(dlg.form()->c_size_sel->count(), 13);
    QCOMPARE(dlg.form()->c_size_sel->currentText(), QString("A4"));
    QCOMPARE(dlg.form()->page_zoom->SelStart(), 0);
    QCOMPARE(dlg.form()->page_zoom->SelEnd(), 100);
  }

  // There are two sets of defaults: the one a missing file yields and the one LoadDefaultSettings
  // installs. They differ in the log folder (program folder against empty) and in the compression
  // code (2 against 1).
  void defaultsDifferBetweenBuiltInAndFile() {
    TSettingDlg dlg; // no settings file: the file's defaults
    const ConvertParam &p = dlg.record();
    QCOMPARE(TextOf(p.LogPath), program_);
    QCOMPARE(p.Tiff_Compress, 2);
    QCOMPARE(TextOf(p.SavePath), qv::HomeFolder());

    // p refers to the dialog's live record, so the checks below see the new values without
    // fetching the record again.
    dlg.LoadDefaultSettings();
    QCOMPARE(TextOf(p.LogPath), std::string());
    QCOMPARE(p.Tiff_Compress, 1);

    // Both sets agree on everything else, and neither has a tail.
    TSettingDlg fromFile;
    // Copies are taken so that the two fields known to differ can be levelled out. Whole-record
    // equality then covers the remaining compared fields, and a new default that is set in one
    // place but not in the other fails here.
    ConvertParam a = p, b = fromFile.record();
    qv::SetText(a.LogPath, "");
    qv::SetText(b.LogPath, "");
    a.Tiff_Compress = b.Tiff_Compress = 0;
    QVERIFY(a == b);
    QCOMPARE(TextOf(p.Template), std::string("<File_Name>####"));
    QCOMPARE(TextOf(p.StartAt), std::string("0"));
    QCOMPARE(p.C_ImgSizeW, 594);
    QCOMPARE(p.C_ImgSizeH, 792);
    QCOMPARE(p.C_ImgSize_Sel, 4);
    QCOMPARE(p.C_ImgAngle, 90);
    QCOMPARE(p.PageZoom, 100);
    QCOMPARE(p.Dpi_X, 100);
    QCOMPARE(p.Tiff_Jpg_Quality, 75);
    QCOMPARE(p.Tiff_IsAppend, 1);
    QVERIFY(p.OutputNames == nullptr && p.PageCount == 0 && p.SourcePath.empty());
  }

  // One row opens the dialog on that row's own values. With two rows the dialog starts from the
  // built-in defaults, even though both rows here are identical: the count decides, not whether
  // the rows agree.
  void itemsEditOfSeveralRowsStartsFromBuiltInDefaults() {
    ConvertParam row{};
    qv::SetText(row.O_passWord, "rowpass");
    row.Tiff_Compress = 6;
    QStringList rowNames = {"kept"};
    row.OutputNames = &rowNames;

    TSettingDlg one;
    one.BeginEditItems();
    one.AddEditItem(&row);
    one.SetEditMode(true);
    one.FormShow();
    QCOMPARE(TextOf(one.record().O_passWord), std::string("rowpass"));
    // Code 6 in the row is the one that checks tiffRLE. Below, the built-in default of 1 checks
    // tiffLZW instead, which shows that the row's value did not leak into the second dialog.
    QVERIFY(one.form()->tiffRLE->isChecked());

    TSettingDlg two;
    two.BeginEditItems();
    two.AddEditItem(&row);
    two.AddEditItem(&row);
    two.SetEditMode(true);
    two.FormShow();
    QCOMPARE(two.record().Tiff_Compress, 1);
    QCOMPARE(TextOf(two.record().LogPath), std::string());
    QVERIFY(two.form()->tiffLZW->isChecked());
    // isHidden() asks whether the group was hidden explicitly. isVisible() would be no use here,
    // because the dialog itself is never put on screen.
    QVERIFY(!two.form()->sourceGroup->isHidden());
    QCOMPARE(rowNames, QStringList{"kept"});
  }

  // Fifteen rows are offered and ten are kept. The dialog's own record ends up as the tenth row,
  // still pointing at the caller's list, while each kept item points at an empty list that it
  // owns.
  void addEditItemKeepsAtMostTenPrivateCopies() {
    QStringList rowNames = {"a", "b"};
    ConvertParam rows[15]{};
    for (int i = 0; i < 15; ++i) {
      rows[i].PageCount = i + 1;
      rows[i].OutputNames = &rowNames;
    }
    TSettingDlg dlg;
    dlg.AddEditItem(&rows[0]); // no edit list yet: nothing to add to
    QVERIFY(dlg.editItems() == nullptr);
    dlg.BeginEditItems();
    // A null row is ignored without taking up a place in the list.
    dlg.AddEditItem(nullptr);
    QCOMPARE(dlg.editItems()->size(), std::size_t(0));
    for (const ConvertParam &row : rows)
      dlg.AddEditItem(&row);
    QCOMPARE(dlg.editItems()->size(), std::size_t(TSettingDlg::kMaxEditItems));
    QCOMPARE(dlg.record().PageCount, 10); // a byte copy of the last row taken
    QCOMPARE(dlg.record().OutputNames, &rowNames);
    for (int i = 0; i < 10; ++i) {
      const auto &item = (*dlg.editItems())[static_cast<std::size_t>(i)];
      QCOMPARE(item.record.PageCount, i + 1);
      // Were the caller's pointer kept here, building a preview would write file names into the
      // caller's list. The size check at the end confirms that rowNames still has its two entries
      // after the items are freed.
      QVERIFY(item.record.OutputNames != &rowNames);
      QCOMPARE(item.record.OutputNames, item.outputNames.get());
      QVERIFY(item.outputNames->isEmpty());
    }
    dlg.SetEditMode(false);
    dlg.FreeEditItems(); // default-settings mode: nothing freed
    QVERIFY(dlg.editItems() != nullptr);
    // FreeEditItems acts only in items mode, so the mode has to be switched back before the list
    // really goes away.
    dlg.SetEditMode(true);
    dlg.FreeEditItems();
    QVERIFY(dlg.editItems() == nullptr);
    QCOMPARE(rowNames.size(), 2);
  }

  void settingsFileRoundTrip() {
    // Seeds two keys that the save must carry over: a folder under [Other] and a key the dialog
    // does not know. The last row of the table below looks for both, so a save that rebuilt the
    // file from the record alone would fail.
    PutIni("[Other]\nOpenFileDlg=/data/pdfs/\n[General]\nUnknownKey=stays\n");
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    f.save_follow->setChecked(true);
    // Typed without a final separator and expected in the file as "/srv/out/": reading the box
    // back adds the missing one, while the log folder, which already ends in one, is left as it
    // is.
    f.save_path->setText("/srv/out");
    f.o_password->setText("Own3r pw");
    f.record_log->setChecked(true);
    f.log_path->setText("/var/log/qv/");
    f.page_custom->setChecked(true);
    f.page_custom_pages->setText("1,3,-5");
    f.page_zoom->setValue(150);
    f.c_imageSize->setChecked(true);
    f.c_image_width->setText("800");
    f.c_image_height->setText("600");
    f.c_size_sel->setCurrentIndex(12);
    f.c_imageRotate->setChecked(true);
    // The angle is stored as degrees, not as the list position: index 2 is expected as 270. The
    // paper size list is different and stores its index, 12.
    f.c_image_angle->setCurrentIndex(2);
    f.use_template->setChecked(true);
    f.use_letter->setChecked(true);
    f.start_at->setText("B");
    f.template_edit->setText("<File_Name>_##");
    f.xResolution->setCurrentText("300");
    f.yResolution->setCurrentText("200");
    f.tiffColors->setCurrentIndex(2);
    f.tiffColorized->setChecked(true);
    // The compression is picked after depth and palette, because a palette click can check another
    // compression button, as eightBitPaletteRule shows.
    f.tiffPackbits->setChecked(true);
    f.tiffJpeg_quality->setValue(40);
    f.tiffAppend->setChecked(false);
    dlg.SaveSettingsIni();

    // Section and key names are the file's format, so they are written out here as literals,
    // FilenName included. Renaming one in the dialog would leave values in existing files unread,
    // and this table would report it.
    const struct {
      const char *section, *key, *value;
    } keys[] = {
        {"General", "SaveMode", "1"},         {"General", "SavePath", "/srv/out/"},
        {"General", "Record_Log", "1"},       {"General", "LogPath", "/var/log/qv/"},
        {"Page", "PageRange", "5"},           {"Page", "C_Pages", "1,3,-5"},
        {"Page", "PageZoom", "150"},          {"Page", "C_ImgSize", "1"},
        {"Page", "C_ImgSizeW", "800"},        {"Page", "C_ImgSizeH", "600"},
        {"Page", "C_ImgSize_Sel", "12"},      {"Page", "C_ImgRotate", "1"},
        {"Page", "C_ImgAngle", "270"},        {"FilenName", "UseTemplate", "1"},
        {"FilenName", "ReplaceMode", "1"},    {"FilenName", "StartAt", "B"},
        {"FilenName", "Template", "<File_Name>_##"}, {"Image", "Dpi_X", "300"},
        {"Image", "Dpi_Y", "200"},            {"Image", "BitCount", "2"},
        {"Image", "Grayscale", "1"},          {"Image", "Tiff_Compress", "3"},
        {"Image", "Tiff_Jpg_Quality", "40"},  {"Image", "Tiff_IsAppend", "0"},
        {"Other", "OpenFileDlg", "/data/pdfs/"}, {"General", "UnknownKey", "stays"},
    };
    // The key's name is passed as the failure message, since the failing line is the same for all
    // rows.
    for (const auto &k : keys)
      QVERIFY2(Key(k.section, k.key) == k.value, k.key);

    // The password is kept protected, never as clear text.
    const std::string stored = Key("General", "O_passWord");
    QVERIFY(ReadWhole(IniPath()).find("Own3r") == std::string::npos);
    // value_or turns a failed unprotect into an empty string, which then fails the comparison
    // instead of reading an empty optional.
    QCOMPARE(qv::UnprotectData(stored).value_or(""), std::string("Own3r pw"));

    // A second dialog reads the file just written. Equal records show that no field is lost
    // between saving and loading, the protected password included.
    TSettingDlg again;
    QVERIFY(again.record() == dlg.record());
    again.FormShow();
    QVERIFY(again.form()->use_letter->isChecked());
    // Switching to letters puts "A" into this box, as enablingRulesFollowTheRecord checks. Showing
    // a stored record must not let that rule replace the stored "B".
    QCOMPARE(again.form()->start_at->text(), QString("B"));
    QVERIFY(!again.numbersMode());
    QVERIFY(again.form()->tiffPackbits->isChecked());
    QCOMPARE(again.form()->lblPageZoom->text(), QString("150%"));
    QCOMPARE(again.form()->page_zoom->SelEnd(), 150);
    QCOMPARE(again.form()->lblquality2->text(), QString("40%"));
    QVERIFY(again.form()->save_path->isEnabled());
  }

  // A value that is not in protected form is taken as the password itself. Blanks around it are
  // trimmed and those inside are kept. A value too long for the field is cut: 40 characters come
  // back as 31.
  void clearTextPasswordIsStillRead() {
    PutIni("[General]\nO_passWord=  plain words  \n");
    TSettingDlg dlg;
    QCOMPARE(TextOf(dlg.record().O_passWord), std::string("plain words"));
    PutIni("[General]\nO_passWord=" + std::string(40, 'x') + "\n");
    TSettingDlg longOne;
    QCOMPARE(TextOf(longOne.record().O_passWord), std::string(31, 'x'));
  }

  void passwordNeverStoredInClearWithoutAKey() {
    // The user's key cannot be had (a folder where the key file should be): the file keeps the password it
    // held.
    const QString key = QString::fromStdString(qv::UserKeyPath());
    QDir().mkpath(QFileInfo(key).path());
    // QFile::rename does not replace an existing file, so a leftover from an interrupted run is
    // removed first.
    QFile::remove(key + ".aside");
    // Whether a key exists depends on which tests ran before, so a failed rename is not an error
    // here. The result is remembered for putting the key back.
    const bool hadKey = QFile::rename(key, key + ".aside");
    // mkdir fails if something still bears that name, so this check also proves that the real key
    // is out of the way.
    QVERIFY(QDir().mkdir(key));
    PutIni("[General]\nO_passWord=older\n");
    TSettingDlg dlg;
    dlg.FormShow();
    dlg.form()->o_password->setText("n3w secret");
    dlg.form()->xResolution->setCurrentText("300");
    dlg.SaveSettingsIni();
    // Without a key the new password is dropped from the save, not written in clear, and the old
    // entry stays. The rest of the save still goes through, as the new resolution shows, and the
    // running record holds the new password.
    QCOMPARE(Key("General", "O_passWord"), std::string("older"));
    QVERIFY(ReadWhole(IniPath()).find("n3w") == std::string::npos);
    QCOMPARE(Key("Image", "Dpi_X"), std::string("300"));
    QCOMPARE(TextOf(dlg.record().O_passWord), std::string("n3w secret"));
    // rmdir removes only an empty directory, so it also shows that nothing was written inside. It
    // must come before the rename, which needs the name free.
    QVERIFY(QDir().rmdir(key));
    if (hadKey)
      QVERIFY(QFile::rename(key + ".aside", key));
  }

  void damagedFilesGiveDefaultsOrValuesAsRead() {
    // The length is passed explicitly because the text begins with a zero byte; built from the
    // pointer alone, the string would be empty.
    const std::string garbage("\x00\xff[[[\n=\n[Page\nPageZoom\n[Image]\n=5\nDpi_X=abc\nTiff_Compress=-3x\n"
                              "[Page]\nPageRange=9\n[FilenName]\nUseTemplate=0\nTemplate=mine###\nStartAt=7\n",
                              120);
    // An empty file, mixed garbage, a long run of opening brackets, and a last line without a line
    // end. In the loop nothing is compared: the point is that loading, showing and reading back
    // run to the end for each.
    const std::string cases[] = {"", garbage, std::string(5000, '['), "[General]\nSaveMode=1"};
    for (const std::string &text : cases) {
      PutIni(text);
      TSettingDlg dlg;
      dlg.FormShow();
      dlg.ControlsToSettings();
    }
    PutIni(garbage);
    TSettingDlg dlg;
    const ConvertParam &p = dlg.record();
    QCOMPARE(p.Dpi_X, 0);          // no leading digits
    QCOMPARE(p.Tiff_Compress, -3); // sign and digits
    QCOMPARE(p.PageRange, 9);
    // The text holds PageZoom without an equals sign, which counts as no value, so the default of
    // 100 stands. Compare Dpi_X above: a key with an unusable value gives 0, not its default.
    QCOMPARE(p.PageZoom, 100);
    // Without a template in use its keys are not read.
    QCOMPARE(TextOf(p.Template), std::string("<File_Name>####"));
    QCOMPARE(TextOf(p.StartAt), std::string("0"));
    dlg.FormShow();
    // Codes out of range check no button, and reading back keeps them.
    QVERIFY(!dlg.form()->page_all->isChecked() && !dlg.form()->page_custom->isChecked());
    QVERIFY(!dlg.form()->tiffJpeg->isChecked() && !dlg.form()->tiffNone->isChecked());
    // No button of either group is checked, so there is no code to read. The transfer then has to
    // leave 9 and -3 alone instead of falling back to some first choice.
    dlg.ControlsToSettings();
    QCOMPARE(p.PageRange, 9);
    QCOMPARE(p.Tiff_Compress, -3);
  }

  void unwritableFolderKeepsTheRunningSettings() {
    // The folder does not exist, so the file cannot be created. The save must still take the
    // controls into the record, and CopySettings must hand out the new value.
    qv::SetProgramFolder(program_ + "no/such/folder");
    TSettingDlg dlg;
    dlg.FormShow();
    dlg.form()->xResolution->setCurrentText("300");
    dlg.SaveSettingsIni();
    QCOMPARE(dlg.record().Dpi_X, 300);
    ConvertParam copy{};
    dlg.CopySettings(copy);
    QCOMPARE(copy.Dpi_X, 300);
    // IniPath uses program_, while the dialog asks the program-wide setting. Both must name the
    // same folder again before PutIni below can have any effect on a dialog.
    qv::SetProgramFolder(program_);

    // A write that fails beside an existing file (for root as well) leaves that file whole and nothing
    // beside it, while the running settings keep what was chosen.
    PutIni("[Image]\nDpi_X=150\n[Other]\nOpenFileDlg=/data/\n");
    const std::string old = ReadWhole(IniPath());
    TSettingDlg kept;
    kept.FormShow();
    kept.form()->xResolution->setCurrentText("300");
    {
      // Eight bytes are fewer than any complete settings text, so the write breaks off part way.
      // The inner block ends the limit before the checks run, keeping it away from other output.
      qv::testing::FileSizeLimit limit(8);
      QVERIFY(limit.active());
      kept.SaveSettingsIni();
    }
    QCOMPARE(ReadWhole(IniPath()), old);
    // Hidden entries are listed too, so a temporary file left by the failed save would show up
    // here under whatever name it has.
    QCOMPARE(QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Setting.ini"});
    kept.CopySettings(copy);
    QCOMPARE(copy.Dpi_X, 300);
  }

  // Sizes are held between 10 and 5000, resolutions between 72 and 500. Text that is not wholly a
  // number counts as none: "12a" gives the lower limit of 10, not 12. An empty resolution is the
  // exception to the lower limit and gives the default of 100, not 72.
  void controlsToSettingsClampsAndForcesTemplateValues_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("width 0") << "width" << "0" << 10;
    QTest::newRow("width 5") << "width" << "5" << 10;
    QTest::newRow("width 9999") << "width" << "9999" << 5000;
    QTest::newRow("width empty") << "width" << "" << 10;
    QTest::newRow("width pasted text") << "width" << "12a" << 10;
    QTest::newRow("height 4321") << "height" << "4321" << 4321;
    QTest::newRow("height empty") << "height" << "" << 10;
    QTest::newRow("dpi 50") << "dpi" << "50" << 72;
    QTest::newRow("dpi 999") << "dpi" << "999" << 500;
    QTest::newRow("dpi empty") << "dpi" << "" << 100;
    QTest::newRow("dpi 96") << "dpi" << "96" << 96;
  }
  // setText bypasses the key filters, which is how a value such as "12a" gets into the box at all.
  // The clamps in ControlsToSettings are therefore tested on their own.
  void controlsToSettingsClampsAndForcesTemplateValues() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    if (box == "width")
      f.c_image_width->setText(typed);
    else if (box == "height")
      f.c_image_height->setText(typed);
    else
      f.xResolution->setCurrentText(typed);
    dlg.ControlsToSettings();
    const ConvertParam &p = dlg.record();
    QCOMPARE(box == "width" ? p.C_ImgSizeW : box == "height" ? p.C_ImgSizeH : p.Dpi_X, stored);
  }

  void fileValuesBeyondTheBoxLimitsReachTheClamps() {
    // The boxes limit what is typed, not what the record shows: the clamps see the file's values whole.
    const std::string longFolder = "/" + std::string(256, 'f') + "/";
    PutIni("[General]\nSavePath=" + longFolder + "\nLogPath=" + longFolder +
           "\n[Page]\nC_ImgSizeW=12345\nC_ImgSizeH=10000\n[Image]\nDpi_X=1200\nDpi_Y=5000\n");
    TSettingDlg dlg;
    dlg.FormShow();
    dlg.ControlsToSettings();
    const ConvertParam &p = dlg.record();
    QCOMPARE(p.C_ImgSizeW, 5000);
    QCOMPARE(p.C_ImgSizeH, 5000);
    QCOMPARE(p.Dpi_X, 500);
    QCOMPARE(p.Dpi_Y, 500);
    QCOMPARE(TextOf(p.SavePath), longFolder);
    QCOMPARE(TextOf(p.LogPath), longFolder);

    Ui::SettingDlg &f = *dlg.form();
    // A disabled widget ignores key events, so the size boxes have to be enabled before typing.
    // The same goes for save_follow and the folder box below.
    f.c_imageSize->setChecked(true);
    const struct {
      QLineEdit *box;
      const char *typed, *kept;
    } typing[] = {
        {f.c_image_width, "123456", "1234"},
        {f.c_image_height, "98765", "9876"},
        {f.xResolution->lineEdit(), "1234", "123"},
        {f.yResolution->lineEdit(), "7777", "777"},
    };
    // Typing stops at four digits for a size and three for a resolution. So 9999 can still be
    // typed as a width, and the clamp to 5000 remains necessary.
    for (const auto &t : typing) {
      t.box->clear();
      QTest::keyClicks(t.box, t.typed);
      QCOMPARE(t.box->text(), QString(t.kept));
    }
    f.save_follow->setChecked(true);
    f.save_path->clear();
    QTest::keyClicks(f.save_path, QString(300, 's'));
    QCOMPARE(f.save_path->text().size(), 256);
  }

  // With the template switched off, the letter mode, "ZZ" and "other#" in the controls are
  // disregarded. Record and file get mode 0, start "0" and the default template. An empty folder
  // box becomes "/", because the separator is added even to nothing.
  void foldersAndTemplateRulesOnReadBack() {
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    f.save_path->setText("");
    f.log_path->setText(QString(256, 'd'));
    f.use_template->setChecked(false);
    f.use_letter->setChecked(true);
    f.start_at->setText("ZZ");
    f.template_edit->setText("other#");
    f.o_password->setText(QString(32, 'p'));
    f.page_custom_pages->setText(QString(60, '1'));
    dlg.SaveSettingsIni();
    const ConvertParam &p = dlg.record();
    QCOMPARE(TextOf(p.SavePath), std::string("/"));
    QCOMPARE(TextOf(p.LogPath), std::string(256, 'd') + "/");
    QCOMPARE(p.ReplaceMode, 0);
    QCOMPARE(TextOf(p.StartAt), std::string("0"));
    QCOMPARE(TextOf(p.Template), std::string("<File_Name>####"));
    // Text set by the program can exceed what a field holds, so the record cuts it: 32 characters
    // become 31 in the password and 60 become 59 in the pages.
    QCOMPARE(TextOf(p.O_passWord), std::string(31, 'p'));
    QCOMPARE(TextOf(p.C_Pages), std::string(59, '1'));
    QCOMPARE(Key("FilenName", "ReplaceMode"), std::string("0"));
    QCOMPARE(Key("FilenName", "StartAt"), std::string("0"));
    QCOMPARE(Key("FilenName", "Template"), std::string("<File_Name>####"));

    // Multi-byte text is cut before a character, never through it.
    f.save_path->setText(QString(200, QChar(0x00e9)));
    dlg.ControlsToSettings();
    const std::string cut = TextOf(p.SavePath);
    // 200 characters of two bytes are 400 bytes, well over the limit, so a cut is certain. The
    // final separator has to be there even then, which means the cut must leave room for it.
    QVERIFY(cut.size() <= 259 && cut.back() == '/');
    // A character split in the middle would decode to a replacement character and encode to
    // different bytes, so an unchanged round trip proves the cut fell between characters.
    QVERIFY(QString::fromUtf8(cut.c_str()).toUtf8() == QByteArray(cut.c_str()));

    // With a template in use, empty boxes give the default start and template.
    f.use_template->setChecked(true);
    f.use_number->setChecked(true);
    f.start_at->setText("");
    f.template_edit->setText("");
    dlg.ControlsToSettings();
    QCOMPARE(TextOf(p.StartAt), std::string("0"));
    QCOMPARE(TextOf(p.Template), std::string("<File_Name>####"));
    QCOMPARE(p.UseTemplate, 1);
  }

  // Each colour depth decides which compressions are offered and which one becomes checked. One
  // dialog goes through the rows in turn, so a row also shows that the choice made for the depth
  // before it does not linger.
  void colourDepthTable() {
    struct Row {
      int index;
      bool palette, packbits, jpeg, ccitt3, ccitt4, rle;
      const char *checked;
      bool quality;
    };
    // Row 1 expects JPEG because the default palette is grey; under a colour palette the same
    // depth would give LZW. The quality controls are enabled in just those rows where JPEG is the
    // checked button.
    const Row rows[] = {
        {0, false, true, true, false, false, false, "tiffJpeg", true},
        {1, true, true, true, false, false, false, "tiffJpeg", true},
        {2, true, true, false, false, false, false, "tiffLZW", false},
        {3, false, false, false, true, true, true, "tiffCG4", false},
    };
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    for (const Row &r : rows) {
      f.tiffColors->setCurrentIndex(r.index);
      // The handler is called directly, so that the rules run as they would after a pick by the
      // user.
      dlg.tiffColorsChange();
      const QString at = QString("depth %1").arg(r.index);
      QVERIFY2(f.tiffGrayscale->isEnabled() == r.palette && f.tiffColorized->isEnabled() == r.palette,
               qPrintable(at));
      QVERIFY2(f.tiffPackbits->isEnabled() == r.packbits, qPrintable(at));
      QVERIFY2(f.tiffJpeg->isEnabled() == r.jpeg, qPrintable(at));
      QVERIFY2(f.tiffCG3->isEnabled() == r.ccitt3 && f.tiffCG4->isEnabled() == r.ccitt4, qPrintable(at));
      QVERIFY2(f.tiffRLE->isEnabled() == r.rle, qPrintable(at));
      QVERIFY2(f.tiffNone->isEnabled() && f.tiffLZW->isEnabled(), qPrintable(at));
      QVERIFY2(dlg.findChild<QRadioButton *>(r.checked)->isChecked(), qPrintable(at));
      QVERIFY2(f.tiffJpeg_quality->isEnabled() == r.quality && f.lblquality->isEnabled() == r.quality &&
                   f.lblquality2->isEnabled() == r.quality,
               qPrintable(at));
    }
  }

  // At index 1 the palette decides about JPEG: colour disables it and moves the choice to LZW,
  // grey enables it and checks it again. The quality box follows in both directions.
  void eightBitPaletteRule() {
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    f.tiffColors->setCurrentIndex(1);
    dlg.tiffColorsChange();
    f.tiffColorized->setChecked(true);
    QVERIFY(f.tiffLZW->isChecked());
    QVERIFY(!f.tiffJpeg->isEnabled());
    QVERIFY(!f.tiffJpeg_quality->isEnabled());
    f.tiffGrayscale->setChecked(true);
    QVERIFY(f.tiffJpeg->isEnabled() && f.tiffJpeg->isChecked());
    QVERIFY(f.tiffJpeg_quality->isEnabled());

    // At 24 bits the palette changes nothing.
    f.tiffColors->setCurrentIndex(0);
    dlg.tiffColorsChange();
    // Neither handler may touch the choice at this depth, so a button is checked that neither of
    // them would pick.
    f.tiffNone->setChecked(true);
    dlg.tiffColorizedClick();
    dlg.tiffGrayscaleClick();
    QVERIFY(f.tiffNone->isChecked());

    // A record of 8 bits opens with JPEG under a grey palette and with LZW under a colour one, whatever
    // compression it held.
    for (const int colour : {0, 1}) {
      // Code 6 is the one for RLE, which this depth does not offer, so showing the record has to
      // replace it. The field Grayscale holds 1 for the colour palette and 0 for the grey one,
      // which the last check of the loop confirms on reading back.
      PutIni("[Image]\nBitCount=1\nTiff_Compress=6\nGrayscale=" + std::to_string(colour) + "\n");
      TSettingDlg fromFile;
      fromFile.FormShow();
      QVERIFY(colour ? fromFile.form()->tiffLZW->isChecked() : fromFile.form()->tiffJpeg->isChecked());
      fromFile.ControlsToSettings();
      QCOMPARE(fromFile.record().Grayscale, colour);
    }
  }

  void enablingRulesFollowTheRecord() {
    // One option is on and its neighbours are off, so a rule wired to the wrong option would show
    // up in the checks that follow.
    PutIni("[General]\nSaveMode=0\nRecord_Log=0\n[Page]\nPageRange=0\nC_ImgSize=1\nC_ImgRotate=0\n");
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    QVERIFY(!f.save_path->isEnabled() && !f.savePath_btn->isEnabled());
    QVERIFY(!f.log_path->isEnabled() && !f.logPath_btn->isEnabled());
    QVERIFY(!f.page_custom_pages->isEnabled());
    QVERIFY(f.c_image_width->isEnabled() && f.c_size_sel->isEnabled() && f.lblsize->isEnabled());
    QVERIFY(!f.c_image_angle->isEnabled() && !f.lblangle->isEnabled());
    QVERIFY(!f.template_edit->isEnabled() && !f.use_number->isEnabled() && !f.temp_listview->isEnabled());
    QVERIFY(f.sourceGroup->isHidden());

    // From here on the controls are changed without a new FormShow: the enabling has to follow
    // each click by itself.
    f.record_log->setChecked(true);
    QVERIFY(f.log_path->isEnabled() && f.logPath_btn->isEnabled());
    f.page_custom->setChecked(true);
    QVERIFY(f.page_custom_pages->isEnabled());
    f.c_imageRotate->setChecked(true);
    QVERIFY(f.c_image_angle->isEnabled());
    f.use_template->setChecked(true);
    QVERIFY(f.template_edit->isEnabled() && f.insetMeta_btn->isEnabled() && f.start_at->isEnabled());
    f.use_letter->setChecked(true);
    // Changing the mode replaces the start text, since a number means nothing in letters mode and
    // the other way round.
    QCOMPARE(f.start_at->text(), QString("A"));
    f.use_number->setChecked(true);
    QCOMPARE(f.start_at->text(), QString("0"));
    QVERIFY(dlg.numbersMode());
  }

  void okChecksCustomPages() {
    // Collects the messages instead of opening a modal box, which would wait for a click that
    // never comes. Its list is also what the test counts.
    qv::ScopedMessageAnswerer answers;
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    f.page_custom->setChecked(true);
    for (const char *bad : {"", "1,a", "1--2"}) {
      f.page_custom_pages->setText(bad);
      dlg.btnOKClick();
      // A dialog's result is Rejected until it is accepted, so this shows that OK stopped at the
      // message. The missing file checked below shows that it stopped before saving too.
      QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
    QCOMPARE(answers.asked.size(), 3);
    QCOMPARE(answers.asked[0].text, QString("Custom pages input error!"));
    QCOMPARE(answers.asked[0].caption, QString("Quirevane"));
    QCOMPARE(answers.asked[0].icon, QMessageBox::Critical);
    QVERIFY(!QFile::exists(QString::fromStdString(IniPath())));

    f.page_custom_pages->setText("1,3,-5,10,2-4");
    dlg.btnOKClick();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(Key("Page", "C_Pages"), std::string("1,3,-5,10,2-4"));

    // Another page choice leaves the text unexamined; an items edit writes no file.
    QFile::remove(QString::fromStdString(IniPath()));
    // In items mode OK leaves the choices in the record for the caller. The odd pages are code 2,
    // and since the custom text is not in use, "junk" raises no fourth message.
    TSettingDlg items;
    items.BeginEditItems();
    items.SetEditMode(true);
    items.FormShow();
    items.form()->page_custom_pages->setText("junk");
    items.form()->page_odd->setChecked(true);
    items.btnOKClick();
    QCOMPARE(items.result(), int(QDialog::Accepted));
    QCOMPARE(items.record().PageRange, 2);
    QVERIFY(!QFile::exists(QString::fromStdString(IniPath())));
    QCOMPARE(answers.asked.size(), 3);
  }

  // The filters differ by box. Folder boxes keep a colon and the slash but drop angle brackets;
  // the template box does the reverse, because its tags need the brackets and its text is part of
  // a file name. In letters mode the start box turns "a" into "A" and drops digits.
  void keyFiltersDropWhatTheBoxCannotHold_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("letters");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("width: digits only") << "c_image_width" << false << "12a.3" << "123";
    QTest::newRow("resolution: digits only") << "xResolution" << false << "1x5 " << "15";
    QTest::newRow("pages: digits, comma, hyphen") << "page_custom_pages" << false << "1, 3,-5a,10,2-4." << "1,3,-5,10,2-4";
    QTest::newRow("path: no reserved signs, \"/\" separates") << "save_path" << false << "/a\\\"*<>?|b/c" << "/ab/c";
    QTest::newRow("log path: the same") << "log_path" << false << "d:\\x/" << "d:x/";
    QTest::newRow("template: tags and #") << "template_edit" << false << "<File_Name>:\\#\"*/?|" << "<File_Name>#";
    QTest::newRow("start: numbers mode") << "start_at" << false << "1a2" << "12";
    QTest::newRow("start: letters in capitals") << "start_at" << true << "a1bZ" << "ABZ";
  }
  void keyFiltersDropWhatTheBoxCannotHold() {
    QFETCH(QString, box);
    QFETCH(bool, letters);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    if (letters)
      f.use_letter->setChecked(true);
    // The line edit inside a combo box is not found under the combo's name, so it is fetched from
    // the combo itself.
    QLineEdit *edit = box == "xResolution" ? f.xResolution->lineEdit() : dlg.findChild<QLineEdit *>(box);
    QVERIFY(edit);
    // Under the default settings some of these boxes are disabled and would ignore the keys.
    f.xResolution->setEnabled(true);
    edit->setEnabled(true);
    edit->clear();
    // Keys go where the user's keys go: to the combo box that holds a text box.
    QWidget *keys = box == "xResolution" ? static_cast<QWidget *>(f.xResolution) : edit;
    QTest::keyClicks(keys, typed);
    QCOMPARE(edit->text(), shown);
    // Backspace goes through every filter.
    QTest::keyClick(keys, Qt::Key_Backspace);
    QCOMPARE(edit->text(), shown.chopped(1));
  }

  // Editing keys always work, and text that arrives by paste or drop passes the box's filter.
  void editingKeysAndPastedText_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("how"); // "delete", "paste" (Ctrl+V), "menu" (the context menu's Paste), "drop"
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("text"); // the pasted or dropped text
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("selected"); // characters at the end of "before" selected when the text arrives
    QTest::newRow("delete in a width") << "c_image_width" << "delete" << "123" << "" << "23" << 0;
    QTest::newRow("delete in a resolution") << "yResolution" << "delete" << "150" << "" << "50" << 0;
    QTest::newRow("delete in custom pages") << "page_custom_pages" << "delete" << "1,2" << "" << ",2" << 0;
    QTest::newRow("delete in the start") << "start_at" << "delete" << "10" << "" << "0" << 0;
    QTest::newRow("delete in a folder") << "save_path" << "delete" << "/a" << "" << "a" << 0;
    QTest::newRow("paste into a width") << "c_image_width" << "paste" << "1" << "9x9" << "199" << 0;
    QTest::newRow("paste into custom pages")
        << "page_custom_pages" << "paste" << "" << "1, 3-5;x" << "1,3-5" << 0;
    QTest::newRow("paste into the template") << "template_edit" << "paste" << "" << "../up/<File_Name>##"
                                             << "..up<File_Name>##" << 0;
    QTest::newRow("paste into a folder")
        << "save_path" << "paste" << "" << "/home/u\\x|" << "/home/ux" << 0;
    QTest::newRow("paste up to the field's size") << "page_custom_pages" << "paste" << QString(58, '1') << "234"
                                                  << QString(58, '1') + "2" << 0;
    QTest::newRow("paste into a resolution") << "yResolution" << "paste" << "" << "3x0" << "30" << 0;
    QTest::newRow("menu paste into a resolution") << "xResolution" << "menu" << "" << "7a2" << "72" << 0;
    QTest::newRow("drop on the template") << "template_edit" << "drop" << "" << "a/b:c" << "abc" << 0;
    // 80,000 characters, half of them refused: what is kept fills the box's bytes and no more.
    QTest::newRow("large paste into the template") << "template_edit" << "paste" << ""
                                                   << QStringLiteral(u"\u4e2d/").repeated(40000)
                                                   << QString(341, u'\u4e2d') << 0; // three bytes each
    QTest::newRow("large paste after custom pages") << "page_custom_pages" << "paste" << "9-"
                                                    << QString("1;x,").repeated(20000)
                                                    << "9-" + QString("1,").repeated(29).left(57) << 0;
    QTest::newRow("large drop on the start")
        << "start_at" << "drop" << "" << QString("7x").repeated(40000) << "7777" << 0;
    // Four bytes a character: 1,023 bytes hold 255 of them, and never the first half of the 256th.
    QTest::newRow("characters beyond 16 bits into the template")
        << "template_edit" << "paste" << "" << QStringLiteral(u"\U0001F600").repeated(300)
        << QStringLiteral(u"\U0001F600").repeated(255) << 0;
    // A paste over a selection at the box's limit takes the selection's room: 59 bytes in the page box,
    // 1,023 in the template box.
    QTest::newRow("paste over a selection at the page box's limit")
        << "page_custom_pages" << "paste" << QString(59, '1') << "234" << QString(56, '1') + "234" << 3;
    QTest::newRow("paste over a selection cut at the page box's limit")
        << "page_custom_pages" << "paste" << QString(59, '1') << "2345" << QString(57, '1') + "23" << 2;
    QTest::newRow("paste over a selection at the template box's limit")
        << "template_edit" << "paste" << QString(1023, 'a') << "<File_Name>"
        << QString(1012, 'a') + "<File_Name>" << 11;
    // The selected character takes three bytes, so removing it makes room for three ASCII letters:
    // 340 times 3 is 1,020, plus "abc" is 1,023, and the "d" is dropped. Counting characters
    // instead of bytes would give a different result.
    QTest::newRow("menu paste over a wide character at the template box's limit")
        << "template_edit" << "menu" << QString(341, u'\u4e2d') << "abcd" << QString(340, u'\u4e2d') + "abc"
        << 1;
  }
  void editingKeysAndPastedText() {
    QFETCH(QString, box);
    QFETCH(QString, how);
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(QString, after);
    QFETCH(int, selected);
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    QLineEdit *edit = box == "xResolution"   ? f.xResolution->lineEdit()
                      : box == "yResolution" ? f.yResolution->lineEdit()
                                             : dlg.findChild<QLineEdit *>(box);
    QVERIFY(edit);
    edit->setEnabled(true);
    edit->setText(before);
    QWidget *keys = box.endsWith("Resolution") ? edit->parentWidget() : edit; // the combo box takes the keys
    if (how == "delete") {
      // With the cursor at the start, Delete removes the first character: "123" becomes "23".
      edit->home(false);
      QTest::keyClick(keys, Qt::Key_Delete);
    } else if (how == "drop") {
      // The events only borrow the data object, so the test deletes it once both have been
      // handled. The enter event comes first, as in a real drag.
      auto *data = new QMimeData;
      data->setText(text);
      QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(edit, &enter);
      QDropEvent drop(QPointF(2, 2), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(edit, &drop);
      delete data;
    } else {
      QGuiApplication::clipboard()->setText(text);
      if (QGuiApplication::clipboard()->text() != text)
        QSKIP("the platform has no clipboard");
      edit->end(false);
      // Marks the last characters of the text, as many as the row asks for. With 0 the cursor just
      // stays at the end.
      edit->cursorBackward(true, selected);
      if (how == "paste") {
        QTest::keyClick(keys, Qt::Key_V, Qt::ControlModifier);
      } else {
        // Queued before the menu opens, because the menu may run an event loop of its own and keep
        // sendEvent from returning. The step then runs from that loop, or else from the waiting
        // check below.
        QTimer::singleShot(0, edit, [] {
          auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
          QVERIFY(menu);
          // Only the start of the label is compared, since Qt may append the shortcut to it.
          for (QAction *action : menu->actions())
            if (action->text().startsWith("&Paste"))
              action->trigger();
          menu->close();
        });
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(edit, &menu);
        // Keeps events running until the menu has closed, so the comparison below does not come
        // before the paste.
        QTRY_VERIFY(!QApplication::activePopupWidget());
      }
    }
    QCOMPARE(edit->text(), after);
  }

  // Each box holds what its record field keeps, so what the check passed is what is stored.
  void boxesHoldWhatTheirFieldsKeep() {
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    f.page_custom->setChecked(true);
    f.page_custom_pages->clear();
    // 28 pairs and "9,-5" make 60 characters, one more than the box keeps. The last digit is lost
    // while typing, in plain view, and not later when the record is filled.
    const QString pages = QString("1,").repeated(28) + "9,-5";
    QTest::keyClicks(f.page_custom_pages, pages);
    QCOMPARE(f.page_custom_pages->text(), pages.left(59));
    f.o_password->clear();
    for (int i = 0; i < 40; ++i) { // a letter no ASCII key types
      QKeyEvent letter(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(u'\u00e9'));
      QCoreApplication::sendEvent(f.o_password, &letter);
    }
    // Fifteen letters take 30 bytes; a sixteenth would need 32, and the field keeps 31. The box
    // thus has to count bytes, not characters.
    QCOMPARE(f.o_password->text(), QString(15, u'\u00e9')); // two bytes each
    dlg.ControlsToSettings();
    QCOMPARE(QString::fromStdString(TextOf(dlg.record().C_Pages)), f.page_custom_pages->text());
    QCOMPARE(QString::fromStdString(TextOf(dlg.record().O_passWord)), f.o_password->text());
  }

  void paperTableFollowsTheSizeBoxes() {
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    auto pick = [&](int index) {
      f.c_size_sel->setCurrentIndex(index);
      dlg.c_size_selChange(); // the user's pick
    };
    // Letter paper is 8.5 by 11 inches, which at 72 points to the inch is 612 by 792.
    pick(8);
    QCOMPARE(f.c_image_width->text(), QString("612"));
    QCOMPARE(f.c_image_height->text(), QString("792"));
    QCOMPARE(f.c_size_sel->currentText(), QString("Letter"));
    // Editing a box moves the list to "Custom" but must leave the typed 800 alone. The record's
    // own size is brought back only when the user picks that entry, as pick(12) does below; mixing
    // up the two would undo the typing.
    f.c_image_height->setText("800");
    QCOMPARE(f.c_size_sel->currentText(), QString("Custom"));
    QCOMPARE(f.c_image_height->text(), QString("800"));
    pick(0);
    QCOMPARE(f.c_image_width->text() + "x" + f.c_image_height->text(), QString("2380x3368"));
    // Filling the boxes changes them one after the other, and in between the pair may match no
    // paper. The list must still end on the picked entry, not on "Custom".
    QCOMPARE(f.c_size_sel->currentIndex(), 0);
    pick(12); // the record's own size comes back
    QCOMPARE(f.c_image_width->text() + "x" + f.c_image_height->text(), QString("594x792"));
    f.c_size_sel->setCurrentIndex(4);
    f.c_image_width->setText("12x"); // pasted, no number
    QCOMPARE(f.c_size_sel->currentIndex(), 12);
  }

  void folderPickerFillsOnlyOnAccept() {
    QStringList titles;
    QString answer = "/data/out";
    // The picker is a static member shared by all dialogs, and the replacement refers to locals of
    // this test. It has to be put back before they go out of scope.
    const auto saved = TSettingDlg::folderPicker;
    TSettingDlg::folderPicker = [&](QWidget *, const QString &title) {
      titles << title;
      return answer;
    };
    TSettingDlg dlg;
    dlg.FormShow();
    dlg.savePath_btnClick();
    QCOMPARE(dlg.form()->save_path->text(), QString("/data/out"));
    // An empty answer means the user cancelled, and both boxes must then keep their text. Both
    // buttons ask with the same title.
    answer.clear();
    dlg.savePath_btnClick();
    dlg.form()->log_path->setText("/logs");
    dlg.logPath_btnClick();
    QCOMPARE(dlg.form()->save_path->text(), QString("/data/out"));
    QCOMPARE(dlg.form()->log_path->text(), QString("/logs"));
    QCOMPARE(titles, QStringList(3, "Select Save Directories"));
    TSettingDlg::folderPicker = saved;
  }

  void examplePreviewAndClear() {
    TSettingDlg dlg;
    Ui::SettingDlg &f = *dlg.form();
    f.use_template->setChecked(true);
    QCOMPARE(f.temp_listview->topLevelItemCount(), 0); // quiet until shown
    dlg.FormShow();
    // setChecked signals only a real change, so the box is cleared first to make sure that the
    // next line triggers the preview.
    f.use_template->setChecked(false);
    f.use_template->setChecked(true);
    QCOMPARE(f.temp_listview->topLevelItemCount(), 1);
    QTreeWidgetItem *row = f.temp_listview->topLevelItem(0);
    QCOMPARE(row->text(0), QString("Example_123"));
    // The example shows ten files. Four # signs give a four-digit counter from 0, so "Example_123"
    // is followed by 0000 up to 0009. With one # and letters, the ten names below run from A to J.
    QCOMPARE(row->text(1), QString("Example_1230000.tif ~ Example_1230009.tif"));
    f.template_edit->setText("<File_Size>_#");
    QCOMPARE(f.temp_listview->topLevelItem(0)->text(1), QString("123KB_0.tif ~ 123KB_9.tif"));
    f.use_letter->setChecked(true);
    QCOMPARE(f.temp_listview->topLevelItem(0)->text(1), QString("123KB_A.tif ~ 123KB_J.tif"));
    f.start_at->setText(""); // an empty box leaves the preview
    QCOMPARE(f.temp_listview->topLevelItem(0)->text(1), QString("123KB_A.tif ~ 123KB_J.tif"));
    dlg.clear_btnClick();
    QCOMPARE(f.template_edit->text(), QString());
    // An empty template keeps the row and its document name, and blanks only the column of
    // results.
    QCOMPARE(f.temp_listview->topLevelItemCount(), 1);
    QCOMPARE(f.temp_listview->topLevelItem(0)->text(0), QString("Example_123"));
    QCOMPARE(f.temp_listview->topLevelItem(0)->text(1), QString());
  }

  void editItemsPreviewCountsEachDocument() {
    const char *names[] = {"alpha", "beta", "broken"};
    ConvertParam rows[3];
    for (int i = 0; i < 3; ++i) {
      qv::ClearRecord(rows[i]);
      rows[i].SourcePath = std::string("/docs/") + names[i] + ".pdf";
      qv::SetText(rows[i].Metadata.FileName, names[i]);
    }
    TSettingDlg dlg;
    dlg.BeginEditItems();
    dlg.SetEditMode(true);
    for (const ConvertParam &row : rows)
      dlg.AddEditItem(&row);
    QStringList opens;
    // Replaces opening real files and logs each attempt. The three documents cover one that opens
    // at once, one that takes the password only in the second role, and one that does not open at
    // all.
    dlg.GetPdfPageCount = [&](const std::string &path, const std::string &owner, const std::string &user) {
      opens << QString::fromStdString(path + "|" + owner + "|" + user);
      if (path == "/docs/alpha.pdf")
        return 5;
      if (path == "/docs/beta.pdf")
        return owner.empty() ? 3 : -4; // the password opens it only as user password
      return 0;
    };
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    f.o_password->setText("pw");
    f.page_custom->setChecked(true);
    f.page_custom_pages->setText("2-4");
    f.start_at->setText("1");
    f.template_edit->setText("n#");
    // Showing the form and filling the boxes may already have asked for page counts, so the log is
    // emptied just before the action being checked.
    opens.clear();
    f.use_template->setChecked(true);
    // beta is asked twice: the negative answer to the owner password leads to a second try with
    // the same text as user password. broken answers 0, which is not retried.
    QCOMPARE(opens, QStringList({"/docs/alpha.pdf|pw|", "/docs/beta.pdf|pw|", "/docs/beta.pdf||pw",
                                 "/docs/broken.pdf|pw|"}));
    QCOMPARE(f.temp_listview->topLevelItemCount(), 3);
    // Pages 2-4 of alpha's five are three files, n1 to n3. beta has only three pages, so 2-4
    // shrinks to two files. broken keeps its row but has no names.
    const QStringList expected = {"alpha.pdf", "n1.tif ~ n3.tif", "beta.pdf", "n1.tif ~ n2.tif", "broken.pdf", ""};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(f.temp_listview->topLevelItem(i)->text(0), expected[2 * i]);
      QCOMPARE(f.temp_listview->topLevelItem(i)->text(1), expected[2 * i + 1]);
    }
    const auto &items = *dlg.editItems();
    QCOMPARE(items[0].record.PageCount, 5);
    QCOMPARE(items[0].record.ExtractCount, 3);
    QCOMPARE(items[1].record.ExtractCount, 2);
    QCOMPARE(items[2].record.PageCount, 0);
    QVERIFY(items[2].outputNames->isEmpty());
    // Page choices other than custom.
    f.page_odd->setChecked(true);
    // Changing the start text rebuilds the preview with the page choice just made. The odd pages
    // of five are 1, 3 and 5, so three names follow from 2: n2, n3, n4. The even ones are 2 and 4,
    // hence the count of 2 further down.
    f.start_at->setText("2");
    QCOMPARE(items[0].record.ExtractCount, 3);
    QCOMPARE(*items[0].outputNames, QStringList({"n2", "n3", "n4"}));
    f.page_even->setChecked(true);
    f.start_at->setText("1");
    QCOMPARE(items[0].record.ExtractCount, 2);
  }

  void metadataTagLandsAtTheClickedPosition() {
    QString tag = "<File_Size>";
    int answer = QDialog::Accepted;
    QList<TFileDlg *> pickers;
    bool referenced = true; // the program-wide reference points at the open picker
    const auto saved = TSettingDlg::metadataPickerRunner;
    // Takes the place of running the picker modally, so the test can look at it while it is open.
    // The addresses collected are used only for counting; the pickers themselves may be gone by
    // then.
    TSettingDlg::metadataPickerRunner = [&](TFileDlg &picker) {
      pickers << &picker;
      referenced = referenced && FileDlg == &picker;
      picker.tagText = tag;
      return answer;
    };
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    f.template_edit->setEnabled(true);
    f.template_edit->setText("<File_Name>#");
    dlg.insetMeta_btnClick(); // no click yet: appended
    QCOMPARE(f.template_edit->text(), QString("<File_Name>#<File_Size>"));

    f.template_edit->setText("<File_Name>#");
    f.template_edit->resize(400, f.template_edit->height());
    QPoint at;
    // Font widths vary between machines, so the click point is searched for: the first x that maps
    // to position 11, between the 11 characters of "<File_Name>" and the "#".
    for (int x = 0; x < 400 && at.isNull(); ++x)
      if (f.template_edit->cursorPositionAt(QPoint(x, 5)) == 11)
        at = QPoint(x, 5);
    QVERIFY(!at.isNull());
    QTest::mousePress(f.template_edit, Qt::LeftButton, {}, at);
    QTest::mouseRelease(f.template_edit, Qt::LeftButton, {}, at);
    // The remembered position counts from 1, so the cursor position 11 is kept as 12.
    QCOMPARE(dlg.caretPosition(), 12);
    tag = "<Created_Time>";
    dlg.insetMeta_btnClick();
    tag = "<File_Type>";
    dlg.insetMeta_btnClick(); // the same place, in front of the first
    QCOMPARE(f.template_edit->text(), QString("<File_Name><File_Type><Created_Time>#"));
    answer = QDialog::Rejected;
    dlg.insetMeta_btnClick();
    QCOMPARE(f.template_edit->text(), QString("<File_Name><File_Type><Created_Time>#"));
    // Four runs, the rejected one included. After each of them the program-wide reference is
    // cleared again.
    QCOMPARE(pickers.size(), 4);
    QVERIFY(referenced);
    QCOMPARE(FileDlg, nullptr);
    TSettingDlg::metadataPickerRunner = saved;
  }

  // Entering the rename tab re-evaluates whether a template makes sense: with appending on, the
  // pages share one file and the option is switched off and disabled; with appending off it is
  // enabled and checked.
  void renameTabOffersTheTemplateOnlyForSinglePageFiles() {
    qv::ScopedMessageAnswerer answers;
    TSettingDlg dlg;
    dlg.FormShow();
    Ui::SettingDlg &f = *dlg.form();
    f.tiffAppend->setChecked(true);
    f.PageCtrl->setCurrentWidget(f.TabSheet3);
    QVERIFY(!f.use_template->isChecked() && !f.use_template->isEnabled() && !f.template_edit->isEnabled());
    QCOMPARE(f.temp_listview->topLevelItemCount(), 0);

    // The rule runs on a change of tab, so the test has to leave the tab before entering it again.
    f.PageCtrl->setCurrentIndex(0);
    f.tiffAppend->setChecked(false);
    f.PageCtrl->setCurrentWidget(f.TabSheet3);
    QVERIFY(f.use_template->isChecked() && f.use_template->isEnabled() && f.template_edit->isEnabled());
    QCOMPARE(f.temp_listview->topLevelItemCount(), 1);

    f.PageCtrl->setCurrentIndex(0);
    f.page_custom->setChecked(true);
    f.page_custom_pages->setText("1,a");
    f.PageCtrl->setCurrentWidget(f.TabSheet3);
    // A page list that does not pass the check withdraws the template as well, and the user gets
    // the same message as on OK, once for this change of tab.
    QVERIFY(!f.use_template->isChecked() && !f.use_template->isEnabled());
    QCOMPARE(answers.asked.size(), 1);
    QCOMPARE(answers.asked[0].text, QString("Custom pages input error!"));
  }
};

// Supplies main with an application object, which the widgets need. The moc output is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header;
// without it the program would not link.
QTEST_MAIN(SettingDlgTest)
#include "setting_dlg_test.moc"
