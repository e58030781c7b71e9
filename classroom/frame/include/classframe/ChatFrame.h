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
#include <QImage>
#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classcore/ClientClass.h"
#include "classlogic/BookSync.h"
#include "classlogic/FrameRules.h"
#include "classlogic/LessonAudioMixer.h"
#include "classlogic/Records.h"
#include "rtl/DateTime.h"
#include "rtl/Timer.h"

class QTreeWidget;
class QTreeWidgetItem;
class QMenu;
class QAction;
class QLineEdit;
class QToolButton;
class QComboBox;
class QSpinBox;
class QTextCharFormat;
class QPainter;
class QScrollBar;
class QStyle;

namespace vcl {
class TPaintBox;
class TImage;
}

namespace web {
class TWebBrowser;
}

namespace vizu {

class TBlackBoard_Class;
class TWavePlayClass;
class THttpThread;
class TEditPanel;
class TFrameVideoTool;
class TFrame_UserList;
class TFormUserList;
class TFormTeachplan;
class TRichEdit_Links;
class TFormChatUsers;
class TChatHistory;
class TVekButton;
class TVekImageButton;
class TFrame_Phonice;
class TRecordPane;
class TForm_Auto_Reply;

// One line of the short chat bar under the book area.
struct TBackUpMessageRec {
  std::string Name;
  std::string Text;
  int32_t Offset = 0;
};

class TFrame_Chat_Client : public QWidget {
 public:
  explicit TFrame_Chat_Client(QWidget* Parent = nullptr);
  ~TFrame_Chat_Client() override;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 public:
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

  // ---- saved classes: the local replay and the record page
  // Plays a saved class in this client only (with a client): its room commands come
  // from the file, every book state in it is shown and none told.
  void PlayLocalRecord(const std::string& FileName);
  // The replay stops (StopTimer) and its bar goes.
  void StopLocalRecord(bool StopTimer);
  // A saved page in the record browser; HideGroups hides the room's user panels.
  void ShowRecordPage(const std::string& File, bool HideGroups);
  // The recording controls and local replay; made with the client.
  std::unique_ptr<TRecordPane> RecordPane;
  web::TWebBrowser* WebBrowser_Record = nullptr;

  // ---- the lesson audio the room hears with the own voice
  // Any thread (the sound devices'): a block captured (Kind 0), played back from the
  // learner's take (-1) or played by the book player (its position scale).
  void MixLessonAudio(const int16_t* Samples, int32_t Count, int32_t Kind);

  // ---- the lesson the teacher shows
  void SendBookState(const TBookState& State);
  void SendBookView();
  void ApplyBookState(IM_Mivo_Message_Class& Message);
  void UpdateBookPanel();
  void ShowBookPanel();
  // Points the book web pane at the room's lesson page or at the teacher's link.
  void UpdateBookWeb();
  // The book web pane is about to go to Url: saved course pages stay in the course
  // folder, program links go to the host, only web addresses load; the podium
  // teacher's own navigation is shared with the class.
  void BookWebBeforeNavigate(const std::string& Url, bool& Cancel);
  void LayoutVideoTiles();

  // ---- the book area: its bars, the teacher's tools, the book web pane and the
  // teacher's shortcuts for what the class sees
  // Heights of the tool and bottom bars, the tools, the browser's fit: after every
  // change of the room or of what the class sees.
  void UpdateBookBars();
  // The users panel's tabs lie on the book area's top: a book pane brought to the
  // front must leave them over it.
  void KeepUserTabsInFront();
  void UpdateBookTools();
  void LayoutBookArea();
  void FitBookBrowser();
  // The book web pane's browser; the frame makes its own, a test may put another.
  void AttachBookBrowser(web::TWebBrowser* Browser);
  void WebBrowser_Book_ClientNewWindow2(const std::string& Url);
  void VekButton_engClick();
  void VekButton_ExClick();
  void VekButton_HideClick();
  void VekButton_WebClick();
  bool Splitter_BookCanResize(int32_t NewSize);
  void Splitter_BookMoved(int32_t NewSize);
  void N6Click();
  void N7Click();
  void N8Click() {}
  void N9Click();
  void VekButton_Book_Tool_1Click();
  void VekButton_Book_Tool_2Click();
  // A teacher in the frame's client; for anyone else the lesson sync goes off.
  bool IsTeacher();
  // The client site with a trailing "/", and the class home page on it.
  std::string BookWebRoot() const;
  std::string ClassHomePage() const;
  // The own board pen: 1 the podium teacher, 2 or 3 a student on that podium.
  int32_t OwnBoardSlot = 0;
  int32_t BookAreaHeight = 0;  // the splitter's place; 0 until the frame has a size

  QWidget* Panel_Book_Top = nullptr;
  vcl::TPaintBox* PaintBox_Room_Center_Top = nullptr;
  QWidget* Panel_Book_Bottom = nullptr;
  vcl::TPaintBox* PaintBox_Book_Bottom = nullptr;
  vcl::TPaintBox* Splitter_Book = nullptr;
  TVekImageButton* VekImageButton_Plans = nullptr;
  TVekImageButton* VekImageButton_ShareScreen = nullptr;
  TVekImageButton* VekImageButton_Back = nullptr;
  TVekImageButton* VekImageButton_Forward = nullptr;
  TVekImageButton* VekImageButton_Text = nullptr;
  TVekImageButton* VekImageButton_Clear = nullptr;
  TVekImageButton* VekImageButton_ScaleIn = nullptr;
  TVekButton* VekButton_Book_Tool_1 = nullptr;
  TVekButton* VekButton_Book_Tool_2 = nullptr;
  TVekButton* VekButton_Book_Tool_3 = nullptr;
  TVekButton* VekButton_Book_Tool_4 = nullptr;
  TVekButton* VekButton_Book_Tool_5 = nullptr;
  TVekButton* VekButton_Book_Tool_6 = nullptr;
  TVekButton* VekButton_Book_Tool_3_A = nullptr;
  QLineEdit* Edit_Share = nullptr;
  TVekButton* VekButton_share = nullptr;
  QToolButton* SpeedButton_ShareFile = nullptr;
  QToolButton* SpeedButton_WebToBoard = nullptr;
  TVekButton* VekButton_Blackborad_Clear = nullptr;
  TVekButton* VekButton_BlackBoard_UnDo = nullptr;
  TVekButton* VekButton_BlackBoard_ReDo = nullptr;
  TVekButton* VekButton_lang = nullptr;
  TVekButton* VekButton_Play = nullptr;
  TVekButton* VekButton_Stop = nullptr;
  TVekButton* VekButton_Web = nullptr;
  TVekButton* VekButton_Ex = nullptr;
  TVekButton* VekButton_Hide = nullptr;
  vcl::TImage* Image_BlackBoard = nullptr;
  web::TWebBrowser* WebBrowser_Book_Client_UI = nullptr;
  // The book tool bar's menu: its "同步操作" shortcuts.
  QMenu* PopupMenu_BookSync = nullptr;
  QAction *N6 = nullptr, *N7 = nullptr, *N8 = nullptr, *N9 = nullptr, *N10 = nullptr;

  // ---- the chat bar over the send box and the background timers
  void GetFontNames();
  // The send box's selection moved: the tool bar shows its look.
  void SelectionChange(TRichEdit_Links* Editor);
  // The look new text gets, or the selection's.
  QTextCharFormat CurrText();
  void SetCurrText(const QTextCharFormat& Format);
  void FontNameChange();
  void FontSizeChange();
  void BoldButtonClick();
  void ItalicButtonClick();
  void UnderlineButtonClick();
  void LeftAlignClick(QToolButton* Sender);
  void BulletsButtonClick();
  void Insert_PhoniceClick();
  void DoPhoneticKey(const std::string& Text);
  void Timer3Timer();
  void Timer4Timer();
  bool SelectionUpdating = false;
  QWidget* StandardToolBar = nullptr;
  QComboBox* FontName = nullptr;
  QLineEdit* FontSize = nullptr;
  QSpinBox* UpDown1 = nullptr;
  QToolButton *BoldButton = nullptr, *ItalicButton = nullptr, *UnderlineButton = nullptr;
  QToolButton *LeftAlign = nullptr, *RightAlign = nullptr, *CenterAlign = nullptr;
  QToolButton *BulletsButton = nullptr, *Insert_Phonice = nullptr;
  TFrame_Phonice* Frame_Phonice1 = nullptr;
  rtl::TTimer Timer3, Timer4;
  // The system messages' and the class's invitation pages load out of sight; the
  // frame makes its own browser, a test may put another.
  web::TWebBrowser* WebBrowser_Temp = nullptr;
  web::TWebBrowser& TempBrowser();
  void AttachTempBrowser(web::TWebBrowser* Browser);
  // A side page's "mivo://" link is the host's to follow, not the page's.
  void WebBrowser_UserInfoBeforeNavigate2(const std::string& Url, bool& Cancel);
  // The lobby's user page and group list; their titles say whether they show.
  void BuildSidePanes();
  void AttachSideBrowsers(web::TWebBrowser* UserInfo, web::TWebBrowser* GroupList);
  void WebBrowser_UserInfoDocumentComplete();
  void WebBrowser_GroupListDocumentComplete();
  void SpeedButton_GroupRefreshClick();
  QToolButton* SpeedButton_GroupRefresh = nullptr;  // over the group list, at its right
  web::TWebBrowser* WebBrowser_UserInfo_UI = nullptr;
  web::TWebBrowser* WebBrowser_GroupList_UI = nullptr;
  std::string UserInfoTitle, GroupListTitle;

  // ---- events of the client core
  void UsersChanged();
  void RoomListChanged();
  void TeachersChanged();
  void FriendsChanged();

  // ---- user lists and layout
  // Lobby lists (teachers, friends, rooms) or the room's panels, by the room and the
  // frame's width.
  void ArrangeUserPanels();
  void FrameResize();
  bool InLobbyLayout() const { return lobbyLayout_; }
  // The list with Tag Index (0 users, 1 friends, 2 teachers, 3 current); the record
  // of its selected row, else an empty one. Remembers SelectedUserId.
  void SetActiveList(int32_t Tag) { ActiveList = Tag; }
  TUserRecord GetSelectedUser();
  void ListView_UsersColumnClick(QTreeWidget* List, int32_t Column);
  // Fills a list with users in its order; the rows' data is the user id.
  void FillUserList(QTreeWidget* List, const std::vector<TUserRecord>& Users);
  int32_t UsersSortColumn = -1, FriendsSortColumn = -1, TeachersSortColumn = -1;
  int32_t SelectedUserId = 0;
  int32_t ActiveList = 0;
  void RoomDataReceived(TIMPacket& Packet);
  void ConnectionLost(const TLogoutReason& Reason);
  // A log-out the user asked for: the lost connection's notice is not for it.
  void AskedLogOut();
  void ShowJoinRefusal(const std::string& Reason);

  // ---- chat: the room's transcripts, the send box, private conversations
  // A text the client core reports: a room or system line when either user id is 0,
  // else a private line between the own user and a peer. RichText null without a body.
  void ShowMessageText(const std::string& Text, const std::string* RichText, const TUserRecord& ToUser,
                       const TUserRecord& FromUser, int32_t Kind);
  // Sends the edit's text to Target (0: the room); Kind 1 marks an automatic reply.
  void SendChatRich(int32_t Target, TRichEdit_Links* Edit, int32_t Kind);
  void SpeedButton_SendMsgClick();
  // Beside the send box; sends what it holds to the room.
  TVekImageButton* VekImageButton_Send = nullptr;
  void SendBoxKeyPress(char16_t& Key);
  TRichEdit_Links* TranscriptAllEdit() const;
  TRichEdit_Links* TranscriptTeacherEdit() const;
  TRichEdit_Links* SendBoxEdit() const;
  void ClearTranscripts();
  // A link clicked in a conversation or a transcript: an invitation of the class's
  // own site loads in the hidden browser, a web address in the system's browser;
  // nothing else is opened.
  void OpenChatLink(const std::string& Url);
  // A user card that a page links to: the user is added and a conversation opened.
  void OpenUserChatUrl(const std::string& Url);
  // The card's lines came (Ok) or the transfer failed.
  void UserCardDownloaded(bool Ok, const std::vector<std::string>& Lines);
  // The user-info menu's two acceptance checks, copied into the client core.
  void Popmenu_AcceptChatClick();
  void Popmenu_AcceptPubClick();

  // The short chat bar's queue.
  void QueueShortChatLine(const std::string& Name, const std::string& Text);
  bool GetShortChatLine(size_t Index, TBackUpMessageRec& Line);
  void DropShortChatLine();
  void ResetShortChat();
  size_t ShortChatCount();

  // ---- menus
  // The other user's menu is drawn by the host: the frame collects its items and
  // raises OnFrameEvent(11, "x,y,user id"); the host reads them back.
  enum class TOtherUsersItem {
    StartChat, DeleteFriend, ShowUserDetal, ShowChatHistory, AddtoFriend, Separator, PleaseUp, KickOut, PleaseCome
  };
  struct TOtherUsersEntry {
    TOtherUsersItem Item;
    std::string Caption;
  };
  // Whether the list's menu may open at MousePos (list coordinates).
  bool ListView_UsersContextPopup(QTreeWidget* List, const QPoint& MousePos);
  void PopupMenu_OtherUsersPopup(const QPoint& ScreenPoint);
  int32_t GetOtherUsersItemCount() const;
  const std::string& GetOtherUsersWidestCaption() const { return OtherUsersWidestCaption; }
  std::string GetOtherUsersItemCaption(int32_t Index) const;
  void ClickOtherUsersItem(int32_t Index);
  void PM_StartChatClick();
  void PM_ShowUserDetalClick();
  void PM_AddtoFriendClick();
  void PM_DeleteFriendClick();
  void PM_ShowChatHistoryClick();
  void PM_KickOutClick();
  void PM_PleaseUpClick();
  void PM_PleaseComeClick();
  void PopM_Lock_UserClick();
  void PopM_LoginClick();
  void Edit_Personal_InfoClick();
  void Popmenu_OffLineClick();
  void Enter_My_SpaceClick();
  // The reconnect image: the client logs in again as the user it last logged in.
  void Button_ReconnectClick();
  // The own room replays a recorded class of its own.
  bool OwnRoomReplaysRecord();

  std::vector<TOtherUsersEntry> OtherUsersItems;
  int32_t OtherUsersTargetId = 0;
  int32_t OtherUsersWidestLength = 0;
  std::string OtherUsersWidestCaption;
  bool OtherUsersSeparatorAdded = false;
  QPoint OtherUsersPopupPoint;
  int32_t OtherUsersMenuTag = 0;  // 1: opened on an off-line user
  // The parental chat lock: on while a code is stored, across restarts.
  bool ChatLocked = false;
  // The product's main site and the classroom host, with a trailing "/"; the host sets them.
  std::string ProductSiteUrl, ClassroomHostUrl;

  // ---- classroom tools
  void SendRoomOrders(const std::vector<TRoomOrder>& Orders);
  void VekImageButton_HandUpClick();
  // A click at Y in the teacher's hand-up popup: row 0 clears, row r calls the r-th
  // raised hand to podium 2.
  void PaintBoxHandupUserPopMouseDown(int32_t Y);
  int32_t HandupRowHeight() const;
  // The users list's caption: its count, the own hand's buttons and, for a teacher,
  // the first raised hand, which opens the popup of raised hands. The popup's Tag is
  // the hovered row + 1, 0 for none.
  vcl::TPaintBox* PaintBox_Users = nullptr;
  TVekImageButton *VekImageButton_HandUp = nullptr, *VekImageButton_HandUped = nullptr;
  vcl::TPaintBox* PaintBox_HandupUsers = nullptr;
  QWidget* PanelHandupUserPop = nullptr;
  vcl::TPaintBox* PaintBoxHandupUserPop = nullptr;
  void PaintBox_UsersPaint();
  void PaintBox_HandupUsersPaint();
  void PaintBox_HandupUsersClick();
  // Sizes and places the popup; the user rows it shows, 0 when it may not open.
  int32_t PlaceHandupPopup();
  void PaintBoxHandupUserPopPaint();
  void PaintBoxHandupUserPopMouseMove(int32_t Y);
  void PaintBoxHandupUserPopMouseLeave();
  // The lobby column's list captions; a left press on one switches to its list.
  vcl::TPaintBox *PaintBox_Teacher = nullptr, *PaintBox_Friend = nullptr, *PaintBox_Groups = nullptr,
                 *PaintBox_CurrentUsers = nullptr, *PaintBox_GroupUsers = nullptr;
  QWidget* Panel_GroupList_web = nullptr;  // the group pages under their caption
  // The hand-up list's header, and the lines under the users and recent lists, each
  // shown while its list is.
  vcl::TPaintBox *PaintBox_HandUp = nullptr, *PaintBox_Users_B = nullptr, *PaintBox_CurrentUsers_B = nullptr;
  void PaintBox_HandUpPaint();
  void PaintBox_Users_BPaint(vcl::TPaintBox& Box);
  // The lines under the lists follow their lists.
  void FollowListLines();
  QToolButton *SpeedButton_GroupInfo = nullptr, *SpeedButton_Users = nullptr;
  void PaintBox_FriendMouseDown();
  void PaintBox_GroupsMouseDown();
  void PaintBox_CurrentUsersMouseDown();
  void PaintBox_UsersMouseDown(Qt::MouseButton Button);
  void PaintBox_GroupUsersMouseDown();
  void SpeedButton_UsersClick();
  void SpeedButton_GroupInfoClick();
  // The users panel's action on its hovered user.
  void DoUserListAction();
  void Pop_Set_RoomState_PassClick();
  // Stars for the student on podium 2.
  void VekButton_Book_Tool_6Click();
  // Columns of a voice meter (slot 0 the own voice) in a picture that wide.
  int32_t VoiceMeterWidth(int32_t Slot, int32_t PictureWidth);
  // The voice meters: the own voice, podium slots 1 and 2, each the left part of the
  // meter picture Image1 as wide as the level says. Slots 1 and 2 sit on the bottom
  // edge of their tiles' pictures, the own one on the tile of the own podium.
  vcl::TPaintBox *PaintBox_Voice_Local = nullptr, *PaintBox_Voice_1 = nullptr, *PaintBox_Voice_2 = nullptr;
  vcl::TImage* Image1 = nullptr;
  void BuildVoiceMeters();
  void PlaceVoiceMeters();
  void PaintBox_Voice_LocalPaint();
  void PaintBox_Voice_1Paint();
  void PaintBox_Voice_2Paint();
  void PaintVoiceMeter(vcl::TPaintBox& Box, int32_t Slot);
  void PaintBox_Book_Board_LeftPaint();
  void LoadCourseFile(int32_t DocumentId);
  // The converted document's reply: status, page count, page addresses.
  void CourseFileLoaded(bool Ok, const std::vector<std::string>& Lines);
  void ShowCourseFilePage();
  void GotoCourseFilePage(int32_t Page);
  void VekImageButton_ForwardClick();
  void VekImageButton_BackClick();
  // The teaching plan's item with a page file.
  void OpenTeachplanItem(const std::string& PageFileUrl);
  void TeachplanItemLoaded(bool Ok, const std::vector<std::string>& Lines);
  // A JPEG picture becomes a one-page course file on the board.
  void UploadBoardPicture(const std::string& Jpeg);

  // ---- the status strip over the transcripts: who may enter and chat, which
  // transcript shows, the own hand
  vcl::TPaintBox* PaintBox_Serder = nullptr;
  // Image_RoomState_Open/Member/Close, then Image_RoomOperation_Open/Member/Close.
  std::array<vcl::TImage*, 6> RoomStateImages{};
  // Image_MsgAllow_All/None/Member, then Image_MsgOperation_All/None/Member.
  std::array<vcl::TImage*, 6> MsgAllowImages{};
  vcl::TImage *Image_ShowMessage_All = nullptr, *Image_ShowMessage_Teacher = nullptr;
  TVekButton *VekButton_Handup = nullptr, *VekButton_TeacherRce = nullptr, *VekButton_All_Rec = nullptr;
  void BuildStatusStrip();
  void PaintBox_SerderPaint();
  void UpdateRoomStatusIcons();
  void VekButton_TeacherRceClick();
  void VekButton_All_RecClick();
  void Image_ShowMessage_AllClick();
  void Image_ShowMessage_TeacherClick();
  void VekButton_HandupClick();
  // The own user's menu: profile, space, mood, automatic answer, what to accept,
  // going off line, leaving the room, a new room.
  QMenu* PopupMenu_UserInfo = nullptr;
  QAction *Edit_Personal_Info = nullptr, *Enter_My_Space = nullptr, *Edit_SelfContent_Info = nullptr,
          *Popmenu_Auto_Reply = nullptr, *Popmenu_AcceptChat = nullptr, *Popmenu_AcceptPub = nullptr,
          *Popmenu_OffLine = nullptr, *UptoParentRoom1 = nullptr, *CreateNewRoom2 = nullptr;
  QToolButton* SpeedButton_UserInfo = nullptr;
  void SpeedButton_UserInfoClick();
  void PopupMenu_UserInfoPopup();
  void Popmenu_Auto_ReplyClick();
  TForm_Auto_Reply* AutoReplyDialog = nullptr;  // made on first use, the frame its parent
  // Leaves the room for the room list.
  void UptoParentRoom1Click();
  // Every second: the frame laid out again.
  void Timer2Timer();
  rtl::TTimer Timer2;

  // ---- what the teacher shows besides the textbook: web pages, pictures, course files
  void BuildShareTools();
  void VekButton_Book_Tool_3Click();
  void VekButton_shareClick();
  void Edit_ShareKeyDown(int Key);
  void PopupMenu_SharePopup();
  void ShareHistoryItemClick(size_t Index);
  void Pop_btn_ShareHistory_ClearClick();
  void Pop_btn_ShareFIleClick();
  void SpeedButton_WebToBoardClick();
  void VekButton_Book_Tool_4Click();
  void N13Click() {}
  // Ends a running desktop share and resets its button and panel.
  void EndDesktopShare();
  std::string ShareUrl;
  // Newest first, one title for each address.
  std::vector<std::string> ShareHistoryUrls, ShareHistoryTitles;
  QMenu* PopupMenu_Share = nullptr;
  QMenu* Pop_ShareHistory = nullptr;  // "共享记录"
  QMenu* PopupMenu_Question = nullptr;
  // The picture chooser; unset, the desktop's open dialog. Filter as "name|*.a;*.b".
  std::function<bool(const std::string& Filter, std::string& FileName)> ChoosePictureFile;
  // The course-file chooser of a room: its result code, Link a chosen link; unset,
  // the file picker's window.
  std::function<int32_t(int32_t RoomId, std::string& Link)> SelectCourseFile;

  int32_t BoardPageWidth = 0, BoardMargin = 1;
  TCoursePages CoursePages;
  // Page downloads started and not yet answered (cards, plans, course files).
  int32_t DownloadsPending = 0;
  // The star chooser; unset, the wave-device form's.
  std::function<int32_t(const std::string& Name, int32_t Given)> ChooseStars;

  // ---- tools
  void Timer_IcmpTimer();
  void VekImageButton_ShareScreenClick();
  void ScreenShareStopped();
  // A podium tile's buttons.
  bool PodiumRoom();
  void VideoToolStep(int32_t Slot);
  void VideoToolLock(int32_t Slot);
  void VideoToolAudio(int32_t Slot);
  void VideoToolVideo(int32_t Slot);
  void VideoToolFull(TFrameVideoTool& Tile);
  // Every 500 ms: the tiles' voice levels and pictures, the hand-up blink.
  void TimerShowTimer();
  int32_t BlinkPhase = 1;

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
  bool LogOutAsked = false;
  bool InService = false;  // logged in since the last log-out
  int32_t SavedUserId = 0;
  TUserRecord OwnUserRecord;
  int32_t DockWidth = 210;
  int32_t ClientStyle = 0;  // the edition's style code, set by the host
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

  // ---- chat (the transcripts on Panel_Rec, the send box on Panel_Send)
  TEditPanel* TranscriptAll = nullptr;
  TEditPanel* TranscriptTeacher = nullptr;
  TEditPanel* SendBox = nullptr;
  bool ShowTeacherTranscript = false;
  // Private conversations; made with the client.
  std::unique_ptr<TFormChatUsers> ChatUsers;
  // Where private lines are kept; the host sets it (none: not kept).
  TChatHistory* ChatHistory = nullptr;
  // The automatic answer to private messages (the host's dialog keeps its text).
  bool AutoReplyOn = false;
  std::string AutoReplyText;
  // The "accept private chat" and "accept room chat" menu checks.
  bool AcceptChatChecked = true, AcceptPubChecked = true;

  // ---- user lists and the side panels
  QWidget* Panel_Left;
  QWidget* Panel_Room_Client;
  QWidget* Panel_Right;
  QWidget* Panel_Client;
  QWidget* Panel_Record_Client;
  QWidget* Panel_Users_InRoom;
  QWidget* Panel_Webbrowser;
  QWidget* Panel_Teachers;
  QWidget* Panel_Friend;
  QWidget* Panel_GroupList;
  QWidget* Panel_OtherUsers;
  QWidget* Panel_CurrentUser;
  QWidget* Panel_Users;
  QWidget* Panel_HandUp;
  QWidget* Panel_Group_Users;
  QTreeWidget* ListView_Users;
  QTreeWidget* ListView_Friend;
  QTreeWidget* ListView_Teachers;
  QTreeWidget* ListView_Current;
  TFrame_UserList* Frame_UserList_GroupUsers;
  TFrame_UserList* Frame_UserList_HandUp;
  // The docked users and teaching-plan panels; made with the client.
  TFormUserList* UserListPanel = nullptr;
  TFormTeachplan* TeachPlanPanel = nullptr;
  bool RecordClientShown = false;

  std::string BookWebLink;  // where the book web pane is
  // The local course folder the program runs on (saved pages), and the client site
  // with a trailing "/".
  std::string LocalCourseFolder, ClientWebRoot;

  // ---- panels
  QWidget* Panel_Hint;
  // The hint's text, centred; over it the reconnect picture after a lost connection.
  vcl::TPaintBox* PaintBox_hint = nullptr;
  vcl::TImage* Image_Reconnect = nullptr;
  void PaintBox_hintPaint();
  QWidget* Panel_Rec;
  QWidget* Panel_Send;
  QWidget* Panel_Client_Book;
  QWidget* Panel_Book_Client;
  QWidget* Panel_Book_Web;
  QWidget* Panel_Book_Board;
  QWidget* Panel_Book_ShareScreen;
  QWidget* Panel_Video_Big;
  // The podium tiles FrameVideoTool1..3, bound to slots 1..3.
  std::array<TFrameVideoTool*, 3> VideoTiles{};
  vcl::TPaintBox* PaintBox_Book_Board;
  QLineEdit* Edit_Board;
  // The teacher's scroll bar of a page taller than the board, in its panel at the
  // board's right edge; the board shows it and sends where it stands.
  QWidget* Panel_VekScrollbar_BlackBoard = nullptr;
  QScrollBar* VekScrollbar_BlackBoard = nullptr;
  // The scroll bar at the board pane's edge, for the pane's size.
  void LayoutBoardPane();
  void Panel_VekScrollbar_BlackBoardResize();
  // The teacher's shared screen as the room session draws it.
  vcl::TPaintBox* PaintBox_Book_ShareScreen1 = nullptr;
  void Panel_Book_ShareScreenResize();
  void PaintBox_Book_ShareScreen1Paint();
  std::unique_ptr<TBlackBoard_Class> BlackBoard;
  bool ShareButtonDown = false;

  rtl::TTimer TimerShow, Timer6, Timer_Icmp;

  // ---- a room lost and entered again
  // The room's session ended by itself: the user is told, and the room is entered
  // again every ReEnterMs until it lets the user in, ReEnterMostTries times at most.
  int ReEnterMs = 5000, ReEnterMostTries = 24;
  void RoomLost();
  void SentOutOfRoom();
  void TimerReEnterTimer();
  void StopReEntering();
  rtl::TTimer TimerReEnter;
  std::string ReEnterUrl;  // the room being entered again; empty when none
  int ReEnterTries = 0;

  // ---- conversation hooks: the conversation window's events and user notices
  // A notice of the client core, a conversation pane or a transcript: to the user's
  // pane, or an answer link's call to the client core.
  void RouteUserNotice(int32_t Type, const std::string& Text, int32_t UserId);
  // The conversation window's own events: 11 its room link, 12 a friend deleted.
  void HandleInvitationAction(QObject* Sender, int32_t Code);
  // The user's record (null when unknown); Profile gets the stored profile.
  const TUserRecord* GetUserProfile(int32_t UserId, TUserProfile& Profile);
  // The own user is one of the client core's teachers.
  bool OwnUserIsTeacher();
  void RepaintUserVideoIcons(int32_t UserId);
  // The lists' video column: a camera beside each user of a running video
  // conversation, white beside the others; the users list's column stays plain.
  vcl::TPaintBox *PaintBox_Friend_Video_Icon = nullptr, *PaintBox_Users_Video_Icon = nullptr,
                 *PaintBox_Teachers_Video_Icon = nullptr, *PaintBox_Current_Video_Icon = nullptr;
  std::vector<vcl::TPaintBox*> VideoIconBoxes;
  QImage Image_Video_Icon;
  void PaintBox_Friend_Video_IconPaint();
  void PaintBox_Users_Video_IconPaint();
  void PaintBox_Teachers_Video_IconPaint();
  void PaintBox_Current_Video_IconPaint();
  void ListView_FriendCustomDraw();
  // A press at X, Y in a list's column (Y in the list's rows): the row's user is
  // selected as on the list; a right click on another user opens his menu.
  void PaintBox_Users_Video_IconMouseDown(QTreeWidget* List, Qt::MouseButton Button, int X, int Y);

  // ---- the room's administration menu, the frame's own menu, media with a user
  QMenu* PopupMenu_Group;
  QAction *Pop_Clear_ClassUsers, *Pop_Set_Room_HandUp, *Pop_Set_Room_HandDown, *Pop_Set_Room_HandClear;
  QMenu *Pop_Set_Room_State, *Pop_Set_Room_AllowTalk, *Pop_Set_Room_AllowRec;
  QAction *Pop_Set_Room_State_Open, *Pop_Set_Room_State_Select, *Pop_Set_Room_State_Close;
  QAction *Pop_Set_Room_AllowRec_Open, *Pop_Set_Room_AllowRec_Close;
  // The talk permissions by tag: 0 everybody, 1 the teacher only, 2 members.
  std::array<QAction*, 3> Pop_Set_Room_AllowTalk_Items{};
  // The room-state and chat-permission icons' menus.
  QMenu *PopupMenu_Room_State, *PopupMenu_Msg_Allow;
  std::array<QAction*, 3> Pop_Set_RoomState_Items{}, Pop_Set_MsgAllow_Items{};
  QAction* Pop_Set_RoomState_Pass;
  QMenu* PopupMenu_ChatInfo;
  QAction *PopM_Login, *PopM_Lock_User, *PopM_OpenSysRecord, *PopM_CloseSysRecord, *PopM_OpenLesson_Sync,
      *PopM_CloseLesson_Sync, *PopM_PlayVideoRecord, *PopM_OpenVideoCap, *PopM_CloseVideoCap, *PopM_StopVideoSend,
      *PopM_StopVideoRecieve, *PopM_StopAudioSend, *PopM_StopAudioRecieve, *PopM_AddF;
  // The buttons that open the frame's own menu and the room's administration menu.
  QToolButton *SpeedButton_ChatInfo, *SpeedButton_Group_Admin;
  void SpeedButton_ChatInfoClick();
  void SpeedButton_Group_AdminClick();
  void PlaceMenuButtons();
  void PopupMenu_GroupPopup();
  void PopupMenu_ChatInfoPopup();
  void Pop_Clear_ClassUsersClick();
  void SetRoomState(int32_t State);
  void Pop_Set_Room_AllowTalkClick(int32_t Tag);
  void Pop_Set_Room_AllowRec_OpenClick();
  void Pop_Set_Room_AllowRec_CloseClick();
  void Pop_Set_Room_HandUpClick();
  void Pop_Set_Room_HandDownClick();
  void Pop_Set_Room_HandClearClick();
  // A click at X on the hand-up list's header, Width wide.
  void PaintBox_HandUpMouseDown(int32_t X, int32_t Width);
  void PopM_AddFriendClick();
  void PopM_PlayVideoRecordClick();
  void PopM_OpenLesson_SyncClick();
  void PopM_CloseLesson_SyncClick();
  void PopM_OpenVideoCapClick();
  void PopM_CloseVideoCapClick();
  // The own menu's stops, with every user.
  void PopM_StopVideoSendClick();
  void PopM_StopVideoRecieveClick();
  void PopM_StopAudioSendClick();
  void PopM_StopAudioRecieveClick();
  void Pop_Group_RefreshClick();
  // The class members list's menu: refresh for everyone; invitations and messages to
  // the members for a teacher only.
  QMenu* PopupMenu_Group_Admin = nullptr;
  QAction *Pop_Group_Refresh = nullptr, *Pop_Group_Invite = nullptr;
  QMenu* Pop_Group_Msg = nullptr;
  QAction *Pop_Group_Msg_Online = nullptr, *Pop_Group_Msg_All = nullptr;
  void PopupMenu_Group_AdminPopup();
  void Edit_SelfContent_InfoClick();
  void CreateNewRoom1Click();
  // The other user's media items, on the selected user of the active list.
  void PM_StartVideoClick();
  void PM_CloseVideoClick();
  void PM_StartAudioClick();
  void PM_CloseAudioClick();
  void PM_StopVideoClick();
  void PM_StopAudioClick();
  void PM_StartVideoChatClick();
  void PM_CancelVideoChatClick();
  void PM_StopVideoChatClick();
  void PM_ContinueVideoClick();
  // The product's video service, with a trailing "/"; the host sets it.
  std::string VideoServiceUrl;
  // When the room session of the present room began.
  rtl::TDateTime RoomSessionStart = 0;

  // ---- the record control strip, the podium buttons, the big video, the own icon
  // A recording played in the room: pause, play, ten steps back or forward, a bar.
  void VekButton_PauseClick();
  void VekImageButtonPlayClick();
  void VekImageButtonPauseClick();
  void VekImageButton2Click();
  void VekImageButton3Click();
  void VekScrollbarPlayProgressMouseDown();
  void VekScrollbarPlayProgressMouseUp(int32_t Position);
  int32_t PlayProgressTag = 0;  // 1 while the bar is dragged
  QWidget* PanelRecordControl;
  QWidget* PanelChatShort;
  vcl::TPaintBox* PaintBoxChatShort;
  void UpdateRecordControls();
  // The podium tiles' buttons as the room and the own rights allow.
  void UpdatePodiumButtons();
  // The big video: the slot its panel shows.
  void SpeedButton_BigVideoClick(int32_t Slot);
  void VekImageButtonCloseBigClick();
  int32_t BigVideoSlot = 1;
  // The room's exit bar under the podiums: the own hand, the exit, and the counts of
  // users and raised hands, which open the users panel on that page.
  QWidget* Panel_ExitButton;
  TVekImageButton *VekImageButtonHandup, *VekImageButton_Exit;
  vcl::TPaintBox *ImageUsers, *PaintBoxUsers, *ImageHandup, *PaintBoxHandup;
  void BuildExitBar();
  void PaintBox_ExitButtomPaint();
  void VekImageButtonHandupClick();
  void UpdateHandupCount();
  void PaintBoxUsersPaint();
  void PaintBoxHandupPaint();
  void ImageUsersClick();
  void ImageHandupClick();
  // The hint of a podium's picture: who is there, for a user above level 15.
  std::string PodiumHint(int32_t Slot);
  // The own avatar at X, Y; while the conversation window's blink runs, the waiting
  // partner's, shown in its "on" phase only. False when there is none to draw.
  bool DrawOwnUserIcon(QPainter& Canvas, int32_t X, int32_t Y);

  // ---- the board's input and the short chat bar
  // The own pen: the own podium slot, 0 on none; the teacher on podium 1 operates.
  int32_t OwnPen = 0;
  bool BoardOperator = false;
  void UpdateBoardPen();
  void PaintBox_Book_BoardMouseDown(int32_t X, int32_t Y);
  void PaintBox_Book_BoardMouseMove(int32_t X, int32_t Y);
  void PaintBox_Book_BoardMouseUp(int32_t X, int32_t Y);
  void VekButton_Blackborad_ClearClick();
  void VekButton_BlackBoard_UnDoClick();
  void VekButton_BlackBoard_ReDoClick();
  void VekImageButton_TextClick();
  void VekImageButton_ClearClick();
  // The text caret's keys: Enter and Escape end the text, Backspace deletes the last
  // character on every board; true when the key was taken.
  bool Edit_BoardKeyDown(int Key);
  void Edit_BoardExit();
  // The pens' icons; the teacher's lies over the board and draws on it.
  vcl::TImage *ImageMouseIcon1 = nullptr, *ImageMouseIcon2 = nullptr, *ImageMouseIcon3 = nullptr;
  void ImageMouseIcon1MouseDown(int32_t X, int32_t Y);
  void ImageMouseIcon1MouseMove(int32_t X, int32_t Y);
  void ImageMouseIcon1MouseUp(int32_t X, int32_t Y);
  void PaintBox_Book_BoardPaint();
  vcl::TPaintBox *PaintBox_Book_Board_Left = nullptr, *PaintBox_Book_Board_Right = nullptr;
  TVekImageButton* VekImageButtonShowMessage = nullptr;
  void PaintBoxChatShortPaint();
  void Timer_BlackBoradTimer();
  void Timer_BlackBoardDrawerTimer();
  void TimerChatShortTimer();
  rtl::TTimer Timer_BlackBorad, Timer_BlackBoardDrawer, TimerChatShort;

  // ---- the frame's hints, the application's deactivation, keys and clicks that
  // lead elsewhere
  // The buttons' hints and the share menu's captions from the interface texts.
  void SetToolHints();
  // The program lost the focus: the docked side panels step back.
  void ApplicationDeactivate();
  // A key in a transcript other than End, Home or an arrow moves the typing to the
  // send box; true when the key was taken.
  bool TranscriptKeyDown(int Key);
  // A speaker's account clicked in a transcript: that user's menu opens.
  void ShowUserMenuByName(const std::string& Name);
  // A press on a user list at Pos (list coordinates): a double click opens the
  // conversation with the user of the row.
  void ListView_UsersMouseDown(QTreeWidget* List, Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos);
  // The share menu's items.
  QAction *Pop_btn_ShareFIle = nullptr, *Pop_btn_ShareHistory_Clear = nullptr;

  // ---- events to the host
  std::function<bool(int32_t Kind)> OnOpenChatInput;
  // 8 the room was left, 9 the connection was lost, 7 a link to follow, 12 the room
  // lost was entered again by itself. Event 9's text
  // is kServiceLost when the class's service went while the user was in it (the user is
  // told to log in again), empty after a log-out or a log-in that did not get through.
  std::function<void(int32_t Code, const std::string& Text)> OnFrameEvent;
  static constexpr const char* kServiceLost = "service lost";
  std::function<void(const TBookState& State)> OnConBook;
  std::function<void(void* Sender, const std::string& Text)> OnLog;

 private:
  void ShowConnectingState();
  void ShowConnectedState();
  void BuildHintPanel();
  void BuildChatPanels();
  void HookInputEvents();
  void BuildSendButton();
  void BuildVideoIconColumns();
  void PaintVideoIconColumn(QTreeWidget* List, vcl::TPaintBox* Box);
  void ListView_FriendCustomDrawSubItem(QTreeWidget* List, vcl::TPaintBox* Box, QTreeWidgetItem* Item);
  void BuildAdminMenus();
  void BuildRoomStrip();
  void BuildBoardInput();
  void BuildHandupPopup();
  void BuildListCaptions();
  void ArrangeLobbyLists();
  void BindVideoTool(TFrameVideoTool& Tile, int32_t Slot, const std::string& Title);
  void RaiseConBook(const TBookState& State);
  void ShowBookPane();
  void BuildBookArea();
  void BuildBoardScroll();
  void BuildShareScreenPane();
  // The lobby lists' headers and every menu of the frame drawn in its own look.
  void HookListHeader(QTreeWidget* List);
  void ApplyMenuLook();
  void BuildChatToolBar();
  void PaintBookTextbook();
  void CommonTextbookStep();
  void ScheduleBoardPage();
  void LoadBoardPage();
  void BoardPageLoaded(THttpThread* Thread);
  void WriteRoomLine(TRichEdit_Links& Edit, const std::string& Text, const std::string* RichText,
                     const TUserRecord& FromUser, int32_t Kind, bool Main);

  void ShowCoursePages(const TCoursePages& Pages);
  void DownloadLines(const std::string& Url,
                     std::function<void(bool Ok, const std::vector<std::string>& Lines)> Done);
  void CollectOtherUsersItem(TOtherUsersItem Item, const std::string& Caption);
  void CollectSeparator();
  const TUserRecord* OtherUsersTarget();
  QTreeWidget* MakeUserList(QWidget* Parent, const char* Name, int32_t Tag);
  QTreeWidget* ListOfTag(int32_t Tag) const;
  void BuildSidePanels();

  void MakeRecordPane();
  void SendMixedVoice(audio::TWaveHdr& Block);

  bool lobbyLayout_ = true;
  bool bookLayoutBusy_ = false;
  QObject* bookAreaWatcher_ = nullptr;
  // The devices' threads reach the client through this, while it lives.
  std::mutex voiceLock_;
  TClientClass* voiceClient_ = nullptr;
  TLessonAudioMixer voiceMixer_{[this](audio::TWaveHdr& Block) { SendMixedVoice(Block); }};
  std::mutex shortChatLock_;
  std::vector<TBackUpMessageRec> shortChat_;

  // Transfers and calls that outlive the frame find it gone.
  std::shared_ptr<TFrame_Chat_Client*> alive_ = std::make_shared<TFrame_Chat_Client*>(this);
};

}  // namespace vizu
