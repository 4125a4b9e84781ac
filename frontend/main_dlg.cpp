#include "main_dlg.h"

#include "about_dlg.h"
#include "forms.h"
#include "frameless.h"
#include "list_grid.h"
#include "message_box.h"
#include "my_thread.h"
#include "program_folder.h"
#include "resource_bitmap.h"
#include "setting_dlg.h"
#include "ui_main_dlg.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kTitleHeight = 23;
constexpr int kToolbarHeight = 54;
constexpr int kStatusHeight = 46;
constexpr int kListToolbarWidth = 38;

} // namespace

TMainDlg::TMainDlg(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::MainDlg>()) {
  ui->setupUi(this);
  terminate = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
  nameRule = std::make_unique<qv::NameRule>();
  skin.RemoveCaption(this);
  InterFaceEffect::SetOwnerForm(this);

  QTreeWidget *list = ui->FileList;
  const int widths[] = {180, 80, 80, 110, 300};
  for (int column = 0; column < 5; ++column)
    list->setColumnWidth(column, widths[column]);
  list->header()->setSectionsMovable(false);
  list->setIconSize(QSize(16, 16));
  qv::ShowGridLines(list);

  LoadPictures();
  BuildMenus();
  connect(list, &QWidget::customContextMenuRequested, this,
          [this, list](const QPoint &at) { List_Menu->popup(list->viewport()->mapToGlobal(at)); });

  // Image buttons react to a click like buttons: released over the image that was pressed.
  OnClick(ui->ImgMin, [this] { ImgMinClick(); });
  OnClick(ui->ImgMax, [this] { ImgMaxClick(); });
  OnClick(ui->ImgRestore, [this] { ImgMaxClick(); });
  OnClick(ui->ImgExit, [this] { ImgExitClick(); });
  OnClick(ui->about_btn, [this] { pAboutClick(); });
  InstallHoverEffects();
  ui->ImgMid->installEventFilter(this);
  ui->title_name->installEventFilter(this);
  ui->FileList->viewport()->installEventFilter(this);
  ConnectRowCommands();
  ConnectSettingsCommands();
  ConnectListCommands();

  addFileRaised = addFolderRaised = settingRaised = convertRaised = stopRaised = 0;
  minNormal = maxNormal = restoreNormal = exitNormal = 0;
  resetRaised = upRaised = downRaised = editRaised = delRaised = clearRaised = aboutRaised = 0;
}

TMainDlg::~TMainDlg() {
  // A run still under way reads the rows' records: it stops before they go, and its rows get their log lines
  // as with Stop, whatever ended the program.
  if (runWorker) {
    runWorker->requestInterruption();
    endAfterRun_ = false;
    FinishRun();
  }
  FreeAllItemRecords();
  nameRule.reset();
  // skin and the form follow as members and base.
}

void TMainDlg::LoadPictures() {
  const struct {
    QLabel *image;
    const char *picture;
  } pictures[] = {
      {ui->ImgLeft, "LEFTIMAGE"},       {ui->ImgMid, "MIDDLEIMAGE"},   {ui->ImgRight, "MAIN_RIGHTIMAGE"},
      {ui->pLogo, "LOGO"},              {ui->ImgMin, "MINBTN"},        {ui->ImgMax, "MAXBTN"},
      {ui->ImgRestore, "RESTOREBTN"},   {ui->ImgExit, "CLOSEBTN"},     {ui->Image3, "TOOLBAR_LEFT"},
      {ui->tool_Bar, "TOOLBAR_MIDDLE"}, {ui->tool_Bar_r, "TOOLBAR_RIGHT"}, {ui->addFile_btn, "ADD_F"},
      {ui->addFolder_btn, "ADD_D"},     {ui->setting_btn, "SETTINGS"}, {ui->convert_btn, "CONVERT"},
      {ui->stop_btn, "STOP"},           {ui->about_btn, "ABOUT"},      {ui->Image4, "LISTBAR_TOP"},
      {ui->Image6, "LISTBAR_MIDDLE"},   {ui->Image5, "LISTBAR_BOTTOM"}, {ui->l_tool_Bar, "LISTBAR_BUTTONS"},
      {ui->reset_btn, "RESET"},         {ui->up_btn, "UP"},            {ui->dwon_btn, "DOWN"},
      {ui->edit_btn, "EDIT"},           {ui->del_btn, "DEL"},          {ui->clear_btn, "CLEAR"},
      {ui->Image1, "STATUSBAR"},        {ui->Image2, "GAUGEPANEL"},
  };
  for (const auto &p : pictures)
    qv::LoadResourcePicture(p.image, p.picture);
  for (const char *name : {"SORTARROW_0", "SORTARROW_1"})
    ImgLstSort.append(qv::ResourceBitmap(name));
  for (int i = 0; i < 12; ++i)
    Image16.append(qv::ResourceBitmap(QStringLiteral("IMAGE16_%1").arg(i, 2, 10, QChar('0')).toLatin1().constData()));
}

void TMainDlg::BuildMenus() {
  auto item = [this](QMenu *menu, const char *name, const QString &caption, const QString &hint, int image) {
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    action->setStatusTip(hint);
    action->setToolTip(hint);
    if (image >= 0 && image < Image16.size())
      action->setIcon(QIcon(Image16[image]));
    return action;
  };
  auto separator = [](QMenu *menu, const char *name) { menu->addSeparator()->setObjectName(name); };

  List_Menu = new QMenu(this);
  List_Menu->setObjectName("List_Menu");
  item(List_Menu, "LAddFiles", "&Add Files...", "Add files to Convert List", 10);
  item(List_Menu, "LAddDir", "Add &Directories...", "Add directories to Convert List", 11);
  item(List_Menu, "LMakePDF", "&Convert", "Make PDF files", 7);
  separator(List_Menu, "N5");
  item(List_Menu, "Preview", "&Preview PDF File", "Open source document file", -1);
  item(List_Menu, "Browse", "&Browse Image File", "Show the destination pdf files ", -1);
  separator(List_Menu, "N9");
  QAction *editSel = item(List_Menu, "EditSel", "&Edit Selected Items...",
                          "Edit the selected items attribute from the Convert List", 4);
  List_Menu->setDefaultAction(editSel);
  item(List_Menu, "DelSel", "Delete Selected &Items", "Delete the selected items from the Convert List", 3);
  item(List_Menu, "ClearAllI", "&Clear All Items", "Remove all files from Convert List", 2);
  separator(List_Menu, "N10");
  item(List_Menu, "Moveup", "Move &Up", "Move up the selected items to previous", 1);
  item(List_Menu, "Movedown", "&Move Down", "Move down the selected items to next", 0);

  PMenu = new QMenu(this);
  PMenu->setObjectName("PMenu");
  QAction *help = item(PMenu, "pHelp", "&Help                ", "", 9);
  help->setShortcut(Qt::Key_F1);
  help->setShortcutContext(Qt::ApplicationShortcut);
  addAction(help); // the shortcut works without the menu open
  PMenu->addSeparator();
  QAction *support = item(PMenu, "pSupport", "&Technical Support ...", "", 8);
  QAction *web = item(PMenu, "pWeb", "On the &Web", "", -1);
  separator(PMenu, "MenuItem1");
  QAction *about = item(PMenu, "pAbout", "&About...", "", -1);
  connect(help, &QAction::triggered, this, &TMainDlg::pHelpClick);
  connect(support, &QAction::triggered, this, &TMainDlg::pSupportClick);
  connect(web, &QAction::triggered, this, &TMainDlg::pWebClick);
  connect(about, &QAction::triggered, this, &TMainDlg::pAboutClick);
}

void TMainDlg::OnClick(QWidget *image, std::function<void()> handler) {
  clickHandlers_.insert(image, std::move(handler));
  image->installEventFilter(this);
}

void TMainDlg::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!firstShowDone_) {
    firstShowDone_ = true;
    if (QScreen *s = screen())
      move(s->availableGeometry().center() - rect().center());
    FormShow();
  }
}

void TMainDlg::FormShow() {
  ui->title_name->setText("Qv Quirevane");
  if (!(LoadEngineLibrary() && LoadFolderDialogLibrary() && CheckResourceFiles()) && terminate)
    terminate();
  logLines = std::make_unique<QStringList>();
  SetFixedLayout();
  AttachSystemIcons();
  ui->FileList->viewport()->setAcceptDrops(true);
  busy = 0;
  qv::ClearRecord(defaultSettings);
  if (SettingDlg)
    SettingDlg->CopySettings(defaultSettings);
}

bool TMainDlg::LoadEngineLibrary() {
  bool bound = engineLibrary.open(qv::ProgramFolder(), "qvengine.dll");
  // In ordinal order, stopping at the first that is missing.
  bound = bound && (EngineOpen = engineLibrary.resolveAs<QvEngineOpenFn>(qv::OrdinalEngineOpen));
  bound = bound && (EngineClose = engineLibrary.resolveAs<QvEngineCloseFn>(qv::OrdinalEngineClose));
  bound = bound &&
          (EngineConvertPage = engineLibrary.resolveAs<QvEngineConvertPageFn>(qv::OrdinalEngineConvertPage));
  bound = bound && (EngineSetOption = engineLibrary.resolveAs<QvEngineSetOptionFn>(qv::OrdinalEngineSetOption));
  bound = bound &&
          (EngineGetPageCount = engineLibrary.resolveAs<QvEngineGetPageCountFn>(qv::OrdinalEngineGetPageCount));
  if (bound)
    return true;
  qv::ShowMessageBox(this, "Can't find dynamic library:qvengine.dll", "Error", QMessageBox::Critical);
  FreeEngineLibrary();
  return false;
}

void TMainDlg::FreeEngineLibrary() {
  if (!engineLibrary.isOpen())
    return;
  engineLibrary.close();
  EngineOpen = nullptr;
  EngineClose = nullptr;
  EngineConvertPage = nullptr;
  EngineSetOption = nullptr;
  EngineGetPageCount = nullptr;
}

bool TMainDlg::LoadFolderDialogLibrary() {
  bool bound = folderLibrary.open(qv::ProgramFolder(), "qvfolders.dll");
  bound = bound && (FolderOrdinal1 = folderLibrary.resolveAs<QvFolderPlaceholderFn>(1));
  bound = bound && (FolderChooser = folderLibrary.resolveAs<QvFolderChooserFn>(2));
  if (bound)
    return true;
  qv::ShowMessageBox(this, "Can't find dynamic library:qvfolders.dll", "Error", QMessageBox::Critical);
  FreeFolderDialogLibrary();
  return false;
}

void TMainDlg::FreeFolderDialogLibrary() {
  if (!folderLibrary.isOpen())
    return;
  folderLibrary.close();
  FolderOrdinal1 = nullptr;
  FolderChooser = nullptr;
}

bool TMainDlg::CheckResourceFiles() {
  const QString folder = QString::fromStdString(qv::ProgramFolder());
  for (int i = 1; i <= 10; ++i) {
    QFile data(folder + QStringLiteral("res/qvres%1.dat").arg(i, 2, 10, QChar('0')));
    if (!data.open(QIODevice::ReadOnly)) {
      qv::ShowMessageBox(this, "Application been damaged,please reinstall.", "Error", QMessageBox::Critical);
      return false;
    }
  }
  return true;
}

void TMainDlg::SetFixedLayout() {
  ui->titlePanel->setFixedHeight(kTitleHeight);
  ui->rightPanel->setFixedWidth(112);
  ui->ImgMin->move(10, ui->ImgMin->y());
  ui->ImgMax->move(42, ui->ImgMax->y());
  ui->ImgRestore->move(42, ui->ImgRestore->y());
  ui->ImgExit->move(74, ui->ImgExit->y());
  ui->List_ToolBar->setFixedWidth(kListToolbarWidth);
  ui->PanelTB->setGeometry(2, ui->PanelTB->y(), 33, 160);
  rowCount = 0;
  ArrangeAlignedControls();
}

void TMainDlg::AttachSystemIcons() {
  // The desktop's icons come from the icon provider as rows are added; the list shows them at small size.
  ui->FileList->setIconSize(QSize(16, 16));
}

void TMainDlg::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  ArrangeAlignedControls();
}

// Places the panels as their alignments ask: title bar and toolbar at the top, status bar at the bottom,
// the list in between with its toolbar on the right.
void TMainDlg::ArrangeAlignedControls() {
  Ui::MainDlg &f = *ui;
  const int w = width();
  const int h = height();
  const int bodyTop = kTitleHeight + kToolbarHeight;
  const int bodyHeight = std::max(0, h - bodyTop - kStatusHeight);

  f.titlePanel->setGeometry(0, 0, w, kTitleHeight);
  const int right = f.rightPanel->width();
  f.rightPanel->setGeometry(w - right, 0, right, kTitleHeight);
  f.ImgRight->setGeometry(0, 0, right, kTitleHeight);
  f.ImgMid->setGeometry(f.ImgLeft->width(), 0, std::max(0, w - f.ImgLeft->width() - right), kTitleHeight);

  f.Panel11->setGeometry(0, kTitleHeight, w, kToolbarHeight);
  const int barRight = f.tool_Bar_r->width();
  f.tool_Bar_r->move(w - barRight, 0);
  f.tool_Bar->setGeometry(f.Image3->width(), 0, std::max(0, w - f.Image3->width() - barRight), kToolbarHeight);
  f.about_btn->move(w - (716 - 672), f.about_btn->y()); // anchored to the right edge

  f.Panel3->setGeometry(0, bodyTop, w, bodyHeight);
  const int barWidth = f.List_ToolBar->width();
  f.FileList->setGeometry(0, 0, std::max(0, w - barWidth), bodyHeight);
  f.List_ToolBar->setGeometry(w - barWidth, 0, barWidth, bodyHeight);
  f.Image5->move(0, std::max(0, bodyHeight - f.Image5->height()));
  f.Image6->setGeometry(0, f.Image4->height(), barWidth,
                        std::max(0, bodyHeight - f.Image4->height() - f.Image5->height()));

  f.StatusBar->setGeometry(0, h - kStatusHeight, w, kStatusHeight);
  f.Image1->setGeometry(0, 0, w, kStatusHeight);
  f.Panel7->move(w - f.Panel7->width(), 0);
  const int bottom = f.Panel2->height();
  f.Panel2->setGeometry(0, kStatusHeight - bottom, w, bottom);
  f.Panel9->move(w - f.Panel9->width() - 2, f.Panel9->y());
}

bool TMainDlg::eventFilter(QObject *watched, QEvent *event) {
  Ui::MainDlg &f = *ui;
  if (watched == f.FileList->viewport()) {
    // Files and folders from the desktop; the list's own drags are left to the list.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto *drag = static_cast<QDropEvent *>(event);
      if (drag->source() == nullptr && drag->mimeData()->hasUrls()) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto *drop = static_cast<QDropEvent *>(event);
      if (drop->source() == nullptr && drop->mimeData()->hasUrls()) {
        QStringList paths;
        for (const QUrl &url : drop->mimeData()->urls())
          if (url.isLocalFile())
            paths.append(url.toLocalFile());
        drop->acceptProposedAction();
        if (!paths.isEmpty())
          emit FilesDropped(paths);
        return true;
      }
    }
    return false;
  }

  if (event->type() == QEvent::MouseButtonPress && (watched == f.ImgMid || watched == f.title_name)) {
    ImgMidMouseDown(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event)->globalPosition());
    return false;
  }
  if (watched == f.ImgMid || watched == f.title_name) {
    // The bar's drag: the press armed the mover, which follows the mouse until the release.
    if (event->type() == QEvent::MouseMove && static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton &&
        mover_.Move(static_cast<QMouseEvent *>(event)->globalPosition()))
      return true;
    if (event->type() == QEvent::MouseButtonRelease)
      mover_.Release();
  }
  if (event->type() == QEvent::MouseButtonDblClick && watched == f.ImgMid) {
    ImgMaxClick();
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto handler = clickHandlers_.find(watched);
    auto *widget = qobject_cast<QWidget *>(watched);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (handler != clickHandlers_.end() && widget && widget->isEnabled() && mouse->button() == Qt::LeftButton &&
        widget->rect().contains(mouse->position().toPoint())) {
      const auto run = *handler; // the handler may destroy what the table holds
      run();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TMainDlg::ImgMinClick() { showMinimized(); }

void TMainDlg::ImgMaxClick() {
  // Maximised means the desktop's work area, so the task bar stays visible.
  if (!maximised_) {
    normalGeometry_ = geometry();
    maximised_ = true;
    setProperty("qvMaximised", true); // no edge resize while maximised
    if (QScreen *s = screen())
      setGeometry(s->availableGeometry());
    ui->ImgRestore->show();
    ui->ImgMax->hide();
  } else {
    maximised_ = false;
    setProperty("qvMaximised", false);
    setGeometry(normalGeometry_);
    ui->ImgRestore->hide();
    ui->ImgMax->show();
  }
}

void TMainDlg::ImgMidMouseDown(QWidget *pressed, QPointF globalPos) {
  if (maximised_ || isMinimized())
    return;
  Q_UNUSED(pressed);
  mover_.Press(this, globalPos);
}

void TMainDlg::ImgExitClick() {
  FreeEngineLibrary();
  FreeFolderDialogLibrary();
  QCoreApplication::quit();
}

void TMainDlg::pHelpClick() {
  // Whatever the current folder: the page beside the executable. A missing page shows nothing.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(qv::ProgramFolder()) + "help.html"));
}

// A new about box of its own, reachable through the program-wide reference while it lives.
void TMainDlg::WithNewAboutBox(const std::function<void(TAboutDlg &)> &use) {
  auto box = std::make_unique<TAboutDlg>();
  AboutDlg = box.get();
  use(*box);
  box.reset();
  AboutDlg = nullptr;
}

void TMainDlg::pSupportClick() {
  WithNewAboutBox([](TAboutDlg &box) { box.SendSupportMail(); });
}

void TMainDlg::pWebClick() {
  WithNewAboutBox([](TAboutDlg &box) { box.OpenWebLink(); });
}

void TMainDlg::UndoRaise(QWidget *image, uint8_t &raised) {
  if (raised) {
    raised = 0;
    image->move(image->x() + 1, image->y() + 1);
  }
}

void TMainDlg::pAboutClick() {
  UndoRaise(ui->about_btn, aboutRaised);
  WithNewAboutBox([](TAboutDlg &box) { box.exec(); });
}
