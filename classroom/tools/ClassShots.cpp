// Pictures of the classroom's widgets on a real display, fed by three client cores
// in one process on the stand-in servers (the class of the classroom tests):
//   conversation-window.png  bob's conversation window: ann's lines with a link,
//                            her friend request with its answer links, bob's reply
//                            typed with the phonetic keyboard open over it;
//   users-panel.png          the teacher's users panel beside the three podium
//                            tiles, the teacher's camera on the first, a student's
//                            hand up.
// scripts/class-shots runs it under its own X server.
//   vizu_class_shots <folder>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTextCursor>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StandInClass.h"
#include "classlogic/RtfCodec.h"
#include "classlogic/Avatars.h"
#include "classui/AvatarImages.h"
#include "classui/ChatUsers.h"
#include "classui/FormUserList.h"
#include "classui/FrameVideoTool.h"
#include "classui/Phonice.h"
#include "rtl/Gbk.h"
#include "testing/QtLoop.h"
#include "vcl/WindowColor.h"

using namespace vizu;
using classtest::TClassUser;

namespace {

int failures = 0;

void Say(const char* What) { std::fprintf(stderr, "class-shots: %s\n", What); }

void Fail(const std::string& What) {
  std::fprintf(stderr, "class-shots: %s\n", What.c_str());
  ++failures;
}

// Half a second for the windows to paint.
void Settle() {
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// What the screen shows of a rectangle.
bool SaveScreen(const QRect& Area, const std::string& File) {
  Settle();
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height());
  return shot.save(QString::fromStdString(File));
}

std::string Rtf(const std::string& Utf8, int32_t Color = -1) {
  TRtfRun run;
  run.Text = rtl::Gbk(Utf8);
  run.Font = rtl::Gbk("宋体");
  run.Size = 11;
  run.Color = Color;
  return RtfCodec::Write({run});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vizu_class_shots <folder>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  {
    classtest::TClassSetting setting;
    rtl::TManualServices& services = setting.services;
    classtest::TStandInClass& room = setting.room;
    TClassUser &ann = room.Ann, &bob = room.Bob, &eve = room.Eve;
    // The panels and tiles paint in Qt's loop; the cores' calls come in the services' queue.
    auto until = [&](const std::function<bool()>& pred) {
      return standin::LoopUntil([&] {
        services.Drain();
        services.Advance(10);
        return pred();
      });
    };
    Say("the class meets");
    if (!room.Enter() || !room.TeacherOnPodium()) {
      Fail("the class did not meet");
      return 1;
    }

    // ---- bob's conversation window, wired as the classroom wires it.
    TFormChatUsers window;
    window.AvatarIndex = [](int32_t Code) { return AvatarIndex(Code); };
    window.AvatarPicture = [](int Index) { return AvatarImages().Picture(Index); };
    window.OnGetUser = [&](int32_t UserId, TUserProfile&) -> const TUserRecord* { return bob.Client->FindUser(UserId); };
    bob.Client->OnMessage = [&](TClientClass*, const std::string& Caption, const std::string* Body,
                                const TUserRecord& To, const TUserRecord& From, int32_t) {
      const TUserRecord peer = From.UserId == bob.Id ? To : From;
      if (peer.UserId != 0 && Body) window.GetUserChatPane(peer)->AppendMessage(0, Caption, *Body);
    };
    bob.Client->OnUserEvent = [&](int32_t Code, const std::string& Name, int32_t UserId) {
      if (TUserRecord* u = bob.Client->FindUser(UserId))
        window.GetUserChatPane(*u)->HandleEvent(Code, Name, reinterpret_cast<void*>(intptr_t(UserId)));
    };
    window.OnSend = [&](int32_t Peer, TRichEdit_Links* Edit, int) {
      const std::string rtf = Edit->Rtf();
      bob.Client->SendChatText(Peer, rtf.data(), static_cast<int32_t>(rtf.size()), 0);
    };
    auto send = [](TClassUser& From, const TClassUser& To, const std::string& Text) {
      From.Client->SendChatText(To.Id, Text.data(), static_cast<int32_t>(Text.size()), 0);
    };
    send(ann, bob, Rtf("Good morning, Bob! Today we read lesson 12: http://www.mivo.example/book/12"));
    send(ann, bob, Rtf("请先听一遍录音，再跟读。", 0x00CC3300));
    ann.Client->AddFriend(bob.Id);
    send(eve, bob, Rtf("Bob, are you in class 30 today?"));
    Say("ann writes to bob");
    TUserRecord annRecord;
    annRecord.UserId = ann.Id;
    if (!until([&] {
          const int at = window.FindConversation(annRecord);
          if (at < 0 || window.ConvPanes.size() != 2) return false;
          const std::string text = window.ConvPanes[at]->Transcript()->PlainText();
          return text.find(rtl::Gbk("再跟读")) != std::string::npos && window.ConvPanes[at]->Transcript()->LinkCount() >= 2;
        }))
      Fail("ann's lines and request did not come");
    Say("bob answers");
    window.OpenUserChat(*bob.Client->FindUser(ann.Id));
    window.move(40, 40);
    TFrameChatContent* pane = window.ConvPanes[window.FindConversation(annRecord)];
    // bob answers, the phonetic keyboard open over his box.
    TFrame_Phonice keyboard(pane);
    pane->Frame_Phonice1 = &keyboard;
    keyboard.OnSelect = [pane](const std::string& Text) { pane->PhoneticSelected(Text); };
    pane->InsertPhonetic = [](TRichEdit_Links& Edit, const std::string& Text) { InsertPhonetic(Text, Edit); };
    pane->ComposeEdit()->insertPlainText(QStringLiteral("Thank you! How do I say \"read\": "));
    pane->PhoneticSelected("r");
    pane->PhoneticSelected("i:");
    pane->PhoneticSelected("d");
    pane->VekImageButton_SendClick();
    pane->ComposeEdit()->insertPlainText(QStringLiteral("and \"bird\": "));
    pane->PhoneticSelected("b");
    pane->Insert_Phonice->setChecked(true);
    pane->Insert_PhoniceClick();
    if (!until([&] { return pane->Transcript()->PlainText().find("Thank you") != std::string::npos; }))
      Fail("bob's answer did not come back");
    // The unread conversation blinks: shot while its mark shows.
    until([&] { return window.ConvPanes[window.FindConversation(annRecord) == 0 ? 1 : 0]->Flash; });
    if (!SaveScreen(window.frameGeometry(), folder + "conversation-window.png")) Fail("conversation-window.png");
    window.hide();

    // ---- the teacher's users panel beside the podium tiles.
    Say("the users panel and the tiles");
    QWidget classroom;
    classroom.setGeometry(0, 0, 1180, 560);
    vcl::SetWindowColor(&classroom, 15527148);
    auto* book = new QWidget(&classroom);
    book->setGeometry(0, 0, 1180, 560);
    std::vector<std::unique_ptr<TFrameVideoTool>> tiles;
    for (int slot = 1; slot <= 3; ++slot) {
      TFrameVideoTool& tile = *tiles.emplace_back(std::make_unique<TFrameVideoTool>(book));
      tile.SetSlot(slot);
      tile.move(10 + (slot - 1) * 300, 10);
      bob.Client->Video.AttachSlotTile(slot, tile);
      const std::string title =
          bob.Client->Video.PodiumCaption(slot == 1 ? 1 : 2, [](std::string_view t) { return static_cast<int>(t.size()) * 7; });
      tile.SetTitle(title);
      tile.SetUser(bob.Client->RoomSession->GetSlotUser(slot) == ann.Id ? bob.Client->RoomUsers.Find(ann.Id) : nullptr);
      tile.show();
    }
    classroom.show();
    TFormUserList panel(book, &ann.Client->RoomUsers, &ann.Client->ClassMembers);
    std::map<int32_t, vcl::TPicture> masked;
    panel.AvatarPicture = [&masked](int32_t Index) -> const vcl::TPicture* {
      auto it = masked.find(Index);
      if (it == masked.end()) {
        const QImage picture = AvatarImages().Masked(Index);
        if (picture.isNull()) return nullptr;
        it = masked.emplace(Index, vcl::TPicture()).first;
        it->second.Assign(picture);
      }
      return &it->second;
    };
    panel.SetDock(4, 255);
    panel.SetWanted(true);
    eve.Client->SendRoomValue("HandUp", "UID", std::to_string(eve.Id));
    room.Cameras.Step(5);
    if (!until([&] { return panel.Entries.size() == 3 && panel.TabHandUp->isVisibleTo(panel.TabStrip); }))
      Fail("the panel did not list the class and the hand");
    auto pictured = [&] {
      const QImage shown = tiles[0]->PaintBox1->Image();
      int coloured = 0;
      for (int x = 0; x < shown.width(); ++x)
        if ((shown.pixel(x, shown.height() / 2) & 0xFFFFFF) != 0xF2F2F2) ++coloured;
      return shown.width() > 0 && coloured > shown.width() * 9 / 10;
    };
    if (!until(pictured)) Fail("the teacher's camera did not reach the tile");
    // The panel is a window of its own, shaped by a mask that a bare X server shows
    // differently from a desktop: it is drawn where it stands, whole.
    Settle();
    QPixmap shot = classroom.grab();
    {
      QPainter p(&shot);
      p.drawPixmap(panel.mapToGlobal(QPoint(0, 0)) - classroom.mapToGlobal(QPoint(0, 0)), panel.grab());
    }
    if (!shot.save(QString::fromStdString(folder + "users-panel.png"))) Fail("users-panel.png");
    bob.Client->OnMessage = nullptr;
    bob.Client->OnUserEvent = nullptr;
  }
  return failures == 0 ? 0 : 1;
}
