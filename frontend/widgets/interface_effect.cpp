#include "interface_effect.h"

#include "frameless.h"
#include "resource_bitmap.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace {
constexpr int kBarHeight = 23;

QPointer<QWidget> &OwnerForm() {
  static QPointer<QWidget> owner;
  return owner;
}
} // namespace

void InterFaceEffect::SetOwnerForm(QWidget *owner) { OwnerForm() = owner; }

void InterFaceEffect::PlaceOverOwner(QWidget *dialog) {
  QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : OwnerForm().data();
  if (!owner || owner == dialog)
    return;
  // The client area is placed, so a window the window system frames is centred as one without a frame.
  dialog->setGeometry(QRect(owner->geometry().center() - dialog->rect().center(), dialog->size()));
}

namespace {
class CentreOnShow : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && !event->spontaneous())
      InterFaceEffect::PlaceOverOwner(static_cast<QWidget *>(watched));
    return false;
  }
};
} // namespace

void InterFaceEffect::CentreWhenShown(QWidget *dialog) {
  dialog->installEventFilter(new CentreOnShow(dialog));
  qv::KeepPlacedAndReachable(dialog);
}

int BorderIconsOf(const QWidget *form) {
  const QVariant value = form ? form->property("borderIcons") : QVariant();
  if (!value.isValid())
    return biSystemMenu | biMinimize | biMaximize;
  int icons = 0;
  for (const QString &item : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString name = item.trimmed();
    if (name == QLatin1String("biSystemMenu"))
      icons |= biSystemMenu;
    else if (name == QLatin1String("biMinimize"))
      icons |= biMinimize;
    else if (name == QLatin1String("biMaximize"))
      icons |= biMaximize;
  }
  return icons;
}

bool IsSizeableForm(const QWidget *form) {
  const QVariant value = form ? form->property("borderStyle") : QVariant();
  return !value.isValid() || value.toString() == QLatin1String("bsSizeable");
}

InterFaceEffect::InterFaceEffect() = default;

InterFaceEffect::~InterFaceEffect() {
  for (QPointer<QLabel> *part :
       {&closeButton, &maxButton, &minButton, &captionLabel, &middleImage, &rightImage, &leftImage}) {
    delete part->data();
    *part = nullptr;
  }
  delete panel.data();
  panel = nullptr;
  form = nullptr;
}

void InterFaceEffect::RemoveCaption(QWidget *form) {
  this->form = form;
  if (!form)
    return;
  // Qt's own placement guesses a frame the skinned dialogs do not have and lands off the centre. The centring
  // keeps the dialog's place true and a modal one in reach too.
  if (qobject_cast<QDialog *>(form))
    CentreWhenShown(form);
  else
    qv::KeepPlacedAndReachable(form);
  if (form->windowFlags() & Qt::FramelessWindowHint)
    return;
  // Without the window system's frame the window is exactly its client area, so the client size stays
  // and the outer size loses the caption.
  const bool wasVisible = form->isVisible();
  form->setWindowFlags((form->windowFlags() & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
  if (IsSizeableForm(form))
    qv::AllowEdgeResize(form);
  if (wasVisible)
    form->show();
  form->update();
}

QLabel *InterFaceEffect::NewImage(const char *picture) {
  auto *image = new QLabel(panel);
  image->setObjectName(QString::fromLatin1(picture).toLower());
  qv::LoadResourcePicture(image, picture);
  return image;
}

void InterFaceEffect::CreateTitleBar(QWidget *form) {
  if (!form)
    return;
  form->setContentsMargins(0, 0, 0, 0);
  if (panel)
    return;
  this->form = form;

  panel = new QWidget(form);
  panel->setObjectName(QStringLiteral("titleBar"));
  panel->setGeometry(0, 0, form->width(), kBarHeight);
  auto *row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  leftImage = NewImage("LEFTIMAGE");
  leftImage->setFixedSize(27, kBarHeight);
  rightImage = NewImage("RIGHTIMAGE");
  rightImage->setFixedSize(94, kBarHeight);
  rightImage->setMouseTracking(true);
  middleImage = NewImage("MIDDLEIMAGE");
  middleImage->setScaledContents(true);
  middleImage->setMinimumSize(1, kBarHeight);
  middleImage->setMaximumHeight(kBarHeight);
  middleImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  row->addWidget(leftImage);
  row->addWidget(middleImage, 1);
  row->addWidget(rightImage);

  captionLabel = new QLabel(form->windowTitle(), panel);
  captionLabel->setObjectName(QStringLiteral("captionLabel"));
  QFont font(QStringLiteral("Times New Roman"));
  font.setPointSize(12);
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  captionLabel->setFont(font);
  captionLabel->setStyleSheet(QStringLiteral("color: #000000; background: transparent;"));
  captionLabel->adjustSize();
  // The layout has not run yet, so the middle image's top is the panel's top and the left image's right
  // edge is its fixed width.
  captionLabel->setGeometry(0 + 27 + 3, 0 + 2, 230, captionLabel->height());

  minButton = NewImage("MINBTN");
  maxButton = NewImage("MAXBTN");
  closeButton = NewImage("CLOSEBTN");
  closeButton->setMouseTracking(true);
  for (QLabel *button : {minButton.data(), maxButton.data(), closeButton.data()})
    button->setGeometry(0, 4, 28, 15);

  PlaceTitleButtons(form);

  for (QObject *part : std::initializer_list<QObject *>{rightImage.data(), middleImage.data(), captionLabel.data(), minButton.data(),
                        maxButton.data(), closeButton.data(), panel.data()})
    part->installEventFilter(this);
  form->installEventFilter(this);
  panel->raise();
  panel->show();
}

void InterFaceEffect::PlaceTitleButtons(QWidget *form) {
  if (!form || !panel || !minButton || !maxButton || !closeButton)
    return;
  // A modal box cannot be minimised or maximised out of its owner's way.
  const int icons = BorderIconsOf(form) & (qv::IsModalBox(form) ? biSystemMenu : ~0);
  const bool closeShown = icons & biSystemMenu;
  const bool maxShown = icons & biMaximize;
  minButton->setVisible(icons & biMinimize);
  maxButton->setVisible(maxShown);
  closeButton->setVisible(closeShown);

  const int r = panel->x() + form->width();
  closeButton->move(r - 40, closeButton->y());
  maxButton->move(r - 27 - (closeShown ? 40 : 0), maxButton->y());
  minButton->move(r - 27 - (maxShown ? 27 : 0) - (closeShown ? 40 : 0), minButton->y());
}

void InterFaceEffect::TitleMouseDown(QPointF globalPos) {
  if (!form || form->isMaximized())
    return;
  mover_.Press(form, globalPos);
}

void InterFaceEffect::TitleDblClick() {
  if (!form || !(BorderIconsOf(form) & biMaximize) || qv::IsModalBox(form))
    return;
  MaxButtonClick();
}

void InterFaceEffect::MaxButtonClick() {
  if (!form)
    return;
  if (form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
    form->setWindowState(Qt::WindowNoState);
    qv::LoadResourcePicture(maxButton, "MAXBTN");
  } else {
    form->setWindowState(Qt::WindowMaximized);
    qv::LoadResourcePicture(maxButton, "RESTOREBTN");
  }
}

void InterFaceEffect::MinButtonClick() {
  if (form)
    form->showMinimized();
}

void InterFaceEffect::CloseButtonClick() {
  // As by the system menu: a modal dialog ends with the cancel result.
  if (form)
    form->close();
}

void InterFaceEffect::ShowCloseHot() {
  if (closeHot)
    return;
  closeHot = true;
  qv::LoadResourcePicture(closeButton, "CLOSEBTN1");
}

void InterFaceEffect::ShowCloseNormal() {
  if (!closeHot)
    return;
  closeHot = false;
  qv::LoadResourcePicture(closeButton, "CLOSEBTN");
}

void InterFaceEffect::ClickOn(QLabel *button) {
  if (button == minButton)
    MinButtonClick();
  else if (button == maxButton)
    MaxButtonClick();
  else if (button == closeButton)
    CloseButtonClick();
}

bool InterFaceEffect::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
  case QEvent::Show:
    // Modality is set as the box is shown (exec), and the buttons follow it.
    if (watched == form)
      PlaceTitleButtons(form);
    break;
  case QEvent::Resize:
    // The bar spans the form's top and its buttons stay packed at its right end as the form is resized.
    if (watched == form && panel)
      panel->setGeometry(0, 0, form->width(), kBarHeight);
    else if (watched == panel)
      PlaceTitleButtons(form);
    break;
  case QEvent::MouseButtonPress: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (watched == rightImage || watched == middleImage || watched == captionLabel)
      TitleMouseDown(mouse->globalPosition());
    else if (mouse->button() == Qt::LeftButton &&
             (watched == minButton || watched == maxButton || watched == closeButton))
      pressedButton_ = static_cast<QLabel *>(watched);
    break;
  }
  case QEvent::MouseButtonRelease: {
    mover_.Release();
    auto *mouse = static_cast<QMouseEvent *>(event);
    QPointer<QLabel> button = std::exchange(pressedButton_, nullptr);
    // A click is a press and a release on the same button.
    if (button && button == watched && mouse->button() == Qt::LeftButton &&
        button->rect().contains(mouse->position().toPoint()))
      ClickOn(button);
    break;
  }
  case QEvent::MouseButtonDblClick:
    if (watched == middleImage)
      TitleDblClick();
    break;
  case QEvent::MouseMove:
    if (static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton &&
        mover_.Move(static_cast<QMouseEvent *>(event)->globalPosition()))
      return true;
    if (watched == closeButton)
      ShowCloseHot();
    else if (watched == rightImage)
      ShowCloseNormal();
    break;
  default:
    break;
  }
  return false;
}
