#pragma once
// Video conversations between two logged-in users outside the classroom: invitations,
// answers, and each side switching its sending and receiving of video and voice. The
// two ends exchange control codes as message 4103 (the sender's own record with the
// code in its list-kind field) through the login server.
#include <cstdint>

#include "classcore/ClientParts.h"
#include "classcore/ClientVideo.h"
#include "classlogic/UserList.h"

namespace vizu {

// Flags of a conversation row.
enum TMediaFlag : int32_t {
  mfReceiveVideo = 1,  // the peer is the watched one
  mfSendVideo = 2,
  mfPeerWatches = 3,   // the peer asked for the own video
  mfReceiveAudio = 4,
  mfSendAudio = 5,
  mfAudioLink = 6,     // stays set
  mfCode11 = 7,
};

class TVideoChat {
 public:
  static constexpr uint32_t kControl = 4103;
  static constexpr uint32_t kControlEcho = 4104;
  static constexpr uint32_t kPeerVideoFrame = 4099;

  TVideoChat(IClientCore& Client, TClientVideo& Video);
  TVideoChat(const TVideoChat&) = delete;
  TVideoChat& operator=(const TVideoChat&) = delete;

  void SendMediaControl(int32_t UserId, int32_t Code);
  // Code 17 invites (or accepts a crossing invitation), 20 accepts, 0 starts without
  // a message.
  void AnswerVideoChat(int32_t UserId, int32_t Code);
  void EndVideoChat(int32_t UserId, int32_t Code);
  void VideoChatInvited(int32_t UserId);

  // UserId 0 means every peer for the Stop operations. A Code other than 0 is sent.
  void StartVideoSend(int32_t UserId, int32_t Code);
  void StopVideoSend(int32_t UserId, int32_t Code);
  void StartVideoReceive(int32_t UserId, int32_t Code);
  void StopVideoReceive(int32_t UserId, int32_t Code);
  void StartAudioSend(int32_t UserId, int32_t Code);
  void StopAudioSend(int32_t UserId, int32_t Code);
  void StartAudioReceive(int32_t UserId, int32_t Code);
  void StopAudioReceive(int32_t UserId, int32_t Code);
  // Every direction with the user (0: with everyone) stops; nothing is sent.
  void StopAllWith(int32_t UserId);

  void StartVideoChat(int32_t UserId);
  void DropIdleMediaPeer(int32_t UserId);
  void DropOutgoingInvitation(int32_t UserId);
  void DropIncomingInvitation(int32_t UserId);
  void ClearVideoPeer(int32_t UserId);
  void SetVideoPeer(int32_t UserId);
  // Forgets every conversation and invitation without a word to anyone.
  void Clear();

  // Messages 4097..4104 from the dispatcher.
  void MediaMessage(const TIMPacket& Packet);

  TUserList MediaPeerList;
  TUserList OutgoingInvitations;
  TUserList IncomingInvitations;
  int32_t VideoPeer = 0;

 private:
  void Send(int32_t UserId, int32_t Code);
  void Notice(int32_t UserId, const char* Text);
  void React(int32_t Sender, int32_t Code);

  IClientCore& client_;
  TClientVideo& video_;
};

}  // namespace vizu
