#pragma once
// The main window's chrome: the window has no system caption, so the title bar with its
// title, window buttons and drag, the navigation bar down the left with the page in
// front, the frames along the panes' edges with the scroll bars' track pictures, the
// floating dictionary panel's caption and frame, the version label, and the splash of a
// first start are drawn and handled here.
//
// Owns: those controls, the navigation state, the window's full-screen and placement
// state, the title drag, the splash's sound and Timer9, which deletes that sound.
// Needs: the window as a widget (to move, minimise, close and to cover with the
// splash), and through IChromeWindow the account's place on the title bar, the
// classroom's room, the parts that show beside the navigation bar, the study panes'
// layout and the window's placement on the screen.
#include <QPoint>
#include <Qt>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Timer.h"

class QLabel;
class QObject;
class QWidget;

namespace vcl {
class TCanvas;
class TGraphicControl;
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TTitleSplash;
class TVekButton;
class TVekImageButton;
class TVekScrollbar;

// What the chrome needs of the window and its other parts.
class IChromeWindow {
 public:
  virtual ~IChromeWindow() = default;
  // The account's controls placed on a title bar of this size; its log-in icon, which
  // the latency text stands beside.
  virtual void PlaceAccountOnTitleBar(int barWidth, int barHeight) = 0;
  virtual const QWidget& LogInIcon() = 0;
  // The classroom's room as the title and the navigation bar show it.
  struct TRoom {
    std::string Name, Id;
    int32_t Latency = 0;
    int32_t ReconnectFrame = 0;
    bool PanelAvailable = false;
  };
  virtual TRoom Room() = 0;
  // The maker's panel and the guide's icon go when the maker is no longer in front.
  virtual void MakerLeftFront() = 0;
  // The staff's test whiteboards' buttons, which stand below the maker's; null when none.
  virtual std::array<TVekButton*, 2> StaffNavigationButtons() = 0;
  // The help and partner pages lie over the others: each shows in its own state only.
  virtual void ShowHelpPages(bool help, bool partner) = 0;
  // The book list's header: the book path's links painted, the lesson table fitted.
  virtual void BookListHeaderPainted(vcl::TCanvas& canvas, int width) = 0;
  virtual void LayoutStudyPanes() = 0;
  // The window sized and placed for the screen and the full-screen state.
  virtual void ScreenResize() = 0;
  // The start splash's cover and picture, and the guide for the step after it.
  virtual vcl::TGraphicControl& SplashPanel() = 0;
  virtual vcl::TImage& SplashPicture() = 0;
  virtual void DisplayHint() = 0;
};

class TWindowChrome {
 public:
  static constexpr int kTitleBarHeight = 60, kNavigationBarWidth = 61;

  // Makes the title and navigation bars on the work area, as its first children.
  TWindowChrome(IChromeWindow& window, QWidget& form, QWidget& workPanel);
  ~TWindowChrome();
  TWindowChrome(const TWindowChrome&) = delete;
  TWindowChrome& operator=(const TWindowChrome&) = delete;

  // The frames are made with the panes they edge, at their places among the panes'
  // children: the lesson pages' right edge with the classroom's tool panel, the book
  // list's header and foot, the version label under the book table, and the rest.
  void MakeMainFrame(QWidget& panelRight, QWidget& workPanel, int left, int top, int width);
  void MakeBookListFrames(QWidget& bookList, QWidget& bookListBottom);
  void MakeVersionLabel(QWidget& bookListBottom);
  struct TFramedPanes {
    QWidget* BookList = nullptr;
    QWidget* Home = nullptr;
    QWidget* Operation = nullptr;
    QWidget* Dict = nullptr;
  };
  void MakeFrames(const TFramedPanes& panes, int pageWidth, int operationWidth, int pageHeight);
  // The handlers bound and the pictures loaded, once every part is made.
  void Init();

  // ---- title bar ----
  QWidget* Panel_Top = nullptr;  // 60 px high
  vcl::TPaintBox* PaintBox_Top = nullptr;
  vcl::TImage* Image_Top = nullptr;
  vcl::TImage* Image_Top_Tessel = nullptr;
  vcl::TImage* Image_LogIn = nullptr;
  TVekButton* Vek_mini_M = nullptr;
  TVekButton* VekButtonFull = nullptr;
  TVekButton* Vek_Exit_M = nullptr;
  TVekImageButton* VekImageButton_Close = nullptr;
  vcl::TPaintBox* PBCheat = nullptr;
  vcl::TPaintBox* PaintBox_Head_Buttons = nullptr;
  QLabel* Label_Name = nullptr;
  QLabel* Label_Delay = nullptr;
  vcl::TPaintBox* PbUserName = nullptr;

  // ---- navigation bar ----
  QWidget* Left_Panel = nullptr;  // 61 px wide
  vcl::TPaintBox* PaintBox_Left = nullptr;
  TVekButton* VekButton_Home = nullptr;
  TVekButton* VekButton_Panel_Pels = nullptr;
  TVekButton* VekButton_Panel_Book = nullptr;
  TVekButton* VekButton_Panel_Class = nullptr;
  TVekButton* VekButton_Panel_Help = nullptr;
  TVekButton* VekButton_Panel_Lesson = nullptr;
  TVekButton* VekButton_Panel_Room = nullptr;
  TVekButton* VekButton_Panel_Maker = nullptr;
  TVekButton* VekButton_Panel_Up = nullptr;
  TVekButton* VekButton_Panel_Down = nullptr;
  QWidget* PnlTool = nullptr;

  // ---- frames and scroll tracks ----
  vcl::TPaintBox* PaintBox_Right = nullptr;
  vcl::TPaintBox* PaintBox_Book_Right = nullptr;
  vcl::TPaintBox* PaintBox_Book_Bottom = nullptr;
  vcl::TPaintBox* PaintBox_Class_Top = nullptr;
  vcl::TPaintBox* PaintBox_Class_Bottom = nullptr;
  vcl::TPaintBox* PaintBox_Operation_R = nullptr;
  vcl::TPaintBox* PaintBox_BookList_Top = nullptr;
  vcl::TPaintBox* PaintBox_BookList_Bottom = nullptr;
  vcl::TPaintBox* PaintBox_Dict_T = nullptr;
  vcl::TPaintBox* PaintBox_Dict_L = nullptr;
  vcl::TPaintBox* PaintBox_Dict_R = nullptr;
  vcl::TPaintBox* PaintBox_Dict_B = nullptr;
  QWidget* Button_Dict_Close = nullptr;
  vcl::TImage* Image_Right = nullptr;
  vcl::TImage* Image_Book_Right = nullptr;
  vcl::TImage* Image_Book_Bottom = nullptr;
  vcl::TImage* Image_Operation_R = nullptr;
  vcl::TImage* Image_Operation_B = nullptr;
  vcl::TImage* Image_Dict_T = nullptr;
  vcl::TImage* Image_Dict_L = nullptr;
  vcl::TImage* Image_Dict_R = nullptr;
  vcl::TImage* Image_Dict_B = nullptr;
  vcl::TImage* Image_Scroll459 = nullptr;  // template of the vertical tracks
  vcl::TImage* Image_Scroll440 = nullptr;  // template of the horizontal tracks
  vcl::TPaintBox* PB_Version = nullptr;

  rtl::TTimer Timer9;  // 100 ms: removes the splash's temporary sound

  uint8_t NavigationState = 0;   // 0 home, 1 book, 2 class, 3 lesson, 4 room, 5 maker, 6 help, 7 partner
  int NavScrollOffset = 0;       // navigation buttons scrolled out at the top
  int PanelIdCookie = -1;        // the "PanelID" cookie as last written
  bool LessonPanelAvailable = true;
  std::string CourseTitle;
  bool Maximised = false;
  bool Centred = true;
  int SavedLeft = 0, SavedTop = 0;
  // The title splash of the first start; shared so this header needs no voice header.
  std::shared_ptr<TTitleSplash> TitleSplash;

  void PaintBox_TopPaint();
  void PaintBox_LeftPaint();
  // The English program's faces of the home, book, class and room buttons.
  void UseEnglishNavigationFaces();
  void VekButton_Panel_UpClick();
  void VekButton_Panel_DownClick();
  void PaintBox_TopMouseDown(Qt::MouseButton button);
  void Label_NameClick();
  void PaintBox_RightPaint();
  void PaintBox_Book_RightPaint(vcl::TPaintBox& box);
  void PaintBox_Class_BottomPaint(vcl::TPaintBox& box);
  void PaintBox_Class_TopPaint(vcl::TPaintBox& box);
  void PaintBox_Operation_RPaint(vcl::TPaintBox& box);
  void PaintBox_BookList_TopPaint();
  void PaintBox_BookList_BottomPaint();
  void PaintBox_Dict_TPaint();
  void SetScrollHeight(TVekScrollbar& Scrollbar, int Height);
  void SetScrollWidth(TVekScrollbar& Scrollbar, int Width);
  void VekButtonFull_Click();
  void Vek_Mini_1Click();
  // The user service's help page in the desktop's browser, the guide shown for the step.
  void Vek_Help_MClick();
  void FormShow();
  void HeadPictureEnd();
  void Timer9Timer();
  void PB_VersionPaint();

 private:
  void InitFrames();
  // The splash goes at the second of its two ends: the window shown and its sound over.
  void HideSplashOnSecondEnd();
  IChromeWindow& window_;
  QWidget& form_;
  QWidget* bookListBottom_ = nullptr;
  QWidget* dictPanel_ = nullptr;
  QPoint titleDragFrom_;   // where a title-bar drag began, when the desktop does not move windows
  bool titleDragging_ = false;
  bool schoolLogoLoaded_ = false;
  QPoint dictDragFrom_;
  std::unique_ptr<QObject> events_;  // the window's show and the title's clicks
  // Goes false with the chrome: the splash's end and the window's events check it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vizu
