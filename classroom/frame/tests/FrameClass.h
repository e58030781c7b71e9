#pragma once
// Two classroom frames, each with its own client core, in a class on the stand-in
// servers: the teacher ann on podium 1, the student bob.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <string>
#include <vector>

#include "ShareFrameStandIn.h"
#include "StandInClass.h"
#include "classframe/ChatFrame.h"
#include "foundation/DialogBox.h"
#include "vcl/Dialogs.h"
#include "classui/ChatUsers.h"
#include "classui/RichEditLinks.h"

namespace vizu::classtest {

class TNoDesktopSound : public IDesktopSoundCapture {
 public:
  void StartLoopbackCapture() override {}
  void StopLoopbackCapture() override {}
};

// A frame as the main window holds one, with what it told its host.
struct TFrameUser {
  TFrameUser(classtest::TClassUser& User, classtest::TStandInClass& Class) : user(User) {
    frame.Endpoints.UserServiceUrl = Class.Web.BaseUrl();
    frame.Endpoints.ChatServiceUrl = Class.Web.BaseUrl();
    frame.VoiceOutput = User.Voice.get();
    frame.OnConBook = [this](const TBookState& s) { books.push_back(s); };
    frame.OnFrameEvent = [this](int32_t code, const std::string& text) {
      events.push_back(code);
      if (code == 7) links.push_back(text);
    };
  }
  classtest::TClassUser& user;
  TFrame_Chat_Client frame;
  std::vector<TBookState> books;
  std::vector<int32_t> events;
  std::vector<std::string> links;
  TClientClass& client() { return *frame.Client; }
  TRichEdit_Links& all() { return *frame.TranscriptAllEdit(); }
  // Types a line into the send box and presses Enter, as the user does.
  void Say(const QString& Text) {
    TRichEdit_Links& box = *frame.SendBoxEdit();
    box.insertPlainText(Text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&box, &enter);
  }
  // The private conversation's transcript with the other user.
  TRichEdit_Links& PaneWith(TFrameUser& Other) {
    return *frame.ChatUsers->GetUserChatPane(*client().FindUser(Other.user.Id))->Transcript();
  }
  IRoomSession* session() { return frame.Client ? frame.Client->RoomSession.get() : nullptr; }
};

// The class with its two frames; User is the frame's holder of the test.
template <class User>
class TFrameClass : public ::testing::Test, protected TClassSetting {
 protected:
  ~TFrameClass() override {
    for (User* u : {&ann, &bob}) u->frame.DestroyClient();
  }

  // Logs in through the frame and enters by the room's link.
  void LogIn(User& u) {
    u.frame.LogIn(u.user.Id, u.user.Name, u.user.Name + "-pw", "", "");
    ASSERT_TRUE(services.RunUntil([&] { return u.client().LoginState == 2 && !u.client().RoomListBusy; }));
  }
  void Enter(User& u) {
    u.frame.EnterRoom(room.Web.RoomUrl(classtest::TStandInClass::kRoom));
    ASSERT_TRUE(services.RunUntil([&] { return u.session() != nullptr && !u.client().RoomListBusy; }));
  }

  // Both in the room; ann takes podium 1 with her tile's step button, as both cores
  // see it.
  void InClass() {
    for (User* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(LogIn(*u));
    for (User* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(Enter(*u));
    ASSERT_TRUE(services.RunUntil([&] { return room.Room.Users() == 2; }));
    ann.frame.VideoToolStep(1);
    ASSERT_TRUE(services.RunUntil([&] {
      return ann.session()->GetSlotUser(1) == ann.user.Id && bob.session()->GetSlotUser(1) == ann.user.Id;
    }));
    // The teacher who took podium 1 shares her view at once: it reaches the room
    // before a test counts what she sent.
    ASSERT_TRUE(services.RunUntil([&] {
      const auto sent = room.Room.Sent(ann.user.Id);
      return std::any_of(sent.begin(), sent.end(), [](auto m) { return m.GetValue("MAC") == "ConBook"; });
    }));
  }

  // The lesson the main window reports open on ann's side (book 41).
  void AnnOpensALesson() {
    TBookState lesson;
    lesson.BookID = 41;
    lesson.BookFileName = "unit4.bok";
    lesson.ListFileID = 3;
    lesson.ListFileName = "default.lst";
    ann.frame.SendBookState(lesson);
  }

  // The teacher's share button pressed and the program's box asking to share answered
  // with its second button, "开始分享" (confirmed) or else its first, "取消"; ShareAsked
  // counts the boxes.
  void PressShare(TFrame_Chat_Client& frame, bool confirm = true) {
    vcl::AnswerNextDialog([this, confirm](QDialog&) {
      ++ShareAsked;
      FormDialogBox().Buttons()[confirm ? 1 : 0]->Click();
    });
    frame.VekImageButton_ShareScreenClick();
  }
  int ShareAsked = 0;

  // How often a box (or an input box's prompt) showed Text.
  int Shown(const std::string& Text) {
    return static_cast<int>(std::count_if(services.Boxes.begin(), services.Boxes.end(),
                                          [&](const auto& b) { return b.Text == Text; }));
  }

  bool teacher = (room.MakeAnnTeacher(), true);
  TFakeShareFrame shareFrame;
  rtl::TInstallScope<IScreenShareFrame> shareScope{shareFrame};
  TNoDesktopSound desktopSound;
  rtl::TInstallScope<IDesktopSoundCapture> soundScope{desktopSound};
  User ann{room.Ann, room}, bob{room.Bob, room};
};

}  // namespace vizu::classtest
