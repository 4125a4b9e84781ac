// The forms as a user sees them: every caption of a label or button shown whole, the selection painted
// across a row, the items-edit group covering the log settings, scroll-bar thumbs that stand out.
#include "about_dlg.h"
#include "file_dlg.h"
#include "flat_style.h"
#include "list_grid.h"
#include "main_dlg.h"
#include "progress_dlg.h"
#include "setting_dlg.h"
#include "ui_main_dlg.h"
#include "ui_setting_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

QString Shown(QString text) { return text.remove(QRegularExpression("&(?!&)")); }

// What of the form's texts does not fit its control: "name: text (needs N, has M)".
QStringList ClippedTexts(QWidget *form) {
  QStringList clipped;
  auto check = [&](const QWidget *w, const QString &text, int needs, int has) {
    if (!text.isEmpty() && needs > has)
      clipped << QString("%1: %2 (needs %3, has %4)").arg(w->objectName(), text).arg(needs).arg(has);
  };
  for (QLabel *label : form->findChildren<QLabel *>()) {
    if (label->text().isEmpty() || label->wordWrap() || Qt::mightBeRichText(label->text()) ||
        label->objectName().isEmpty())
      continue;
    const int margins = 2 * label->margin() + std::max(0, label->indent());
    check(label, label->text(), label->fontMetrics().horizontalAdvance(label->text()) + margins,
          label->contentsRect().width());
  }
  for (QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
    if (button->text().isEmpty())
      continue;
    QRect contents;
    if (auto *push = qobject_cast<QPushButton *>(button)) {
      QStyleOptionButton option;
      option.initFrom(push);
      option.rect = push->rect();
      contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    } else if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.rect = button->rect();
      const bool check = qobject_cast<QCheckBox *>(button);
      contents = button->style()->subElementRect(
          check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
    } else {
      continue;
    }
    const QString text = Shown(button->text());
    check(button, text, button->fontMetrics().horizontalAdvance(text), contents.width());
  }
  for (QGroupBox *group : form->findChildren<QGroupBox *>()) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    check(group, group->title(), label.x() + group->fontMetrics().horizontalAdvance(group->title()),
          group->width());
  }
  for (QTreeWidget *list : form->findChildren<QTreeWidget *>()) {
    QHeaderView *header = list->header();
    for (int column = 0; column < list->columnCount(); ++column) {
      QStyleOptionHeader option;
      option.initFrom(header);
      option.text = list->headerItem()->text(column);
      option.fontMetrics = header->fontMetrics();
      const QSize needs = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
      check(list, option.text, needs.width(), header->sectionSize(column));
    }
  }
  return clipped;
}

// A form as its command shows it.
std::unique_ptr<QWidget> MakeForm(const QString &name) {
  if (name == "main window")
    return std::make_unique<TMainDlg>();
  if (name == "about box")
    return std::make_unique<TAboutDlg>();
  if (name == "metadata picker")
    return std::make_unique<TFileDlg>();
  if (name == "progress dialog")
    return std::make_unique<TProgressDlg>();
  auto dialog = std::make_unique<TSettingDlg>();
  if (name == "items edit") {
    dialog->BeginEditItems();
    dialog->SetEditMode(true);
    dialog->setWindowTitle("Items edit");
  } else {
    dialog->setWindowTitle("Default settings");
    dialog->form()->notice_lbl->setText("Change the default setting will change all the listed items.");
  }
  dialog->FormShow();
  return dialog;
}

} // namespace

class FormsLookTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { qv::ApplyFlatStyle(*qApp); }

  void everyCaptionShowsWhole_data() {
    QTest::addColumn<QString>("form");
    for (const char *form :
         {"main window", "default settings", "items edit", "about box", "metadata picker", "progress dialog"})
      QTest::newRow(form) << QString(form);
  }
  void everyCaptionShowsWhole() {
    QFETCH(QString, form);
    const std::unique_ptr<QWidget> shown = MakeForm(form);
    const QStringList clipped = ClippedTexts(shown.get());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
  }

  // The selected row is painted in the selection colour from edge to edge, also while the list has no
  // focus; the row below it is not.
  void selectedRowShowsTheSelectionColour() {
    TMainDlg window;
    QTreeWidget *list = window.form()->FileList;
    for (const char *name : {"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"})
      new QTreeWidgetItem(list, {name, "ready", "3", "All Pages", "/d/a0000.tif"});
    list->topLevelItem(1)->setSelected(true);
    list->clearFocus();
    const QImage shot = list->viewport()->grab().toImage();
    const QColor highlight = list->palette().color(QPalette::Inactive, QPalette::Highlight);
    auto shareOfHighlight = [&](int row) {
      const QRect r = list->visualItemRect(list->topLevelItem(row));
      int hits = 0, all = 0;
      for (int x = 1; x < std::min(r.right(), shot.width()); x += 3, ++all)
        hits += shot.pixelColor(x, r.top() + 2) == highlight ? 1 : 0;
      return double(hits) / all;
    };
    QVERIFY2(shareOfHighlight(1) > 0.9, qPrintable(QString::number(shareOfHighlight(1))));
    QCOMPARE(shareOfHighlight(2), 0.0);
  }

  // A scroll bar's thumb is well darker than its track and lies at the end its value is at, in both
  // directions, and still darker on a disabled bar; a thumb barely apart from its track makes the track
  // read as the thumb.
  void scrollBarThumbStandsOutFromItsTrack_data() {
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("darker"); // at least, in lightness
    QTest::newRow("horizontal, at the start") << true << false << true << 40;
    QTest::newRow("horizontal, at the end") << true << true << true << 40;
    QTest::newRow("vertical, at the top") << false << false << true << 40;
    QTest::newRow("vertical, at the bottom") << false << true << true << 40;
    QTest::newRow("disabled, at the start") << true << false << false << 20;
    QTest::newRow("disabled, at the bottom") << false << true << false << 20;
  }
  void scrollBarThumbStandsOutFromItsTrack() {
    QFETCH(bool, horizontal);
    QFETCH(bool, atEnd);
    QFETCH(bool, enabled);
    QFETCH(int, darker);
    QScrollBar bar(horizontal ? Qt::Horizontal : Qt::Vertical);
    bar.setEnabled(enabled);
    bar.setRange(0, 100);
    bar.setPageStep(100); // a thumb half as long as the track
    bar.setValue(atEnd ? 100 : 0);
    const QSize hint = bar.sizeHint();
    bar.resize(horizontal ? QSize(300, hint.height()) : QSize(hint.width(), 300));
    const QImage shot = bar.grab().toImage();
    // A fifth of the way in from either end: inside the thumb at one, on the bare track at the other.
    const auto along = [&](double share) {
      return horizontal ? shot.pixelColor(int(shot.width() * share), shot.height() / 2)
                        : shot.pixelColor(shot.width() / 2, int(shot.height() * share));
    };
    const QColor thumb = along(atEnd ? 0.8 : 0.2);
    const QColor track = along(atEnd ? 0.2 : 0.8);
    QVERIFY2(track.lightness() - thumb.lightness() >= darker,
             qPrintable(QString("thumb %1, track %2").arg(thumb.name(), track.name())));
  }

  // The picture that follows dragged rows is one row's caption cell, and it lies beside the pointer: the row
  // under the pointer, painted as the drop target, stays in sight.
  void dragPictureLeavesTheDropTargetInSight() {
    TMainDlg window;
    qv::RowDragList *list = window.form()->FileList;
    for (const char *name : {"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"})
      new QTreeWidgetItem(list, {name, "ready", "3", "All Pages", "/d/a0000.tif"});
    QVERIFY(list->DragPicture().isNull());
    list->topLevelItem(1)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    const QPixmap picture = list->DragPicture();
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(list->columnWidth(0), row.height()));
    // With the pointer in the middle of a row, none of that row is under the picture.
    const QPoint pointer = row.center();
    const QRect placed(pointer - qv::RowDragList::kDragHotSpot, picture.deviceIndependentSize().toSize());
    QVERIFY(!placed.intersects(QRect(0, row.top(), list->viewport()->width(), row.height())));
  }

  // In items-edit mode the source group covers the log settings it lies over, whole and opaque.
  void sourceGroupHidesTheLogSettings() {
    const std::unique_ptr<QWidget> shown = MakeForm("items edit");
    auto &dialog = static_cast<TSettingDlg &>(*shown);
    Ui::SettingDlg &f = *dialog.form();
    QVERIFY(f.sourceGroup->isVisibleTo(&dialog));
    QVERIFY(f.sourceGroup->autoFillBackground());
    for (QWidget *under : std::initializer_list<QWidget *>{f.record_log, f.log_path, f.logPath_btn}) {
      const QPoint centre = under->mapTo(f.TabSheet1, under->rect().center());
      QWidget *top = f.TabSheet1->childAt(centre);
      QVERIFY2(top == f.sourceGroup || f.sourceGroup->isAncestorOf(top), qPrintable(under->objectName()));
    }
    // The default settings leave the log settings in view.
    const std::unique_ptr<QWidget> defaults = MakeForm("default settings");
    QVERIFY(!static_cast<TSettingDlg &>(*defaults).form()->sourceGroup->isVisibleTo(defaults.get()));
  }
};

QTEST_MAIN(FormsLookTest)
#include "forms_look_test.moc"
