// The podium tiles' buttons as orders to the room, and the lobby's web panes, on two
// frames in a class on the stand-in servers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BookBrowserStandIn.h"
#include "FrameClass.h"
#include "classframe/ChatFrame.h"
#include "classui/FrameVideoTool.h"
#include "rtl/Gbk.h"
#include "web/WebBrowser.h"

namespace {

using namespace vizu;
using classtest::TFrameUser;

class ChatFrameControls : public classtest::TFrameClass<TFrameUser> {
 protected:
  // The orders of Mac the room server had from U, in the order sent.
  std::vector<IM_Mivo_Message_Class> Orders(TFrameUser& U, const std::string& Mac) {
    std::vector<IM_Mivo_Message_Class> out;
    for (auto& m : room.Room.Sent(U.user.Id))
      if (m.GetValue("MAC") == Mac) out.push_back(m);
    return out;
  }
};

struct TTileCase {
  const char* what;
  void (TFrame_Chat_Client::*press)(int32_t);
  int32_t slot;
  const char* mac;
  int32_t uid;  // the state the slot is in now: 1 while bob still receives it
};

// Outside a room of podiums the buttons send nothing; in one, each sends its order,
// the reception switches with the state they are in now.
TEST_F(ChatFrameControls, TheTileButtonsOrderTheRoomOnlyInARoomOfPodiums) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  const TTileCase cases[] = {
      {"audio of podium 1", &TFrame_Chat_Client::VideoToolAudio, 1, "RecAudio", 1},
      {"video of podium 1", &TFrame_Chat_Client::VideoToolVideo, 1, "RecVideo", 1},
      {"step onto podium 2", &TFrame_Chat_Client::VideoToolStep, 2, "UserSelf_Up", 0},
  };
  TRoomRecord& current = bob.client().CurrentRoom();
  const uint8_t podiums = current.Kind;
  current.Kind = 2;  // a room without podiums
  for (const TTileCase& c : cases) (bob.frame.*c.press)(c.slot);
  current.Kind = podiums;
  for (const TTileCase& c : cases) (bob.frame.*c.press)(c.slot);
  // One connection keeps the order: with the last case's order in, all are.
  ASSERT_TRUE(services.RunUntil([&] { return !Orders(bob, std::end(cases)[-1].mac).empty(); }));
  for (const TTileCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto orders = Orders(bob, c.mac);
    ASSERT_EQ(orders.size(), 1u) << "sent from the room without podiums too";
    EXPECT_EQ(orders[0].GetIntValue("UID", -1), c.uid);
    EXPECT_EQ(orders[0].GetIntValue("VID", -1), c.slot);
  }
}

// The teacher's own tile switches her camera: the room record learns the picture
// changed, and the room that it closed.
TEST_F(ChatFrameControls, TheOwnTilesVideoButtonClosesTheCameraForTheRoom) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  ASSERT_TRUE(services.RunUntil([&] { return ann.client().Video.CameraRunning(); }));
  ann.client().CurrentRoom().Flag10 = 0;
  ann.frame.VideoToolVideo(1);
  EXPECT_FALSE(ann.client().Video.CameraRunning());
  EXPECT_EQ(ann.client().CurrentRoom().Flag10, 1);
  ASSERT_TRUE(services.RunUntil([&] { return !Orders(ann, "VideoSendClose").empty(); }));
  EXPECT_EQ(Orders(ann, "VideoSendClose")[0].GetIntValue("UID", -1), ann.user.Id);
}

// A side page's "mivo://" link, in any case, is stopped and handed to the host as a
// link to follow; every other address loads.
TEST_F(ChatFrameControls, ASidePagesMivoLinkGoesToTheHostInstead) {
  struct {
    const char* url;
    bool cancelled;
  } const cases[] = {
      {"MIVO://?GroupID=5", true},
      {"mivo://host/GetGroupInfo.asp?GroupID=5", true},
      {"Mivo://x", true},
      {"http://host/mivo://x", false},
      {"mivo:/x", false},
  };
  web::TWebBrowser& browser = ann.frame.TempBrowser();
  ASSERT_TRUE(browser.OnBeforeNavigate);
  std::vector<std::string> handed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    bool cancel = false;
    browser.OnBeforeNavigate(c.url, true, cancel);
    EXPECT_EQ(cancel, c.cancelled);
    if (c.cancelled) handed.push_back(c.url);
  }
  EXPECT_EQ(ann.links, handed);
}

// The lobby's panes show what their pages' titles say: only a page of ours ("Mivo…")
// opens the user pane and names the group list; their "mivo://" links go to the host.
TEST_F(ChatFrameControls, TheLobbysWebPanesFollowTheirPagesTitles) {
  ASSERT_NO_FATAL_FAILURE(LogIn(bob));
  auto* userInfo = new classtest::TBookBrowserStandIn;
  auto* groupList = new classtest::TBookBrowserStandIn;
  bob.frame.AttachSideBrowsers(userInfo, groupList);
  struct {
    const char* title;
    int height;           // of the user pane
    const char* caption;  // of the group list
  } const cases[] = {
      {"Mivo\xE6\x88\x91\xE7\x9A\x84\xE7\x8F\xAD", 135, "\xE6\x88\x91\xE7\x9A\x84\xE7\x8F\xAD"},
      {"My page", 1, ""},
      {"mivo lower case", 1, ""},
      {"Mivo", 135, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    for (auto* b : {userInfo, groupList}) {
      b->OnTitleChange(c.title);
      b->OnDocumentComplete("http://host/page");
    }
    EXPECT_EQ(bob.frame.findChild<QWidget*>("Panel_Webbrowser")->height(), c.height);
    EXPECT_EQ(bob.frame.GroupListCaption, rtl::Gbk(c.caption));
  }
  EXPECT_FALSE(groupList->Ask("MIVO://?GroupID=5", true));
  EXPECT_FALSE(userInfo->Ask("mivo://?UserID=2", true));
  EXPECT_TRUE(userInfo->Ask("http://host/next", true));
  EXPECT_EQ(bob.links, (std::vector<std::string>{"MIVO://?GroupID=5", "mivo://?UserID=2"}));
}

// In a room whose podiums are empty, every podium's bar shows its buttons where the
// user can click them, and the frame's menu buttons at the top right as well.
TEST_F(ChatFrameControls, ThePodiumsButtonsAndTheMenuButtonsLieFree) {
  for (TFrameUser* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(LogIn(*u));
  for (TFrameUser* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(Enter(*u));
  TFrame_Chat_Client& f = ann.frame;
  f.resize(900, 700);
  f.show();
  f.TimerShowTimer();
  f.grab();  // the bars place their buttons as they paint
  auto free = [&](QWidget* w) {
    const QPoint centre = w->mapTo(&f, w->rect().center());
    QWidget* at = f.childAt(centre);
    return at == w || w->isAncestorOf(at);
  };
  std::vector<QWidget*> controls{f.SpeedButton_ChatInfo, f.SpeedButton_Group_Admin};
  for (TFrameVideoTool* tile : f.VideoTiles)
    for (QWidget* b : {tile->VekImageButtonStep, tile->VekImageButtonLock, tile->VekImageButtonAudio,
                       tile->VekImageButtonVideo, tile->VekImageButtonFull})
      if (b->isVisible()) controls.push_back(b);
  ASSERT_GT(controls.size(), 2u);
  for (QWidget* c : controls) {
    SCOPED_TRACE(c->objectName().toStdString() + " at " + std::to_string(c->mapTo(&f, QPoint(0, 0)).x()) + "," +
                 std::to_string(c->mapTo(&f, QPoint(0, 0)).y()));
    EXPECT_TRUE(c->isVisible());
    EXPECT_TRUE(free(c));
  }
}

}  // namespace
