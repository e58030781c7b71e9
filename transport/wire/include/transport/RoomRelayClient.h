#pragma once
// A classroom's connection to its room server: the room login, two ready-made
// commands, users arriving and leaving apart from the other room messages, and an
// idle hook for the room session's periodic work.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "transport/TcpClientBase.h"
#include "transport/UserRecords.h"

namespace vizu {

class TIM_Mivo_Room_RS_Client : public TIM_Mivo_Base_TCP_Client {
 public:
  using TUserEvent = std::function<void(const TUserRecord& Record)>;
  static constexpr int32_t kIdleInterval = 100;

  TIM_Mivo_Room_RS_Client(TSocketComponent* AOwner, std::string Host, int32_t Port, int32_t GroupId, int32_t UserId,
                          int32_t SessionId, int32_t MachineId, std::string Password, int32_t Rights, int32_t Student);

  void SendGetTime();
  void SendRecordVisible(int32_t Visible, rtl::TDateTime StartTime, rtl::TDateTime EndTime);
  void SendCommand(const std::string& Command, const std::string& Key, const std::string& Value);
  // The own message handle and server id the next login carries; any thread. The
  // caller forces a reconnection to log in with them at once.
  void SetLogin(int32_t SessionId, int32_t MachineId);

  TUserEvent OnUserLogIn;   // main thread
  TUserEvent OnUserLogOut;  // main thread
  // On the client thread, after every idle read turn: guard what it touches.
  std::function<void(TIM_Mivo_Room_RS_Client* Sender)> OnIdle;

 protected:
  // The room's voices come through this thread: it runs at the audio threads' priority.
  void Execute() override;
  void DoIdle(int32_t Count) override;
  void HandleMessage(IM_Mivo_Message_Class& Message) override;
  void FillLogIn(IM_Mivo_Message_Class& Message) override;

 private:
  const int32_t groupId_, userId_;
  // Read by the login on the client thread.
  std::atomic<int32_t> machineId_, sessionId_;
  const int32_t rights_, student_;
  const std::string password_;
};

}  // namespace vizu
