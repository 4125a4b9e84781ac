// The program's forms, created at start in a fixed order and reachable program-wide by these references.
#pragma once

#include <memory>

class TMainDlg;
class TAboutDlg;
class TSettingDlg;
class TFileDlg;
class TProgressDlg;

extern TMainDlg *MainDlg;
extern TAboutDlg *AboutDlg;
extern TSettingDlg *SettingDlg;
extern TFileDlg *FileDlg;
extern TProgressDlg *ProgressDlg;

// Owns the forms made at start; the references above point at them while it lives.
class StartForms {
public:
  // Main window, about box, settings dialog (which reads "Setting.ini"), metadata picker, progress dialog.
  StartForms();
  ~StartForms();
  StartForms(const StartForms &) = delete;
  StartForms &operator=(const StartForms &) = delete;

private:
  std::unique_ptr<TMainDlg> main_;
  std::unique_ptr<TAboutDlg> about_;
  std::unique_ptr<TSettingDlg> setting_;
  std::unique_ptr<TFileDlg> file_;
  std::unique_ptr<TProgressDlg> progress_;
};
