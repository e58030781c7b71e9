// The frame answers the conversation window: user notices go to the partner's pane,
// answer links become calls to the client core, and the window asks the frame for
// records and profiles.
#include <QTreeWidget>

#include "classframe/ChatFrame.h"
#include "classlogic/FrameMenus.h"
#include "classui/ChatContent.h"
#include "classui/ChatUsers.h"
#include "vcl/Controls.h"

namespace vizu {

// Turns notices and window actions into calls on the client. RouteUserNotice lets RouteOfNotice
// decide from the notice type, the teacher role and AcceptChatChecked, then carries the route out
// in order: partner's pane, chat window, client call, repaint and sort. HandleInvitationAction and
// GetUserProfile serve the conversation window. OwnUserIsTeacher goes by the own id being in
// TeacherList, not by a level.
bool TFrame_Chat_Client::OwnUserIsTeacher() {
  if (!Client) return false;
  for (const TUserRecord& t : Client->TeacherList)
    if (t.UserId == Client->OwnUser.UserId) return true;
  return false;
}

// The user id is ignored, since each of the three boxes is repainted whole.
void TFrame_Chat_Client::RepaintUserVideoIcons(int32_t) {
  for (vcl::TPaintBox* box : {PaintBox_Friend_Video_Icon, PaintBox_Teachers_Video_Icon, PaintBox_Current_Video_Icon})
    box->update();
}

void TFrame_Chat_Client::RouteUserNotice(int32_t Type, const std::string& Text, int32_t UserId) {
  if (!Client) return;
  TUserRecord user;
  // A user who is not found still gets a record that holds only the id, so that a pane can be
  // asked for.
  if (const TUserRecord* found = Client->FindUser(UserId)) user = *found;
  user.UserId = UserId;
  const TNoticeRoute route = RouteOfNotice(Type, OwnUserIsTeacher(), AcceptChatChecked);
  // The id travels inside the pointer argument. It is a number, not an address, and must not be
  // dereferenced.
  if (route.ToPane && ChatUsers)
    ChatUsers->GetUserChatPane(user)->HandleEvent(Type, Text, reinterpret_cast<void*>(intptr_t{UserId}));
  if (route.OpenChat && ChatUsers) {
    Client->RequestProfile(UserId);
    ChatUsers->OpenUserChat(user);
  }
  TVideoChat& media = Client->VideoChat;
  switch (route.Call) {
    case TNoticeCall::None: break;
    case TNoticeCall::StartVideoReceive: media.StartVideoReceive(UserId, route.Code); break;
    case TNoticeCall::StopVideoReceive: media.StopVideoReceive(UserId, route.Code); break;
    case TNoticeCall::StopVideoSend: media.StopVideoSend(UserId, route.Code); break;
    case TNoticeCall::StartAudioReceive: media.StartAudioReceive(UserId, route.Code); break;
    case TNoticeCall::StopAudioReceive: media.StopAudioReceive(UserId, route.Code); break;
    case TNoticeCall::StopAudioSend: media.StopAudioSend(UserId, route.Code); break;
    case TNoticeCall::AnswerVideoChat: media.AnswerVideoChat(UserId, route.Code); break;
    case TNoticeCall::EndVideoChat: media.EndVideoChat(UserId, route.Code); break;
    case TNoticeCall::AcceptFriend: Client->AcceptFriend(UserId); break;
    case TNoticeCall::RefuseFriend: Client->RefuseFriend(UserId); break;
  }
  // EndAtOnce skips only the repaint and the sort. The pane, the window and the client call have
  // had their turn by now.
  if (route.EndAtOnce) return;
  RepaintUserVideoIcons(UserId);
  // The current list sorts again in its own order.
  ListView_UsersColumnClick(ListView_Current, UsersSortColumn);
}

void TFrame_Chat_Client::HandleInvitationAction(QObject* Sender, int32_t Code) {
  // Only the frame's own conversation window is answered, so the sender is compared before its
  // fields are read.
  if (!ChatUsers || Sender != ChatUsers.get()) return;
  // Code 11 hides the window even when the partner is in the own room, and only the page event is
  // left out then. Code 12 deletes a friend, with id 0 meaning that none was chosen.
  if (Code == 11) {
    ChatUsers->hide();
    const int32_t room = ChatUsers->RoomLinkId;
    // The partner's room is entered through the page that invites into it.
    if (Client && room != Client->OwnUser.GroupId && OnFrameEvent)
      OnFrameEvent(7, ClientWebRoot + "NormalInvite/?id=" + std::to_string(room));
  } else if (Code == 12) {
    if (ChatUsers->DeleteFriendId != 0 && Client) Client->DeleteFriend(ChatUsers->DeleteFriendId);
  }
}

// An unknown user gives null, yet Profile is filled all the same. Without a client Profile keeps
// what the caller put there.
const TUserRecord* TFrame_Chat_Client::GetUserProfile(int32_t UserId, TUserProfile& Profile) {
  if (!Client) return nullptr;
  const TUserRecord* user = Client->FindUser(UserId);
  Client->RequestProfile(UserId);
  Profile = Client->GetProfile(UserId);
  return user;
}

}  // namespace vizu
