/*
 * Connects one user to a room's relay, sends it commands and reports other users' coming and going
 * through hooks. The base class runs the connection and calls the overrides here: FillLogIn when
 * it logs in, HandleMessage for what arrives. Messages that are not about a login or logout go on
 * to the base class's OnMessage.
 */
#include "transport/RoomRelayClient.h"

#include "rtl/AudioPriority.h"
#include "rtl/Gbk.h"
#include "transport/LoginServerClient.h"

namespace vizu {

TIM_Mivo_Room_RS_Client::TIM_Mivo_Room_RS_Client(TSocketComponent* AOwner, std::string Host, int32_t Port,
                                                 int32_t GroupId, int32_t UserId, int32_t SessionId, int32_t MachineId,
                                                 std::string Password, int32_t Rights, int32_t Student)
    : TIM_Mivo_Base_TCP_Client(AOwner, std::move(Host), Port, kIdleInterval),
      groupId_(GroupId),
      userId_(UserId),
      machineId_(MachineId),
      sessionId_(SessionId),
      rights_(Rights),
      student_(Student),
      password_(std::move(Password)) {}

// Called anew for each login, reconnections included, so the relay gets the ids last given to
// SetLogin. These are atomic, as SetLogin may run on another thread.
void TIM_Mivo_Room_RS_Client::FillLogIn(IM_Mivo_Message_Class& Message) {
  Message.AddValue("MAC", "VRSLogIn");
  Message.AddValue("GID", std::to_string(groupId_));
  Message.AddValue("UID", std::to_string(userId_));
  Message.AddValue("UPass", password_);
  Message.AddValue("UMH", std::to_string(machineId_.load()));
  Message.AddValue("USID", std::to_string(sessionId_.load()));
  Message.AddValue("USRight", std::to_string(rights_));
  Message.AddValue("USStudent", std::to_string(student_));
  Message.AddValue("a", rtl::Utf8ToGbk("未知"));
}

// Stores the ids without sending them: the running login stays as it is, and the next one uses
// them.
void TIM_Mivo_Room_RS_Client::SetLogin(int32_t SessionId, int32_t MachineId) {
  sessionId_ = SessionId;
  machineId_ = MachineId;
}

void TIM_Mivo_Room_RS_Client::SendGetTime() {
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", "GetTime");
  SendMessage(m);
}

void TIM_Mivo_Room_RS_Client::SendRecordVisible(int32_t Visible, rtl::TDateTime StartTime, rtl::TDateTime EndTime) {
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", "SetRecord_Visible");
  m.AddValue("Value_Start", rtl::DateToStr(StartTime) + " " + rtl::TimeToStr(StartTime));
  m.AddValue("Value_End", rtl::DateToStr(EndTime) + " " + rtl::TimeToStr(EndTime));
  m.AddValue("Value_Visible", std::to_string(Visible));
  SendMessage(m);
}

void TIM_Mivo_Room_RS_Client::SendCommand(const std::string& Command, const std::string& Key,
                                          const std::string& Value) {
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", Command);
  m.AddValue(Key, Value);
  SendMessage(m);
}

void TIM_Mivo_Room_RS_Client::Execute() {
  rtl::RaiseToAudioPriority();
  TIM_Mivo_Base_TCP_Client::Execute();
}

// Runs on this client's own thread, after an empty read or while a closed link waits for Stop, so
// OnIdle must not count on being on the main thread.
void TIM_Mivo_Room_RS_Client::DoIdle(int32_t) {
  if (OnIdle) OnIdle(this);
}

void TIM_Mivo_Room_RS_Client::HandleMessage(IM_Mivo_Message_Class& Message) {
  const std::string mac = Message.GetValue("MAC");
  if (mac == "RSLogIN") {
    TUserRecord user;
    ReadUserRecord(Message, user);
    if (user.UserId != 1 && OnUserLogIn) OnUserLogIn(user);
  } else if (mac == "RSLogOut") {
    TUserRecord user;
    // Just these three ids are read for a logout; a handler finds the record's other fields at
    // their defaults.
    user.UserId = Message.GetIntValue("UID", 0);
    user.MachineId = Message.GetIntValue("UMH", 0);
    user.SessionId = Message.GetIntValue("USID", 0);
    if (user.UserId != userId_ && OnUserLogOut) OnUserLogOut(user);
  } else {
    TIM_Mivo_Base_TCP_Client::HandleMessage(Message);
  }
}

}  // namespace vizu
