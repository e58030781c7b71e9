// The frame's classroom tools: hands, the teacher's hand-up popup, the users panel's
// actions, the room password, stars, the voice meters, the board's margins and the
// pages of course files and teaching plans.
#include <QBuffer>
#include <QImage>
#include <QMessageBox>

#include "classframe/ChatFrame.h"
#include "classlogic/FrameRules.h"
#include "classui/AvatarImages.h"
#include "classui/BlackBoard.h"
#include "classui/ChatContent.h"
#include "classui/ChatHistoryView.h"
#include "classui/ChatUsers.h"
#include "classui/FormUserList.h"
#include "classui/WaveDeviceSelect.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/HttpThreads.h"
#include "foundation/SiteCookies.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// Letters, digits, "_" and the 28 signs a room password may hold.
bool IsPasswordText(const std::string& Text) {
  static const std::string signs = "@~`!#$%^&*()-+=|{}[]:\";<>?,.";
  for (const char ch : Text) {
    // Bytes from 0x80 up, as in GBK text, are negative where char is signed, and std::isalnum is
    // undefined for those. Hence the cast.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '_' || signs.find(ch) != std::string::npos) continue;
    return false;
  }
  // An empty text passes, so the room's password can be set to nothing.
  return true;
}

std::vector<std::string> LinesOf(const rtl::TStringList& List) {
  std::vector<std::string> lines;
  for (int i = 0; i < List.Count(); ++i) lines.push_back(List[i]);
  return lines;
}

}  // namespace

// Sends the orders in list order. A value order carries only the user id, as text; a command
// carries both of its numbers.
void TFrame_Chat_Client::SendRoomOrders(const std::vector<TRoomOrder>& Orders) {
  if (!Client) return;
  for (const TRoomOrder& o : Orders) {
    if (o.IsValue)
      Client->SendRoomValue(o.Mac, "UID", std::to_string(o.Uid));
    else
      Client->SendRoomCommand(o.Mac, o.Uid, o.Vid);
  }
}

// ---- hands

void TFrame_Chat_Client::VekImageButton_HandUpClick() {
  if (!Client) return;
  Client->SendRoomValue(Client->IsOwnHandUp() ? "HandDown" : "HandUp", "UID", std::to_string(Client->OwnUser.UserId));
}

// The avatars' height.
int32_t TFrame_Chat_Client::HandupRowHeight() const { return AvatarImages().Height > 0 ? AvatarImages().Height : 32; }

// The popup closes on any click, before the client is looked at, so it also goes away when the
// session has ended. The row is then worked out from a copy of the hand list.
void TFrame_Chat_Client::PaintBoxHandupUserPopMouseDown(int32_t Y) {
  PaintBoxHandupUserPop->Tag = 0;
  PanelHandupUserPop->hide();
  if (!Client || !Client->RoomSession) return;
  SendRoomOrders(HandupPopupClick(Y, HandupRowHeight(), Client->RoomSession->CopyHandUpList(),
                                  Client->OwnUser.UserId, OwnLevel()));
}

void TFrame_Chat_Client::DoUserListAction() {
  if (!Client || !UserListPanel) return;
  // Code and id are copied before any dialog opens, because the panel's hover can change while a
  // message box is up.
  const int32_t code = UserListPanel->ActionCode, id = UserListPanel->HoverUserId;
  // Null when the user is no longer known. The cases that read the record test it first.
  const TUserRecord* u = Client->FindUser(id);
  switch (code) {
    case uaKick:
    case uaMenuKick: {
      // The nickname is preferred, with the user name as fallback; for an unknown user the
      // question shows no name.
      const std::string name = u ? (u->NickName.empty() ? u->UserName : u->NickName) : std::string();
      const int answer = rtl::Services().MessageBox(
          GetUiText(128, rtl::Gbk("确认把用户 ")) + name + GetUiText(129, rtl::Gbk(" 踢出教室吗？")),
          GetUiText(127, rtl::Gbk("提示")), rtl::mbOK | rtl::mbCancel);
      // Only OK sends the command, and it goes by id, so it needs no user record.
      if (answer == rtl::mrOk) Client->SendRoomCommand("Admin_UserLeave", id, 1);
      return;
    }
    case uaChat:
      if (u && ChatUsers) {
        Client->RequestProfile(id);
        ChatUsers->OpenUserChat(*u);
      }
      return;
    case uaSpace:
      if (u && OnFrameEvent)
        OnFrameEvent(1, ProductSiteUrl + "MyAccount/UserInfo.asp?membername=" + UrlEscape(u->NickName) +
                            "&Selfmembername=" + UrlEscape(Client->OwnUser.NickName));
      return;
    case uaAddFriend:
      Client->AddFriend(id);
      return;
    case uaHistory:
      // The file the conversation is written to is named by the user names: by the
      // nicknames the viewer would look for a file nobody writes.
      if (u && id > 0 && ChatHistory) {
        TForm_User_Chat_History viewer(this);
        ShowChatHistory(viewer, *ChatHistory, Client->OwnUser.UserId, Client->OwnUser.UserName, id, u->UserName);
      }
      return;
    case uaInvite:
      if (u) {
        // PM_PleaseComeClick takes no argument, so the target is left in this field before the
        // call.
        OtherUsersTargetId = id;
        PM_PleaseComeClick();
      }
      return;
    default:
      // The remaining codes are turned into room orders, which may be an empty list.
      SendRoomOrders(UserListAction(code, id, Client->OwnUser.UserId));
  }
}

// ---- the room password and stars

void TFrame_Chat_Client::Pop_Set_RoomState_PassClick() {
  // The present password is fetched first to fill the input box, then the new one is checked,
  // stored with the service and announced to the room. Each early return leaves the room untold.
  if (!Client) return;
  const std::string room = std::to_string(Client->OwnUser.GroupId);
  const std::string service = Endpoints.ChatServiceUrl + "/Mivo_ForIMClient/";
  rtl::TStringList list;
  HttpGetToList(service + "GetCurRoomPass.asp?Roomid=" + room, list, true);
  std::string password = list.Count() > 0 ? list[0] : std::string();
  // A reply that cannot be a password, such as an error line with spaces in it, or the word
  // "null", starts the box empty.
  if (!IsPasswordText(password) || password == "null") password.clear();
  // The text goes in and comes back through the same variable; cancelling ends here with nothing
  // stored.
  if (!rtl::Services().InputBox(rtl::Gbk("设置密码"), rtl::Gbk("请输入教室密码："), password)) return;
  if (!IsPasswordText(password)) {
    rtl::Services().MessageBox(rtl::Gbk("请输入英文字母或数字。"), "", rtl::mbOK);
    return;
  }
  // Twenty characters pass and 21 do not. Bytes can be counted as characters because the check
  // above has refused multi-byte text.
  if (password.size() > 20) {
    rtl::Services().MessageBox(rtl::Gbk("至多输入20个字符。"), "", rtl::mbOK);
    return;
  }
  // The password is a query value: "&" and "?" in it are escaped too.
  list.Clear();
  HttpGetToList(service + "SetCurRoomPass.asp?Roomid=" + room + "&Pass=" + UrlEscape(password), list, true);
  std::string reply = list.Count() > 0 ? list[0] : std::string();
  // Lowered so that "OK" and "Ok" count as success too.
  for (char& c : reply) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The room is told only of a password the service took.
  if (reply != "ok") return;
  Client->SendRoomCommand("RoomState", 0, 1);
  rtl::Services().MessageBox(rtl::Gbk("设置成功。"), "", rtl::mbOK);
}

// Stars go to whoever stands on podium 2. An empty podium, an unknown user or one without a
// display name ends the action quietly.
void TFrame_Chat_Client::VekButton_Book_Tool_6Click() {
  if (!Client) return;
  const int32_t id = Client->Video.GetSpeakerId(2);
  const TUserRecord* u = id > 0 ? Client->FindUser(id) : nullptr;
  const std::string name = id > 0 ? Client->GetUserDisplayName(id) : std::string();
  if (!u || u->UserId != id || name.empty()) return;
  // A count outside the range is brought to its nearer end: 7 becomes 5 and -1 becomes 0.
  const int32_t given = std::clamp<int32_t>(u->Stars, 0, 5);
  // ChooseStars, when set, takes the place of the built-in dialog. A result of 0 or less sends
  // nothing.
  const int32_t stars = ChooseStars ? ChooseStars(name, given) : ChooseRewardStars(name, given);
  // The key is "Star", the count its value.
  if (stars > 0) Client->SendRoomCommandEx("AddUserStar", id, "Star", std::to_string(stars));
}

// ---- meters and the board

int32_t TFrame_Chat_Client::VoiceMeterWidth(int32_t Slot, int32_t PictureWidth) {
  // Without a room or session the meter has no width, so nothing is drawn for it.
  if (!Client || !Client->RoomSession || Client->OwnUser.GroupId <= 0) return 0;
  return VoiceMeterColumns(Client->RoomSession->GetVoiceLevel(Slot), PictureWidth);
}

// Works out the margins again from the panel's size on each call and hands the page width, margin
// and visible height to the board.
void TFrame_Chat_Client::PaintBox_Book_Board_LeftPaint() {
  const TBoardMargins m = BoardMargins(Panel_Book_Board->width(), Panel_Book_Board->height());
  BlackBoard->ViewportHeight = Panel_Book_Board->height();
  // Compared before the field is overwritten; the answer is needed at the end.
  const bool changed = BoardPageWidth != m.PageWidth;
  BoardPageWidth = m.PageWidth;
  BlackBoard->SetDisplayWidth(m.PageWidth);
  BlackBoard->LeftMargin = m.Margin;
  BoardMargin = m.Margin;
  // The board fills what the two margins leave.
  const int w = Panel_Book_Board->width(), h = Panel_Book_Board->height();
  // The left box stands for all three: when it exists, the right one and the board's box are
  // expected too. A panel 1000 wide with margins of 100 gives a board of 800, and the width never
  // goes below 0.
  if (PaintBox_Book_Board_Left) {
    PaintBox_Book_Board_Left->setGeometry(0, 0, m.Margin, h);
    PaintBox_Book_Board_Right->setGeometry(w - m.Margin, 0, m.Margin, h);
    PaintBox_Book_Board->setGeometry(m.Margin, 0, std::max(0, w - 2 * m.Margin), h);
  }
  // The mode is reset only for a new page width; doing it on each paint would drop the mode in
  // use.
  if (changed) {
    BlackBoard->SetMode(0);
    UpdateBookTools();
  }
}

// ---- course files and teaching plans

void TFrame_Chat_Client::ShowCoursePages(const TCoursePages& Pages) {
  // Each way of opening pages ends here: course file, teaching plan and uploaded picture. The page
  // fields are set before the view is sent and the page loaded.
  CoursePages = Pages;
  PageUrl = Pages.PageUrl();
  SentPageUrl = PageUrl;
  ShowCourseFilePage();
}

void TFrame_Chat_Client::ShowCourseFilePage() {
  WebVisible = 2;
  // The bars and tools follow the board at once, also for a teacher whose class was
  // on the lesson: the language buttons go, the page buttons come.
  UpdateBookBars();
  PaintBookTextbook();
  // The board is shown and raised before the web panel goes, so there is no moment with neither of
  // them.
  Panel_Book_Board->show();
  Panel_Book_Board->raise();
  Panel_Book_Web->hide();
  SendBookView();
  LoadBoardPage();
}

void TFrame_Chat_Client::GotoCourseFilePage(int32_t Page) {
  // Pages count from 1. With a page count of 0 every page is refused, so nothing happens before a
  // file is open.
  if (Page < 1 || Page > CoursePages.PageCount) return;
  CoursePages.CurrentPage = Page;
  PageUrl = CoursePages.PageUrl();
  SentPageUrl = PageUrl;
  BlackBoard->SetMode(0);
  SendBookView();
  LoadBoardPage();
}

void TFrame_Chat_Client::VekImageButton_ForwardClick() {
  // On the last page this does nothing; there is no wrap to the first.
  if (CoursePages.CurrentPage < CoursePages.PageCount) GotoCourseFilePage(CoursePages.CurrentPage + 1);
}

void TFrame_Chat_Client::VekImageButton_BackClick() {
  if (CoursePages.CurrentPage > 1) GotoCourseFilePage(CoursePages.CurrentPage - 1);
}

// Returns at once; the lines arrive later in CourseFileLoaded.
void TFrame_Chat_Client::LoadCourseFile(int32_t DocumentId) {
  DownloadLines(Endpoints.UserServiceUrl + "/For_Office_Reader/GetFileContent/?ID=" + std::to_string(DocumentId),
                [this](bool Ok, const std::vector<std::string>& Lines) { CourseFileLoaded(Ok, Lines); });
}

void TFrame_Chat_Client::CourseFileLoaded(bool Ok, const std::vector<std::string>& Lines) {
  // Fewer than three lines is treated like a failed download. Lines that give no pages leave the
  // board as it was.
  if (!Ok || Lines.size() < 3) {
    rtl::Services().MessageBox("Please try again.", "", rtl::mbOK);
    return;
  }
  if (const auto pages = ReadCourseFilePages(Lines)) ShowCoursePages(*pages);
}

void TFrame_Chat_Client::OpenTeachplanItem(const std::string& PageFileUrl) {
  // Only levels above 7 open a plan for the class.
  if (!Client || OwnLevel() <= 7) return;
  // Both fields are set before the panel is updated, so the panel switches at once while the page
  // list is still loading.
  LessonSyncOn = true;
  WebVisible = 2;
  UpdateBookPanel();
  DownloadLines(PageFileUrl, [this](bool Ok, const std::vector<std::string>& Lines) { TeachplanItemLoaded(Ok, Lines); });
  if (Client->Video.IsScreenSharing()) ScreenShareStopped();
}

void TFrame_Chat_Client::TeachplanItemLoaded(bool Ok, const std::vector<std::string>& Lines) {
  // Lines are read only after a good download, so a failed transfer and an unreadable plan end in
  // the same message.
  const auto pages = Ok ? ReadTeachplanPages(Lines) : std::nullopt;
  if (!pages) {
    rtl::Services().MessageBox("Please try again.", "", rtl::mbOK);
    return;
  }
  ShowCoursePages(*pages);
}

void TFrame_Chat_Client::UploadBoardPicture(const std::string& Jpeg) {
  rtl::TMemoryStream stream;
  stream.Write(Jpeg.data(), static_cast<int64_t>(Jpeg.size()));
  // Writing leaves the position at the end of the stream, so it is set back for the upload to read
  // from the first byte.
  stream.SetPosition(0);
  rtl::TStringList reply;
  // Stays empty when the upload fails or brings no lines. Below, characters are taken off the
  // front until the text begins with "http" in either case: "ok http..." loses three, and a reply
  // without it is used up and counts as a failure.
  std::string url;
  if (HttpUploadStream(Endpoints.FileServiceUrl + "Tool/Client/Upload/", &stream, reply, "List0000", "board.jpg") &&
      reply.Count() > 0)
    url = reply[0].substr(0, reply[0].find_first_of("\r\n"));  // the reply's first line
  while (!url.empty() && rtl::LowerCase(url.substr(0, 4)) != "http") url.erase(0, 1);
  // A failed upload leaves the class on what it shows.
  if (url.empty()) {
    rtl::Services().MessageBox(rtl::Gbk("上传失败"), "", rtl::mbOK);
    return;
  }
  // The picture is wrapped as a course file of one page, so it is shown and sent to the class the
  // same way.
  TCoursePages one;
  one.Lines = {"1", "1", url};
  one.PageCount = 1;
  one.CurrentPage = 1;
  ShowCoursePages(one);
}

void TFrame_Chat_Client::DownloadLines(const std::string& Url,
                                       std::function<void(bool Ok, const std::vector<std::string>& Lines)> Done) {
  // The callback may run after the frame has gone, so it holds only a weak pointer and ends
  // without touching the frame when that is dead or cleared.
  std::weak_ptr<TFrame_Chat_Client*> alive = alive_;
  // Raised before the thread starts and lowered in the callback, before Done, so Done already sees
  // the count without this download.
  ++DownloadsPending;
  auto* t = new TDownloadHttpThread(
      Url, std::make_unique<rtl::TMemoryStream>(),
      [alive, Done = std::move(Done)](THttpThread* thread) {
        auto a = alive.lock();
        if (!a || !*a) return;
        --(*a)->DownloadsPending;
        rtl::TStringList list;
        const bool ok = thread->Status == hsOK;
        // The cast fits because the stream handed to the thread above is a TMemoryStream. After a
        // failure the list stays empty, yet Done is still called, with Ok false, so the caller can
        // tell the user.
        if (ok) list.SetText(static_cast<rtl::TMemoryStream*>(thread->Stream)->Data());
        Done(ok, LinesOf(list));
      },
      true, false, "", "", false);
  // The limits are set before Start, so they hold from the beginning of the transfer.
  t->UseLimits(TTransferKind::Reply);
  t->Start();
}

}  // namespace vizu
