// The program's windows under a real window manager: an X server and openbox of the test's own, the input
// sent through the X server, the places read back from it.
#include "flat_style.h"
#include "forms.h"
#include "main_dlg.h"
#include "program_fixture.h"
#include "about_dlg.h"
#include "file_dlg.h"
#include "progress_dlg.h"
#include "setting_dlg.h"
#include "ui_main_dlg.h"
#include "ui_setting_dlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/prctl.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Xvfb on a display it picks itself and openbox on it; Ready() is false when either cannot start.
class XSession {
public:
  XSession() {
    if (!dir_.isValid())
      return;
    // Should the test die, the server and the window manager die with it.
    for (QProcess *p : {&xvfb_, &wm_})
      p->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    xvfb_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1600x1000x24"});
    if (!xvfb_.waitForStarted(5000))
      return;
    QByteArray number;
    while (!number.contains('\n') && xvfb_.waitForReadyRead(5000))
      number += xvfb_.readAllStandardOutput();
    if (!number.contains('\n'))
      return;
    display_ = ":" + number.trimmed();
    const QString ready = dir_.filePath("ready");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("HOME", dir_.path());
    env.insert("XDG_CONFIG_HOME", dir_.path());
    env.insert("XDG_CACHE_HOME", dir_.path());
    wm_.setProcessEnvironment(env);
    wm_.start("openbox", {"--sm-disable", "--startup", "touch " + ready});
    if (!wm_.waitForStarted(5000))
      return;
    for (int i = 0; i < 100 && !QFile::exists(ready); ++i)
      QThread::msleep(50);
    ready_ = QFile::exists(ready);
  }
  ~XSession() {
    for (QProcess *p : {&wm_, &xvfb_}) {
      p->terminate();
      if (!p->waitForFinished(3000))
        p->kill();
      p->waitForFinished(1000);
    }
  }
  bool Ready() const { return ready_; }
  QString Display() const { return display_; }

private:
  QTemporaryDir dir_;
  QProcess xvfb_, wm_;
  QString display_;
  bool ready_ = false;
};

XSession *session = nullptr;

// Where the X server has the widget's top-left corner, whatever Qt believes.
QPoint ScreenPlace(QWidget *widget) {
  QWidget *window = widget->window();
  auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto cookie = xcb_translate_coordinates(c, static_cast<xcb_window_t>(window->winId()), root, 0, 0);
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> reply(
      xcb_translate_coordinates_reply(c, cookie, nullptr), &free);
  const QPoint origin = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-100000, -100000);
  return origin + widget->mapTo(window, QPoint(0, 0));
}

QRect ScreenRect(QWidget *widget) { return QRect(ScreenPlace(widget), widget->size()); }

// Input as the user gives it, through the X server and so through the window manager.
void Pointer(const QStringList &args) {
  QCOMPARE(QProcess::execute("xdotool", args), 0);
  QTest::qWait(15);
}
void PointerTo(QPoint p) { Pointer({"mousemove", QString::number(p.x()), QString::number(p.y())}); }

QTreeWidget *List() { return MainDlg->form()->FileList; }

// A property of the widget's window as 32-bit values, empty when it has none.
QList<uint32_t> WindowProperty(QWidget *widget, const char *name) {
  auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *c = x11->connection();
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &free);
  if (!atom)
    return {};
  std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
      xcb_get_property_reply(c,
                             xcb_get_property(c, 0, static_cast<xcb_window_t>(widget->window()->winId()),
                                              atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 16),
                             nullptr),
      &free);
  QList<uint32_t> values;
  if (reply && reply->format == 32) {
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
      values << data[i];
  }
  return values;
}

bool Reachable(QWidget *box) {
  return !(box->windowState() & Qt::WindowMinimized) && box->windowHandle() && box->windowHandle()->isExposed();
}

} // namespace

class WindowManagerTest : public QObject {
  Q_OBJECT

  ProgramFixture program_;

  // The settings dialog the route opens, handed to check while it is up; then cancelled.
  void WithSettingsDialog(const std::function<void()> &route, const std::function<void(TSettingDlg &)> &check) {
    bool shown = false;
    QObject alive; // stops the polling when the opening is over
    std::function<void()> poll = [&] {
      auto *dialog = qobject_cast<TSettingDlg *>(QApplication::activeModalWidget());
      if (!dialog)
        return QTimer::singleShot(10, &alive, poll);
      shown = true;
      if (QTest::qWaitForWindowExposed(dialog))
        check(*dialog);
      dialog->reject();
    };
    QTimer::singleShot(0, &alive, poll);
    route();
    QVERIFY(shown);
  }

private slots:
  void initTestCase() {
    if (!session || !session->Ready())
      QSKIP("no X server with openbox could start");
    program_.UsePrivateConfig();
  }

  void init() {
    program_.Start();
    if (QTest::currentTestFailed())
      return;
    program_.CopyFixture("pdflatex-4-pages.pdf", program_.Doc("report.pdf"));
    MainDlg->AddPdfFile(program_.Doc("report.pdf"), MainDlg->DefaultMultiPage());
    QCOMPARE(List()->topLevelItemCount(), 1);
    QVERIFY(QTest::qWaitForWindowExposed(MainDlg));
  }

  void cleanup() { program_.Stop(); }

  // Each route, again and again: the colour list opens under its box and a drag of the title bar moves the
  // dialog by exactly the pointer's way.
  void settingsDialogPopUpsAndDrag_data() {
    QTest::addColumn<QString>("route");
    QTest::newRow("double click on a row") << "row";
    QTest::newRow("pencil") << "pencil";
    QTest::newRow("options") << "options";
  }
  void settingsDialogPopUpsAndDrag() {
    QFETCH(QString, route);
    const std::function<void()> open = [&] {
      if (route == "options")
        return MainDlg->setting_btnClick();
      QTreeWidgetItem *row = List()->topLevelItem(0);
      row->setSelected(true);
      if (route == "pencil")
        return MainDlg->edit_btnClick();
      PointerTo(ScreenPlace(List()->viewport()) + List()->visualItemRect(row).center());
      Pointer({"click", "--repeat", "2", "--delay", "60", "1"});
    };
    const QPoint offset(40, 30);
    for (int opening = 0; opening < 20; ++opening) {
      WithSettingsDialog(open, [&](TSettingDlg &dialog) {
        const QString where = QStringLiteral("%1, opening %2").arg(route).arg(opening + 1);
        Ui::SettingDlg *f = dialog.form();
        f->PageCtrl->setCurrentWidget(f->TabSheet4);
        QComboBox *colors = f->tiffColors;
        const QRect box = ScreenRect(colors);
        PointerTo(box.center());
        Pointer({"click", "1"});
        QWidget *list = colors->view()->window();
        QTRY_VERIFY2(list->isVisible(), qPrintable(where));
        QTest::qWait(20);
        const QRect popUp = ScreenRect(list);
        colors->hidePopup();
        QVERIFY2(qAbs(popUp.left() - box.left()) <= 2 && popUp.top() >= box.top() - popUp.height() &&
                     popUp.top() <= box.bottom() + 2,
                 qPrintable(QStringLiteral("%1: list at %2,%3, box at %4,%5")
                                .arg(where)
                                .arg(popUp.left())
                                .arg(popUp.top())
                                .arg(box.left())
                                .arg(box.top())));

        const QPoint start = ScreenPlace(&dialog);
        PointerTo(start + QPoint(150, 10));
        Pointer({"mousedown", "1"});
        for (int step = 1; step <= 4; ++step)
          PointerTo(start + QPoint(150, 10) + offset * step / 4);
        Pointer({"mouseup", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(ScreenPlace(&dialog), start + offset, 1000);
      });
      if (QTest::currentTestFailed())
        return;
    }
  }

  // Each modal box of our own: no minimise or maximise, by its buttons or the window manager's hints; it
  // stands over the window it blocks; minimised anyway, it comes back at a click on that window and at
  // that window's restore.
  void modalBoxesStayInReach_data() {
    QTest::addColumn<QString>("box");
    for (const char *box : {"Metadata", "About", "progress", "Items edit"})
      QTest::newRow(box) << box;
  }
  void modalBoxesStayInReach() {
    QFETCH(QString, box);
    std::unique_ptr<QDialog> dialog;
    if (box == "Metadata")
      dialog = std::make_unique<TFileDlg>();
    else if (box == "About")
      dialog = std::make_unique<TAboutDlg>();
    else if (box == "progress")
      dialog = std::make_unique<TProgressDlg>();
    else
      dialog = std::make_unique<TSettingDlg>(nullptr);
    MainDlg->activateWindow();
    QTRY_VERIFY(MainDlg->isActiveWindow());
    QTimer::singleShot(0, dialog.get(), [&] {
      QDialog *d = dialog.get();
      const auto finish = qScopeGuard([d] {
        if (auto *progress = qobject_cast<TProgressDlg *>(d))
          progress->close_timeTimer();
        else
          d->reject();
      });
      QVERIFY(QTest::qWaitForWindowExposed(d));
      QCOMPARE(d->findChild<QLabel *>("minbtn")->isVisible(), false);
      QCOMPARE(d->findChild<QLabel *>("maxbtn")->isVisible(), false);
      const QList<uint32_t> motif = WindowProperty(d, "_MOTIF_WM_HINTS");
      QVERIFY(motif.size() >= 2);
      QVERIFY(motif[0] & 1);             // functions given
      QCOMPARE(motif[1] & (1 | 8 | 16), 0u); // not all, no minimise, no maximise
      QCOMPARE(WindowProperty(d, "WM_TRANSIENT_FOR"), QList<uint32_t>{uint32_t(MainDlg->winId())});

      d->showMinimized();
      PointerTo(ScreenRect(MainDlg).center());
      Pointer({"click", "1"});
      QTRY_VERIFY_WITH_TIMEOUT(Reachable(d), 2000);

      d->showMinimized();
      MainDlg->showMinimized();
      QTRY_VERIFY(MainDlg->isMinimized());
      MainDlg->showNormal();
      QTRY_VERIFY_WITH_TIMEOUT(Reachable(d), 2000);
    });
    dialog->exec();
  }
};

int main(int argc, char **argv) {
  XSession x;
  session = &x;
  // Without the session the cases skip, on a platform that needs no display.
  qputenv("QT_QPA_PLATFORM", x.Ready() ? "xcb" : "offscreen");
  if (x.Ready())
    qputenv("DISPLAY", x.Display().toUtf8());
  QApplication app(argc, argv);
  qv::ApplyFlatStyle(app);
  WindowManagerTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_manager_test.moc"
