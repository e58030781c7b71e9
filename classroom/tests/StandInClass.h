#pragma once
// A class of three client cores in one process, on the stand-in servers: the teacher
// ann and the students bob and eve log in at the stand-in login server, enter room 30
// over the stand-in room service and meet on the stand-in room server, in relay mode.
// Each plays the room on its own virtual output (numbered 1, 2, 3); the teacher's
// microphone is a capture object on virtual input 1 whose blocks go through the
// lesson-audio mixer into the client's own voice, and the teacher has the virtual
// camera. The caller installs the services, the virtual card and the TCP waits.
#include <functional>
#include <memory>
#include <string>

#include "audio/VirtualAudio.h"
#include "classcore/ClientClass.h"
#include "StandInLogIn.h"
#include "TransferTestSupport.h"
#include "classlogic/LessonAudioMixer.h"
#include "classtesting/RoomWebStandIn.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "testing/VirtualCard.h"
#include "transport/TcpClientBase.h"
#include "transport/WaveInClass.h"
#include "transport/WavePlayClass.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/ManualWaits.h"
#include "transporttesting/RoomStandIn.h"
#include "vcl/Forms.h"
#include "video/Camera.h"

namespace vizu::classtest {

struct TClassUser {
  int32_t Id = 0;
  std::string Name;
  int Device = 0;  // its virtual output
  std::unique_ptr<TWavePlayClass> Voice;
  std::unique_ptr<TClientClass> Client;
  IRoomSession* Session() const { return Client->RoomSession.get(); }
};

class TStandInClass {
 public:
  static constexpr int32_t kRoom = 30;
  static constexpr int kMicrophone = 1;

  explicit TStandInClass(rtl::TManualServices& Services) : services_(Services) {
    audio::VirtualAudio().SetDeviceCount(4);
    Cameras.SetStepped(true);
    Web.AddRoom(RoomRecord(0));
    int32_t id = 11;
    for (TClassUser* u : {&Ann, &Bob, &Eve}) {
      u->Id = id++;
      u->Name = u == &Ann ? "ann" : u == &Bob ? "bob" : "eve";
      u->Device = u == &Ann ? 1 : u == &Bob ? 2 : 3;
      Servers.Login.AddAccount(Account(*u, 0));
      Make(*u);
    }
    // The microphone opens when the teacher's client asks for it (taking the podium).
    Microphone.Language = 1;  // no echo cancellation: the samples pass unchanged
    Microphone.SetOnBuffer([this](rtl::TMsg& m, bool&) { Mixer.Mix(*reinterpret_cast<audio::TWaveHdr*>(m.lParam), 0); });
    Ann.Client->OnOpenInput = [this](int32_t) { return Microphone.Open(); };
  }

  ~TStandInClass() {
    Microphone.Close();
    for (TClassUser* u : {&Ann, &Bob, &Eve}) u->Client.reset();
    StopAllTCPClients();
    services_.RunUntil([] { return GetTCPClientCount() == 0; });
  }

  // Everyone logged in and in the room.
  bool Enter() {
    for (TClassUser* u : {&Ann, &Bob, &Eve}) u->Client->LogIn();
    if (!services_.RunUntil([&] {
          for (TClassUser* u : {&Ann, &Bob, &Eve})
            if (u->Client->LoginState != 2 || u->Client->RoomListBusy) return false;
          return true;
        }))
      return false;
    for (TClassUser* u : {&Ann, &Bob, &Eve}) u->Client->EnterRoomUrl(Web.RoomUrl(kRoom));
    return services_.RunUntil([&] { return Room.Users() == 3; });
  }

  // Another program of a user's own, on output Device (his program started again, or
  // one on another computer): it logs in and enters the room, a user of the room once
  // the room server has told it of itself.
  bool EnterAgain(TClassUser& u, int Device) {
    u.Device = Device;
    Make(u);
    u.Client->LogIn();
    if (!services_.RunUntil([&] { return u.Client->LoginState == 2 && !u.Client->RoomListBusy; })) return false;
    u.Client->EnterRoomUrl(Web.RoomUrl(kRoom));
    return services_.RunUntil([&] { return u.Client->RoomHeard && u.Client->RoomUsers.Find(u.Id); });
  }

  // The teacher takes podium 1, as all three see it; its camera and microphone open.
  bool TeacherOnPodium() {
    Ann.Client->SendRoomCommand("UserSelf_Up", 0, 1);
    return services_.RunUntil([&] {
      for (TClassUser* u : {&Ann, &Bob, &Eve})
        if (!u->Client->RoomSession || u->Client->RoomSession->GetSlotUser(1) != Ann.Id) return false;
      return Microphone.IsOpen() && Ann.Client->Video.CameraRunning();
    });
  }

  // Ann is a teacher (level 8) and the room gives its users the rights to lead the
  // lesson from podium 1.
  void MakeAnnTeacher() {
    Servers.Login.AddAccount(Account(Ann, 8));
    Web.AddRoom(RoomRecord(8));
  }

  std::shared_ptr<audio::TVirtualDevice> Output(const TClassUser& u) { return audio::VirtualAudio().LastOutput(u.Device); }
  std::shared_ptr<audio::TVirtualDevice> MicrophoneDevice() { return audio::VirtualAudio().LastInput(kMicrophone); }

  video::TVirtualCameras Cameras;
  rtl::TInstallScope<video::ICameraSystem> UseCameras{Cameras};
  standin::TMessagingStandIns Servers;
  standin::TRoomWebStandIn Web{&Servers.Login};
  standin::TRoomStandIn Room;
  TLessonAudioMixer Mixer{[this](audio::TWaveHdr& h) {
    Ann.Client->Video.SendOwnAudio(reinterpret_cast<const uint8_t*>(h.lpData), static_cast<int32_t>(h.dwBytesRecorded));
  }};
  TWaveInClass Microphone{0, kMicrophone};
  TClassUser Ann, Bob, Eve;

 private:
  standin::TRoom RoomRecord(int32_t RightLevel) {
    standin::TRoom r;
    r.Id = kRoom;
    r.Kind = 1;  // live voice on the podiums
    r.Name = "Class 30";
    r.GroupPort = Room.Port();
    r.RightLevel = RightLevel;
    return r;
  }

  static standin::TAccount Account(const TClassUser& u, int32_t Level) {
    standin::TAccount a;
    a.Record.UserId = u.Id;
    a.Record.UserName = u.Name;
    a.Record.NickName = u.Name + "-nick";
    a.Record.Level = Level;
    a.Password = u.Name + "-pw";
    return a;
  }

  void Make(TClassUser& u) {
    u.Voice = std::make_unique<TWavePlayClass>(u.Device);
    u.Voice->Open();
    u.Client = std::make_unique<TClientClass>();
    TClientClass& c = *u.Client;
    standin::PointAtStandIns(c, Web.BaseUrl(), u.Id, u.Name);
    c.VoiceOutput = u.Voice.get();
  }

  rtl::TManualServices& services_;
};

// What a test of a class sets up, in this order: the application (boards and frames
// paint with it), the manual clock, the virtual card (before the class opens its
// devices), the TCP waits, a folder of its own, and the class.
struct TClassSetting {
  bool up = (vcl::Application().Initialize(), true);
  // A frame's blocking transfers (the room password, the board's upload) wait for the
  // stand-in's real reply, not for the manual clock to pass their give-up limit.
  vizu_test::TStepServices services;
  standin::TVirtualCard card;
  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TTempFolder dir;
  TStandInClass room{services};
};

}  // namespace vizu::classtest
