// The frame's book area: the teacher's tool bar above it, the textbook's bottom bar
// with the language, exercise and hide buttons, the splitter to the transcripts, the
// book web pane's browser with its navigation rules, and the teacher's shortcuts
// that switch what the class sees.
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <tuple>

#include "classframe/ChatFrame.h"
#include "classui/FormUserList.h"
#include "classlogic/BookArea.h"
#include "classui/BlackBoard.h"
#include "classui/Teachplan.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Services.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

constexpr vcl::TColor kBarColour = 15921906;
constexpr vcl::TColor kBottomLineColour = 15263201;
constexpr vcl::TColor kSplitterLineColour = 15131096;
constexpr vcl::TColor kGripColour = 10066329;
// Only the leading teacher gets this height; for other users UpdateBookBars shrinks the bar to 1
// pixel. Buttons stand at y 6 and are up to 26 high, so they end at 32, inside the 40.
constexpr int kTopBarHeight = 40;
constexpr int kSplitterHeight = 6;
// An upper limit: LayoutBookArea gives the send pane less when less is left under the splitter.
constexpr int kSendPaneHeight = 110;

// The frame lays its book area out again whenever one of its panels changes size
// or is shown or hidden.
class TBookAreaWatcher : public QObject {
 public:
  // The frame is both the Qt parent, which deletes the watcher, and the object its calls go to.
  TBookAreaWatcher(TFrame_Chat_Client& Frame) : QObject(&Frame), frame_(Frame) {}

 protected:
  // Returns false throughout, so the watched widget still handles its own event.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    const QEvent::Type t = Event->type();
    if (t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide) {
      // The web pane is resized by UpdateBookBars itself, after the busy flag is cleared. A full
      // layout from here would start that work again, so only the browser is fitted.
      if (Watched == frame_.Panel_Book_Web) frame_.FitBookBrowser();
      else frame_.LayoutBookArea();
    }
    return false;
  }

 private:
  TFrame_Chat_Client& frame_;
};

TVekImageButton* ImageButton(QWidget* Parent, const char* Name, const char* Faces) {
  auto* b = new TVekImageButton(Parent);
  b->setObjectName(Name);
  // The skin draws them larger than the bar places them, 30 pixels apart.
  FitVekImageButtonFaces(*b, Faces, 24, 24);
  b->move(0, 6);
  b->hide();
  return b;
}

// The caption goes through rtl::Gbk before the faces are made, while SpeedButton hands its caption
// to Qt as UTF-8. The button stays hidden until a layout shows it.
TVekButton* CaptionButton(QWidget* Parent, const char* Name, const char* Faces, const char* Caption, int Width) {
  auto* b = new TVekButton(Parent);
  b->setObjectName(Name);
  b->SetBounds(0, 6, Width, 26);
  GiveCaptionFaces(*b, Faces, rtl::Gbk(Caption));
  b->hide();
  return b;
}

QToolButton* SpeedButton(QWidget* Parent, const char* Name, const char* Caption) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setText(QString::fromUtf8(Caption));
  b->setAutoRaise(true);
  b->hide();
  return b;
}

// The rectangle's right and bottom edges are exclusive: {0, 0, w, h - 1} leaves the last row free
// for a line drawn with {0, h - 1, w, h}.
void Fill(vcl::TPaintBox& Box, vcl::TColor Colour, const vcl::TRect& Rect) {
  vcl::TCanvas& c = Box.Canvas();
  c.Brush = vcl::TBrush{Colour, vcl::bsSolid};
  c.FillRect(Rect);
}

// The address a saved course page is loaded by, for a pane link "mhtml:file://...".
std::string LocalPageAddress(const std::string& Link) {
  static const std::string mhtml = "mhtml:";
  return Link.starts_with(mhtml) ? Link.substr(mhtml.size()) : std::string();
}

std::string GetActiveLinkHref(const web::TWebBrowser& Browser) { return Browser.ClickedLink(); }

}  // namespace

// Builds the bars, splitter, browser and shortcut menu once. BuildBoardInput sets handlers on the
// text, clear, undo and redo buttons made here, so it has to run after this. The watcher goes on
// last, so that no layout it starts meets a half-built area.
void TFrame_Chat_Client::BuildBookArea() {
  Panel_Book_Top = new QWidget(Panel_Client_Book);
  Panel_Book_Top->setObjectName("Panel_Book_Top");
  PaintBox_Room_Center_Top = new vcl::TPaintBox(Panel_Book_Top);
  PaintBox_Room_Center_Top->setObjectName("PaintBox_Room_Center_Top");
  PaintBox_Room_Center_Top->OnPaint = [this](QObject*) {
    Fill(*PaintBox_Room_Center_Top, kBarColour,
         {0, 0, PaintBox_Room_Center_Top->width(), PaintBox_Room_Center_Top->height()});
  };
  // The teacher's right click on the bar offers the shortcuts.
  PaintBox_Room_Center_Top->OnMouseDown = [this](QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
    // The menu is made further down; the handler reads the pointer at the click, not now.
    if (Button == Qt::RightButton && IsPodiumTeacher()) PopupMenu_BookSync->popup(QCursor::pos());
  };

  QWidget* top = Panel_Book_Top;
  VekImageButton_Plans = ImageButton(top, "VekImageButton_Plans", "lesson");
  VekImageButton_ShareScreen = ImageButton(top, "VekImageButton_ShareScreen", "room");
  VekImageButton_Back = ImageButton(top, "VekImageButton_Back", "left");
  VekImageButton_Forward = ImageButton(top, "VekImageButton_Forward", "right");
  VekImageButton_Text = ImageButton(top, "VekImageButton_Text", "dict");
  VekImageButton_Clear = ImageButton(top, "VekImageButton_Clear", "cross");
  VekImageButton_ScaleIn = ImageButton(top, "VekImageButton_ScaleIn", "zoomin");
  VekButton_Book_Tool_1 = CaptionButton(top, "VekButton_Book_Tool_1", "button_white", "打开系统声音", 96);
  VekButton_Book_Tool_2 = CaptionButton(top, "VekButton_Book_Tool_2", "button_white", "同步课文", 72);
  VekButton_Book_Tool_3 = CaptionButton(top, "VekButton_Book_Tool_3", "button_white", "共享网页", 72);
  VekButton_Book_Tool_4 = CaptionButton(top, "VekButton_Book_Tool_4", "button_white", "课件", 48);
  VekButton_Book_Tool_5 = CaptionButton(top, "VekButton_Book_Tool_5", "button_white", "出题", 48);
  VekButton_Book_Tool_6 = CaptionButton(top, "VekButton_Book_Tool_6", "button_white", "奖励", 48);
  VekButton_Book_Tool_3_A = CaptionButton(top, "VekButton_Book_Tool_3_A", "button_white", "", 12);
  Edit_Share = new QLineEdit(top);
  Edit_Share->setObjectName("Edit_Share");
  Edit_Share->resize(240, 22);
  Edit_Share->hide();
  VekButton_share = CaptionButton(top, "VekButton_share", "button_green", "共享", 48);
  SpeedButton_ShareFile = SpeedButton(top, "SpeedButton_ShareFile", "共享文件");
  SpeedButton_WebToBoard = SpeedButton(top, "SpeedButton_WebToBoard", "网页到黑板");
  VekButton_Blackborad_Clear = CaptionButton(top, "VekButton_Blackborad_Clear", "button_white", "清除", 40);
  VekButton_BlackBoard_UnDo = CaptionButton(top, "VekButton_BlackBoard_UnDo", "button_white", "撤消", 40);
  VekButton_BlackBoard_ReDo = CaptionButton(top, "VekButton_BlackBoard_ReDo", "button_white", "重做", 40);
  VekImageButton_ShareScreen->OnClick = [this](QObject*) { VekImageButton_ShareScreenClick(); };
  VekImageButton_Back->OnClick = [this](QObject*) { VekImageButton_BackClick(); };
  VekImageButton_Forward->OnClick = [this](QObject*) { VekImageButton_ForwardClick(); };
  // The plan panel may not exist, and then the button does nothing; otherwise each click flips
  // whether it is wanted.
  VekImageButton_Plans->OnClick = [this](QObject*) {
    if (TeachPlanPanel) TeachPlanPanel->SetWanted(!TeachPlanPanel->Wanted);
  };
  VekButton_Book_Tool_1->OnClick = [this](QObject*) { VekButton_Book_Tool_1Click(); };
  VekButton_Book_Tool_2->OnClick = [this](QObject*) { VekButton_Book_Tool_2Click(); };

  Panel_Book_Bottom = new QWidget(Panel_Client_Book);
  Panel_Book_Bottom->setObjectName("Panel_Book_Bottom");
  PaintBox_Book_Bottom = new vcl::TPaintBox(Panel_Book_Bottom);
  PaintBox_Book_Bottom->setObjectName("PaintBox_Book_Bottom");
  PaintBox_Book_Bottom->OnPaint = [this](QObject*) {
    const int w = PaintBox_Book_Bottom->width(), h = PaintBox_Book_Bottom->height();
    Fill(*PaintBox_Book_Bottom, kBarColour, {0, 0, w, h - 1});
    Fill(*PaintBox_Book_Bottom, kBottomLineColour, {0, h - 1, w, h});
  };
  QWidget* bottom = Panel_Book_Bottom;
  VekButton_lang = CaptionButton(bottom, "VekButton_lang", "button_white", "英/中", 48);
  VekButton_Play = new TVekButton(bottom);
  VekButton_Stop = new TVekButton(bottom);
  for (auto [b, name, faces] : {std::tuple{VekButton_Play, "VekButton_Play", "play"},
                                std::tuple{VekButton_Stop, "VekButton_Stop", "stop"}}) {
    b->setObjectName(name);
    LoadVekButtonFaces(*b, faces);
    b->SetBounds(0, 5, 26, 26);
    b->hide();
  }
  VekButton_Web = CaptionButton(bottom, "VekButton_Web", "button_white", "网页", 48);
  VekButton_Ex = CaptionButton(bottom, "VekButton_Ex", "button_white", "练习", 48);
  VekButton_Hide = CaptionButton(bottom, "VekButton_Hide", "button_white", "隐藏", 48);
  // Besides the user's own click, the lesson sync tool presses this button from code to run the
  // same language step.
  VekButton_lang->OnClick = [this](QObject*) { VekButton_engClick(); };
  VekButton_Ex->OnClick = [this](QObject*) { VekButton_ExClick(); };
  VekButton_Hide->OnClick = [this](QObject*) { VekButton_HideClick(); };
  VekButton_Web->OnClick = [this](QObject*) { VekButton_WebClick(); };

  // A child of Panel_Client, beside the book area and not inside it, so its y is also the book
  // area's height.
  Splitter_Book = new vcl::TPaintBox(Panel_Client);
  Splitter_Book->setObjectName("Splitter_Book");
  Splitter_Book->setCursor(Qt::SizeVerCursor);
  Splitter_Book->hide();
  Splitter_Book->OnPaint = [this](QObject*) {
    FitBookBrowser();
    const int w = Splitter_Book->width(), h = Splitter_Book->height();
    Fill(*Splitter_Book, kBarColour, {0, 0, w, h - 1});
    Fill(*Splitter_Book, kSplitterLineColour, {0, h - 1, w, h});
    for (int row : {h / 2 - 2, h / 2 + 1}) Fill(*Splitter_Book, kGripColour, {w / 2 - 8, row, w / 2 + 8, row + 1});
  };
  // Y counts from the splitter's own top, and the splitter moves with the drag, so its y is added
  // to get the new book height: at y 300 a pointer 5 below its top asks for 305. A size that is
  // not allowed leaves everything where it is. The button state comes from Qt because the event
  // passes only modifiers.
  Splitter_Book->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int Y) {
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    const int32_t size = Splitter_Book->y() + Y;
    if (Splitter_BookCanResize(size)) Splitter_BookMoved(size);
  };

  auto* browser = new TWebBrowserWithUI(Panel_Book_Web);
  browser->setObjectName("WebBrowser_Book_Client_UI");
  AttachBookBrowser(browser);
  Image_BlackBoard = new vcl::TImage(Panel_Book_Board);
  Image_BlackBoard->setObjectName("Image_BlackBoard");
  Image_BlackBoard->SetStretch(true);
  Image_BlackBoard->hide();

  PopupMenu_BookSync = new QMenu(this);
  QMenu* sync = PopupMenu_BookSync->addMenu(QString::fromUtf8("同步操作"));
  // An entry without a handler is added but not connected, as with N10. The hidden entries still
  // exist, so their pointers are valid.
  auto item = [sync](const char* Caption, bool Shown, std::function<void()> Click) {
    QAction* a = sync->addAction(QString::fromUtf8(Caption));
    a->setVisible(Shown);
    if (Click) QObject::connect(a, &QAction::triggered, [Click = std::move(Click)] { Click(); });
    return a;
  };
  N6 = item("同步课文", true, [this] { N6Click(); });
  N7 = item("同步网页", true, [this] { N7Click(); });
  N8 = item("同步黑板", false, [this] { N8Click(); });
  N9 = item("同步网页到黑板", false, [this] { N9Click(); });
  N10 = item("同步课文到黑板", false, nullptr);

  BuildShareTools();

  // Panel_Client changes with the window, Panel_Client_Book when the area is shown or hidden, and
  // Panel_Book_Web only needs its browser fitted.
  bookAreaWatcher_ = new TBookAreaWatcher(*this);
  for (QWidget* w : {Panel_Client, Panel_Client_Book, Panel_Book_Web}) w->installEventFilter(bookAreaWatcher_);
}

// ---- layout

void TFrame_Chat_Client::LayoutBookArea() {
  // Setting the book area's geometry sends a resize event back through the watcher; the flag drops
  // that nested call. The splitter test covers calls that come before the area is built.
  if (!Splitter_Book || bookLayoutBusy_) return;
  bookLayoutBusy_ = true;
  const int w = Panel_Client->width(), h = Panel_Client->height();
  int top = 0;
  // isHidden tells whether the area itself was hidden, so the answer holds even while the window
  // around it is not on screen yet.
  if (Panel_Client_Book->isHidden()) {
    // A book area that comes back takes what the chat leaves it.
    BookAreaHeight = h - 250;
    Splitter_Book->hide();
  } else {
    // A height the rule refuses, for instance after the window shrank, falls back to leaving 250
    // for the chat but never less than 170: a client height of 700 gives 450, one of 300 gives
    // 170.
    if (!BookSplitterAllows(BookAreaHeight, h)) BookAreaHeight = std::max(170, h - 250);
    Panel_Client_Book->setGeometry(0, 0, w, BookAreaHeight);
    Splitter_Book->setGeometry(0, BookAreaHeight, w, kSplitterHeight);
    Splitter_Book->show();
    Splitter_Book->raise();
    top = BookAreaHeight + kSplitterHeight;
  }
  // The send pane is served first and the transcript takes the rest. With h 700 and a book area of
  // 450, top is 456 and 244 remain: 110 to send, 134 to the transcript. With only 80 left, send
  // takes all 80 and the transcript gets none.
  const int send = std::min(kSendPaneHeight, std::max(0, h - top));
  Panel_Rec->setGeometry(0, top, w, std::max(0, h - top - send));
  Panel_Send->setGeometry(0, h - send, w, send);
  bookLayoutBusy_ = false;
  // Runs after the book area has its new size, since the bars and panes are measured from it.
  UpdateBookBars();
}

// Places the two bars and the panes between them, then refreshes the button states from WebVisible
// and LanguageID. Callers therefore change those fields first.
void TFrame_Chat_Client::UpdateBookBars() {
  if (!Panel_Book_Top) return;
  const bool lead = Client && IsPodiumTeacher();
  const int topHeight = lead ? kTopBarHeight : 1;
  const TBookBottomBar bar = BookBottomBar(lead, WebVisible, LanguageID);
  const int w = Panel_Client_Book->width(), h = Panel_Client_Book->height();
  // Without a client both bars are 1 pixel high, as lead is false then too.
  const int bottomHeight = Client ? bar.Height : 1;
  Panel_Book_Top->setGeometry(0, 0, w, topHeight);
  PaintBox_Room_Center_Top->setGeometry(0, 0, w, topHeight);
  Panel_Book_Bottom->setGeometry(0, h - bottomHeight, w, bottomHeight);
  PaintBox_Book_Bottom->setGeometry(0, 0, w, bottomHeight);
  const int paneHeight = std::max(0, h - topHeight - bottomHeight);
  // The four panes share one rectangle, so what the user sees depends on which are shown and which
  // lies in front. With h 450, a top bar of 40 and a bottom bar of 30, each is 380 high.
  for (QWidget* pane : {Panel_Book_Client, Panel_Book_Web, Panel_Book_Board, Panel_Book_ShareScreen})
    pane->setGeometry(0, topHeight, w, paneHeight);
  Panel_Book_Top->show();
  Panel_Book_Bottom->show();
  Panel_Book_Top->raise();
  Panel_Book_Bottom->raise();
  if (UserListPanel) UserListPanel->KeepBetweenBars(topHeight, bottomHeight);
  // Has to follow the raising of the bars, which would otherwise lie over the tabs.
  KeepUserTabsInFront();

  if (Client) {
    // The hint follows the button's light at this moment: lit offers play, unlit offers pause. A
    // change of light shows in the hint only after the next call.
    VekButton_Play->setToolTip(vcl::ToQString(
        VekButton_Play->ActiveLight() ? GetUiText(47, rtl::Gbk("播放")) : GetUiText(48, rtl::Gbk("暂停"))));
    VekButton_Stop->setToolTip(vcl::ToQString(GetUiText(49, rtl::Gbk("停止"))));
    for (QWidget* b : {static_cast<QWidget*>(VekButton_lang), static_cast<QWidget*>(VekButton_Play),
                       static_cast<QWidget*>(VekButton_Stop)})
      b->setVisible(bar.LangShown);
    // The web, exercise and hide buttons follow the hide button, which never shows.
    for (TVekButton* b : {VekButton_Hide, VekButton_Web, VekButton_Ex}) b->hide();
    VekButton_lang->SetActiveLight(bar.LangDown);
    VekButton_lang->setToolTip(vcl::ToQString(bar.LangDown ? GetUiText(51, rtl::Gbk("英文")) : GetUiText(50, rtl::Gbk("中文"))));
    VekButton_Hide->SetActiveLight(bar.HideLit);
    VekButton_Ex->SetActiveLight(bar.ExLit);
    VekButton_Web->SetActiveLight(bar.WebLit);
    if (bar.LangShown) {
      const TBottomPlaces p =
          PlaceBottomButtons(w, VekButton_lang->width(), VekButton_Stop->width(), VekButton_Play->width());
      VekButton_lang->move(p.Lang, TBottomPlaces::Top);
      VekButton_Stop->move(p.Stop, TBottomPlaces::Top);
      VekButton_Play->move(p.Play, TBottomPlaces::Top);
    }
  }
  // The tools are spread over the top bar's width, so this comes after the bar got its geometry
  // above.
  UpdateBookTools();
  FitBookBrowser();
  PaintBox_Room_Center_Top->update();
  PaintBox_Book_Bottom->update();
}

// Works out the user's seat anew and derives the pen and the visible tools from it. The board's
// handlers also call it after changing the text mode, so the text button keeps up.
void TFrame_Chat_Client::UpdateBookTools() {
  if (!Panel_Book_Top) return;
  TBookSeat seat;
  if (Client && Client->OwnUser.GroupId > 0) {
    seat.InRoom = true;
    seat.OnPodium1 = Client->Video.IsSelfSpeaker(1);
    seat.Level = OwnLevel();
    // Slot 2 wins over slot 3, and 0 means neither. Slot 1 is reported apart, through OnPodium1.
    seat.OwnSlot = Client->Video.IsSelfSpeaker(2) ? 2 : Client->Video.IsSelfSpeaker(3) ? 3 : 0;
  }
  const bool lead = SeatLeadsClass(seat);
  OwnBoardSlot = SeatBoardSlot(seat);
  BlackBoard->SetOwnPen(OwnBoardSlot);
  // Text entry goes with leading the class: a user who loses the lead while typing is taken out of
  // it here.
  if (!lead && BlackBoard->Mode() != 0) BlackBoard->SetMode(0);

  // The order is a contract with LayoutBookTools: widths and places are matched to tools by index
  // alone. A tool left out would leave a null at the end, which the loops below dereference.
  const std::array<QWidget*, btCount> tools = {
      VekImageButton_Plans,  VekImageButton_ShareScreen, VekImageButton_Back,     VekImageButton_Forward,
      VekImageButton_Text,   VekImageButton_Clear,       VekImageButton_ScaleIn,  VekButton_Book_Tool_1,
      VekButton_Book_Tool_2, VekButton_Book_Tool_3,      VekButton_Book_Tool_4,   VekButton_Book_Tool_5,
      VekButton_Book_Tool_6, VekButton_Book_Tool_3_A,    Edit_Share,              VekButton_share,
      SpeedButton_ShareFile, SpeedButton_WebToBoard,     VekButton_Blackborad_Clear, VekButton_BlackBoard_UnDo,
      VekButton_BlackBoard_ReDo};
  std::array<int32_t, btCount> widths{};
  for (size_t i = 0; i < tools.size(); ++i) widths[i] = tools[i]->width();
  const TBookToolPlaces places = LayoutBookTools(lead, WebVisible, PaintBox_Room_Center_Top->width(), widths);
  for (size_t i = 0; i < tools.size(); ++i) {
    tools[i]->move(places[i].Left, places[i].Top);
    tools[i]->setVisible(places[i].Visible);
    // The bar's paint box is a sibling that covers the whole bar, so a shown tool has to lie above
    // it.
    if (places[i].Visible) tools[i]->raise();
  }
  // Read after the mode may have been reset above, so the button never shows a mode that has just
  // ended.
  VekImageButton_Text->SetState(BlackBoard->Mode() != 0);
}

// The browser is made larger than its pane, which clips its outer edge: in a pane 800 wide it
// starts at -2 and is 803 wide, so it passes the left side by 2 pixels and the right by 1.
void TFrame_Chat_Client::FitBookBrowser() {
  if (WebBrowser_Book_Client_UI)
    WebBrowser_Book_Client_UI->setGeometry(-2, -2, Panel_Book_Web->width() + 3, Panel_Book_Web->height() + 3);
}

bool TFrame_Chat_Client::Splitter_BookCanResize(int32_t NewSize) {
  return BookSplitterAllows(NewSize, Panel_Client->height());
}

// LayoutBookArea checks the size again and replaces one that is not allowed, so BookAreaHeight may
// differ from NewSize afterwards.
void TFrame_Chat_Client::Splitter_BookMoved(int32_t NewSize) {
  BookAreaHeight = NewSize;
  LayoutBookArea();
  PaintBookTextbook();
}

void TFrame_Chat_Client::PaintBookTextbook() {
  // The host draws the text in the textbook pane.
  Panel_Book_Client->update();
  // findChildren searches nested children too. update only schedules the painting, so repeated
  // calls before the next paint cost little.
  for (QWidget* w : Panel_Book_Client->findChildren<QWidget*>()) w->update();
}

// ---- the textbook's buttons

std::string TFrame_Chat_Client::BookWebRoot() const {
  // The root is expected to end in a slash, because callers append "vc/" directly to it.
  return ClientWebRoot.empty() ? ProgramState().ClientServiceUrl : ClientWebRoot;
}

std::string TFrame_Chat_Client::ClassHomePage() const {
  return ClassHomeUrl.empty() ? BookWebRoot() + "vc/" : ClassHomeUrl;
}

namespace {

void ShowNoTextbook(int32_t ClientLanguage) {
  rtl::Services().MessageBox(ClientLanguage == 1 ? "There is no textbook opened.\r\n"
                                                   "Please open a textbook first and then you can share it."
                                                 : rtl::Gbk("请先打开课文，再打开课文同步。"),
                             "", rtl::mbOK);
}

}  // namespace

// The shared end of the textbook buttons. Callers set LanguageID first, because the bars are
// refreshed from it, and the view is sent last, once the local state is complete.
void TFrame_Chat_Client::CommonTextbookStep() {
  WebVisible = 0;
  ShowBookPane();
  UpdateBookBars();
  PaintBookTextbook();
  Panel_Book_Web->hide();
  Panel_Book_Board->hide();
  SendBookView();
}

void TFrame_Chat_Client::VekButton_engClick() {
  if (BookID <= 0) {
    // The button also works without a client, and the message then falls to the Chinese text, as
    // for any language but 1.
    ShowNoTextbook(Client ? Client->Settings.ClientLanguage : 0);
    return;
  }
  LanguageID = NextLanguageId(LanguageID);
  CommonTextbookStep();
}

void TFrame_Chat_Client::VekButton_ExClick() {
  if (BookID <= 0) return;
  LanguageID = 3;
  CommonTextbookStep();
}

void TFrame_Chat_Client::VekButton_HideClick() {
  if (BookID <= 0) return;
  LanguageID += 3;
  CommonTextbookStep();
}

void TFrame_Chat_Client::VekButton_WebClick() {
  if (!Client) return;
  WebVisible = 1;
  UpdateBookBars();
  PaintBookTextbook();
  ShowBookPane();
  SendBookView();
}

// ---- the teacher's shortcuts

bool TFrame_Chat_Client::IsTeacher() {
  if (Client && OwnLevel() > 7) return true;
  // The question has a side effect: a user who is not a teacher has lesson sync switched off and
  // the panel refreshed, so this is no plain test to call freely.
  LessonSyncOn = false;
  UpdateBookPanel();
  return false;
}

void TFrame_Chat_Client::N6Click() {
  if (BookID <= 0) {
    rtl::Services().MessageBox(
        rtl::Gbk("课文未打开，无法同步。\r\n请先到书库中找到你要讲的教材，并打开相应的课文。"), "", rtl::mbOK);
    return;
  }
  // Goes straight to language 1, where the language button steps on from the current one.
  LanguageID = 1;
  CommonTextbookStep();
}

void TFrame_Chat_Client::N7Click() {
  if (!Client) return;
  WebVisible = 1;
  UpdateBookBars();
  PaintBookTextbook();
  // Unlike the web button, this also loads the shared link if it is new, and WebVisible must
  // already be 1 for UpdateBookWeb to take that branch.
  UpdateBookWeb();
  ShowBookPane();
  SendBookView();
}

void TFrame_Chat_Client::N9Click() {
  if (!WebBrowser_Book_Client_UI || !WebBrowser_Book_Client_UI->HasDocument()) return;
  // What the page shows, drawn at the board's picture size.
  QImage page(550, 500, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so parts the browser does not cover would show rubbish
  // without the fill.
  page.fill(Qt::white);
  {
    // The inner block ends the painter before the image is handed on; an image should not be used
    // elsewhere while a painter is active on it.
    QPainter painter(&page);
    WebBrowser_Book_Client_UI->render(&painter);
  }
  vcl::TPicture picture;
  picture.Assign(page);
  Image_BlackBoard->SetPicture(picture);
  // The bar layout sizes the board pane but not this picture, so it takes the pane's size at the
  // moment of the click.
  Image_BlackBoard->setGeometry(0, 0, Panel_Book_Board->width(), Panel_Book_Board->height());
  Image_BlackBoard->show();
  Panel_Book_Board->show();
  Panel_Book_Board->raise();
  KeepUserTabsInFront();
}

void TFrame_Chat_Client::KeepUserTabsInFront() {
  // isVisibleTo asks whether the strip would show once the book area does, so the order is right
  // even before the window appears.
  if (UserListPanel && UserListPanel->TabStrip && UserListPanel->TabStrip->isVisibleTo(Panel_Client_Book))
    UserListPanel->TabStrip->raise();
}

void TFrame_Chat_Client::VekButton_Book_Tool_1Click() { UpdateBookTools(); }

void TFrame_Chat_Client::VekButton_Book_Tool_2Click() {
  if (!IsTeacher()) return;
  if (BookID <= 0) {
    // Client is certainly set here, since IsTeacher returns true only with one.
    ShowNoTextbook(Client->Settings.ClientLanguage);
    if (OnFrameEvent) OnFrameEvent(7, "http://?PanelID=1");
    return;
  }
  EndDesktopShare();
  WebVisible = 0;
  // Starting from 0 makes the language button's step independent of the language last shown.
  // WebVisible and LanguageID must both be set before the click, which uses them.
  LanguageID = 0;
  VekButton_lang->Click();
  SendBookView();
  UpdateBookPanel();
  UpdateBookTools();
}

// ---- the book web pane

void TFrame_Chat_Client::AttachBookBrowser(web::TWebBrowser* Browser) {
  // deleteLater waits for the event loop, so a browser replaced from within one of its own
  // callbacks outlives that call. Attaching the same browser again keeps it, and null detaches the
  // old one.
  if (WebBrowser_Book_Client_UI && WebBrowser_Book_Client_UI != Browser) WebBrowser_Book_Client_UI->deleteLater();
  WebBrowser_Book_Client_UI = Browser;
  if (!Browser) return;
  Browser->setParent(Panel_Book_Web);
  // Saved course pages are local files; which address loads is the pane's rule below.
  Browser->AllowLocalFiles = true;
  Browser->OnBeforeNavigate = [this](const std::string& Url, bool, bool& Cancel) { BookWebBeforeNavigate(Url, Cancel); };
  Browser->OnNewWindow = [this](const std::string& Url) { WebBrowser_Book_ClientNewWindow2(Url); };
  // Qt hides a widget when its parent changes, so it has to be shown again after setParent.
  Browser->show();
  FitBookBrowser();
}

void TFrame_Chat_Client::WebBrowser_Book_ClientNewWindow2(const std::string& Url) {
  // No window is made: a link that asks for one opens in the pane itself.
  if (Url.empty() || !WebBrowser_Book_Client_UI) return;
  // Set before Navigate, so that the navigation rule finds the address equal to LinkUrl and, for
  // the podium teacher, shares it with the class.
  LinkUrl = Url;
  WebBrowser_Book_Client_UI->Navigate(Url);
}

// Brings the pane to the page the current view asks for: the lesson page while WebVisible is
// neither 1 nor 2 and PageUrl is set, otherwise the shared link. A running replay loads nothing
// here.
void TFrame_Chat_Client::UpdateBookWeb() {
  if (!Client || ReplayingRecord || !WebBrowser_Book_Client_UI) return;
  web::TWebBrowser& browser = *WebBrowser_Book_Client_UI;
  const bool busy = browser.Busy();
  auto go = [this, &browser](const std::string& Url) {
    // Noted before loading, so another call for the same link does not load it a second time.
    LastWebUrl = Url;
    browser.Navigate(Url);
  };
  // For room 12 and user 34 this ends in "vc/?RoomID=12&UserID=34".
  const std::string lesson = BookWebRoot() + "vc/?RoomID=" + std::to_string(Client->OwnUser.GroupId) +
                             "&UserID=" + std::to_string(Client->OwnUser.UserId);
  // Returns even when nothing had to be loaded, so a waiting LinkUrl is left alone until the view
  // changes.
  if (WebVisible != 1 && WebVisible != 2 && !PageUrl.empty()) {
    if (!SameClassUrl(lesson, LastWebUrl, ClassHomePage()) && !busy) go(lesson);
    return;
  }
  // The teacher's link is a peer's text: only a web address is loaded.
  if (!LinkUrl.empty() && LinkUrl != LastWebUrl && !busy &&
      DecideBookNavigation(LinkUrl, LocalCourseFolder).Kind == TBookNavigation::Proceed)
    go(LinkUrl);
}

// Decides on a request before it loads, the first matching rule winning: an office document for
// the board, a repeated quiz page, the saved page just asked for, then the general rule. Cancel
// starts false, so an early return without setting it lets the page load.
void TFrame_Chat_Client::BookWebBeforeNavigate(const std::string& Url, bool& Cancel) {
  Cancel = false;
  // The teacher's link to an office document puts its pages on the board.
  if (IsPodiumTeacher() && LessonSyncOn) {
    const std::string home = ProductSiteUrl.empty() ? ProgramState().SiteRootUrl + "/" : ProductSiteUrl;
    if (const int32_t document = BoardDocumentOfLink(Url, home); document > 0) {
      Cancel = true;
      LessonSyncOn = true;
      // The view is switched to the board before the panel is refreshed, and the document is
      // loaded only then; the browser itself stays on its page.
      WebVisible = 2;
      UpdateBookPanel();
      LoadCourseFile(document);
      return;
    }
  }
  // BookWebLink keeps the prefixed link while the browser is sent to the bare address, so both
  // forms have to be compared.
  const std::string shownLocal = LocalPageAddress(BookWebLink);
  // A saved quiz page asked for again while it is shown would load for ever.
  if (Url.find("quesquiz_aspx.mht") != std::string::npos && (Url == BookWebLink || Url == shownLocal)) {
    if (WebBrowser_Book_Client_UI) WebBrowser_Book_Client_UI->Stop();
    Cancel = true;
    return;
  }
  // The saved course page this pane was just sent to loads.
  if (!shownLocal.empty() && Url == shownLocal) return;
  const TBookNavigation n = DecideBookNavigation(Url, LocalCourseFolder);
  // Everything but Proceed stops the original request; the Local case then starts a navigation of
  // its own.
  Cancel = n.Kind != TBookNavigation::Proceed;
  switch (n.Kind) {
    case TBookNavigation::Follow:
      // The program's links act for the product's pages only, never for a frame of
      // another site or one whose origin the engine cannot name.
      if (WebBrowser_Book_Client_UI && !AskedByProduct(*WebBrowser_Book_Client_UI)) {
        rtl::Log("Class book link refused from " + WebBrowser_Book_Client_UI->AskingOrigin() + ": " + n.Target);
        return;
      }
      if (OnFrameEvent) OnFrameEvent(7, n.Target);
      return;
    case TBookNavigation::Local:
      // Stored before Navigate, because that request comes back through this method and passes
      // only if it matches the stored link without its prefix.
      BookWebLink = n.Target;
      if (WebBrowser_Book_Client_UI) WebBrowser_Book_Client_UI->Navigate(LocalPageAddress(n.Target));
      return;
    case TBookNavigation::Cancel:
      return;
    case TBookNavigation::Proceed:
      break;
  }
  // Reached only by pages that proceed, so refused or redirected requests do not replace the
  // remembered link.
  BookWebLink = Url;
  if (!IsPodiumTeacher()) return;
  // The teacher's click on a link, or the page the class was sent to, is shared.
  const std::string clicked = WebBrowser_Book_Client_UI ? GetActiveLinkHref(*WebBrowser_Book_Client_UI) : std::string();
  // Other loads, such as a frame inside the page, match neither the clicked link nor LinkUrl and
  // are not sent to the class.
  if ((!clicked.empty() && SameClassUrl(clicked, Url, ClassHomePage())) || SameClassUrl(Url, LinkUrl, ClassHomePage())) {
    // With LinkUrl and LastWebUrl equal, a later UpdateBookWeb sees nothing new and does not
    // reload the page the teacher is already on. All are set before the view is sent.
    LinkUrl = LastWebUrl = SentLinkUrl = Url;
    SendBookView();
  }
}

}  // namespace vizu
