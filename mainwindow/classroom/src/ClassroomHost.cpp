// The classroom frame on the window: the host makes Frame_Chat_Client1 in the lesson
// tool bar, hands its events to the window and reaches it through the classroom
// frame it installs. The frame's book pane is drawn here: the lesson the class
// shares, or where that lesson stands on this machine; the follower opens the
// teacher's lesson once it is here and fetches it when it is not.
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/ExercisePage.h"
#include "book/LessonExtras.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "classframe/ChatFrame.h"
#include "classui/ChatUsers.h"
#include "classui/FormUserList.h"
#include "classui/RecordPane.h"
#include "classui/Teachplan.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/ResizeHook.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "study/BookRequests.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/LessonText.h"
#include "mainwindow/WebPanels.h"
#include "study/LessonDownloads.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

constexpr int kDealTempBookMs = 100;
constexpr int kFlashChatUserMs = 500;
const vcl::TColor kLinkBlue = vcl::RGB(0, 0, 255);

// The host's frame as the classroom frame the rest of the program reaches.
class THostClassroomFrame : public IClassroomFrame {
 public:
  // Install hands back the frame that was in place before. It is kept so that the destructor can
  // put it back, which requires that frame to outlive this one.
  explicit THostClassroomFrame(TFrame_Chat_Client& frame)
      : frame_(frame), previous_(rtl::TInstalled<IClassroomFrame>::Install(this)) {}
  ~THostClassroomFrame() override { rtl::TInstalled<IClassroomFrame>::Install(previous_); }
  THostClassroomFrame(const THostClassroomFrame&) = delete;
  THostClassroomFrame& operator=(const THostClassroomFrame&) = delete;

  // Asked for anew in each method, because the frame can make or destroy its core between calls.
  // Without a core the getters answer 0, false or an empty string.
  TClientClass* Client() { return frame_.Client.get(); }

  int LoginState() override { return Client() ? Client()->LoginState.load() : 0; }
  int32_t OwnUserId() override { return Client() ? Client()->OwnUser.UserId : 0; }

  bool HasClient() override { return Client() != nullptr; }
  // Every send of the core runs to its end on the main thread before control comes back.
  bool ClientSending() override { return false; }
  bool DrawOwnUserIcon(QPainter& canvas, int x, int y) override { return frame_.DrawOwnUserIcon(canvas, x, y); }
  void LogIn(int32_t userId, const std::string& userName, const std::string& password, const std::string& tokenId,
             const std::string& tokenStr) override {
    // The endpoints file is read after the window is made: the first core takes the program's addresses then.
    if (!Client()) frame_.Endpoints = ProgramClientEndpoints();
    frame_.LogIn(userId, userName, password, tokenId, tokenStr);
  }
  void LogOut() override {
    // A log-out can come before a log-in, so the addresses are handed over here too while there is
    // no core.
    if (!Client()) frame_.Endpoints = ProgramClientEndpoints();
    frame_.LogOut();
  }
  void DestroyClient() override { frame_.DestroyClient(); }
  void Reconnect() override { frame_.Button_ReconnectClick(); }
  // The core's connections in a reconnection; a room's relay link, never idle long
  // enough to be counted, does not make the title count dots.
  int ReconnectingCount() override { return Client() ? Client()->ReconnectingClients() : 0; }
  // A room counts as entered when GroupId is above 0. Outside one the name is empty, and RoomId
  // follows the same rule so that the two change together.
  std::string RoomName() override {
    return Client() && Client()->OwnUser.GroupId > 0 ? Client()->CurrentRoom().Name : std::string();
  }
  std::string RoomId() override {
    return Client() && Client()->OwnUser.GroupId > 0 ? std::to_string(Client()->OwnUser.GroupId) : std::string();
  }
  int32_t RoomLatency() override { return frame_.RoomLatency; }
  std::string GetCustomHost() override { return Client() ? Client()->GetCustomHost() : std::string(); }
  void SetCustomHost(const std::string& host) override {
    if (Client()) Client()->SetCustomHost(host);
  }
  void SetBookList(int32_t id, const std::string& name, const std::vector<std::string>& lessonNames) override {
    frame_.BookListId = id;
    frame_.BookListName = name;
    frame_.BookListNames = lessonNames;
  }

  void SendBookState(const TBookState& state) override { frame_.SendBookState(state); }
  void ShowBookPanel() override { frame_.ShowBookPanel(); }
  int32_t LanguageId() override { return frame_.LanguageID; }
  // The pane takes clicks only from a user in a room, above level 7, with a book in the frame, who
  // is not following somebody else. If SyncedTeacherId is 42 and speaker 1 is user 42, the pane is
  // off, unless that speaker is this user. With SyncedTeacherId 0 there is nobody to follow and
  // the last test passes.
  bool BookPaneEnabled() override {
    TClientClass* c = Client();
    if (!c || c->OwnUser.GroupId <= 0) return false;
    const int32_t teacher = c->Video.GetSpeakerId(1);
    return frame_.OwnLevel() > 7 && frame_.BookID > 0 &&
           (teacher != frame_.SyncedTeacherId || frame_.SyncedTeacherId == 0 || c->Video.IsSelfSpeaker(1));
  }
  QWidget* BookPaneParent() override { return frame_.Panel_Book_Client; }

  std::string LocalCourseFolder() override { return frame_.LocalCourseFolder; }
  void SetLocalCourseFolder(const std::string& folder) override { frame_.LocalCourseFolder = folder; }
  void SetRecordClientTag(int tag) override {
    // Before the record pane exists the tag is dropped, not remembered for later.
    if (frame_.RecordPane) frame_.RecordPane->RecordClientTag = tag;
  }
  void EnterRoom(const std::string& link) override { frame_.EnterRoom(link); }
  void PlayRecordToRoom(const std::string& link) override {
    // The room plays it: a local replay stops and its states are told again.
    frame_.StopLocalRecord(true);
    frame_.ReplayingRecord = false;
    SetRecordClientTag(0);
    if (Client()) Client()->PlayRecord(link);
  }
  void PlayLocalRecord(const std::string& file) override { frame_.PlayLocalRecord(file); }
  void OpenUserChatUrl(const std::string& link) override { frame_.OpenUserChatUrl(link); }
  void ShowRecordPage(const std::string& file, bool hideGroups) override { frame_.ShowRecordPage(file, hideGroups); }
  void StopLocalRecord(bool stopTimer) override { frame_.StopLocalRecord(stopTimer); }
  void ExitRoom() override { frame_.VekButton_ExitClick(); }
  std::vector<std::string> OtherUsersItems() override {
    std::vector<std::string> items;
    // The items keep the frame's order, so a position in this vector is the index that
    // ClickOtherUsersItem hands to the frame.
    for (int32_t i = 0; i < frame_.GetOtherUsersItemCount(); ++i) items.push_back(frame_.GetOtherUsersItemCaption(i));
    return items;
  }
  QPoint OtherUsersPopPoint() override { return frame_.OtherUsersPopupPoint; }
  void ClickOtherUsersItem(int index) override { frame_.ClickOtherUsersItem(index); }
  void RealignSubPanels() override {
    if (frame_.UserListPanel) frame_.UserListPanel->UpdatePosition();
    if (frame_.TeachPlanPanel) frame_.TeachPlanPanel->UpdatePosition();
  }
  void ArrangeUserPanels() override { frame_.ArrangeUserPanels(); }
  int DockWidth() override { return frame_.DockWidth; }
  void SetDockWidth(int width) override { frame_.DockWidth = width; }
  // The frame fills the tool panel it is docked in: that panel takes the width.
  void SetFrameWidth(int width) override {
    // Only the width changes. The dock's layout, set up in InitChatFrame, then stretches the frame
    // to fit.
    if (QWidget* dock = frame_.parentWidget()) dock->resize(width, dock->height());
  }
  // The frame has no splitter of its own along its right border.
  void SetRightStripWidth(int) override {}
  void SetNavigationState(int state) override { navigationState_ = state; }
  void MixLessonAudio(const int16_t* samples, int count, int kind) override {
    frame_.MixLessonAudio(samples, count, kind);
  }

  // The private conversations' window: recent conversations or friends.
  // The frame's own once its client is made, where the private lines go.
  TFormChatUsers* Chats(bool make) {
    // Once the frame has its own window that one is returned, even if chats_ was made earlier. The
    // answer can thus change between calls, so callers ask again each time and do not keep the
    // pointer, which stays owned here or by the frame.
    if (frame_.ChatUsers) return frame_.ChatUsers.get();
    if (!chats_ && make) chats_ = std::make_unique<TFormChatUsers>();
    return chats_.get();
  }

 private:
  TFrame_Chat_Client& frame_;
  IClassroomFrame* previous_;
  int navigationState_ = 0;
  std::unique_ptr<TFormChatUsers> chats_;
};

// The open lesson's directory index for a lesson id; 0 when the lesson is not here.
int32_t DirectoryIndexOf(int32_t lessonId) {
  // Lessons are numbered from 1, which leaves 0 free to mean "not here". A directory not yet
  // loaded and an id of 0 or less give 0 as well.
  const auto& infos = LessonState().BokInfos;
  if (!infos || lessonId <= 0) return 0;
  for (int32_t i = 1; i <= infos->Count; ++i)
    if (infos->GetLesson(i).LessonId == lessonId) return i;
  return 0;
}

// Rows are counted from 1 but stored from 0, and the loop stops at the smaller of the count and
// the vector's size. The pointer leads into the shared list, so it is to be used at once, before
// the list can change. Null means that the open list has no such lesson.
const TLessonListRow* ClassLessonRow(int32_t lessonId) {
  const TBookListState& lists = BookListState();
  for (int32_t k = 1; k <= lists.LessonRowCount && static_cast<size_t>(k) <= lists.LessonRows.size(); ++k)
    if (const TLessonListRow& row = lists.LessonRows[static_cast<size_t>(k - 1)]; row.LessonId == lessonId) return &row;
  return nullptr;
}

// A text layer drawn in the book pane while it lives: the reader's pane and bar are
// the page view's again before anything else paints.
class TLayerOnBookPane {
 public:
  // Layer 1 uses slot 0 and layer 2 slot 1. Layer 0 would wrap round to a huge index, so callers
  // check for 1 or 2 first. slot_ has to stay the first member declared, because kept_ is
  // initialized through it.
  TLayerOnBookPane(int layer, TPagePane& box, TPageScrollBar& bar)
      : slot_(static_cast<size_t>(layer - 1)),
        kept_(PageViewState().TextPanes[slot_]),
        keptBar_(PageViewState().TextScrollBar) {
    PageViewState().TextPanes[slot_] = &box;
    PageViewState().TextScrollBar = &bar;
  }
  // Runs on every way out of the scope, so the reader's pane and bar come back without a call by
  // the user of the guard.
  ~TLayerOnBookPane() {
    PageViewState().TextPanes[slot_] = kept_;
    PageViewState().TextScrollBar = keptBar_;
  }
  TLayerOnBookPane(const TLayerOnBookPane&) = delete;
  TLayerOnBookPane& operator=(const TLayerOnBookPane&) = delete;

 private:
  size_t slot_;
  TPagePane* kept_;
  TPageScrollBar* keptBar_;
};

}  // namespace

// Wraps the pane and its bar in the forms that the page view draws on. Both widgets must exist
// before it is built, and it must go before they do, since it refers to them.
struct TClassroomHost::TBookPaneViews {
  explicit TBookPaneViews(TClassroomHost& f) : Box(*f.PaintBox_Book), Bar(*f.VekScrollbar_Book) {}
  TPaintBoxPane Box;
  TVekPageScrollbar Bar;
};

TClassroomHost::TClassroomHost(const TClassroomPlaces& places, IClassroomWindow& window, TWebPanels& web)
    : places_(places), window_(window), web_(web) {
  // The timers stay off until their handlers are set. InitChatFrame starts the first two;
  // TimerEnterGroup waits for EnterClassLink.
  for (rtl::TTimer* timer : {&TimerDealTempBook, &TimerFlashChatUser, &TimerEnterGroup}) timer->SetEnabled(false);
  InitOtherUserPop();
  InitChatFrame();
  InitClassLinks();
}

TClassroomHost::~TClassroomHost() { CloseChatFrame(); }

void TClassroomHost::InitChatFrame() {
  QWidget* PnlTool = &places_.PnlTool;
  Frame_Chat_Client1 = new TFrame_Chat_Client(PnlTool);
  // The room lies over the lesson pages and the book list, which stay open beneath it:
  // its own ground hides them where its panels leave room.
  Frame_Chat_Client1->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(PnlTool);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Frame_Chat_Client1);
  TFrame_Chat_Client& frame = *Frame_Chat_Client1;
  // These handlers hold this host's pointer, so CloseChatFrame clears them before it deletes the
  // frame.
  frame.OnFrameEvent = [this](int32_t code, const std::string& text) { HandleClassroomRequest(code, text); };
  frame.OnOpenChatInput = [this](int32_t kind) { return ClassroomAudioRequest(kind); };
  frame.OnConBook = [this](const TBookState& state) { OpenClassBook(state); };
  frame.OnLog = [this](void*, const std::string& text) { window_.AddDebugLine(text); };
  auto installed = std::make_shared<THostClassroomFrame>(frame);
  classroomFrame_ = installed;
  // Holds a plain pointer, since a shared one would keep the classroom frame installed after
  // classroomFrame_ is reset. It must therefore be cleared together with classroomFrame_.
  chatWindow_ = [installed = installed.get()](bool make) { return installed->Chats(make); };

  // The book pane fills the frame's book panel; the window draws it.
  QWidget* panel = frame.Panel_Book_Client;
  PaintBox_Book = new vcl::TPaintBox(panel);
  PaintBox_Book->setObjectName(QStringLiteral("PaintBox_Book"));
  VekScrollbar_Book = new TVekScrollbar(panel);
  VekScrollbar_Book->setObjectName(QStringLiteral("VekScrollbar_Book"));
  VekScrollbar_Book->SetKind(sbVertical);
  LoadVekScrollbarParts(*VekScrollbar_Book, "vscroll");
  VekScrollbar_Book->hide();
  // The bar stands at the panel's right edge, beside the text rather than over it,
  // its track as long as the text pane is high.
  auto* bookLayout = new QHBoxLayout(panel);
  bookLayout->setContentsMargins(0, 0, VekScrollbar_Book->width(), 0);
  bookLayout->setSpacing(0);
  bookLayout->addWidget(PaintBox_Book, 1);
  // The bar is not in the layout, so it is placed by hand at each resize. With a panel 400 wide
  // and a bar 16 wide, the right margin of 16 leaves the text 384, and the bar stands at x = 384.
  new TResizeHook(panel, [this, panel, bookLayout] {
    bookLayout->setContentsMargins(0, 0, VekScrollbar_Book->width(), 0);
    VekScrollbar_Book->move(panel->width() - VekScrollbar_Book->width(), 0);
    window_.SetScrollHeight(*VekScrollbar_Book, panel->height());
  });
  PaintBox_Book->OnPaint = [this](QObject*) { PbBook_RemotePaint(); };
  PaintBox_Book->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    PbEnglish_BookMouseDown(button, x, y);
  };
  VekScrollbar_Book->OnChange = [this](QObject*) { VekScrollbar_BookChange(); };
  // Only possible here, after both the pane and the bar have been made.
  bookPaneViews_ = std::make_shared<TBookPaneViews>(*this);

  places_.VekButton_Panel_Room.OnClick = [this](QObject*) { VekButton_Panel_RoomClick(); };

  TimerDealTempBook.SetInterval(kDealTempBookMs);
  TimerDealTempBook.SetOnTimer([this](rtl::TTimer*) { TimerDealTempBookTimer(); });
  TimerDealTempBook.SetEnabled(true);
  TimerFlashChatUser.SetInterval(kFlashChatUserMs);
  TimerFlashChatUser.SetOnTimer([this](rtl::TTimer*) { TimerFlashChatUserTimer(); });
  TimerFlashChatUser.SetEnabled(true);
}

// The order matters. The timer and the handlers stop first, so that nothing calls in during the
// tear-down; then the installed frame and the pane's views go, as both refer to the chat frame or
// its children; the frame itself is deleted last. The pane and the bar die with it, so their
// pointers are cleared. A second call finds no frame and returns.
void TClassroomHost::CloseChatFrame() {
  if (!Frame_Chat_Client1) return;
  TimerDealTempBook.SetEnabled(false);
  Frame_Chat_Client1->OnFrameEvent = nullptr;
  Frame_Chat_Client1->OnOpenChatInput = nullptr;
  Frame_Chat_Client1->OnConBook = nullptr;
  Frame_Chat_Client1->OnLog = nullptr;
  classroomFrame_.reset();
  chatWindow_ = nullptr;
  bookPaneViews_.reset();
  delete Frame_Chat_Client1;
  Frame_Chat_Client1 = nullptr;
  PaintBox_Book = nullptr;
  VekScrollbar_Book = nullptr;
}

// ---- the room page

void TClassroomHost::LayoutRoomPage() {
  // The frame covers the window beside the navigation bar, where the web panels are.
  places_.PnlTool.setGeometry(web_.Panel_Class->geometry());
  places_.PnlTool.show();
  window_.RaiseRoomPage();
}

// The page is laid out before the user panels are arranged, so that they are fitted to its new
// size. Mode 1 is pressed only for an open lesson that is in another mode.
void TClassroomHost::VekButton_Panel_RoomClick() {
  window_.SetNavigationState(4);
  LayoutRoomPage();
  ClassroomFrame().ArrangeUserPanels();
  if (LessonIsOpen() && StudyState().StudyMode != 1) window_.PressModeTab1();
  PaintBox_Book->update();
}

// ---- the client

bool TClassroomHost::ClassroomClientExists() { return ClassroomFrame().HasClient(); }
bool TClassroomHost::ClassroomSending() { return ClassroomFrame().ClientSending(); }
void TClassroomHost::SetChatHistory(TChatHistory* history) {
  if (Frame_Chat_Client1) Frame_Chat_Client1->ChatHistory = history;
}

void TClassroomHost::DestroyClient() { ClassroomFrame().DestroyClient(); }

void TClassroomHost::ShowRecentChats() {
  // Asks with make set, so the window is created at the first use. The blink timer and its readers
  // pass false: a look at the blink must not create a window.
  if (TFormChatUsers* chats = chatWindow_ ? chatWindow_(true) : nullptr) chats->ShowRecentChats();
}

void TClassroomHost::ShowFriendChats() {
  if (TFormChatUsers* chats = chatWindow_ ? chatWindow_(true) : nullptr) chats->ShowFriendChats();
}

void TClassroomHost::Button_ReconnectClick() { ClassroomFrame().Reconnect(); }

void TClassroomHost::TellClassroomBookList() {
  const TBookListClass& latest = BookListState().LastOpenedBooks;
  // Guards the reads of Ids[0] and Names[0] below, which supply the list's id and name; the lesson
  // names come from the open list's records.
  if (latest.Count <= 0) return;
  std::vector<std::string> names;
  for (const TBookListRecord& record : BookListState().OpenBookList.Records) names.push_back(record.Name);
  ClassroomFrame().SetBookList(latest.Ids[0], latest.Names[0], names);
}

void TClassroomHost::TimerFlashChatUserTimer() {
  IClassroomFrame& frame = ClassroomFrame();
  // Copied at each tick, so the title bar paints from these fields and can lag the frame by up to
  // half a second.
  RoomName = frame.RoomName();
  RoomId = frame.RoomId();
  ClassroomLatency = frame.RoomLatency();
  TFormChatUsers* chats = chatWindow_ ? chatWindow_(false) : nullptr;
  if (frame.HasClient() && frame.ReconnectingCount() > 0) {
    // Counts 1, 2, 3, 4 and then 1 again: 0 % 4 + 1 is 1, and 4 % 4 + 1 is 1. The value 0 is left
    // to mean that no reconnection runs.
    ReconnectFrame = ReconnectFrame % 4 + 1;
    // The blink rests during a reconnection, but FlashChatUser is left alone, so a waiting line
    // starts to blink again afterwards.
    if (chats) chats->FlashChatUserState = 0;
    places_.PaintBox_Top.update();
    return;
  }
  if (ReconnectFrame > 0) ReconnectFrame = 0;
  places_.PaintBox_Top.update();
  // A private line waits: the log-in icon blinks and names who wrote.
  if (chats && chats->FlashChatUser.UserId != 0) {
    // Goes 0, 1, -1, 1 and so on. It does not return to 0 while the line waits, because 0 tells
    // ChatBlinkState and OpenWaitingChat that nothing blinks.
    chats->FlashChatUserState = chats->FlashChatUserState == 0 ? 1 : -chats->FlashChatUserState;
    places_.PaintBoxLogInIcon.setToolTip(QString::fromStdString(rtl::GbkToUtf8(chats->FlashChatUserNames)));
  } else if (chats && chats->FlashChatUserState != 0) {
    // Runs once after the waiting line has gone: the icon stands still and loses the writer's
    // name, and the next tick finds the state already 0.
    chats->FlashChatUserState = 0;
    places_.PaintBoxLogInIcon.setToolTip(QString());
  }
  places_.PaintBoxLogInIcon.update();
}

int TClassroomHost::ChatBlinkState() {
  const TFormChatUsers* chats = chatWindow_ ? chatWindow_(false) : nullptr;
  return chats ? chats->FlashChatUserState : 0;
}

bool TClassroomHost::OpenWaitingChat() {
  TFormChatUsers* chats = chatWindow_ ? chatWindow_(false) : nullptr;
  // A line that arrived since the last tick still has state 0, so it can be opened only once the
  // icon has begun to blink.
  if (!chats || chats->FlashChatUserState == 0 || chats->FlashChatUser.UserId == 0) return false;
  chats->OpenUserChat(chats->FlashChatUser);
  return true;
}

// ---- the lesson the class shares

void TClassroomHost::ShowClassBookPanel() { ClassroomFrame().ShowBookPanel(); }

void TClassroomHost::ShowClassLessonSection(int32_t Section) { ShowLessonSection(Section); }

// Paints one of three things over a white ground: where the class's lesson stands while none is
// entered, the lesson's text or exercise page, or a notice that the text is hidden. The pane's Tag
// records which case was painted.
void TClassroomHost::PbBook_RemotePaint() {
  vcl::TPaintBox& box = *PaintBox_Book;
  vcl::TCanvas& canvas = box.Canvas();
  canvas.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  canvas.FillRect(vcl::TRect{0, 0, box.width(), box.height()});
  IClassroomFrame& frame = ClassroomFrame();
  TStudyState& s = StudyState();
  // With no lesson open an EnteredLesson left from before would lead to GetLesson(0) below, so it
  // is cleared first.
  if (s.CurLessonIndex == 0) s.EnteredLesson = 0;
  // PbEnglish_BookMouseDown works out the link's place from the same centre and offsets, so the
  // two must be changed together. In a pane of 400 by 300, x is 100 and h is 150, which puts the
  // link's line at y = 180.
  const int x = box.width() / 2 - 100, h = box.height() / 2;
  if (s.EnteredLesson <= 0) {
    // BookPaneEnabled may have switched the pane off for the last lesson; it must take clicks
    // again for the link line to work.
    if (frame.HasClient()) box.setEnabled(true);
    const TBookState& book = BookRequestState().ClassBook;
    const TLessonListRow* row = nullptr;
    if (book.BookID <= 0) {
      box.Tag = 4;
    } else if (book.ListFileID != BookListState().OpenBookList.Header.ListId || !(row = ClassLessonRow(book.BookID))) {
      // Reached when another list is open, or when the right list has no row for the lesson. The
      // list's id is compared first, so rows of a foreign list are not searched.
      box.Tag = 5;
    } else {
      // A clear brush keeps the text from painting its own background; the solid style is put back
      // after the last line.
      canvas.Brush.Style = vcl::bsClear;
      canvas.Font.Color = vcl::clBlack;
      canvas.TextOut(x, h - 60, rtl::Gbk("正在尝试同步课文"));
      canvas.TextOut(x, h - 30, row->LessonName);
      const auto line = [&](int y, const char* text, bool link) {
        canvas.Font.Color = link ? kLinkBlue : vcl::clBlack;
        canvas.TextOut(x, y, rtl::Gbk(text));
        canvas.Font.Color = vcl::clBlack;
      };
      if (DirectoryIndexOf(book.BookID) > 0) {
        box.Tag = 1;
        line(h, "您没有打开课文", false);
        line(h + 30, "点击这里打开", true);
      } else if (window_.ClassLessonDownloading(book.BookID)) {
        box.Tag = 2;
        line(h, "正在下载", false);
      } else {
        box.Tag = 3;
        line(h, "没有下载", false);
        line(h + 30, "点击这里下载", true);
      }
      canvas.Brush.Style = vcl::bsSolid;
    }
    return;
  }
  box.Tag = 0;
  if (frame.HasClient()) box.setEnabled(frame.BookPaneEnabled());
  window_.AddDebugLine("ll " + std::to_string(frame.LanguageId()));
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  // A remainder of 1 or 2 names the text layer to show. Anything else, such as LanguageId 0 or 3,
  // ends at the notice below.
  const int layer = frame.LanguageId() % 3;
  if (layer == 1 || layer == 2) {
    // A page lesson with no section chosen shows its exercise page in place of the first text
    // layer. The mouse handler makes the same test, so that a click goes to what was painted.
    if (layer == 1 && IsFlagSet(lesson.PageFlags, 1) && s.ShownSection <= 0) {
      s.ListShowEnglish = true;
      window_.UpdateOpButtonsList();
      PaintExerciseOnBookPane();
      return;
    }
    s.ListShowEnglish = layer == 1;
    PaintLayerOnBookPane(layer);
    return;
  }
  canvas.Brush.Style = vcl::bsClear;
  canvas.TextOut(x, h - 20, rtl::Gbk("课文被隐藏"));
  canvas.Brush.Style = vcl::bsSolid;
}

// The guard must be in place before PaintTextLayer, which draws on whatever pane the page view
// holds for the layer. The bar's range is taken from the layout left by earlier painting.
void TClassroomHost::PaintLayerOnBookPane(int layer) {
  TLayerOnBookPane onPane(layer, bookPaneViews_->Box, bookPaneViews_->Bar);
  const int32_t extent = PageViewState().LayoutCursors[static_cast<size_t>(layer - 1)].LineBottom;
  // The bar counts in steps of 12 pixels. Text 1000 high in a pane of 400 gives (1000 - 400 + 12)
  // / 12 = 51, and 51 * 12 scrolls 612, just past the 600 that are out of sight. The bar is
  // touched only when this number changes, so that a paint does not ask for another without need.
  const int32_t max = (extent - PaintBox_Book->height() + 12) / 12;
  if (max != VekScrollbar_Book->Max()) {
    VekScrollbar_Book->SetMax(max);
    VekScrollbar_Book->SetLargeChange(PaintBox_Book->height() / 20 + 1);
    VekScrollbar_Book->show();
  }
  PaintTextLayer(layer);
}

// Only the pane and the bar are exchanged; the page's edit and memo stay the ones in use. Step has
// finished before this returns, which is why callers may capture their own arguments by reference.
void TClassroomHost::OnBookPane(const std::function<void()>& Step) {
  TTextControl* edit = PageViewState().PageControls.Edit;
  TTextControl* memo = PageViewState().PageControls.Memo;
  AttachPageView(&bookPaneViews_->Box, &bookPaneViews_->Bar, edit, memo);
  Step();
  window_.AttachOperationPage();
}

void TClassroomHost::PaintExerciseOnBookPane() { OnBookPane([] { RefreshExercisePage(); }); }

// The class's page takes the clicks the operation page would: where the page is laid
// out on the book pane.
void TClassroomHost::BookPaneExerciseMouseDown(Qt::MouseButton Button, int X, int Y) {
  OnBookPane([&] { window_.PaintBox_Main_OpMouseDown(Button, X, Y); });
}

void TClassroomHost::VekScrollbar_BookChange() {
  if (StudyState().CurLessonIndex <= 0) return;
  // Asked for, not drawn here: the bar changes while the pane paints (its range follows
  // the text laid out), and a paint may not start another.
  PaintBox_Book->update();
}

void TClassroomHost::PbEnglish_BookMouseDown(Qt::MouseButton Button, int X, int Y) {
  if (Button != Qt::LeftButton) return;
  const int w = PaintBox_Book->width() / 2, h = PaintBox_Book->height() / 2;
  // In a pane of 400 by 300 the link takes x from 100 to 299 and y from 180 to 199. Clearing
  // LastOpenedClassBook is enough: the follower's timer sees the lesson as not yet tried and opens
  // it.
  if (StudyState().CurLessonIndex <= 0) {
    // The line "点击这里打开" or "点击这里下载": the follower tries again at its next tick.
    if (X >= w - 100 && X < w + 100 && Y >= h + 30 && Y < h + 50) LastOpenedClassBook = 0;
    return;
  }
  const int layer = ClassroomFrame().LanguageId() % 3;
  const TStudyState& s = StudyState();
  if (layer == 1 && IsFlagSet(LessonState().BokInfos->GetLesson(s.CurLessonIndex).PageFlags, 1) &&
      s.ShownSection <= 0) {
    BookPaneExerciseMouseDown(Button, X, Y);
  } else if (layer == 1 || layer == 2) {
    TLayerOnBookPane onPane(layer, bookPaneViews_->Box, bookPaneViews_->Bar);
    const size_t slot = static_cast<size_t>(layer - 1);
    // The bar's position is turned back into pixels before the click is looked up, as sentences
    // are found by their place in the whole text. At position 10 the scroll is 120, and a click at
    // Y = 35 looks at 155.
    StudyState().LayerScrollY[slot] = VekScrollbar_Book->Position() * 12;
    window_.HideOverlays();
    // The mark comes off the old sentence before the selection can move. If the click hits no
    // sentence, the mark is put back where it was; if it hits one, play starts again from there.
    MarkCurrentSentence(false);
    if (SelectSentenceAtPoint(X, Y + StudyState().LayerScrollY[slot], layer)) window_.RestartContinuousPlay();
    else MarkCurrentSentence(true);
  }
  // Reached by left clicks in an open lesson, so the class is told the position even when no
  // sentence was hit.
  SyncClassroomBook();
}

// ---- the follower

void TClassroomHost::TimerDealTempBookTimer() {
  if (!Frame_Chat_Client1) return;
  if (StudyState().CurLessonIndex > 0) {
    LastOpenedClassBook = 0;
    return;
  }
  // Until the open list is the one that the class uses, the ticks do nothing; OpenClassBook is
  // what has that list fetched.
  const TBookState& book = BookRequestState().ClassBook;
  if (book.BookID <= 0 || book.ListFileID < 0 || book.ListFileID != BookListState().OpenBookList.Header.ListId)
    return;
  // Off while a lesson is opened or its download is queued, so that a tick arriving meanwhile
  // cannot start the same work again. No path returns between here and the line that turns it on.
  TimerDealTempBook.SetEnabled(false);
  if (ClassLessonRow(book.BookID)) {
    if (DirectoryIndexOf(book.BookID) > 0) {
      if (book.BookID != LastOpenedClassBook) {
        // Noted before the attempt, so a lesson that fails to open is not tried again every 100
        // ms. A click on the link line, another lesson from the class or a lesson opened by other
        // means lets it be tried again.
        LastOpenedClassBook = book.BookID;
        OpenClassLesson();
        PaintBox_Book->update();
        // Opened: the next tick after the learner leaves it opens it again.
        if (StudyState().CurLessonIndex > 0) LastOpenedClassBook = 0;
      }
    } else if (!window_.ClassLessonDownloading(book.BookID)) {
      DownloadClassBook();
      PaintBox_Book->update();
    }
  }
  TimerDealTempBook.SetEnabled(true);
}

void TClassroomHost::DownloadClassBook() {
  const TBookState& book = BookRequestState().ClassBook;
  // Tested here as well as in the timer, so that a direct call does not queue the lesson twice.
  if (window_.ClassLessonDownloading(book.BookID)) return;
  window_.DownloadClassLesson(book, ClassLessonRow(book.BookID));
}

void TClassroomHost::OpenClassLesson() {
  const TBookState& book = BookRequestState().ClassBook;
  const int32_t index = DirectoryIndexOf(book.BookID);
  if (index <= 0) return;
  window_.HideLibraryPanels();
  window_.FocusKeyEdit();
  TStudyState& s = StudyState();
  s.RecordingUploaded = {};
  // The lesson is already the current one: entering it again would throw away the learner's place
  // in it.
  if (index == s.CurLessonIndex) return;
  // Set before EnterMode, which works on the current lesson.
  s.CurLessonIndex = index;
  window_.EnterMode(3);
  // s refers to the shared state, so this sees a change made by EnterMode. An index back at 0
  // means that the lesson was not entered, and GetLesson below needs 1 or more.
  if (s.CurLessonIndex <= 0) return;
  // Comes after EnterMode, so that the class's position is the one that stands, and before the
  // scroll that brings it into view.
  s.CurSentencePos = book.BookWavStart;
  ScrollToCurrentSentence();
  ShowClassBookPanel();
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  // Only page lessons have sections to show; a PanelID of 0 leaves the lesson as EnterMode opened
  // it.
  if (book.PanelID > 0 && IsFlagSet(lesson.PageFlags, 1)) window_.ShowClassPageSection(book.PanelID);
}

}  // namespace vizu
