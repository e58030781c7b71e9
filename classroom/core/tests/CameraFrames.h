#pragma once
// The virtual camera's pictures handed to a podium session as its camera would, a
// tenth of a second apart on the manual clock.
#include "classcore/PodiumSession.h"
#include "media/CodecSetUp.h"
#include "media/FrameBuffer.h"
#include "testing/ManualServices.h"
#include "video/Camera.h"

namespace vizu {

inline void SendCameraFrames(IPodiumSession& Session, int Count, rtl::TManualServices& Services) {
  TFrameFormat format;
  BuildFrameFormat(0, 320, 240, format);
  TFrameBuffer frame;
  frame.Own(320 * 240 * 3);
  for (int i = 1; i <= Count; ++i) {
    video::TVirtualCameras::Paint(frame.Data, 320, 240, static_cast<uint32_t>(i));
    Session.AppendVideoFrame(frame, format);
    Services.Advance(100);
  }
}

}  // namespace vizu
