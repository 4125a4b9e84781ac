// The skin every form holds: it takes the system caption away and, on the dialogs, builds a 23-pixel
// title bar of pictures with the caption and up to three picture buttons.
//
// A form tells its border style and border icons through two dynamic properties (set in its .ui file):
//   "borderStyle": "bsSizeable" (the default), "bsDialog", "bsSingle" or "bsNone";
//   "borderIcons": a comma-separated list of "biSystemMenu", "biMinimize", "biMaximize"; an empty text
//                  means none; without the property all three.
#pragma once

#include "frameless.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

enum BorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
int BorderIconsOf(const QWidget *form);
bool IsSizeableForm(const QWidget *form);

class InterFaceEffect : public QObject {
  Q_OBJECT

public:
  InterFaceEffect();
  ~InterFaceEffect() override;
  InterFaceEffect(const InterFaceEffect &) = delete;
  InterFaceEffect &operator=(const InterFaceEffect &) = delete;

  // Binds the skin to the form and removes the form's system caption (the client size stays); a sizeable
  // form stays resizable from its edges. A form already without caption is left as it is.
  void RemoveCaption(QWidget *form);
  // The form over whose centre the dialogs without a parent open: the main window.
  static void SetOwnerForm(QWidget *owner);
  // Puts a dialog in the centre of its parent's window, or else of the owner form.
  static void PlaceOverOwner(QWidget *dialog);
  // Does so each time the dialog is shown: Qt's own placement guesses the frame from the program's frameless
  // windows and lands 10 pixels left of and 40 above the centre.
  static void CentreWhenShown(QWidget *dialog);
  // Builds the title bar once, with the form's caption as it is now.
  void CreateTitleBar(QWidget *form);
  // Shows the buttons the form's border icons ask for and packs them from the right.
  void PlaceTitleButtons(QWidget *form);

  void TitleMouseDown(QPointF globalPos);
  void TitleDblClick();
  void MaxButtonClick();
  void MinButtonClick();
  void CloseButtonClick();
  void ShowCloseHot();
  void ShowCloseNormal();

  // The form served and the bar's parts; each empty until made. The bar's parts belong to this object.
  QPointer<QWidget> form;
  QPointer<QWidget> panel;
  QPointer<QLabel> minButton;
  QPointer<QLabel> maxButton;
  QPointer<QLabel> closeButton;
  QPointer<QLabel> leftImage;
  QPointer<QLabel> middleImage;
  QPointer<QLabel> rightImage;
  QPointer<QLabel> captionLabel;
  bool closeHot = false;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QLabel *NewImage(const char *picture);
  void ClickOn(QLabel *button);

  QPointer<QLabel> pressedButton_;
  qv::WindowMover mover_;
};
