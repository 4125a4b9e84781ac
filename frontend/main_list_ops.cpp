// Operations on the batch list's existing rows: header sort with its arrows, drag reorder, moving rows up and
// down, resetting finished rows, deleting and clearing with their questions, the list's keys, the selection
// information of the status bar and opening a row's document or output. Rows and records are made elsewhere;
// here they are only moved, relabelled and removed.
#include "item_records.h"
#include "main_dlg.h"
#include "message_box.h"
#include "ui_main_dlg.h"

#include <QDesktopServices>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kStatusColumn = 1;
constexpr int kPagesColumn = 2;
constexpr int kDestinationColumn = 4;
constexpr int kHandleColumn = 5;
// The move commands keep their rows in a table of this many entries.
constexpr int kMoveTableSize = 10000;

// Titles stay as they are; the sorted column carries its arrow at the right edge.
class SortArrowHeader : public QHeaderView {
public:
  explicit SortArrowHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

  void SetArrow(int column, const QPixmap &arrow) {
    column_ = column;
    arrow_ = arrow;
    viewport()->update();
  }
  int ArrowColumn() const { return column_; }

protected:
  void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override {
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != column_ || arrow_.isNull())
      return;
    const QSize size = arrow_.deviceIndependentSize().toSize();
    const QPoint at(rect.right() - size.width() - 4, rect.top() + (rect.height() - size.height()) / 2);
    painter->drawPixmap(at, arrow_);
  }

private:
  int column_ = -1;
  QPixmap arrow_;
};

// The list's own drags, keys and clicks; installed after the window's filter so it sees them first.
class ListFilter : public QObject {
public:
  explicit ListFilter(TMainDlg &window, QTreeWidget *list)
      : QObject(&window), window_(window), list_(list), viewport_(list->viewport()) {
    edgeScroll_.setInterval(50);
    connect(&edgeScroll_, &QTimer::timeout, this, [this] { ScrollAtEdge(); });
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      window_.FileListKeyDown(key->key(), key->modifiers());
      // The list's own select-all would change the selection while a run follows its rows.
      return window_.busy == 1 && key->matches(QKeySequence::SelectAll);
    }
    // Compared, never called: the list may be half destroyed when its last events arrive.
    if (watched != viewport_)
      return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto *drag = static_cast<QDropEvent *>(event);
      if (drag->source() != list_)
        return false;
      drag->acceptProposedAction();
      ShowDropTarget(drag->position().toPoint());
      return true;
    }
    case QEvent::DragLeave:
      EndDrag();
      return false;
    case QEvent::Drop: {
      auto *drop = static_cast<QDropEvent *>(event);
      if (drop->source() != list_)
        return false;
      EndDrag();
      // A copy action keeps the list from removing the dragged rows again when the drag ends.
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      window_.FileListDragDrop(list_->itemAt(drop->position().toPoint()));
      return true;
    }
    case QEvent::MouseButtonRelease:
      // After the list has applied the click to its selection.
      if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        QTimer::singleShot(0, &window_, [w = &window_] { w->FileListClick(); });
      return false;
    default:
      return false;
    }
  }

private:
  // The row under the pointer is painted as the drop target; near the top or bottom edge the list scrolls
  // while the pointer stays there.
  void ShowDropTarget(QPoint at) {
    pointer_ = at;
    QTreeWidgetItem *row = list_->itemAt(at);
    list_->setProperty("dropTargetRow", row ? list_->indexOfTopLevelItem(row) : -1);
    list_->viewport()->update();
    if (EdgeDirection() != 0)
      edgeScroll_.start();
  }
  int EdgeDirection() const {
    const int margin = std::max(8, list_->sizeHintForRow(0) / 2 + 4);
    if (pointer_.y() < margin)
      return -1;
    return pointer_.y() >= list_->viewport()->height() - margin ? 1 : 0;
  }
  void ScrollAtEdge() {
    const int direction = EdgeDirection();
    if (direction == 0)
      return edgeScroll_.stop();
    QScrollBar *bar = list_->verticalScrollBar();
    bar->setValue(bar->value() + direction * bar->singleStep());
    ShowDropTarget(pointer_);
  }
  void EndDrag() {
    edgeScroll_.stop();
    list_->setProperty("dropTargetRow", QVariant());
    list_->viewport()->update();
  }

  TMainDlg &window_;
  QTreeWidget *list_;
  QObject *viewport_;
  QTimer edgeScroll_;
  QPoint pointer_;
};

// Byte by byte with only the ASCII letters folded; a prefix sorts first.
int32_t CompareText(const QString &a, const QString &b) {
  const QByteArray x = a.toUtf8();
  const QByteArray y = b.toUtf8();
  const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : int(c); };
  const qsizetype n = std::min(x.size(), y.size());
  for (qsizetype i = 0; i < n; ++i) {
    const int d = upper(static_cast<unsigned char>(x[i])) - upper(static_cast<unsigned char>(y[i]));
    if (d != 0)
      return d;
  }
  return static_cast<int32_t>(std::clamp<qsizetype>(x.size() - y.size(), INT32_MIN, INT32_MAX));
}

QList<QTreeWidgetItem *> AllRows(QTreeWidget *list) {
  QList<QTreeWidgetItem *> rows;
  rows.reserve(list->topLevelItemCount());
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    rows.append(list->topLevelItem(i));
  return rows;
}

// Puts the rows back in a new order in one pass and selects the given ones again: moving thousands of rows
// one by one, each with its own selection change, would keep the window frozen for minutes.
void ArrangeRows(QTreeWidget *list, const QList<QTreeWidgetItem *> &order,
                 const QList<QTreeWidgetItem *> &selected) {
  list->invisibleRootItem()->takeChildren();
  list->addTopLevelItems(order);
  const QSet<QTreeWidgetItem *> chosen(selected.begin(), selected.end());
  QItemSelection selection;
  QAbstractItemModel *model = list->model();
  for (int i = 0; i < order.size(); ++i) {
    if (!chosen.contains(order[i]))
      continue;
    int last = i;
    while (last + 1 < order.size() && chosen.contains(order[last + 1]))
      ++last;
    selection.select(model->index(i, 0), model->index(last, 0));
    i = last;
  }
  list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (!selected.isEmpty())
    list->setCurrentItem(selected.first(), 0, QItemSelectionModel::NoUpdate);
}

void OpenFolderOrFile(TMainDlg &window, const QString &path) {
  if (window.openWithDesktop)
    window.openWithDesktop(QUrl::fromLocalFile(path));
}

} // namespace

void TMainDlg::ConnectListCommands() {
  QTreeWidget *list = ui->FileList;
  // The header is replaced so that it can draw the arrows; the widths already set carry over.
  QHeaderView *old = list->header();
  auto *header = new SortArrowHeader(list);
  header->setStretchLastSection(old->stretchLastSection());
  header->setDefaultAlignment(old->defaultAlignment());
  header->setMinimumSectionSize(old->minimumSectionSize());
  QList<int> widths;
  for (int column = 0; column < old->count(); ++column)
    widths.append(old->sectionSize(column));
  list->setHeader(header);
  for (int column = 0; column < widths.size(); ++column)
    header->resizeSection(column, widths[column]);
  header->setSectionsMovable(false);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  connect(header, &QHeaderView::sectionClicked, this, &TMainDlg::FileListColumnClick);

  auto *filter = new ListFilter(*this, list);
  list->installEventFilter(filter);
  list->viewport()->installEventFilter(filter);

  OnClick(ui->reset_btn, [this] { reset_btnClick(); });
  OnClick(ui->up_btn, [this] { up_btnClick(); });
  OnClick(ui->dwon_btn, [this] { dwon_btnClick(); });
  OnClick(ui->del_btn, [this] { del_btnClick(); });
  OnClick(ui->clear_btn, [this] { clear_btnClick(); });
  const struct {
    const char *name;
    void (TMainDlg::*command)();
  } items[] = {{"Preview", &TMainDlg::PreviewClick}, {"Browse", &TMainDlg::BrowseClick},
               {"DelSel", &TMainDlg::del_btnClick},  {"ClearAllI", &TMainDlg::clear_btnClick},
               {"Moveup", &TMainDlg::up_btnClick},   {"Movedown", &TMainDlg::dwon_btnClick}};
  for (const auto &item : items)
    if (QAction *action = List_Menu->findChild<QAction *>(item.name))
      connect(action, &QAction::triggered, this, item.command);
  openWithDesktop = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

QList<QTreeWidgetItem *> TMainDlg::SelectedRows() const {
  QList<QTreeWidgetItem *> rows;
  QTreeWidget *list = ui->FileList;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected())
      rows.append(list->topLevelItem(i));
  return rows;
}

void TMainDlg::FileListColumnClick(int column) {
  if (busy == 1)
    return;
  if (column == sortColumn) {
    sortFlag = !sortFlag;
  } else {
    sortColumn = column;
    sortFlag = 1;
  }
  SetSortArrow(sortColumn, sortFlag != 0);

  QList<QTreeWidgetItem *> rows = AllRows(ui->FileList);
  std::stable_sort(rows.begin(), rows.end(),
                   [this](QTreeWidgetItem *a, QTreeWidgetItem *b) { return FileListCompare(a, b) < 0; });
  ArrangeRows(ui->FileList, rows, SelectedRows());
}

int32_t TMainDlg::FileListCompare(QTreeWidgetItem *item1, QTreeWidgetItem *item2) const {
  if (sortColumn == kPagesColumn) {
    const int64_t a = item1->text(kPagesColumn).toInt();
    const int64_t b = item2->text(kPagesColumn).toInt();
    const int64_t d = sortFlag ? b - a : a - b;
    return d < 0 ? -1 : d > 0 ? 1 : 0;
  }
  if (sortColumn < 0 || sortColumn > kDestinationColumn)
    return 0;
  const QString a = item1->text(sortColumn);
  const QString b = item2->text(sortColumn);
  return sortFlag ? CompareText(a, b) : CompareText(b, a);
}

void TMainDlg::SetSortArrow(int32_t index, bool flag) {
  auto *header = static_cast<SortArrowHeader *>(ui->FileList->header());
  if (index >= 0) {
    sortArrow = ImgLstSort.value(flag ? 0 : 1);
    header->SetArrow(index, sortArrow);
  } else {
    header->SetArrow(-1, QPixmap());
  }
}

int32_t TMainDlg::SortArrowColumn() const {
  return static_cast<const SortArrowHeader *>(ui->FileList->header())->ArrowColumn();
}

void TMainDlg::FileListDragDrop(QTreeWidgetItem *dropTarget) {
  if (busy == 1 || !dropTarget)
    return;
  QTreeWidget *list = ui->FileList;
  const QList<QTreeWidgetItem *> selected = SelectedRows();
  // A drag of more rows than the move commands take is refused as they refuse it.
  if (selected.size() >= kMoveTableSize)
    return;
  // The selected rows, in list order, follow the drop target; a selected target is one of them.
  QList<QTreeWidgetItem *> order;
  for (QTreeWidgetItem *row : AllRows(list)) {
    if (!row->isSelected())
      order.append(row);
    if (row == dropTarget)
      order.append(selected);
  }
  ArrangeRows(list, order, selected);
  sortColumn = -1;
  SetSortArrow(-1, false);
}

void TMainDlg::FileListKeyDown(int key, Qt::KeyboardModifiers shift) {
  if (busy == 1)
    return;
  const bool keypad = shift.testFlag(Qt::KeypadModifier);
  if (key == Qt::Key_Delete || (keypad && (key == Qt::Key_Period || key == Qt::Key_Comma)))
    del_btnClick();
  if (shift.testFlag(Qt::ControlModifier) && key == Qt::Key_A) {
    ui->FileList->selectAll();
    FileListClick();
  }
}

void TMainDlg::FileListClick() {
  if (busy == 1)
    return;
  const QList<QTreeWidgetItem *> selected = SelectedRows();
  const auto metadataOf = [](const QTreeWidgetItem *row) -> const qv::FileMetadata * {
    const qv::ConvertParam *record = qv::ItemRecords::Find(ItemRecordOf(row->text(kHandleColumn)));
    return record ? &record->Metadata : nullptr;
  };
  if (selected.isEmpty()) {
    ui->file_status->setText(QString());
    ui->file_size->setText(QString());
  } else if (selected.size() == 1) {
    const qv::FileMetadata *m = metadataOf(selected.first());
    ui->file_status->setText("Created Time: " +
                             (m ? QString::fromStdString(qv::TextOf(m->CreationTime)) : QString()));
    ui->file_size->setText(m ? QString::fromStdString(qv::TextOf(m->FileSizeText)) : QString());
  } else {
    ui->file_status->setText("Selected " + QString::number(selected.size()) + " files.");
    // Summed wide: a few large documents would pass the 32-bit range.
    int64_t bytes = 0;
    for (const QTreeWidgetItem *row : selected)
      if (const qv::FileMetadata *m = metadataOf(row))
        bytes += m->FileSize;
    ui->file_size->setText(QString::asprintf("Size: %0.2f", static_cast<double>(bytes) * (1.0 / 1048576)) +
                           " MB");
  }
}

void TMainDlg::PreviewClick() {
  const QList<QTreeWidgetItem *> selected = SelectedRows();
  if (!selected.isEmpty())
    OpenFolderOrFile(*this, selected.first()->text(0));
}

void TMainDlg::BrowseClick() {
  const QList<QTreeWidgetItem *> selected = SelectedRows();
  if (selected.isEmpty())
    return;
  QTreeWidgetItem *row = selected.first();
  if (row->text(kStatusColumn).toLower() != "success")
    return;
  const qv::ConvertParam *record = qv::ItemRecords::Find(ItemRecordOf(row->text(kHandleColumn)));
  if (!record)
    return;
  if (record->Tiff_IsAppend != 0)
    OpenFolderOrFile(*this, row->text(kDestinationColumn));
  else
    OpenFolderOrFile(*this, QString::fromStdString(qv::OutputFolderText(*record)));
}

void TMainDlg::reset_btnClick() {
  for (QTreeWidgetItem *row : SelectedRows()) {
    const QString status = row->text(kStatusColumn).toLower();
    if (status == "success" || status == "failure")
      row->setText(kStatusColumn, "ready");
  }
}

void TMainDlg::up_btnClick() {
  QTreeWidget *list = ui->FileList;
  const QList<QTreeWidgetItem *> selected = SelectedRows();
  if (selected.isEmpty() || list->indexOfTopLevelItem(selected.first()) == 0 ||
      selected.size() >= kMoveTableSize)
    return;
  // Each selected row changes places with the row above it, top row first, so blocks move as a whole.
  QList<QTreeWidgetItem *> order = AllRows(list);
  for (int k = 0; k < order.size(); ++k)
    if (order[k]->isSelected())
      std::swap(order[k - 1], order[k]);
  ArrangeRows(list, order, selected);
  list->scrollToItem(selected.first());
  sortColumn = -1;
  SetSortArrow(-1, false);
}

void TMainDlg::dwon_btnClick() {
  QTreeWidget *list = ui->FileList;
  const QList<QTreeWidgetItem *> selected = SelectedRows();
  if (selected.isEmpty() || selected.size() >= kMoveTableSize ||
      list->indexOfTopLevelItem(selected.last()) == list->topLevelItemCount() - 1)
    return;
  // Bottom row first, so blocks move down as a whole.
  QList<QTreeWidgetItem *> order = AllRows(list);
  for (qsizetype k = order.size() - 1; k >= 0; --k)
    if (order[k]->isSelected())
      std::swap(order[k], order[k + 1]);
  ArrangeRows(list, order, selected);
  list->scrollToItem(selected.first());
  sortColumn = -1;
  SetSortArrow(-1, false);
}

void TMainDlg::del_btnClick() {
  UndoRaise(ui->del_btn, delRaised);
  const QList<QTreeWidgetItem *> selected = SelectedRows();
  if (selected.isEmpty())
    return;
  if (qv::ShowMessageBox(this, "Are you sure to delete selected item(s)?", "Quirevane", QMessageBox::Warning,
                         QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
    return;
  for (QTreeWidgetItem *row : selected) {
    const int32_t handle = ItemRecordOf(row->text(kHandleColumn));
    if (handle > 0) {
      FreeItemRecord(handle);
      --rowCount;
    }
  }
  qDeleteAll(selected);
  ShowItemCount();
}

void TMainDlg::clear_btnClick() {
  UndoRaise(ui->clear_btn, clearRaised);
  if (ui->FileList->topLevelItemCount() == 0)
    return;
  if (qv::ShowMessageBox(this, "Are you sure to clear all item(s)?", "Quirevane", QMessageBox::Warning,
                         QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
    return;
  FreeAllItemRecords();
  ui->FileList->clear();
  rowCount = 0;
  ShowItemCount();
}
