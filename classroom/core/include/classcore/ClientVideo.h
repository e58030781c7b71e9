#pragma once
// The client's camera, its own picture (as the podium tile and the local preview show
// it), the watched conversation peer's video, the own voice into the room, and the
// podium tiles bound to the room session's slot draws.
//
// The camera delivers frames on its own thread and the voice mixer its blocks on the
// device's: both reach the room session, which the main thread lets go of at any
// time. They hold the session while they hand over, so it outlives their call.
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <memory>
#include <string>

#include "classcore/ClientParts.h"
#include "classcore/VideoTool.h"
#include "classlogic/UserInfoList.h"
#include "media/VideoCapture.h"
#include "transportui/VideoDraw.h"

class QPainter;
class QWidget;

namespace vcl {
class TPaintBox;
}

namespace vizu {

class TClientVideo {
 public:
  explicit TClientVideo(IClientCore& Client);
  ~TClientVideo();
  TClientVideo(const TClientVideo&) = delete;
  TClientVideo& operator=(const TClientVideo&) = delete;

  bool OpenVideoCapture(bool Quiet);
  bool CloseVideoCapture();
  // The camera's frame event, on its thread.
  void CaptureFrame(TVideoCapture& Capture, int32_t Code);
  void ResetLocalVideo();
  // A watched peer's video frame.
  void DrawPeerVideo(const uint8_t* Data, int32_t Count, int32_t FrameNo);

  bool OpenMicrophone(bool Quiet);
  // The voice mixer's thread.
  void SendOwnAudio(const uint8_t* Data, int32_t Count);
  void CheckSpeakerInput();

  bool IsSelfSpeaker(int32_t Slot);
  int32_t GetSpeakerId(int32_t Slot);
  TUserRecord* GetSpeaker(int32_t Slot);
  std::string GetPodiumInfo(int32_t Slot);
  bool HasLevel(int32_t Level);
  bool IsSlotLocked(int32_t Slot);

  bool GetOwnAudioOn();
  void SetOwnAudioOn(bool Value);
  bool IsSlotAudioOn(int32_t Slot);
  bool IsSlotVideoOn(int32_t Slot);
  void ToggleSlotAudio(int32_t Slot);
  void ToggleSlotVideo(int32_t Slot);
  void ShowVoiceLevels();
  // The frame's video timer: the voice levels to the tiles, the watched peer's next
  // picture.
  void VideoTick();

  void RedrawSlot(int32_t Slot);
  void DrawScreenOn(QPainter& Canvas, const QRect& Rect);
  void AttachSlotTile(int32_t Slot, IVideoTool& Tool);
  bool ShowVideoTool(IVideoTool& Tool, QWidget* Panel, const QPoint& Point);
  // The caption of a podium tile's name box: Kind 1 the teacher's podium, 2 the
  // students'; the user on it by name when the own room is the current one, a name
  // wider than 100 pixels cut with "...".
  std::string PodiumCaption(int32_t Kind, const TTextWidth& Measure);
  // Paints it into the box by the Tag of the box's grandparent (the tile).
  void PaintPodiumCaption(vcl::TPaintBox& PaintBox);
  // Kept for the frame's calls; the slot draws get their pictures from the session.
  void DrawSlotVideo(int32_t, const uint8_t*) {}

  bool StartScreenShare();
  bool IsScreenSharing();
  void StopScreenShare();

  bool CameraRunning() const { return Camera.Capturing != 0; }

  TVideoCapture Camera;
  TVideoDraw OwnTile{0, true};
  TVideoDraw RemoteVideo{0, true};
  TVideoDraw LocalPreview{0, true};

 private:
  std::shared_ptr<IPodiumSession> Session() { return client_.PodiumSession(); }
  void StopDrawing(TVideoDraw& Draw);
  // Slot 0: the own picture; else the session's draw of the podium slot.
  TVideoDraw* SlotTile(int32_t Slot);

  IClientCore& client_;
};

}  // namespace vizu
