// The program's entry: one copy per user, the application title, the five forms in their order and the
// event loop; an exception that reaches this level is shown in one standard box.
#include "flat_style.h"
#include "forms.h"
#include "main_dlg.h"
#include "message_box.h"
#include "single_instance.h"
#include "termination_signals.h"

#include <QApplication>

#include <exception>

namespace {

const char *const kApplicationTitle = "QV_Quirevane";

void ShowException(const QString &message) {
  qv::ShowMessageBox(nullptr, message, kApplicationTitle, QMessageBox::Critical);
}

// Exceptions thrown inside event handlers end up here instead of ending the program.
class Application : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
      ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
      ShowException(QString());
    }
    return false;
  }
};

} // namespace

int main(int argc, char **argv) {
  Application app(argc, argv);
  app.setApplicationName(kApplicationTitle);
  // No display name: on X11 Qt would append it to every window title, and each title is its form's caption.

  qv::SingleInstance instance;
  if (instance.AskRunningCopy())
    return 0;

  try {
    qv::ApplyFlatStyle(app);
    // Listening before the forms exist, so a copy started meanwhile finds this one instead of running too.
    instance.Listen([] {
      if (!MainDlg)
        return;
      MainDlg->setWindowState(MainDlg->windowState() & ~Qt::WindowMinimized);
      MainDlg->show();
      MainDlg->raise();
      MainDlg->activateWindow();
    });
    StartForms forms;
    qv::TerminationSignals endSignals;
    QObject::connect(&endSignals, &qv::TerminationSignals::received, MainDlg, &TMainDlg::EndProgram);
    MainDlg->show();
    app.exec();
  } catch (const std::exception &e) {
    ShowException(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowException(QString());
  }
  return 0;
}
