// The main window: the batch list with its toolbars, title bar and status bar, the binding of the engine and
// folder libraries, the start-up checks and the default settings that new rows copy.
#pragma once

#include "convert_param.h"
#include "engine_interface.h"
#include "frameless.h"
#include "interface_effect.h"
#include "job_window.h"
#include "library_loader.h"
#include "name_rule.h"

#include <QFileIconProvider>
#include <QHash>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace Ui {
class MainDlg;
}
class TAboutDlg;
class QTreeWidgetItem;

// Ordinal 2 of the folder library: owner window, caption, initial folder buffer, chosen folder buffer (260
// bytes, may be the same), include-sub-folders flag (set to 1 when asked), an extra integer (-1 on entry).
extern "C" typedef int32_t (*QvFolderChooserFn)(QWidget *owner, const char *caption, char *initialFolder,
                                                char *chosenFolder, int32_t *includeSubFolders, int32_t *extra);
extern "C" typedef int32_t (*QvFolderPlaceholderFn)();

class TMainDlg : public QWidget, public JobWindow {
  Q_OBJECT
public:
  explicit TMainDlg(QWidget *parent = nullptr);
  ~TMainDlg() override;

  // Start-up steps of the first show.
  void FormShow();
  bool LoadEngineLibrary();
  void FreeEngineLibrary();
  bool LoadFolderDialogLibrary();
  void FreeFolderDialogLibrary();
  bool CheckResourceFiles();
  void SetFixedLayout();
  void AttachSystemIcons();

  Ui::MainDlg *form() const { return ui.get(); }
  QMenu *listMenu() const { return List_Menu; }
  QMenu *logoMenu() const { return PMenu; }
  bool isMaximisedState() const { return maximised_; }

  // Ends the program once the event loop gets to it: after a failed start-up check, and for EndProgram.
  std::function<void()> terminate;

  // The library and its entry points; each empty while not bound.
  qv::LibraryHandle engineLibrary;
  QvEngineOpenFn EngineOpen = nullptr;
  QvEngineCloseFn EngineClose = nullptr;
  QvEngineConvertPageFn EngineConvertPage = nullptr;
  QvEngineSetOptionFn EngineSetOption = nullptr;
  QvEngineGetPageCountFn EngineGetPageCount = nullptr;
  qv::LibraryHandle folderLibrary;
  QvFolderPlaceholderFn FolderOrdinal1 = nullptr; // bound because the library must have it; never called
  QvFolderChooserFn FolderChooser = nullptr;

signals:
  // Files and folders dropped on the list, in the order the desktop gave them.
  void FilesDropped(const QStringList &paths);

public slots:
  void ImgMinClick();
  void ImgMaxClick();
  void ImgExitClick();
  void ImgMidMouseDown(QWidget *pressed, QPointF globalPos);
  void pHelpClick();
  void pSupportClick();
  void pWebClick();
  void pAboutClick();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void BuildMenus();
  void LoadPictures();
  void ArrangeAlignedControls();
  void OnClick(QWidget *image, std::function<void()> handler);
  void UndoRaise(QWidget *image, uint8_t &raised);
  void InstallHoverEffects();
  void LowerImages(int bar);
  void WithNewAboutBox(const std::function<void(TAboutDlg &)> &use);

  std::unique_ptr<Ui::MainDlg> ui;
  QMenu *List_Menu = nullptr;
  QMenu *PMenu = nullptr;
  QFileIconProvider Images;        // the desktop's small icons for the list
  QList<QPixmap> ImgLstSort;       // the header's sort arrows
  QList<QPixmap> Image16;          // the menus' icons
  InterFaceEffect skin;

public:
  uint8_t busy = 0;
  std::unique_ptr<QStringList> logLines;
  std::unique_ptr<qv::NameRule> nameRule;
  qv::ConvertParam defaultSettings{};
  QPointer<QThread> runWorker;
  int32_t rowCount = 0;
  // Hover state of the toolbar and title-bar images, all 0 after construction.
  uint8_t addFileRaised = 0, addFolderRaised = 0, settingRaised = 0, convertRaised = 0, stopRaised = 0;
  uint8_t minNormal = 0, maxNormal = 0, restoreNormal = 0, exitNormal = 0;
  uint8_t resetRaised = 0, upRaised = 0, downRaised = 0, editRaised = 0, delRaised = 0, clearRaised = 0;
  uint8_t aboutRaised = 0;

  // Hover feedback of the images (mouse moves only).
  void HoverMouseMove(QWidget *image, QPoint at);
  // Over a toolbar image: raises it; over a title-bar button: its hover picture.
  void ImageMouseMove(QWidget *image);
  // Over the bars behind the images: lowers the raised images of that bar.
  void tool_BarMouseMove();
  void tool_Bar_rMouseMove();
  void l_tool_BarMouseMove();
  // Over the picture behind the title-bar buttons: their normal pictures.
  void ImgRightMouseMove();
  // Shows the logo while the pointer is over its place in the title bar's left corner.
  void ImgLeftMouseMove(int x, int y);
  void pLogoClick();

  // The batch list's rows (main_rows.cpp).
  int32_t GetPdfPageCount(const char *path, const char *ownerPassword, const char *userPassword) const override;
  void AddPdfFile(const QString &path, bool multiPage);
  int32_t NewItemRecord(const QString &path, int32_t pageCount);
  QString MakeDestinationText(qv::ConvertParam *record, int extractCount, bool multiPage);
  static int32_t ItemRecordOf(const QString &text);
  void UpdateItemColumns(int row, const QString &status, const QString &pages, const QString &extract,
                         const QString &destination) override;
  void FreeItemRecord(int32_t handle);
  void FreeAllItemRecords();
  void AddDroppedFiles(const QStringList &paths);
  void AddFolderTree(const QString &folder, bool multiPage);
  void AddFolderFiles(const QString &folder, bool multiPage);
  void SetMainEnabled(bool enabled);
  bool DefaultMultiPage() const;
  void ShowItemCount();
  void addFile_btnClick();
  void AddChosenFiles(const QStringList &files, bool multiPage);
  void addFolder_btnClick();
  // The open-file dialog of the add-files command: initial folder in, chosen files out (none on cancel).
  std::function<QStringList(const QString &initialFolder)> chooseFiles;

  // Operations on the list's existing rows (main_list_ops.cpp).
  int32_t sortColumn = 0; // -1 after any reorder
  uint8_t sortFlag = 0;
  QPixmap sortArrow; // the arrow last drawn; kept while no column shows it
  void ConnectListCommands();
  void FileListColumnClick(int column);
  // Below 0 puts item1 first.
  int32_t FileListCompare(QTreeWidgetItem *item1, QTreeWidgetItem *item2) const;
  void SetSortArrow(int32_t index, bool flag);
  int32_t SortArrowColumn() const;
  void FileListDragDrop(QTreeWidgetItem *dropTarget);
  void FileListKeyDown(int key, Qt::KeyboardModifiers shift);
  void FileListClick();
  void PreviewClick();
  void BrowseClick();
  void reset_btnClick();
  void up_btnClick();
  void dwon_btnClick();
  void del_btnClick();
  void clear_btnClick();
  QList<QTreeWidgetItem *> SelectedRows() const;
  // Hands a document or folder to the desktop's default program.
  std::function<void(const QUrl &)> openWithDesktop;

  // The conversion run (run_control.cpp).
  void convert_btnClick();
  void stop_btnClick();
  void SetToolbarState(bool idle);
  void AddLogLine(const QString &text) override;
  void AddLogDateTime() override;
  void ShowCurrentItem(int row, const QString &path, const QString &creationTime, const QString &sizeText) override;
  void ShowCurrentTarget(const QString &text) override;
  void SetPageProgress(int done, int total) override;
  void SetItemStatus(const QString &text, int row) override;
  void ScrollToItem(int row, int count);
  void FinishRun() override;
  // The program's end on a terminate signal: at once when idle; during a run the run stops as with Stop, and
  // the program ends once its log is written.
  void EndProgram();
  void WriteLogFile(const QString &folder);
  static void ForceDirectories(const QString &path);

  // The settings commands (main_settings_cmds.cpp).
  void setting_btnClick();
  void edit_btnClick();
  // The list's selected rows, top to bottom.
  QList<QTreeWidgetItem *> SelectedRowsInOrder() const;
  // Runs the settings-apply worker over the selected rows from firstRow on, under the modal progress dialog.
  void ApplySettingsToRows(const qv::ConvertParam &settings, int count, int firstRow);

  // The rest of what the workers ask of the window.
  EngineCalls engineCalls() const override;
  QObject *uiContext() override { return this; }
  std::vector<std::pair<int, QString>> SelectedRowsFrom(int firstRow) const override;
  void SetApplyProgress(int done, int total) override;
  void FinishApply() override;

private:
  void ConnectRowCommands();
  void ConnectSettingsCommands();
  QHash<QObject *, std::function<void()>> clickHandlers_;
  qv::WindowMover mover_;
  QRect normalGeometry_;
  bool maximised_ = false;
  bool firstShowDone_ = false;
  bool endAfterRun_ = false;
};
