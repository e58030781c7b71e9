#pragma once
// What the camera, the own voice and the podium tiles use of the room session. A
// session that has no podiums to show (the recording one) answers as a room where
// nobody speaks and every switch is on.
#include <cstdint>
#include <string>

#include "media/CodecSetUp.h"
#include "media/FrameBuffer.h"

class QPainter;
class QRect;

namespace vizu {

class TVideoDraw;

class IPodiumSession {
 public:
  virtual ~IPodiumSession() = default;

  // Main thread.
  virtual void SendCommand(const std::string& Command, int32_t UID, int32_t VID) = 0;
  virtual bool IsSlotLocked(int32_t Slot) = 0;
  virtual bool IsOwnSlot(int32_t) { return false; }
  virtual int32_t GetSlotUser(int32_t) { return 0; }
  // "server,latency" of a slot's video, or a text without a comma.
  virtual std::string GetSlotVideoDelay(int32_t) { return {}; }
  virtual bool IsSlotAudioOn(int32_t) { return true; }
  virtual bool IsSlotVideoOn(int32_t) { return true; }
  // False for the own slot: the caller switches the own voice or camera.
  virtual bool ToggleSlotAudio(int32_t) { return true; }
  virtual bool ToggleSlotVideo(int32_t) { return true; }
  virtual bool GetOwnVoiceOn() { return true; }
  virtual void SetOwnVoiceOn(bool) {}
  virtual void ShowVoiceLevels() {}
  // Slot 0: the own voice.
  virtual int32_t GetVoiceLevel(int32_t) { return 0; }
  virtual void RedrawSlot(int32_t) {}
  virtual TVideoDraw* GetSlotTile(int32_t) { return nullptr; }
  virtual bool StartScreenShare() { return false; }
  virtual bool IsScreenSharing() { return false; }
  virtual void StopScreenShare() {}
  virtual void DrawScreenOn(QPainter&, const QRect&) {}

  // The camera's thread.
  virtual void AppendVideoFrame(const TFrameBuffer&, const TFrameFormat&) {}
  // The sound device's thread.
  virtual void AppendAudio(const uint8_t*, int32_t) {}
};

}  // namespace vizu
