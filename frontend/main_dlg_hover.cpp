// Hover feedback of the main window's image toolbars and title-bar buttons, driven only by mouse moves: a
// toolbar image stands one pixel up and left while the pointer is over it and returns when the pointer moves
// over the bar behind it; a title-bar button shows its hover picture until the pointer moves over the
// picture behind the buttons. Leaving in any other direction changes nothing, as on the bars they imitate.
#include "main_dlg.h"

#include "resource_bitmap.h"
#include "ui_main_dlg.h"

#include <QMenu>
#include <QMouseEvent>

namespace {

enum class Bar { Toolbar, ToolbarRight, ListToolbar };

struct RaisedImage {
  QLabel *Ui::MainDlg::*image;
  uint8_t TMainDlg::*raised;
  Bar bar;
};

// In the order the leaving handlers walk them.
const RaisedImage kRaisedImages[] = {
    {&Ui::MainDlg::addFile_btn, &TMainDlg::addFileRaised, Bar::Toolbar},
    {&Ui::MainDlg::addFolder_btn, &TMainDlg::addFolderRaised, Bar::Toolbar},
    {&Ui::MainDlg::setting_btn, &TMainDlg::settingRaised, Bar::Toolbar},
    {&Ui::MainDlg::convert_btn, &TMainDlg::convertRaised, Bar::Toolbar},
    {&Ui::MainDlg::stop_btn, &TMainDlg::stopRaised, Bar::Toolbar},
    {&Ui::MainDlg::about_btn, &TMainDlg::aboutRaised, Bar::ToolbarRight},
    {&Ui::MainDlg::reset_btn, &TMainDlg::resetRaised, Bar::ListToolbar},
    {&Ui::MainDlg::up_btn, &TMainDlg::upRaised, Bar::ListToolbar},
    {&Ui::MainDlg::dwon_btn, &TMainDlg::downRaised, Bar::ListToolbar},
    {&Ui::MainDlg::edit_btn, &TMainDlg::editRaised, Bar::ListToolbar},
    {&Ui::MainDlg::del_btn, &TMainDlg::delRaised, Bar::ListToolbar},
    {&Ui::MainDlg::clear_btn, &TMainDlg::clearRaised, Bar::ListToolbar},
};

struct TitleButton {
  QLabel *Ui::MainDlg::*image;
  uint8_t TMainDlg::*normal;
  const char *normalPicture;
  const char *hoverPicture;
};

// In the order ImgRightMouseMove restores them.
const TitleButton kTitleButtons[] = {
    {&Ui::MainDlg::ImgMin, &TMainDlg::minNormal, "MINBTN", "MINBTN1"},
    {&Ui::MainDlg::ImgMax, &TMainDlg::maxNormal, "MAXBTN", "MAXBTN1"},
    {&Ui::MainDlg::ImgExit, &TMainDlg::exitNormal, "CLOSEBTN", "CLOSEBTN1"},
    {&Ui::MainDlg::ImgRestore, &TMainDlg::restoreNormal, "RESTOREBTN", "RESTOREBTN1"},
};

// Hands the mouse moves of the images to the window; the images keep their own handling.
class HoverFilter : public QObject {
public:
  explicit HoverFilter(TMainDlg &window) : QObject(&window), window_(window) {}

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::MouseMove)
      window_.HoverMouseMove(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event)->position().toPoint());
    return false;
  }

private:
  TMainDlg &window_;
};

} // namespace

void TMainDlg::InstallHoverEffects() {
  Ui::MainDlg &f = *ui;
  auto *filter = new HoverFilter(*this);
  QList<QWidget *> watched = {f.tool_Bar, f.tool_Bar_r, f.l_tool_Bar, f.ImgRight, f.ImgLeft};
  for (const RaisedImage &r : kRaisedImages)
    watched.append(f.*r.image);
  for (const TitleButton &b : kTitleButtons)
    watched.append(f.*b.image);
  for (QWidget *w : watched) {
    w->setMouseTracking(true); // moves without a button pressed
    w->installEventFilter(filter);
  }
  OnClick(f.pLogo, [this] { pLogoClick(); });
}

void TMainDlg::HoverMouseMove(QWidget *image, QPoint at) {
  Ui::MainDlg &f = *ui;
  if (image == f.tool_Bar)
    tool_BarMouseMove();
  else if (image == f.tool_Bar_r)
    tool_Bar_rMouseMove();
  else if (image == f.l_tool_Bar)
    l_tool_BarMouseMove();
  else if (image == f.ImgRight)
    ImgRightMouseMove();
  else if (image == f.ImgLeft)
    ImgLeftMouseMove(at.x(), at.y());
  else
    ImageMouseMove(image);
}

void TMainDlg::ImageMouseMove(QWidget *image) {
  for (const RaisedImage &r : kRaisedImages)
    if (ui.get()->*r.image == image && this->*r.raised == 0) {
      this->*r.raised = 1;
      image->move(image->x() - 1, image->y());
      image->move(image->x(), image->y() - 1);
    }
  // Over a title-bar button: its hover picture, once the picture behind has shown the normal one.
  for (const TitleButton &b : kTitleButtons)
    if (ui.get()->*b.image == image && this->*b.normal == 1) {
      this->*b.normal = 0;
      qv::LoadResourcePicture(ui.get()->*b.image, b.hoverPicture);
    }
}

void TMainDlg::LowerImages(int bar) {
  for (const RaisedImage &r : kRaisedImages)
    if (static_cast<int>(r.bar) == bar)
      UndoRaise(ui.get()->*r.image, this->*r.raised);
}

void TMainDlg::tool_BarMouseMove() { LowerImages(static_cast<int>(Bar::Toolbar)); }

void TMainDlg::tool_Bar_rMouseMove() { LowerImages(static_cast<int>(Bar::ToolbarRight)); }

void TMainDlg::l_tool_BarMouseMove() { LowerImages(static_cast<int>(Bar::ListToolbar)); }

void TMainDlg::ImgRightMouseMove() {
  for (const TitleButton &b : kTitleButtons)
    if (this->*b.normal == 0) {
      this->*b.normal = 1;
      qv::LoadResourcePicture(ui.get()->*b.image, b.normalPicture);
    }
}

void TMainDlg::ImgLeftMouseMove(int x, int y) {
  ui->pLogo->setVisible(x >= 7 && x <= 23 && y >= 4 && y <= 20);
}

void TMainDlg::pLogoClick() {
  PMenu->popup(QPoint(geometry().left() + 20, geometry().top() + 20));
  ui->pLogo->hide();
}
