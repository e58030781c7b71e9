#pragma once
// The classroom on the window: the classroom frame docked in the lesson tool bar, its
// book pane that the window draws (the lesson the class shares, or where that lesson
// stands on this machine), the follower that opens or fetches the teacher's lesson,
// the room page, the other users' pop-up, the help and partner pages, and the links
// that enter a class, play a recorded one or show a local course's pages.
//
// Owns: Frame_Chat_Client1 and the classroom frame it installs (IClassroomFrame), the
// book pane and its bar, the pop-up, the room's state the title bar shows, the class
// link waiting for the client's log-in, their timers and handlers.
// Needs: the window's controls it lies on or presses (TClassroomPlaces), the web
// panels for the class, help and partner pages, and the window's answers in
// IClassroomWindow: the navigation state, what the frame asks of the account and the
// links, the open lesson's study steps, the book lists and the book table's downloads.
#include <Qt>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/StringList.h"
#include "rtl/Timer.h"

class QWidget;

namespace vcl {
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TChatHistory;
class TFormChatUsers;
class TFrame_Chat_Client;
class TVekButton;
class TVekScrollbar;
class TWebPanels;
struct TBookState;
struct TLessonListRow;

// What the classroom host needs of the window.
class IClassroomWindow {
 public:
  virtual ~IClassroomWindow() = default;
  virtual void AddDebugLine(const std::string& line) = 0;
  // The panel in front as the navigation bar lights it (its NavigationState); the
  // title and navigation bars painted again.
  virtual void SetNavigationState(int state) = 0;
  // The room page to the front; the log-in panel, while it shows, stays over it.
  virtual void RaiseRoomPage() = 0;
  // The title and navigation bars painted again.
  virtual void RepaintBars() = 0;
  // The frame's requests that are the account's: 2 and 9 the log-in panel, 4 the
  // learner's space, 5 the profile page.
  virtual void AccountRequest(int Kind) = 0;
  // The class's service went while the user was in it: the account goes too, so that
  // the log-in panel shown next is the one of nobody logged in, whose button logs in.
  virtual void LogOutForLostService() = 0;
  // A product link the web panels do not take.
  virtual void DispatchLinkAction(const std::string& link) = 0;
  // Mode 1's tab pressed: the lesson read on, as the room shows it.
  virtual void PressModeTab1() = 0;
  virtual void SetScrollHeight(TVekScrollbar& Scrollbar, int Height) = 0;
  // ---- the open lesson as the book pane shows and steps it
  virtual void UpdateOpButtonsList() = 0;
  // The side panels and the upload panel hidden before a sentence is played.
  virtual void HideOverlays() = 0;
  virtual void RestartContinuousPlay() = 0;
  virtual void AttachOperationPage() = 0;
  virtual void PaintBox_Main_OpMouseDown(Qt::MouseButton Button, int X, int Y) = 0;
  // ---- the class's lesson opened or fetched
  // The open lesson closed to its list and the lesson pages in front; a learner in the
  // room stays there.
  virtual void LeaveLessonForClassBook() = 0;
  // The class's book list (a web address) fetched into path, then opened.
  virtual void FetchClassBookList(const std::string& url, const std::string& path) = 0;
  virtual void HideLibraryPanels() = 0;
  virtual void FocusKeyEdit() = 0;  // the hidden edit that takes the keys in a lesson
  virtual void EnterMode(int Flag) = 0;
  // A page lesson's section shown as the class shows it: the page's play stopped, the
  // recording panel hidden, the lesson read on.
  virtual void ShowClassPageSection(int32_t Section) = 0;
  // The book table's download queue: its first lesson is this one; the lesson (Row
  // its row of the open list, when it is there) fetched before what the table was
  // fetching.
  virtual bool ClassLessonDownloading(int32_t LessonId) = 0;
  virtual void DownloadClassLesson(const TBookState& Book, const TLessonListRow* Row) = 0;
  // The dictionary panel out of the way of a recorded class.
  virtual void HideDictionary() = 0;
  // A saved quiz page's questions thinned to the ones shown.
  virtual void ThinQuizPage(rtl::TStringList& lines) = 0;
};

// The window's controls the classroom host lies on or presses.
struct TClassroomPlaces {
  QWidget& Work_Panel;  // the pop-up's parent
  QWidget& PnlTool;     // the frame's dock
  vcl::TPaintBox& PaintBox_Top;        // the title bar: the room, the reconnection
  vcl::TPaintBox& PaintBoxLogInIcon;   // blinks while a private line waits
  TVekButton& VekButton_Home;
  TVekButton& VekButton_Panel_Room;
  TVekButton& VekButton_Panel_Help;
  TVekButton& VekButton_Panel_Pels;
};

class TClassroomHost {
 public:
  TClassroomHost(const TClassroomPlaces& places, IClassroomWindow& window, TWebPanels& web);
  ~TClassroomHost();
  TClassroomHost(const TClassroomHost&) = delete;
  TClassroomHost& operator=(const TClassroomHost&) = delete;

  // ---- the frame in the lesson tool bar
  TFrame_Chat_Client* Frame_Chat_Client1 = nullptr;  // fills PnlTool
  // The frame's events: a request (a link, a panel, a lesson step), the chat input
  // asking for the recorder, the teacher's lesson to follow.
  void HandleClassroomRequest(int Kind, const std::string& Text);
  bool ClassroomAudioRequest(int Kind);
  void OpenClassBook(const TBookState& State);
  // The frame's book pane, drawn here. Tag: 0 a lesson is entered, 1 the class's
  // lesson is here but not open, 2 it is being fetched, 3 it is not here, 4 the class
  // shares none, 5 it is not in the open list.
  vcl::TPaintBox* PaintBox_Book = nullptr;
  TVekScrollbar* VekScrollbar_Book = nullptr;
  rtl::TTimer TimerDealTempBook;   // 100 ms: opens or fetches the class's lesson
  rtl::TTimer TimerFlashChatUser;  // 500 ms: the title bar's room and the chat blink
  // The class lesson the follower opened last; 0 lets it open the lesson again.
  int32_t LastOpenedClassBook = 0;
  // The room for the title bar: its name, id and latency probe (ms); the count of the
  // reconnection's dots.
  std::string RoomName, RoomId;
  int32_t ClassroomLatency = 0;
  int ReconnectFrame = 0;
  bool RoomPanelAvailable = false;  // the room button shows
  // The program's chat history, which the frame writes each conversation to and shows
  // again; none in most tests.
  void SetChatHistory(TChatHistory* history);

  // The client core exists; it is in the middle of a send (a close waits then).
  bool ClassroomClientExists();
  bool ClassroomSending();
  void DestroyClient();
  void Button_ReconnectClick();
  // The classroom's private conversations: the recent ones, the friends.
  void ShowRecentChats();
  void ShowFriendChats();
  // The classroom frame's book pane and the lesson section it asks for.
  void ShowClassBookPanel();
  void ShowClassLessonSection(int32_t Section);
  // The open book list to the classroom frame, for a teacher to choose lessons from.
  void TellClassroomBookList();
  void TimerFlashChatUserTimer();
  // The log-in icon's blink while a private line waits: 0 still, 1 and -1 in turn.
  int ChatBlinkState();
  // Opens the conversation whose line waits, while the icon blinks; false otherwise.
  bool OpenWaitingChat();
  void PbBook_RemotePaint();
  void VekScrollbar_BookChange();
  void PbEnglish_BookMouseDown(Qt::MouseButton Button, int X, int Y);
  void TimerDealTempBookTimer();
  void DownloadClassBook();
  void OpenClassLesson();
  // The room page: the classroom frame over the window beside the navigation bar.
  void VekButton_Panel_RoomClick();
  void LayoutRoomPage();

  // ---- the other users' pop-up
  static constexpr int kOtherUserPopRowHeight = 28;
  QWidget* Panel_OtherUserPop = nullptr;
  // Tag: -1 at start, 0 closed, 1 shown, n + 2 while item n is under the pointer.
  vcl::TPaintBox* VekPaintBox_OtherUserPop = nullptr;
  void ShowOtherUserPop();
  void VekPaintBox_OtherUserPopPaint();
  void VekPaintBox_OtherUserPopMouseMove(int Y);
  void VekPaintBox_OtherUserPopMouseDown(int Y);
  void VekPaintBox_OtherUserPopMouseLeave();

  // ---- the help and partner pages
  void VekButton_Panel_HelpClick();
  void VekButton_Panel_PelsClick();

  // ---- the class links
  std::string PendingGroupLink;  // the last classroom link, until the class is entered
  rtl::TTimer TimerEnterGroup;   // 10 ms: the class is entered once the client has logged in
  // A class link: the class is entered once the client has logged in, or after 90 ticks.
  void EnterClassLink(const std::string& Link);
  void TimerEnterGroupTimer();
  // A recorded class played to the room, once the messaging has logged in.
  void PlayRecordToRoomLink(const std::string& Link);
  // A private conversation opened, once the messaging has logged in.
  void OpenUserChatLink(const std::string& Link);
  void PlayLocalRecordLink(const std::string& Link);
  void OpenLocalCoursePage(const std::string& Link, const std::string& Last);
  void SetLocalCourseFolder(const std::string& folder);  // the classroom's course folder

 private:
  struct TBookPaneViews;
  void InitChatFrame();
  void InitOtherUserPop();
  void InitClassLinks();
  void CloseChatFrame();
  void ShowSidePage(bool help);
  void PaintLayerOnBookPane(int layer);
  void PaintExerciseOnBookPane();
  void BookPaneExerciseMouseDown(Qt::MouseButton Button, int X, int Y);
  // Step run with the page view on the class's book pane, then back on the operation page.
  void OnBookPane(const std::function<void()>& Step);
  // Lets the message loop run until the classroom client has logged in (at most about
  // 12 s), then a second more.
  void WaitForMessagingLogin();
  TClassroomPlaces places_;
  IClassroomWindow& window_;
  TWebPanels& web_;
  std::shared_ptr<void> classroomFrame_;  // the classroom frame this host installed
  // The private conversations' window; made on the first call when make is set,
  // else null until then.
  std::function<TFormChatUsers*(bool make)> chatWindow_;
  std::shared_ptr<TBookPaneViews> bookPaneViews_;
  // Goes when the host goes: a wait that let the message loop run checks it after.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vizu
