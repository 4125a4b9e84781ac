#include "forms.h"

#include "about_dlg.h"
#include "file_dlg.h"
#include "main_dlg.h"
#include "progress_dlg.h"
#include "setting_dlg.h"

TMainDlg *MainDlg = nullptr;
TAboutDlg *AboutDlg = nullptr;
TSettingDlg *SettingDlg = nullptr;
TFileDlg *FileDlg = nullptr;
TProgressDlg *ProgressDlg = nullptr;

StartForms::StartForms() {
  main_ = std::make_unique<TMainDlg>();
  MainDlg = main_.get();
  about_ = std::make_unique<TAboutDlg>();
  AboutDlg = about_.get();
  setting_ = std::make_unique<TSettingDlg>();
  SettingDlg = setting_.get();
  file_ = std::make_unique<TFileDlg>();
  FileDlg = file_.get();
  progress_ = std::make_unique<TProgressDlg>();
  ProgressDlg = progress_.get();
}

StartForms::~StartForms() {
  // The references name these forms only while they live; the commands' own instances clear theirs.
  auto clear = [](auto *&reference, auto *owned) {
    if (reference == owned)
      reference = nullptr;
  };
  clear(ProgressDlg, progress_.get());
  clear(FileDlg, file_.get());
  clear(SettingDlg, setting_.get());
  clear(AboutDlg, about_.get());
  clear(MainDlg, main_.get());
  progress_.reset();
  file_.reset();
  setting_.reset();
  about_.reset();
  main_.reset();
}
