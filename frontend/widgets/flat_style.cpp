#include "flat_style.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace qv {

namespace {

// Fusion draws a scroll bar's thumb a shade lighter than its track, so on this light palette the track reads
// as the thumb, at the other end: the thumb is drawn here in a grey well apart from the track, darker under
// the pointer and while dragged, paler on a disabled bar. The track and the arrows stay Fusion's.
class ScrollThumbStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                          const QWidget *widget) const override {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarSlider)) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    QStyleOptionSlider rest = *bar;
    rest.subControls &= ~SC_ScrollBarSlider;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    const QRect thumb = proxy()->subControlRect(control, bar, SC_ScrollBarSlider, widget);
    if (thumb.isEmpty())
      return;
    const bool enabled = bar->state & State_Enabled;
    const bool active = enabled && (bar->activeSubControls & SC_ScrollBarSlider);
    QColor fill = enabled ? QColor(0xa0, 0xa0, 0xa0) : QColor(0xc4, 0xc4, 0xc4);
    if (active && (bar->state & State_Sunken))
      fill = QColor(0x70, 0x70, 0x70);
    else if (active && (bar->state & State_MouseOver))
      fill = QColor(0x88, 0x88, 0x88);
    painter->save();
    painter->setPen(enabled ? QColor(0x80, 0x80, 0x80) : QColor(0xb0, 0xb0, 0xb0));
    painter->setBrush(fill);
    // A little narrower than the bar, so the track shows along both its sides; the pen takes the last pixel.
    const QMargins inset = bar->orientation == Qt::Horizontal ? QMargins(0, 2, 1, 3) : QMargins(2, 0, 3, 1);
    painter->drawRect(thumb.marginsRemoved(inset));
    painter->restore();
  }
};

} // namespace

// Flat menus: white, a pale blue selection with a blue border, grey separators, room for 24-pixel icons.
QString FlatStyleSheet() {
  return QStringLiteral(
      "QMenu { background: #ffffff; border: 1px solid #a0a0a0; padding: 2px; font-size: 12px; }"
      "QMenu::item { padding: 4px 24px 4px 30px; border: 1px solid transparent; color: #000000; }"
      "QMenu::item:selected { background: #dce6fc; border: 1px solid #0182c4; }"
      "QMenu::item:disabled { color: #8c8c8c; }"
      "QMenu::icon { padding-left: 6px; }"
      "QMenu::separator { height: 1px; background: #a0a0a0; margin: 3px 4px 3px 30px; }"
      "QMenuBar { background: #c0c0c0; }"
      "QPushButton { background: #f7fafd; border: 1px solid #8fa6c4; border-radius: 2px;"
      "  padding: 3px 2px; min-height: 17px; }"
      "QPushButton:hover { background: #dce6fc; border-color: #0182c4; }"
      "QPushButton:pressed { background: #c6d8f7; }"
      "QPushButton:default, QPushButton:focus { border-color: #2f6db5; }"
      "QPushButton:disabled { color: #8c8c8c; border-color: #c8d3e1; }"
      "QGroupBox { border: 1px solid #c8d3e1; border-radius: 3px; margin-top: 8px; padding-top: 4px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
      "QTabWidget::pane { border: 1px solid #c8d3e1; }"
      "QTabBar::tab { background: #eef2f7; border: 1px solid #c8d3e1; padding: 3px 10px; }"
      "QTabBar::tab:selected { background: #ffffff; border-bottom-color: #ffffff; }"
      "QProgressBar { border: 1px solid #8fa6c4; background: #ffffff; text-align: center; }"
      "QProgressBar::chunk { background: #2f6db5; }"
      "QLineEdit { lineedit-password-character: 42; }"
      "QToolTip { background: #ffffe1; color: #000000; border: 1px solid #767676; }");
}

void ApplyFlatStyle(QApplication &app) {
  // The forms name the Windows dialog face; fontconfig answers it with a wider face that cuts the captions
  // short, so it is taken by the faces of the same widths.
  for (const char *face : {"MS Sans Serif", "Microsoft Sans Serif"})
    QFont::insertSubstitutions(QString::fromLatin1(face), {"Liberation Sans", "Nimbus Sans", "Arial"});
  // The forms' own face is also the default: the style sheet gives that to the widgets it polishes (the
  // settings dialog's pages among them), whatever font their form has.
  app.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  app.setStyle(new ScrollThumbStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  QPalette palette = app.style()->standardPalette();
  palette.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
  palette.setColor(QPalette::Button, QColor(0xf0, 0xf0, 0xf0));
  palette.setColor(QPalette::Base, Qt::white);
  // A disabled box shows the window colour, so it does not look like one that can be typed into.
  palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf0, 0xf0, 0xf0));
  palette.setColor(QPalette::Highlight, QColor(0x31, 0x6a, 0xc5));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  app.setPalette(palette);
  app.setStyleSheet(FlatStyleSheet());
}

} // namespace qv
