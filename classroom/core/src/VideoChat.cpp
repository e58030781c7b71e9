/*
 * Runs one-to-one video and voice chats by keeping per-peer flags and two invitation lists, and by
 * exchanging small numeric control codes with other users. Local actions change the lists and send
 * a code. MediaMessage unpacks what comes back, and React turns each code into the matching local
 * change. Throughout, code 0 means "change the state but send nothing", and in the Stop methods
 * user id 0 means every peer.
 */
#include "classcore/VideoChat.h"

#include <vector>

#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"

namespace vizu {

namespace {

// Copies the ids in use, so that callers can remove entries from the list while looping without
// upsetting the iteration.
std::vector<int32_t> PeerIds(const TUserList& list) {
  return std::vector<int32_t>(list.Ids.begin(), list.Ids.begin() + list.Count);
}

}  // namespace

TVideoChat::TVideoChat(IClientCore& Client, TClientVideo& Video) : client_(Client), video_(Video) {}

void TVideoChat::Send(int32_t UserId, int32_t Code) {
  if (Code != 0) SendMediaControl(UserId, Code);
}

// Sends even a code of 0, unlike Send. The code travels in the ListKind field of a copy of the own
// user record, where MediaMessage reads it on the other side.
void TVideoChat::SendMediaControl(int32_t UserId, int32_t Code) {
  TUserRecord own = client_.OwnRecord();
  own.ListKind = Code;
  TIMPacketHeader header;
  header.Type = kControl;
  header.TotalLength = static_cast<int32_t>(kUserRecordSize);
  header.Sender = own.UserId;
  header.Target = UserId;
  client_.SendMessage(header, rtl::PackRecord(own), 1);
}

// ---- own video ----

void TVideoChat::StartVideoSend(int32_t UserId, int32_t Code) {
  if (UserId == 0) return;
  video_.OpenVideoCapture(true);
  MediaPeerList.SetFlag(UserId, mfSendVideo, true);
  Send(UserId, Code);
}

// With id 0 only the flags are cleared: Code is ignored and no peer is told.
void TVideoChat::StopVideoSend(int32_t UserId, int32_t Code) {
  if (UserId != 0) {
    MediaPeerList.SetFlag(UserId, mfSendVideo, false);
    Send(UserId, Code);
    return;
  }
  for (int32_t id : PeerIds(MediaPeerList)) MediaPeerList.SetFlag(id, mfSendVideo, false);
}

// ---- the peer's video ----

void TVideoChat::StartVideoReceive(int32_t UserId, int32_t Code) {
  // Only one peer's video is shown at a time. Switching from user 12 to user 15 raises the change
  // event with 1 for the old peer, then with 0 for the new one; asking again for user 15 raises
  // only the 0.
  if (VideoPeer != 0 && VideoPeer != UserId) ClearVideoPeer(VideoPeer);
  VideoPeer = UserId;
  Send(UserId, Code);
  MediaPeerList.SetFlag(UserId, mfReceiveVideo, true);
  client_.RaiseVideoPeerChanged(0);
}

void TVideoChat::StopVideoReceive(int32_t UserId, int32_t Code) {
  if (UserId != 0) {
    MediaPeerList.SetFlag(UserId, mfReceiveVideo, false);
    DropIdleMediaPeer(UserId);
    Send(UserId, Code);
  } else {
    // Code is ignored here: each peer is sent 4, which makes its React clear mfPeerWatches for
    // this user.
    for (int32_t id : PeerIds(MediaPeerList)) {
      MediaPeerList.SetFlag(id, mfReceiveVideo, false);
      SendMediaControl(id, 4);
    }
  }
  if (UserId == VideoPeer || UserId == 0) {
    VideoPeer = 0;
    client_.RaiseVideoPeerChanged(1);
  }
}

void TVideoChat::ClearVideoPeer(int32_t UserId) {
  if (UserId != VideoPeer) return;
  VideoPeer = 0;
  client_.RaiseVideoPeerChanged(1);
}

// Changes the peer without raising the change event, unlike StartVideoReceive and ClearVideoPeer.
void TVideoChat::SetVideoPeer(int32_t UserId) { VideoPeer = UserId; }

// ---- voice ----

void TVideoChat::StartAudioSend(int32_t UserId, int32_t Code) {
  // Code 0 starts sending without touching the microphone, so AnswerVideoChat opens it beforehand.
  // Code 34 goes ahead only if the microphone opens; other codes do nothing.
  if (Code == 0 || (Code == 34 && video_.OpenMicrophone(false))) {
    MediaPeerList.SetFlag(UserId, mfSendAudio, true);
    Send(UserId, Code);
  }
}

void TVideoChat::StopAudioSend(int32_t UserId, int32_t Code) {
  if (UserId != 0) {
    MediaPeerList.SetFlag(UserId, mfSendAudio, false);
    DropIdleMediaPeer(UserId);
    Send(UserId, Code);
    return;
  }
  for (int32_t id : PeerIds(MediaPeerList)) {
    MediaPeerList.SetFlag(id, mfSendAudio, false);
    SendMediaControl(id, 5);
    DropIdleMediaPeer(id);
  }
}

void TVideoChat::StartAudioReceive(int32_t UserId, int32_t Code) {
  MediaPeerList.SetFlag(UserId, mfReceiveAudio, true);
  Send(UserId, Code);
}

void TVideoChat::StopAudioReceive(int32_t UserId, int32_t Code) {
  if (UserId != 0) {
    MediaPeerList.SetFlag(UserId, mfReceiveAudio, false);
    DropIdleMediaPeer(UserId);
    Send(UserId, Code);
    return;
  }
  for (int32_t id : PeerIds(MediaPeerList)) {
    MediaPeerList.SetFlag(id, mfReceiveAudio, false);
    DropIdleMediaPeer(id);
  }
}

// For a single user this stays local, since code 0 sends nothing. With id 0 the audio and video
// steps still send 5 and 4 to the peers they loop over.
void TVideoChat::StopAllWith(int32_t UserId) {
  StopVideoSend(UserId, 0);
  StopAudioSend(UserId, 0);
  StopAudioReceive(UserId, 0);
  StopVideoReceive(UserId, 0);
}

// Removes the peer once no stream is live. Receiving counts by itself, but sending counts only
// with the other side's flag: mfSendVideo without mfPeerWatches does not keep the entry, nor does
// mfSendAudio without mfAudioLink.
void TVideoChat::DropIdleMediaPeer(int32_t UserId) {
  const auto on = [&](int32_t flag) { return MediaPeerList.GetFlag(UserId, flag); };
  if (!on(mfReceiveVideo) && (!on(mfSendVideo) || !on(mfPeerWatches)) && !on(mfReceiveAudio) &&
      (!on(mfSendAudio) || !on(mfAudioLink)))
    MediaPeerList.Remove(UserId);
}

// ---- invitations ----

void TVideoChat::StartVideoChat(int32_t UserId) {
  StartVideoReceive(UserId, 0);
  StartAudioSend(UserId, 0);
  StartAudioReceive(UserId, 0);
}

void TVideoChat::DropOutgoingInvitation(int32_t UserId) {
  // The event is raised only if an invitation was really removed, so callers may call this without
  // checking first.
  if (OutgoingInvitations.Remove(UserId)) client_.RaiseUserEvent(27, client_.GetUserDisplayName(UserId), UserId);
}

void TVideoChat::DropIncomingInvitation(int32_t UserId) {
  if (IncomingInvitations.Remove(UserId)) client_.RaiseUserEvent(28, client_.GetUserDisplayName(UserId), UserId);
}

void TVideoChat::AnswerVideoChat(int32_t UserId, int32_t Code) {
  // The one answer sent here is the only message, as StartVideoChat works with code 0. The
  // accepting side sends 20; the inviter's React then calls AnswerVideoChat with 0, which sends
  // nothing back and ends the exchange.
  const auto start = [&](int32_t answer) {
    MediaPeerList.Add(UserId);
    DropIncomingInvitation(UserId);
    DropOutgoingInvitation(UserId);
    Send(UserId, answer);
    StartVideoChat(UserId);
  };
  switch (Code) {
    case 0:
      video_.OpenMicrophone(false);
      start(0);
      return;
    case 17:
      if (client_.OwnRecord().GroupId > 0) video_.OpenMicrophone(false);
      if (IncomingInvitations.Contains(UserId)) {
        // The other user invited first: this is the answer.
        start(20);
        return;
      }
      SendMediaControl(UserId, 17);
      // Open invitations and media peers share the limit: 6 and 3 make 9, so one more is listed,
      // while at 10 neither the list nor event 18 is reached.
      if (OutgoingInvitations.Count + MediaPeerList.Count < 10 && OutgoingInvitations.Add(UserId))
        client_.RaiseUserEvent(18, client_.GetUserDisplayName(UserId), UserId);
      return;
    case 20:
      video_.OpenMicrophone(false);
      start(20);
      return;
    default:
      return;
  }
}

void TVideoChat::VideoChatInvited(int32_t UserId) {
  if (IncomingInvitations.Add(UserId)) client_.RaiseUserEvent(17, client_.GetUserDisplayName(UserId), UserId);
}

void TVideoChat::EndVideoChat(int32_t UserId, int32_t Code) {
  // Id 0 must stop here, because the Stop methods below would take it as every peer.
  if (UserId == 0) return;
  DropOutgoingInvitation(UserId);
  DropIncomingInvitation(UserId);
  MediaPeerList.Remove(UserId);
  client_.RaiseUserEvent(0, client_.GetUserDisplayName(UserId), UserId);
  Send(UserId, Code);
  StopVideoSend(UserId, 0);
  StopAudioSend(UserId, 0);
  StopVideoReceive(UserId, 0);
  StopAudioReceive(UserId, 0);
  client_.RaiseUsersChanged();
}

void TVideoChat::Clear() {
  // Empties the lists quietly: no peer is told and no event is raised.
  for (TUserList* list : {&MediaPeerList, &OutgoingInvitations, &IncomingInvitations})
    for (int32_t id : PeerIds(*list)) list->Remove(id);
  VideoPeer = 0;
}

// ---- received ----

void TVideoChat::Notice(int32_t UserId, const char* Text) {
  const TUserRecord* from = client_.FindUser(UserId);
  if (!from) return;
  client_.RaiseMessage(client_.GetUserDisplayName(UserId) + rtl::Gbk(Text), client_.OwnRecord(), *from, 0);
}

// Every reaction passes code 0, so a received code never triggers a control message in reply and
// two clients cannot answer each other endlessly. S must not be 0, which MediaMessage ensures.
void TVideoChat::React(int32_t S, int32_t Code) {
  switch (Code) {
    case 1:
      Notice(S, " 停止了视频发送。");
      StopVideoReceive(S, 0);
      break;
    case 3:
      StartVideoSend(S, 0);
      // Set together with mfSendVideo, this keeps the peer in the list when DropIdleMediaPeer next
      // looks.
      MediaPeerList.SetFlag(S, mfPeerWatches, true);
      break;
    case 4:
      MediaPeerList.SetFlag(S, mfPeerWatches, false);
      break;
    case 5:
      Notice(S, " 关闭了音频发送。");
      StopAudioReceive(S, 0);
      break;
    case 6:
      Notice(S, " 拒绝接听您的音频。");
      StopAudioSend(S, 0);
      break;
    case 7:
      StartAudioSend(S, 0);
      Notice(S, " 已同意接收您的音频，您的音频发送已经开始。");
      break;
    case 9:
      Notice(S, " 停止了接听您的音频。");
      StopAudioSend(S, 0);
      break;
    case 11:
      MediaPeerList.SetFlag(S, mfCode11, true);
      break;
    case 17:
      VideoChatInvited(S);
      break;
    case 18:
      Notice(S, " 停止了与您的视频对话。");
      EndVideoChat(S, 0);
      break;
    case 19:
      Notice(S, " 拒绝了您的视频对话邀请。");
      EndVideoChat(S, 0);
      break;
    case 20:
      Notice(S, " 与您的视频对话已经开始。");
      AnswerVideoChat(S, 0);
      break;
    case 48:
      Notice(S, " 取消了查看视频请求。");
      StopVideoReceive(S, 0);
      break;
    case 49:
      Notice(S, " 取消了接听音频请求。");
      StopAudioReceive(S, 0);
      break;
    case 50:
      Notice(S, " 取消了视频对话邀请。");
      EndVideoChat(S, 0);
      break;
    default:
      break;
  }
}

void TVideoChat::MediaMessage(const TIMPacket& Packet) {
  const int32_t sender = Packet.Header.Sender;
  if (sender == 0 || !client_.FindUser(sender)) return;
  // Keeps the low 16 bits of the type, so 65536 + 4101 is handled as 4101.
  switch (Packet.Header.Type % 65536) {
    case kControl:
    case kControlEcho: {
      // The record is unpacked only from data of exactly its size; shorter or longer data is
      // dropped.
      if (Packet.Data.size() != kUserRecordSize) return;
      const TUserRecord record = rtl::UnpackRecord<TUserRecord>(Packet.Data);
      client_.UpdateUserCard(record);
      React(sender, record.ListKind);
      return;
    }
    case kPeerVideoFrame:
      // Frames are drawn only while logged in and only from the current VideoPeer, so late frames
      // from a previous peer are dropped after a switch.
      if (client_.LoginState() > 0 && sender == VideoPeer && Packet.Header.Target != 0)
        video_.DrawPeerVideo(reinterpret_cast<const uint8_t*>(Packet.Data.data()),
                             static_cast<int32_t>(Packet.Data.size()), static_cast<int32_t>(Packet.Header.Number));
      return;
    default:
      // 4101 (voice) is read and dropped: the core plays no conversation voice.
      return;
  }
}

}  // namespace vizu
