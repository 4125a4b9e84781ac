#include "folder_chooser_api.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QShowEvent>

#include <cstring>

namespace {

using qv::folders::kFolderBufferSize;

// The standard folder dialog of Qt's own widgets, with the sub-folder check box under its controls.
class FolderDialog : public QFileDialog {
public:
  FolderDialog(QWidget *owner, const QString &caption, const QString &start) : QFileDialog(owner, caption, start) {
    setFileMode(QFileDialog::Directory);
    setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    includeSubFolders = new QCheckBox(QStringLiteral("Include sub-folders"), this);
    includeSubFolders->setObjectName(QStringLiteral("includeSubFolders"));
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
      grid->addWidget(includeSubFolders, grid->rowCount(), 0, 1, -1);
  }

  void accept() override {
    const QString folder = QDir::cleanPath(selectedFiles().value(0));
    const QByteArray path = QFile::encodeName(folder);
    // A cut path would name another folder, so a path that does not fit is refused, not shortened.
    if (path.size() > kFolderBufferSize - 1) {
      QMessageBox::warning(this, QStringLiteral("Error"),
                           QStringLiteral("The folder path is too long (more than %1 bytes):\n%2")
                               .arg(kFolderBufferSize - 1)
                               .arg(folder));
      return;
    }
    chosen = path;
    QFileDialog::accept();
  }

  QCheckBox *includeSubFolders;
  QByteArray chosen;

protected:
  // Over the centre of the owner's window: Qt's own placement guesses a frame from the frameless owner and
  // lands 10 pixels left of and 40 above it.
  void showEvent(QShowEvent *event) override {
    QFileDialog::showEvent(event);
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner && !event->spontaneous())
      setGeometry(QRect(owner->geometry().center() - rect().center(), size()));
  }
};

QString StartFolder(const char *initialFolder) {
  if (initialFolder) {
    const QString folder = QFile::decodeName(QByteArray(initialFolder, strnlen(initialFolder, kFolderBufferSize - 1)));
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
      return folder;
  }
  return QDir::homePath();
}

int32_t FolderLibraryReady() { return 1; }

int32_t FolderChooser(void *owner, const char *caption, char *initialFolder, char *chosenFolder,
                      int32_t *includeSubFolders, int32_t * /*extra: never read*/) {
  // Nothing escapes into the caller, which knows only result codes.
  try {
    if (!chosenFolder || !qobject_cast<QApplication *>(QCoreApplication::instance()))
      return 0;
    FolderDialog dialog(static_cast<QWidget *>(owner), caption ? QString::fromUtf8(caption) : QString(),
                        StartFolder(initialFolder));
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
      return 0;
    std::memcpy(chosenFolder, dialog.chosen.constData(), dialog.chosen.size());
    chosenFolder[dialog.chosen.size()] = '\0';
    if (includeSubFolders)
      *includeSubFolders = dialog.includeSubFolders->isChecked() ? 1 : 0;
    return 1;
  } catch (...) {
    return 0;
  }
}

} // namespace

// The library's only export: entry n is ordinal n.
extern "C" __attribute__((visibility("default"))) void *const qv_ordinal_table[3] = {
    nullptr,
    reinterpret_cast<void *>(&FolderLibraryReady),
    reinterpret_cast<void *>(&FolderChooser),
};
