#pragma once
// The messaging and classroom pane of the main window: it makes its IM client core
// at the first log-in or log-out, follows the core's and the room session's events,
// keeps the book area in step with the teacher on podium 1, probes the room's
// latency and starts the teacher's desktop sharing. The window's other widgets
// (transcripts, user lists, side panels, podium tiles) plug into the panels it
// names; until they come, those panels stay plain.
//
// Main thread only.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classcore/ClientClass.h"
#include "classlogic/BookSync.h"
#include "classlogic/Records.h"
#include "rtl/Timer.h"

namespace vcl {
class TPaintBox;
}

namespace vizu {

class TBlackBoard_Class;
class TWavePlayClass;
class THttpThread;

class TFrame_Chat_Client : public QWidget {
 public:
  explicit TFrame_Chat_Client(QWidget* Parent = nullptr);
  ~TFrame_Chat_Client() override;
  TFrame_Chat_Client(const TFrame_Chat_Client&) = delete;
  TFrame_Chat_Client& operator=(const TFrame_Chat_Client&) = delete;

  // ---- life
  // Makes the client core once; never again after DestroyClient. False without one.
  bool InitClient();
  void DestroyClient();
  // UserId below 1 logs the client out.
  void LogIn(int32_t UserId, const std::string& UserName, const std::string& Password, const std::string& TokenId,
             const std::string& TokenStr);
  void LogOut();
  void EnterRoom(const std::string& Url);
  void VekButton_ExitClick();

  // ---- the lesson the teacher shows
  void SendBookState(const TBookState& State);
  void SendBookView();
  void ApplyBookState(IM_Mivo_Message_Class& Message);
  void UpdateBookPanel();
  void ShowBookPanel();
  void LayoutVideoTiles();

  // ---- events of the client core
  void UsersChanged();
  void RoomListChanged();
  void RoomDataReceived(TIMPacket& Packet);
  void ConnectionLost(const TLogoutReason& Reason);
  void ShowJoinRefusal(const std::string& Reason);

  // ---- tools
  void Timer_IcmpTimer();
  void VekImageButton_ShareScreenClick();
  void ScreenShareStopped();
  // A podium tile's step button.
  void VideoToolStep(int32_t Slot);
  // The reconnect image: the client logs in again as the user it last logged in.
  void Button_ReconnectClick();

  // The own user is in a room, on podium 1, a teacher.
  bool IsPodiumTeacher();
  int32_t OwnLevel() const;

  // ---- state
  // The services the client core is made with; the composition root keeps the
  // program's, a test points them at its stand-ins.
  TClientEndpoints Endpoints = ProgramClientEndpoints();
  TWavePlayClass* VoiceOutput = nullptr;

  std::unique_ptr<TClientClass> Client;
  bool ClientClosing = false;
  int32_t SavedUserId = 0;
  TUserRecord OwnUserRecord;
  int32_t DockWidth = 210;
  std::string RoomListBase, RoomEntryUrl, ClassroomWebBase;
  std::string GroupListCaption;
  // The class home page: a web view of it names nothing to follow.
  std::string ClassHomeUrl;
  std::string Hint;  // the connecting hint ("正在连接服务器", "连接已断开..." )
  // The book list the host has open: a teacher chooses the lesson to share from it.
  int32_t BookListId = 0;
  std::string BookListName;
  std::vector<std::string> BookListNames;

  int32_t BookID = 0;
  int32_t WebVisible = 0;
  int32_t LanguageID = 1;
  std::string LinkUrl, PageUrl, LastWebUrl, LoadedPageUrl, SentLinkUrl, SentPageUrl;
  int32_t PageRetryCount = 0;
  int32_t SyncedTeacherId = 0;
  bool LessonSyncOn = false;
  // A saved class plays in this client only: every state in it is shown, none told.
  bool ReplayingRecord = false;
  int32_t RoomLatency = 0;
  int32_t RoomShown = 0;  // the room whose lines the transcripts hold

  // ---- panels (placeholders until the widgets of their names come)
  QWidget* Panel_Hint;
  QWidget* Panel_Client_Book;
  QWidget* Panel_Book_Client;
  QWidget* Panel_Book_Web;
  QWidget* Panel_Book_Board;
  QWidget* Panel_Book_ShareScreen;
  QWidget* Panel_Video_Big;
  std::array<QWidget*, 3> VideoTiles{};
  vcl::TPaintBox* PaintBox_Book_Board;
  std::unique_ptr<TBlackBoard_Class> BlackBoard;
  bool ShareButtonDown = false;

  rtl::TTimer TimerShow, Timer6, Timer_Icmp;

  // ---- events to the host
  std::function<bool(int32_t Kind)> OnOpenChatInput;
  // 8 the room was left, 9 the connection was lost, 7 a link to follow.
  std::function<void(int32_t Code, const std::string& Text)> OnFrameEvent;
  std::function<void(const TBookState& State)> OnConBook;
  std::function<void(void* Sender, const std::string& Text)> OnLog;

 private:
  void ShowConnectingState();
  void ShowConnectedState();
  void RaiseConBook(const TBookState& State);
  void ShowBookPane();
  void ScheduleBoardPage();
  void LoadBoardPage();
  void BoardPageLoaded(THttpThread* Thread);

  // Transfers and calls that outlive the frame find it gone.
  std::shared_ptr<TFrame_Chat_Client*> alive_ = std::make_shared<TFrame_Chat_Client*>(this);
};

}  // namespace vizu
