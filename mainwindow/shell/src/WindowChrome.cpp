// The chrome made at its design places and bound to its handlers.
#include "mainwindow/WindowChrome.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>

#include "foundation/VekButton.h"
#include "mainwindow/MakeControl.h"
#include "vcl/Controls.h"
#include "voice/TitleSplash.h"

namespace vizu {

namespace {

// Settles place, size and faces only; Init binds the click handlers of the window and scroll
// buttons.
TVekButton* MakeButton(QWidget* parent, const char* name, const char* faces, int left, int top, int width,
                       int height) {
  auto* button = Make<TVekButton>(parent, name, left, top, width, height);
  LoadVekButtonFaces(*button, faces);
  return button;
}

// Forwards the events a plain Qt widget has no handler property for.
class TShellEvents : public QObject {
 public:
  TShellEvents(TWindowChrome& chrome, QWidget& form) : chrome_(chrome), form_(form) {}

 protected:
  // One filter serves the form and the two title labels, so each test starts with who is watched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Shown by the program, not given back by the desktop after minimising.
    if (watched == &form_ && event->type() == QEvent::Show && !event->spontaneous()) chrome_.FormShow();
    // A press of any mouse button counts. Outside state 4 PaintBox_TopPaint makes the labels
    // transparent to the mouse, and Label_NameClick checks the state again.
    if ((watched == chrome_.Label_Name || watched == chrome_.Label_Delay) &&
        event->type() == QEvent::MouseButtonPress)
      chrome_.Label_NameClick();
    // The base returns false, so the event still reaches the widget; returning true would swallow
    // the form's show event.
    return QObject::eventFilter(watched, event);
  }

 private:
  TWindowChrome& chrome_;
  QWidget& form_;
};

}  // namespace

// W and pageHeight are read once from the work panel, so these places are only a first layout:
// PaintBox_TopPaint and PaintBox_LeftPaint move and size bar controls again.
TWindowChrome::TWindowChrome(IChromeWindow& window, QWidget& form, QWidget& workPanel)
    : window_(window), form_(form) {
  constexpr int top = kTitleBarHeight, nav = kNavigationBarWidth;
  const int W = workPanel.width(), pageHeight = workPanel.height() - top;

  // ---- title bar ----
  Panel_Top = Make<QWidget>(&workPanel, "Panel_Top", 0, 0, W, top);
  // Made before its siblings, since Qt stacks later children on top: the buttons and labels must
  // lie over this box to be seen and pressed.
  PaintBox_Top = Make<vcl::TPaintBox>(Panel_Top, "PaintBox_Top", 0, 0, W, top);
  Image_Top = Make<vcl::TImage>(Panel_Top, "Image_Top", 0, 0, 200, top);
  Image_Top->hide();
  Image_Top_Tessel = Make<vcl::TImage>(Panel_Top, "Image_Top_Tessel", 0, 0, 200, top);
  Image_Top_Tessel->hide();
  Image_LogIn = Make<vcl::TImage>(&workPanel, "Image_LogIn", 0, 0, 400, 420);
  Image_LogIn->hide();
  // Counted from the right edge: a margin of 15, then buttons 32 wide with 15 between them. For W
  // = 1000 they start at 859, 906 and 953. PaintBox_TopPaint repeats the sum with the close
  // picture's width, so both must change together.
  Vek_mini_M = MakeButton(Panel_Top, "Vek_mini_M", "min", W - 3 * 32 - 45, 14, 32, 32);
  VekButtonFull = MakeButton(Panel_Top, "VekButtonFull", "max", W - 2 * 32 - 30, 14, 32, 32);
  Vek_Exit_M = MakeButton(Panel_Top, "Vek_Exit_M", "close", W - 32 - 15, 14, 32, 32);
  // Shares the place of Vek_Exit_M and starts hidden. Its Tag matters even so: PaintBox_LeftPaint
  // reads it to choose the page to return to when the room panel is gone.
  VekImageButton_Close = Make<TVekImageButton>(Panel_Top, "VekImageButton_Close", W - 47, 14, 32, 32);
  LoadVekImageButtonFaces(*VekImageButton_Close, "close");
  VekImageButton_Close->hide();
  PBCheat = Make<vcl::TPaintBox>(Panel_Top, "PBCheat", 69, 19, 16, 16);
  PaintBox_Head_Buttons = Make<vcl::TPaintBox>(Panel_Top, "PaintBox_Head_Buttons", W - 340, 14, 50, 32);
  Label_Name = Make<QLabel>(Panel_Top, "Label_Name", 150, 20, 500, 20);
  Label_Delay = Make<QLabel>(Panel_Top, "Label_Delay", W - 243, 40, 80, 14);
  // The left edges of this box and PaintBox_Head_Buttons bound the title. As placed here with W =
  // 1000, 550 and 660 give a right limit of 540, which leaves 390 pixels from 150 on.
  PbUserName = Make<vcl::TPaintBox>(Panel_Top, "PbUserName", W - 450, 20, 160, 20);

  // ---- navigation bar ----
  Left_Panel = Make<QWidget>(&workPanel, "Left_Panel", 0, top, nav, pageHeight);
  PaintBox_Left = Make<vcl::TPaintBox>(Left_Panel, "PaintBox_Left", 0, 0, nav, pageHeight);
  // Holds the address of the member pointer, so that the loop below fills the field itself.
  struct TNav {
    TVekButton** button;
    const char* name;
    const char* faces;
  };
  // The first seven follow the order in PaintBox_LeftPaint. Tops run from 0 to 420 in steps of 60,
  // but only Home's counts later, as the point from which painting stacks the others.
  const TNav navButtons[] = {
      {&VekButton_Home, "VekButton_Home", "nav_home"},
      {&VekButton_Panel_Pels, "VekButton_Panel_Pels", "nav_partner"},
      {&VekButton_Panel_Book, "VekButton_Panel_Book", "nav_book"},
      {&VekButton_Panel_Class, "VekButton_Panel_Class", "nav_class"},
      {&VekButton_Panel_Help, "VekButton_Panel_Help", "nav_help"},
      {&VekButton_Panel_Lesson, "VekButton_Panel_Lesson", "nav_lesson"},
      {&VekButton_Panel_Room, "VekButton_Panel_Room", "nav_room"},
      {&VekButton_Panel_Maker, "VekButton_Panel_Maker", "nav_maker"},
  };
  int navTop = 0;
  for (const TNav& n : navButtons) {
    *n.button = MakeButton(Left_Panel, n.name, n.faces, 0, navTop, nav, 60);
    navTop += 60;
  }
  // The maker is staff's: its button comes only when they call it up.
  VekButton_Panel_Maker->hide();
  // PaintBox_LeftPaint shows these two only when the visible buttons outgrow the bar. Seven of 60
  // need 420: on a bar of 400 the scroll buttons take the last 40, the limit becomes 360 and six
  // fit.
  VekButton_Panel_Up = MakeButton(Left_Panel, "VekButton_Panel_Up", "nav_up", 0, pageHeight - 40, nav, 20);
  VekButton_Panel_Down = MakeButton(Left_Panel, "VekButton_Panel_Down", "nav_down", 0, pageHeight - 20, nav, 20);
  VekButton_Panel_Up->hide();
  VekButton_Panel_Down->hide();

  // HeadPictureEnd starts the timer, and Timer9Timer stops it once the temporary sound file is
  // gone.
  Timer9.SetEnabled(false);
  Timer9.SetInterval(100);
}

// FormShow's splash callback holds a weak pointer to alive_ and tests only whether it can be
// locked, so no shared copy of alive_ may outlive this object.
TWindowChrome::~TWindowChrome() { *alive_ = false; }

void TWindowChrome::UseEnglishNavigationFaces() {
  // The first entry spells out std::pair so that the bare braces after it take the same type.
  // Buttons not listed keep the faces from the constructor.
  for (auto [button, faces] : {std::pair{VekButton_Home, "nav_home_en"}, {VekButton_Panel_Book, "nav_book_en"},
                               {VekButton_Panel_Class, "nav_class_en"}, {VekButton_Panel_Room, "nav_room_en"}})
    LoadVekButtonFaces(*button, faces);
}

// Must run before the navigation bar first paints, because PaintBox_LeftPaint sets PnlTool's
// visibility.
void TWindowChrome::MakeMainFrame(QWidget& panelRight, QWidget& workPanel, int left, int top, int width) {
  PaintBox_Right = Make<vcl::TPaintBox>(&panelRight, "PaintBox_Right", 0, 0, panelRight.width(), panelRight.height());
  PnlTool = Make<QWidget>(&workPanel, "PnlTool", left, top, width, 40);
  PnlTool->hide();
}

void TWindowChrome::MakeBookListFrames(QWidget& bookList, QWidget& bookListBottom) {
  bookListBottom_ = &bookListBottom;
  PaintBox_BookList_Top = Make<vcl::TPaintBox>(&bookList, "PaintBox_BookList_Top", 0, 0, bookList.width(), 40);
  PaintBox_BookList_Bottom = Make<vcl::TPaintBox>(&bookListBottom, "PaintBox_BookList_Bottom", 0, 0,
                                                  bookListBottom.width(), bookListBottom.height());
}

// Must run before Init, which binds the paint handler through PB_Version.
void TWindowChrome::MakeVersionLabel(QWidget& bookListBottom) {
  PB_Version = Make<vcl::TPaintBox>(&bookListBottom, "PB_Version", 10, 70, 40, 14);
}

void TWindowChrome::MakeFrames(const TFramedPanes& panes, int pageWidth, int operationWidth, int pageHeight) {
  QWidget& bookList = *panes.BookList;
  dictPanel_ = panes.Dict;
  PaintBox_Book_Right = Make<vcl::TPaintBox>(&bookList, "PaintBox_Book_Right", bookList.width() - 6, 40, 6, 390);
  PaintBox_Book_Bottom = Make<vcl::TPaintBox>(&bookList, "PaintBox_Book_Bottom", 0, bookList.height() - 6,
                                              bookList.width(), 6);
  PaintBox_Class_Top = Make<vcl::TPaintBox>(panes.Home, "PaintBox_Class_Top", 0, 0, pageWidth, 6);
  PaintBox_Class_Bottom = Make<vcl::TPaintBox>(panes.Home, "PaintBox_Class_Bottom", 0, pageHeight - 6, pageWidth, 6);
  PaintBox_Operation_R = Make<vcl::TPaintBox>(panes.Operation, "PaintBox_Operation_R", operationWidth - 6, 0, 6,
                                              pageHeight);
  struct TFramePicture {
    vcl::TImage** image;
    const char* name;
  };
  for (const TFramePicture& f : {TFramePicture{&Image_Right, "Image_Right"},
                                 {&Image_Book_Right, "Image_Book_Right"},
                                 {&Image_Book_Bottom, "Image_Book_Bottom"},
                                 {&Image_Operation_R, "Image_Operation_R"},
                                 {&Image_Operation_B, "Image_Operation_B"},
                                 {&Image_Dict_T, "Image_Dict_T"},
                                 {&Image_Dict_L, "Image_Dict_L"},
                                 {&Image_Dict_R, "Image_Dict_R"},
                                 {&Image_Dict_B, "Image_Dict_B"},
                                 {&Image_Scroll459, "Image_Scroll459"},
                                 {&Image_Scroll440, "Image_Scroll440"}}) {
    // Pictures only: they hold the frames' and tracks' pictures and are never shown.
    *f.image = Make<vcl::TImage>(&form_, f.name, 0, 0, 10, 10);
    (*f.image)->hide();
  }
  QWidget* dict = panes.Dict;
  // The four strips frame a panel of 300 by 400: the top takes 26, the sides run 368 from there to
  // 394, and the bottom takes the last 6.
  PaintBox_Dict_T = Make<vcl::TPaintBox>(dict, "PaintBox_Dict_T", 0, 0, 300, 26);
  PaintBox_Dict_L = Make<vcl::TPaintBox>(dict, "PaintBox_Dict_L", 0, 26, 6, 368);
  PaintBox_Dict_R = Make<vcl::TPaintBox>(dict, "PaintBox_Dict_R", 294, 26, 6, 368);
  PaintBox_Dict_B = Make<vcl::TPaintBox>(dict, "PaintBox_Dict_B", 0, 394, 300, 6);
  // Made after PaintBox_Dict_T so that it lies over that strip; 3 pixels above and below centre
  // its 20 in the strip's 26.
  Button_Dict_Close = MakeButton(dict, "Button_Dict_Close", "dialog_close", 300 - 20 - 5, 3, 20, 20);
}

// Call it before the form is first shown: the filter installed at the end is what runs FormShow,
// and without that the close button would stay disabled.
void TWindowChrome::Init() {
  // Closing is allowed once the splash has ended or the window was shown without one.
  Vek_Exit_M->SetEnabled(false);
  // A close handler set before Init is kept; the other handlers here are overwritten.
  if (!Vek_Exit_M->OnClick) Vek_Exit_M->OnClick = [this](QObject*) { form_.close(); };
  Vek_mini_M->OnClick = [this](QObject*) { Vek_Mini_1Click(); };
  VekButtonFull->OnClick = [this](QObject*) { VekButtonFull_Click(); };

  PaintBox_Top->OnPaint = [this](QObject*) { PaintBox_TopPaint(); };
  PaintBox_Top->OnDblClick = [this](QObject*) { VekButtonFull->Click(); };
  PaintBox_Top->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    PaintBox_TopMouseDown(button);
  };
  // Moves the form only when the system refused the drag. Pressed at (500, 20) with the form at
  // (400, 10), the offset is (100, 10); a cursor at (530, 25) then puts the form at (430, 15).
  PaintBox_Top->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int) {
    if (titleDragging_) form_.move(QCursor::pos() - titleDragFrom_);
  };
  PaintBox_Top->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    titleDragging_ = false;
  };
  // The maintenance hot spot over the logo shows the bar beneath it.
  PBCheat->OnPaint = [this](QObject*) {
    // The source rectangle is in Panel_Top's coordinates, which match the image only while
    // PaintBox_Top stands at (0, 0) there.
    PBCheat->Canvas().Painter().drawImage(QPoint(0, 0), PaintBox_Top->Image(), PBCheat->geometry());
  };
  PaintBox_Left->OnPaint = [this](QObject*) { PaintBox_LeftPaint(); };
  VekButton_Panel_Up->OnClick = [this](QObject*) { VekButton_Panel_UpClick(); };
  VekButton_Panel_Down->OnClick = [this](QObject*) { VekButton_Panel_DownClick(); };

  // The splash panel covers the window while it is up.
  vcl::TGraphicControl& splashPanel = window_.SplashPanel();
  // The splash picture keeps its own size, so the panel must fill the rest or the window would
  // show round it.
  splashPanel.setAutoFillBackground(true);
  QPalette splash = splashPanel.palette();
  splash.setColor(QPalette::Window, Qt::white);
  splashPanel.setPalette(splash);

  PB_Version->OnPaint = [this](QObject*) { PB_VersionPaint(); };
  Timer9.SetOnTimer([this](rtl::TTimer*) { Timer9Timer(); });

  InitFrames();

  events_ = std::make_unique<TShellEvents>(*this, form_);
  form_.installEventFilter(events_.get());
  Label_Name->installEventFilter(events_.get());
  Label_Delay->installEventFilter(events_.get());
}

}  // namespace vizu
