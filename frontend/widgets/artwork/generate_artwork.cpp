// Draws the program's pictures (one flat look: pale steel-blue bars, dark slate glyphs, a few accent colours)
// and writes them as PNG files named after their resources. Run by the `artwork` target; the PNGs are
// committed, so a normal build never needs this program.
//   generate_artwork <output folder>
#include "bitmap_table.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// The palette of every picture.
const QColor kBar(0xDC, 0xE7, 0xF5);
const QColor kBarLight(0xF4, 0xF8, 0xFD);
const QColor kBarEdge(0x9F, 0xB6, 0xD6);
const QColor kToolbar(0xF3, 0xF6, 0xFA);
const QColor kPanelEdge(0xC8, 0xD3, 0xE1);
const QColor kStrip(0xE8, 0xEE, 0xF6);
const QColor kListPanel(0xF7, 0xFA, 0xFD);
const QColor kInk(0x34, 0x49, 0x5E);
const QColor kBlue(0x2F, 0x6D, 0xB5);
const QColor kGreen(0x3C, 0x9D, 0x5D);
const QColor kRed(0xD9, 0x45, 0x3B);
const QColor kGold(0xE0, 0xA5, 0x26);
const QColor kPaper(0xFF, 0xFF, 0xFF);

QImage Canvas(int w, int h, const QColor &fill) {
  // Bars and buttons are opaque 24-bit pictures, drawn on the colour of what lies behind them.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

QImage TransparentCanvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

void Begin(QPainter &p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
}

// --- glyphs, each drawn into a square or rectangle ---

void PlusBadge(QPainter &p, QPointF centre, qreal r) {
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  p.drawEllipse(centre, r, r);
  p.setPen(QPen(kPaper, r * 0.45, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(centre.x() - r * 0.55, centre.y()), QPointF(centre.x() + r * 0.55, centre.y()));
  p.drawLine(QPointF(centre.x(), centre.y() - r * 0.55), QPointF(centre.x(), centre.y() + r * 0.55));
  p.setPen(Qt::NoPen);
}

void DocumentGlyph(QPainter &p, const QRectF &r) {
  const qreal fold = r.width() * 0.32;
  QPainterPath page;
  page.moveTo(r.left(), r.top());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.right(), r.bottom());
  page.lineTo(r.left(), r.bottom());
  page.closeSubpath();
  p.setPen(QPen(kBlue, qMax(1.0, r.width() / 14)));
  p.setBrush(kPaper);
  p.drawPath(page);
  p.setBrush(kBar);
  QPolygonF corner;
  corner << QPointF(r.right() - fold, r.top()) << QPointF(r.right() - fold, r.top() + fold)
         << QPointF(r.right(), r.top() + fold);
  p.drawPolygon(corner);
  // Text lines on the page.
  p.setPen(QPen(kBarEdge, qMax(1.0, r.height() / 16)));
  for (int i = 0; i < 3; ++i) {
    const qreal y = r.top() + r.height() * (0.45 + 0.16 * i);
    p.drawLine(QPointF(r.left() + r.width() * 0.2, y), QPointF(r.right() - r.width() * 0.2, y));
  }
  p.setPen(Qt::NoPen);
}

void FolderGlyph(QPainter &p, const QRectF &r) {
  QPainterPath back;
  back.moveTo(r.left(), r.top() + r.height() * 0.15);
  back.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.15);
  back.lineTo(r.left() + r.width() * 0.48, r.top() + r.height() * 0.3);
  back.lineTo(r.right(), r.top() + r.height() * 0.3);
  back.lineTo(r.right(), r.bottom());
  back.lineTo(r.left(), r.bottom());
  back.closeSubpath();
  p.setPen(QPen(kGold.darker(130), qMax(1.0, r.width() / 16)));
  p.setBrush(kGold.darker(108));
  p.drawPath(back);
  p.setBrush(kGold);
  p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.42, r.width(), r.height() * 0.58));
  p.setPen(Qt::NoPen);
}

void GearGlyph(QPainter &p, const QRectF &r, const QColor &ink) {
  const QPointF c = r.center();
  const qreal outer = r.width() / 2;
  const qreal inner = outer * 0.72;
  QPolygonF gear;
  const int teeth = 8;
  for (int i = 0; i < teeth * 4; ++i) {
    const qreal a = (i / qreal(teeth * 4)) * 2 * M_PI;
    const qreal rad = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
    gear << QPointF(c.x() + rad * qCos(a), c.y() + rad * qSin(a));
  }
  p.setBrush(ink);
  p.drawPolygon(gear);
  p.setBrush(kPaper);
  p.drawEllipse(c, outer * 0.32, outer * 0.32);
}

void PlayGlyph(QPainter &p, const QRectF &r) {
  p.setBrush(kGreen);
  p.drawEllipse(r);
  QPolygonF play;
  play << QPointF(r.left() + r.width() * 0.38, r.top() + r.height() * 0.27)
       << QPointF(r.left() + r.width() * 0.38, r.top() + r.height() * 0.73)
       << QPointF(r.left() + r.width() * 0.75, r.center().y());
  p.setBrush(kPaper);
  p.drawPolygon(play);
}

void StopGlyph(QPainter &p, const QRectF &r) {
  p.setBrush(kRed);
  p.drawEllipse(r);
  p.setBrush(kPaper);
  const qreal s = r.width() * 0.36;
  p.drawRect(QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s));
}

void InfoGlyph(QPainter &p, const QRectF &r) {
  p.setBrush(kBlue);
  p.drawEllipse(r);
  p.setBrush(kPaper);
  const qreal w = r.width() * 0.16;
  p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.27), w * 0.7, w * 0.7);
  p.drawRect(QRectF(r.center().x() - w / 2, r.top() + r.height() * 0.42, w, r.height() * 0.38));
}

void HelpGlyph(QPainter &p, const QRectF &r) {
  p.setBrush(kBlue);
  p.drawEllipse(r);
  p.setPen(QPen(kPaper, r.width() * 0.14, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const QRectF hook(r.center().x() - r.width() * 0.17, r.top() + r.height() * 0.2, r.width() * 0.34,
                    r.height() * 0.3);
  p.drawArc(hook, 160 * 16, -250 * 16);
  p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.5),
             QPointF(r.center().x(), r.top() + r.height() * 0.6));
  p.setPen(Qt::NoPen);
  p.setBrush(kPaper);
  p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.77), r.width() * 0.07, r.width() * 0.07);
}

void MailGlyph(QPainter &p, const QRectF &r) {
  const QRectF env(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.64);
  p.setPen(QPen(kBlue, 1));
  p.setBrush(kPaper);
  p.drawRect(env.adjusted(0.5, 0.5, -0.5, -0.5));
  p.drawPolyline(QPolygonF() << env.topLeft() + QPointF(1, 1) << QPointF(env.center().x(), env.center().y() + 1)
                             << env.topRight() + QPointF(-1, 1));
  p.setPen(Qt::NoPen);
}

void ArrowGlyph(QPainter &p, const QRectF &r, bool up, const QColor &ink) {
  QPolygonF arrow;
  const qreal cx = r.center().x();
  const qreal shaft = r.width() * 0.18;
  if (up) {
    arrow << QPointF(cx, r.top()) << QPointF(r.right(), r.top() + r.height() * 0.5)
          << QPointF(cx + shaft, r.top() + r.height() * 0.5) << QPointF(cx + shaft, r.bottom())
          << QPointF(cx - shaft, r.bottom()) << QPointF(cx - shaft, r.top() + r.height() * 0.5)
          << QPointF(r.left(), r.top() + r.height() * 0.5);
  } else {
    arrow << QPointF(cx, r.bottom()) << QPointF(r.right(), r.top() + r.height() * 0.5)
          << QPointF(cx + shaft, r.top() + r.height() * 0.5) << QPointF(cx + shaft, r.top())
          << QPointF(cx - shaft, r.top()) << QPointF(cx - shaft, r.top() + r.height() * 0.5)
          << QPointF(r.left(), r.top() + r.height() * 0.5);
  }
  p.setBrush(ink);
  p.drawPolygon(arrow);
}

void ResetGlyph(QPainter &p, const QRectF &r) {
  p.setPen(QPen(kGreen, r.width() * 0.16, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  const QRectF ring = r.adjusted(r.width() * 0.14, r.height() * 0.14, -r.width() * 0.14, -r.height() * 0.14);
  p.drawArc(ring, 100 * 16, 290 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  const QPointF tip(ring.center().x() - ring.width() * 0.08, ring.top());
  QPolygonF head;
  head << tip + QPointF(r.width() * 0.28, 0) << tip + QPointF(-r.width() * 0.05, -r.height() * 0.22)
       << tip + QPointF(-r.width() * 0.05, r.height() * 0.22);
  p.drawPolygon(head);
}

void PencilGlyph(QPainter &p, const QRectF &r) {
  p.save();
  p.translate(r.center());
  p.rotate(-45);
  const qreal len = r.width() * 1.1;
  const qreal w = r.width() * 0.26;
  p.setBrush(kGold);
  p.drawRect(QRectF(-len / 2 + w, -w / 2, len - w * 1.6, w));
  p.setBrush(kRed);
  p.drawRect(QRectF(len / 2 - w * 0.6, -w / 2, w * 0.5, w));
  p.setBrush(kInk);
  QPolygonF tip;
  tip << QPointF(-len / 2, 0) << QPointF(-len / 2 + w, -w / 2) << QPointF(-len / 2 + w, w / 2);
  p.drawPolygon(tip);
  p.restore();
}

void CrossGlyph(QPainter &p, const QRectF &r, const QColor &ink, qreal weight) {
  p.setPen(QPen(ink, weight, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(r.topLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomLeft());
  p.setPen(Qt::NoPen);
}

void TrashGlyph(QPainter &p, const QRectF &r) {
  p.setBrush(kInk);
  p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.12, r.width(), r.height() * 0.12));
  p.drawRect(QRectF(r.center().x() - r.width() * 0.18, r.top(), r.width() * 0.36, r.height() * 0.14));
  QPolygonF can;
  can << QPointF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.3)
      << QPointF(r.right() - r.width() * 0.1, r.top() + r.height() * 0.3)
      << QPointF(r.right() - r.width() * 0.2, r.bottom()) << QPointF(r.left() + r.width() * 0.2, r.bottom());
  p.drawPolygon(can);
  p.setPen(QPen(kPaper, qMax(1.0, r.width() / 12)));
  for (qreal f : {0.38, 0.5, 0.62})
    p.drawLine(QPointF(r.left() + r.width() * f, r.top() + r.height() * 0.42),
               QPointF(r.left() + r.width() * f, r.bottom() - r.height() * 0.12));
  p.setPen(Qt::NoPen);
}

// The disabled look: the picture's ink greyed and faded before it goes on its background, which stays
// exactly the bar's colour.
QImage OnBackground(QImage layer, const QColor &background, bool disabled) {
  if (disabled) {
    layer = layer.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < layer.height(); ++y) {
      auto *row = reinterpret_cast<QRgb *>(layer.scanLine(y));
      for (int x = 0; x < layer.width(); ++x) {
        const int grey = qGray(row[x]);
        row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) * 45 / 100);
      }
    }
  }
  QImage image = Canvas(layer.width(), layer.height(), background);
  QPainter p(&image);
  p.drawImage(0, 0, layer);
  return image;
}

// A big toolbar button: a glyph above a short caption.
QImage ToolbarButton(int w, int h, const QString &caption, const std::function<void(QPainter &, QRectF)> &glyph,
                     bool disabled = false) {
  QImage layer = TransparentCanvas(w, h);
  QPainter p(&layer);
  Begin(p);
  const qreal side = 28;
  glyph(p, QRectF((w - side) / 2.0, 2, side, side));
  QFont font("DejaVu Sans Condensed");
  font.setPixelSize(10);
  p.setFont(font);
  p.setPen(kInk);
  p.drawText(QRectF(0, 31, w, 12), Qt::AlignHCenter | Qt::AlignVCenter, caption);
  p.end();
  return OnBackground(layer, kToolbar, disabled);
}

QImage ListButton(const std::function<void(QPainter &, QRectF)> &glyph, bool disabled = false) {
  QImage layer = TransparentCanvas(17, 17);
  QPainter p(&layer);
  Begin(p);
  glyph(p, QRectF(2, 2, 13, 13));
  p.end();
  return OnBackground(layer, kListPanel, disabled);
}

QImage MenuIcon(const std::function<void(QPainter &, QRectF)> &glyph) {
  QImage image = TransparentCanvas(16, 16);
  QPainter p(&image);
  Begin(p);
  glyph(p, QRectF(1.5, 1.5, 13, 13));
  return image;
}

QImage TitleBar(int w, int h) {
  QImage image = Canvas(w, h, kBar);
  QPainter p(&image);
  p.setPen(kBarLight);
  p.drawLine(0, 0, w - 1, 0);
  p.setPen(kBarEdge);
  p.drawLine(0, h - 1, w - 1, h - 1);
  return image;
}

QImage TitleLeft() {
  QImage image = TitleBar(27, 23);
  QPainter p(&image);
  Begin(p);
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(8, 5, 14, 14), 3, 3);
  p.setBrush(kPaper);
  p.drawRect(QRectF(11.5, 8, 7, 8));
  return image;
}

enum class TitleGlyph { Minimise, Maximise, Restore, Close };

QImage TitleButton(TitleGlyph glyph, bool hot) {
  QImage image = Canvas(28, 15, kBar);
  QPainter p(&image);
  Begin(p);
  const bool danger = hot && glyph == TitleGlyph::Close;
  p.setPen(QPen(danger ? kRed.darker(115) : (hot ? kBlue : kBarEdge), 1));
  p.setBrush(danger ? kRed : (hot ? kPaper : kBarLight));
  p.drawRoundedRect(QRectF(0.5, 0.5, 27, 14), 3, 3);
  const QColor ink = danger ? kPaper : (hot ? kBlue : kInk);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ink, 1));
  switch (glyph) {
  case TitleGlyph::Minimise:
    p.fillRect(QRect(10, 9, 8, 2), ink);
    break;
  case TitleGlyph::Maximise:
    p.drawRect(QRect(10, 4, 7, 6));
    p.drawLine(10, 5, 17, 5);
    break;
  case TitleGlyph::Restore:
    p.drawRect(QRect(12, 3, 6, 5));
    p.fillRect(QRect(9, 6, 7, 6), danger ? kRed : (hot ? kPaper : kBarLight));
    p.drawRect(QRect(9, 6, 6, 5));
    p.drawLine(9, 7, 15, 7);
    break;
  case TitleGlyph::Close:
    p.setRenderHint(QPainter::Antialiasing);
    CrossGlyph(p, QRectF(10.5, 3.5, 7, 7), ink, 1.6);
    break;
  }
  return image;
}

QImage ToolbarBackground(int w) {
  QImage image = Canvas(w, 54, kToolbar);
  QPainter p(&image);
  p.setPen(kPanelEdge);
  p.drawLine(0, 53, w - 1, 53);
  p.setPen(kPaper);
  p.drawLine(0, 0, w - 1, 0);
  return image;
}

QImage ToolbarRight() {
  QImage image = ToolbarBackground(319);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont name("DejaVu Sans");
  name.setPixelSize(20);
  name.setBold(true);
  p.setFont(name);
  p.setPen(kBlue);
  p.drawText(QRect(40, 8, 225, 24), Qt::AlignRight | Qt::AlignVCenter, "Quirevane");
  QFont tag("DejaVu Sans");
  tag.setPixelSize(10);
  p.setFont(tag);
  p.setPen(kInk);
  p.drawText(QRect(40, 32, 225, 14), Qt::AlignRight | Qt::AlignVCenter, "PDF to TIFF batch converter");
  return image;
}

QImage Strip(int w, int h, bool topEdge, bool bottomEdge) {
  QImage image = Canvas(w, h, kStrip);
  QPainter p(&image);
  p.setPen(kPanelEdge);
  p.drawLine(0, 0, 0, h - 1);
  if (topEdge)
    p.drawLine(0, 0, w - 1, 0);
  if (bottomEdge)
    p.drawLine(0, h - 1, w - 1, h - 1);
  return image;
}

QImage ListButtonsPanel() {
  QImage image = Canvas(33, 160, kStrip);
  QPainter p(&image);
  Begin(p);
  p.setPen(QPen(kPanelEdge, 1));
  p.setBrush(kListPanel);
  p.drawRoundedRect(QRectF(0.5, 0.5, 32, 159), 4, 4);
  return image;
}

QImage StatusBar() {
  QImage image = Canvas(1, 46, kStrip);
  image.setPixelColor(0, 0, kPanelEdge);
  image.setPixelColor(0, 1, kPaper);
  return image;
}

QImage SortArrow(bool down) {
  QImage image = Canvas(16, 12, QColor(0xED, 0xED, 0xED));
  QPainter p(&image);
  p.setPen(kPaper);
  p.drawLine(0, 0, 15, 0);
  p.drawLine(0, 0, 0, 11);
  p.setPen(QColor(0xA0, 0xA0, 0xA0));
  p.drawLine(0, 11, 15, 11);
  p.drawLine(15, 0, 15, 11);
  Begin(p);
  p.setBrush(kGold);
  QPolygonF tri;
  if (down)
    tri << QPointF(4, 3.5) << QPointF(12, 3.5) << QPointF(8, 8.5);
  else
    tri << QPointF(4, 8.5) << QPointF(12, 8.5) << QPointF(8, 3.5);
  p.drawPolygon(tri);
  return image;
}

QImage ProgramPicture(int side) {
  QImage image = TransparentCanvas(side, side);
  QPainter p(&image);
  Begin(p);
  const qreal s = side;
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);
  DocumentGlyph(p, QRectF(s * 0.22, s * 0.16, s * 0.42, s * 0.56));
  p.setBrush(kGold);
  QPolygonF arrow;
  arrow << QPointF(s * 0.56, s * 0.58) << QPointF(s * 0.84, s * 0.74) << QPointF(s * 0.56, s * 0.9);
  p.drawPolygon(arrow);
  return image;
}

QImage Picture(const std::string &name) {
  using G = std::function<void(QPainter &, QRectF)>;
  const G document = [](QPainter &p, QRectF r) {
    DocumentGlyph(p, r.adjusted(r.width() * 0.14, 0, -r.width() * 0.2, -r.height() * 0.05));
    PlusBadge(p, QPointF(r.right() - r.width() * 0.18, r.bottom() - r.height() * 0.18), r.width() * 0.2);
  };
  const G folder = [](QPainter &p, QRectF r) {
    FolderGlyph(p, r.adjusted(0, r.height() * 0.05, -r.width() * 0.08, -r.height() * 0.1));
    PlusBadge(p, QPointF(r.right() - r.width() * 0.18, r.bottom() - r.height() * 0.18), r.width() * 0.2);
  };
  const G gear = [](QPainter &p, QRectF r) { GearGlyph(p, r, kInk); };
  const G play = [](QPainter &p, QRectF r) { PlayGlyph(p, r); };
  const G stop = [](QPainter &p, QRectF r) { StopGlyph(p, r); };
  const G up = [](QPainter &p, QRectF r) { ArrowGlyph(p, r, true, kBlue); };
  const G down = [](QPainter &p, QRectF r) { ArrowGlyph(p, r, false, kBlue); };
  const G reset = [](QPainter &p, QRectF r) { ResetGlyph(p, r); };
  const G edit = [](QPainter &p, QRectF r) { PencilGlyph(p, r); };
  const G del = [](QPainter &p, QRectF r) {
    CrossGlyph(p, r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15), kRed,
               r.width() * 0.2);
  };
  const G clear = [](QPainter &p, QRectF r) { TrashGlyph(p, r); };
  const G help = [](QPainter &p, QRectF r) { HelpGlyph(p, r); };
  const G mail = [](QPainter &p, QRectF r) { MailGlyph(p, r); };

  static const std::map<std::string, std::function<QImage()>> painters = {
      {"LEFTIMAGE", [] { return TitleLeft(); }},
      {"MIDDLEIMAGE", [] { return TitleBar(1, 23); }},
      {"RIGHTIMAGE", [] { return TitleBar(94, 23); }},
      {"MAIN_RIGHTIMAGE", [] { return TitleBar(112, 23); }},
      {"LOGO", [] { return ProgramPicture(18); }},
      {"MINBTN", [] { return TitleButton(TitleGlyph::Minimise, false); }},
      {"MINBTN1", [] { return TitleButton(TitleGlyph::Minimise, true); }},
      {"MAXBTN", [] { return TitleButton(TitleGlyph::Maximise, false); }},
      {"MAXBTN1", [] { return TitleButton(TitleGlyph::Maximise, true); }},
      {"RESTOREBTN", [] { return TitleButton(TitleGlyph::Restore, false); }},
      {"RESTOREBTN1", [] { return TitleButton(TitleGlyph::Restore, true); }},
      {"CLOSEBTN", [] { return TitleButton(TitleGlyph::Close, false); }},
      {"CLOSEBTN1", [] { return TitleButton(TitleGlyph::Close, true); }},
      {"TOOLBAR_LEFT", [] { return ToolbarBackground(10); }},
      {"TOOLBAR_MIDDLE", [] { return ToolbarBackground(1); }},
      {"TOOLBAR_RIGHT", [] { return ToolbarRight(); }},
      {"ADD_F", [=] { return ToolbarButton(45, 44, "Files", document); }},
      {"ADD_F1", [=] { return ToolbarButton(45, 44, "Files", document, true); }},
      {"ADD_D", [=] { return ToolbarButton(58, 44, "Folders", folder); }},
      {"ADD_D1", [=] { return ToolbarButton(58, 44, "Folders", folder, true); }},
      {"SETTINGS", [=] { return ToolbarButton(38, 44, "Options", gear); }},
      {"SETTINGS1", [=] { return ToolbarButton(38, 44, "Options", gear, true); }},
      {"CONVERT", [=] { return ToolbarButton(52, 44, "Convert", play); }},
      {"STOP", [=] { return ToolbarButton(28, 44, "Stop", stop); }},
      {"ABOUT",
       [] {
         QImage image = Canvas(20, 20, kToolbar);
         QPainter p(&image);
         Begin(p);
         InfoGlyph(p, QRectF(1.5, 1.5, 17, 17));
         return image;
       }},
      {"LISTBAR_TOP", [] { return Strip(38, 99, true, false); }},
      {"LISTBAR_MIDDLE", [] { return Strip(38, 1, false, false); }},
      {"LISTBAR_BOTTOM", [] { return Strip(38, 99, false, true); }},
      {"LISTBAR_BUTTONS", [] { return ListButtonsPanel(); }},
      {"RESET", [=] { return ListButton(reset); }},
      {"RESET1", [=] { return ListButton(reset, true); }},
      {"UP", [=] { return ListButton(up); }},
      {"UP1", [=] { return ListButton(up, true); }},
      {"DOWN", [=] { return ListButton(down); }},
      {"DOWN1", [=] { return ListButton(down, true); }},
      {"EDIT", [=] { return ListButton(edit); }},
      {"EDIT1", [=] { return ListButton(edit, true); }},
      {"DEL", [=] { return ListButton(del); }},
      {"DEL1", [=] { return ListButton(del, true); }},
      {"CLEAR", [=] { return ListButton(clear); }},
      {"CLEAR1", [=] { return ListButton(clear, true); }},
      {"STATUSBAR", [] { return StatusBar(); }},
      {"GAUGEPANEL", [] { return Canvas(170, 29, kStrip); }},
      {"SORTARROW_0", [] { return SortArrow(true); }},
      {"SORTARROW_1", [] { return SortArrow(false); }},
      {"IMAGE16_00", [=] { return MenuIcon(down); }},
      {"IMAGE16_01", [=] { return MenuIcon(up); }},
      {"IMAGE16_02", [=] { return MenuIcon(clear); }},
      {"IMAGE16_03", [=] { return MenuIcon(del); }},
      {"IMAGE16_04", [=] { return MenuIcon(edit); }},
      {"IMAGE16_05", [=] { return MenuIcon(gear); }},
      {"IMAGE16_06", [=] { return MenuIcon(stop); }},
      {"IMAGE16_07", [=] { return MenuIcon(play); }},
      {"IMAGE16_08", [=] { return MenuIcon(mail); }},
      {"IMAGE16_09", [=] { return MenuIcon(help); }},
      {"IMAGE16_10", [=] { return MenuIcon(document); }},
      {"IMAGE16_11", [=] { return MenuIcon(folder); }},
      {"PROGRAMICON", [] { return ProgramPicture(32); }},
  };

  if (auto it = painters.find(name); it != painters.end())
    return it->second();
  return {};
}

} // namespace

int main(int argc, char **argv) {
  // Text needs fonts, and fonts need a GUI application; no window is ever shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: generate_artwork <output folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  int failures = 0;
  for (const auto &entry : qv::kBitmapTable) {
    QImage image = Picture(entry.name);
    if (image.width() != entry.width || image.height() != entry.height) {
      std::fprintf(stderr, "generate_artwork: %s drawn %dx%d, wanted %dx%d\n", entry.name, image.width(),
                   image.height(), entry.width, entry.height);
      ++failures;
      continue;
    }
    // Opaque pictures are stored as 24-bit RGB, as the bitmaps they stand for.
    if (!image.hasAlphaChannel())
      image = image.convertToFormat(QImage::Format_RGB888);
    const QString path = out.filePath(QString::fromLatin1(entry.name) + ".png");
    if (!image.save(path, "PNG")) {
      std::fprintf(stderr, "generate_artwork: cannot write %s\n", qPrintable(path));
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
