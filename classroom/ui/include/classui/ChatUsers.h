#pragma once
// The window of private conversations: on the left the current conversations
// (newest first) and the friends (on-line first), on the right a header about the
// selected partner and that partner's pane. Stays on top, closes when it loses the
// focus, and only hides: panes go on taking messages while it is away.
#include <QImage>
#include <QSplitter>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classui/ChatContent.h"
#include "foundation/VekButton.h"
#include "rtl/Timer.h"
#include "transport/UserRecords.h"
#include "vcl/Controls.h"

namespace vizu {

class TFormChatUsers : public QWidget {
 public:
  explicit TFormChatUsers(QWidget* Owner = nullptr);
  ~TFormChatUsers() override;

  void ShowFriendChats();
  void ShowRecentChats();
  void OpenUserChat(const TUserRecord& User);
  // The user's pane, made when there is none; the window stays as it is.
  TFrameChatContent* GetUserChatPane(const TUserRecord& User);
  // The friends are Friends[1 .. Count] (the client keeps them from 1). A call made
  // while one runs further down the stack leaves its list to that call, which takes
  // it up when it is done.
  void SetFriendList(const std::vector<TUserRecord>& Friends, int Count);

  int FindConversation(const TUserRecord& User) const;
  int FindFriend(const TUserRecord& User) const;
  void AddConversation(const TUserRecord& User);
  void AddFriend(const TUserRecord& User);
  void UpdateFriend(int Index, const TUserRecord& User);
  void DeleteConversation(int Index);
  void DeleteFriend(int Index);
  void SelectConversation(int Index);
  void SelectFriend(int Index);
  void ShowConversationsPage();
  void ShowFriendsPage();
  void LayoutConversationList();
  void LayoutFriendList();
  void ConfirmDeleteConversation(TVekImageButton* Button);
  void ConfirmDeleteFriend(TVekImageButton* Button);
  void TimerCheckFlashUserTimer();
  void VekPaintBoxLeftPaint();
  void FormClose();

  // The display name a list shows: the nickname, else the true name, else the
  // account, cut to 60 bytes on a character.
  static std::string EntryName(const TUserRecord& User);
  // "_12" for the guest -12.
  static std::string IdText(int32_t UserId);

  std::vector<TVekImageButton*> ConvButtons;
  std::vector<TUserRecord> ConvUsers;
  std::vector<TFrameChatContent*> ConvPanes;
  std::vector<TVekImageButton*> FriendButtons;
  std::vector<TUserRecord> FriendUsers;
  int ListHeight = 0;
  int ConvThumb = 500, ConvContent = 0, ConvOffset = 0, ConvThumbTop = 0;
  bool ConvScrollVisible = false;
  int ConvDragY = -1, ConvDragOffset = 0;  // where a drag of the thumb began, -1 for none
  int OnlineFriends = 0;
  int FriendThumb = 500, FriendContent = 0, FriendOffset = 0, FriendThumbTop = 0;
  bool FriendScrollVisible = false;
  int FriendDragY = -1, FriendDragOffset = 0;
  int CurConv = -1;
  int CurFriend = -1;
  bool Busy = false;
  int32_t RoomLinkId = 0;
  int32_t DeleteFriendId = 0;

  std::function<void(int32_t PeerId, TRichEdit_Links* Edit, int Flag)> OnSend;
  std::function<void(int Kind, const std::string& Name, void* Data)> OnInvitationAction;
  std::function<void(QObject* Sender, int Code)> OnEvent;  // 11 room link, 12 delete a friend
  std::function<const TUserRecord*(int32_t UserId, TUserProfile& Profile)> OnGetUser;
  std::function<void(const std::string& Text)> OnLinkClick;

  // The unread conversations, for the main window's blinking log-in icon: the first
  // partner with unread messages (user id 0 when none), all their names joined by
  // ", ", and the icon's blink state, which only the main window changes.
  TUserRecord FlashChatUser;
  std::string FlashChatUserNames;
  int32_t FlashChatUserState = 0;

  // Avatars: the list index of an avatar code and the list's picture of an index.
  // The avatar list is its own part; until it is set every entry has none.
  std::function<int(int32_t IconId)> AvatarIndex;
  std::function<QImage(int Index)> AvatarPicture;

  QSplitter* Splitter1;
  QWidget* PanelLeft;
  QWidget* PanelLeft_Top;
  TVekImageButton* VekImageButton_Current;
  TVekImageButton* VekImageButton_Friend;
  QWidget* PanelCurrent;
  QWidget* PanelFriend;
  // Each list's area under its entries (the blinking entries are marked there), and
  // its scroll track and thumb at the right edge, shown when the entries overflow.
  vcl::TPaintBox* VekPaintBoxLeft;
  vcl::TPaintBox* VekPaintBoxFriend;
  vcl::TImage* ImageScrollBack;
  vcl::TImage* ImageScrollBar;
  vcl::TImage* ImageScrollBackFriend;
  vcl::TImage* ImageScrollBarFriend;
  QWidget* PanelClient;
  QWidget* PanelTop;
  vcl::TPaintBox* PaintBoxTop;
  TVekImageButton* VekImageButtonMin;
  TVekImageButton* VekImageButtonMax;
  TVekImageButton* VekImageButtonClose;
  QWidget* PaneContent;
  TVekImageButton* VekImageButtonDeleteUser;
  rtl::TTimer TimerCheckFlashUser;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  TUserRecord EntryCopy(const TUserRecord& User) const;
  TVekImageButton* MakeEntry(const TUserRecord& Copy, QWidget* Parent, const std::string& Name);
  void SetEntryHint(TVekImageButton* Button, const TUserRecord& Copy);
  void UpdateEntryPictures(const TUserRecord& User, TVekImageButton* Button, bool ScrollShown, int Width);
  QImage RenderEntryPicture(const TUserRecord& User, int W, int Grey, QColor Text) const;
  // One list's widgets and scroll state; the conversations and the friends each have one.
  struct TListScroll {
    std::vector<TVekImageButton*>& Buttons;
    const std::vector<TUserRecord>& Users;
    QWidget* Area;
    vcl::TPaintBox* Box;
    vcl::TImage *Track, *Bar;
    int &Thumb, &Content, &Offset, &ThumbTop;
    bool& ScrollVisible;
    int &DragY, &DragOffset;
    bool HideOutside;
  };
  TListScroll ConvScroll();
  TListScroll FriendScroll();
  void Layout(const TListScroll& List);
  void MakeScrollPictures(QWidget* Area, vcl::TPaintBox*& Box, vcl::TImage*& Track, vcl::TImage*& Bar,
                          bool Conversations);
  void TrackMouseDown(const TListScroll& List, int Y);
  void ThumbMouseDown(const TListScroll& List, int Y);
  void ThumbMouseMove(const TListScroll& List, int Y);
  void ThumbMouseUp();
  void ApplyFriendList(const std::vector<TUserRecord>& Friends, int Count);
  void MoveFriend(int From, int To);
  void LayoutHeader();
  void PaintBoxTopPaint();
  void PaintBoxTopMouseDown(int X, int Y);
  void Bring();

  std::vector<bool> friendMarks_;
  QRect roomLinkRect_;
  bool pendingList_ = false;
  std::vector<TUserRecord> pendingFriends_;
  int pendingCount_ = 0;
};

}  // namespace vizu
