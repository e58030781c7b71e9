/*
 * Runs the user's own camera and microphone and connects the podium slots of the room session with
 * the tiles on screen. Camera frames arrive in CaptureFrame, which passes them to the session and
 * draws them on the own tile and the preview, while packets from a peer wait in RemoteVideo until
 * VideoTick plays them. The slot methods fetch the session anew and hold it by shared pointer for
 * the length of the call; without one they fall back to defaults. Slot 0 is the user's own tile
 * and works without a session.
 */
#include "classcore/ClientVideo.h"

#include <QVariant>
#include <QWidget>

#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/ThreadCheck.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {
constexpr int32_t kFrameGrabbed = 800;
}  // namespace

TClientVideo::TClientVideo(IClientCore& Client) : client_(Client) {
  // The handler keeps this object's address, so the object must not be moved while the camera can
  // call it.
  Camera.OnFrame = [this](TVideoCapture& capture, int32_t code) { CaptureFrame(capture, code); };
}

TClientVideo::~TClientVideo() {
  // No frame reaches the draws once the camera has stopped.
  Camera.Stop();
}

// ---- camera ----

void TClientVideo::StopDrawing(TVideoDraw& Draw) {
  Draw.SetFormat(nullptr);
  Draw.StopDraw();
}

// An open camera counts as success and is not started again, so callers may repeat the call.
bool TClientVideo::OpenVideoCapture(bool Quiet) {
  ONLY_MAIN_THREAD();
  if (CameraRunning()) return true;
  try {
    Camera.Start(Quiet);
    if (!CameraRunning() || Camera.CaptureError != 0) {
      client_.RaiseMessage(rtl::Gbk("无法打开视频捕获设备。"), client_.OwnRecord(), client_.SystemRecord(), 0);
      return false;
    }
    client_.RaiseCaptureOpened();
    for (TVideoDraw* draw : {&OwnTile, &LocalPreview}) {
      draw->SetFormat(&Camera.FrameFormat);
      draw->StartDraw();
    }
    return true;
  } catch (...) {
    // An exception ends here in the log, and the caller sees it as an ordinary failure.
    rtl::LogCurrentException("TClientClass.OpenVideoCapture");
    return false;
  }
}

bool TClientVideo::CloseVideoCapture() {
  ONLY_MAIN_THREAD();
  // The camera stops before the tiles, because CaptureFrame restarts a tile that is not drawing
  // when another frame comes in.
  Camera.Stop();
  StopDrawing(OwnTile);
  StopDrawing(LocalPreview);
  return true;
}

void TClientVideo::CaptureFrame(TVideoCapture& Capture, int32_t Code) {
  if (Code != kFrameGrabbed) return;
  TFrameBuffer* frame = Capture.Frame.get();
  if (!frame) return;
  // Frames go out and are drawn only while the user is logged in, and only when they come from
  // this object's camera.
  if (client_.LoginState() != 0 && &Capture == &Camera) {
    if (const std::shared_ptr<IPodiumSession> session = Session()) session->AppendVideoFrame(*frame, Capture.FrameFormat);
    for (TVideoDraw* draw : {&OwnTile, &LocalPreview}) {
      // A tile stopped meanwhile is started again by the next frame.
      if (!draw->Drawing) {
        draw->SetFormat(&Capture.FrameFormat);
        draw->StartDraw();
      }
      draw->Picture = frame;
      draw->DrawFrame();
    }
  }
  // Set last, when the session and both tiles have had the frame, and also for a frame that was
  // skipped because nobody is logged in.
  frame->Done = 1;
}

void TClientVideo::ResetLocalVideo() { OwnTile.LastFrameNo = -1; }

void TClientVideo::DrawPeerVideo(const uint8_t* Data, int32_t Count, int32_t FrameNo) {
  RemoteVideo.PutVideoPacket(Data, Count, FrameNo, 0);
}

// ---- microphone and voice ----

bool TClientVideo::OpenMicrophone(bool Quiet) {
  ONLY_MAIN_THREAD();
  const int32_t opened = client_.RaiseOpenInput(1);
  // A negative result means that no handler is set. That fails without a message, even when Quiet
  // is false.
  if (opened < 0) return false;
  if (opened == 0) {
    if (!Quiet) client_.RaiseMessage(rtl::Gbk("无法打开录音设备。"), client_.OwnRecord(), client_.SystemRecord(), 0);
    return false;
  }
  return true;
}

void TClientVideo::SendOwnAudio(const uint8_t* Data, int32_t Count) {
  if (const std::shared_ptr<IPodiumSession> session = Session()) session->AppendAudio(Data, Count);
}

void TClientVideo::CheckSpeakerInput() {
  if (client_.RoomUserCount() == 0) return;
  const int32_t kind = client_.CurrentRoomKind();
  // Only the odd kinds from 1 to 11 pass: 7 goes on, 8 and 13 stop here.
  if (kind < 1 || kind > 11 || kind % 2 == 0) return;
  if (IsSelfSpeaker(1) || IsSelfSpeaker(2)) OpenMicrophone(true);
}

// ---- podium queries ----

bool TClientVideo::IsSelfSpeaker(int32_t Slot) {
  const auto session = Session();
  return session && session->IsOwnSlot(Slot);
}

int32_t TClientVideo::GetSpeakerId(int32_t Slot) {
  const auto session = Session();
  return session ? session->GetSlotUser(Slot) : 0;
}

// Null both for an empty slot and for a speaker the client has no record of, so callers must test
// the result.
TUserRecord* TClientVideo::GetSpeaker(int32_t Slot) {
  const int32_t id = GetSpeakerId(Slot);
  return id > 0 ? client_.FindUser(id) : nullptr;
}

std::string TClientVideo::GetPodiumInfo(int32_t Slot) {
  const TUserRecord* user = GetSpeaker(Slot);
  const auto session = Session();
  if (!user || !session) return {};
  std::string info = "Agent = " + user->Agent + "\r\nIP = " + user->IP;
  const std::string delay = session->GetSlotVideoDelay(Slot);
  // The delay text is split at its first comma: "relay1,85" gives ServerIP relay1 and Latency 85.
  // Without a comma both lines are left out.
  if (const size_t comma = delay.find(','); comma != std::string::npos)
    info += "\r\nServerIP = " + delay.substr(0, comma) + "\r\nLatency = " + delay.substr(comma + 1);
  return info;
}

bool TClientVideo::HasLevel(int32_t Level) { return client_.OwnRecord().Level >= Level; }

bool TClientVideo::IsSlotLocked(int32_t Slot) {
  const auto session = Session();
  return session && session->IsSlotLocked(Slot);
}

// ---- slot switches ----

bool TClientVideo::GetOwnAudioOn() {
  const auto session = Session();
  // With no session the switch counts as on, as it does for the slot queries below, so
  // ShowVideoTool does not mark it as off.
  return !session || session->GetOwnVoiceOn();
}

void TClientVideo::SetOwnAudioOn(bool Value) {
  if (const auto session = Session()) session->SetOwnVoiceOn(Value);
}

bool TClientVideo::IsSlotAudioOn(int32_t Slot) {
  const auto session = Session();
  return !session || session->IsSlotAudioOn(Slot);
}

bool TClientVideo::IsSlotVideoOn(int32_t Slot) {
  const auto session = Session();
  return !session || session->IsSlotVideoOn(Slot);
}

void TClientVideo::ToggleSlotAudio(int32_t Slot) {
  const auto session = Session();
  // The session returns false when it did not switch the slot itself; the call then switches the
  // user's own voice.
  if (session && !session->ToggleSlotAudio(Slot)) session->SetOwnVoiceOn(!session->GetOwnVoiceOn());
}

void TClientVideo::ToggleSlotVideo(int32_t Slot) {
  const auto session = Session();
  // True means the session has done the switching. Otherwise the call is for the user's own
  // camera, which is closed when running and opened when not.
  if (!session || session->ToggleSlotVideo(Slot)) return;
  if (CameraRunning()) {
    client_.StopVideoSend(0, 0);
    CloseVideoCapture();
    // Cleared after the capture has closed, so no further frame paints over the empty tile.
    OwnTile.Clear();
    session->SendCommand("VideoSendClose", client_.OwnRecord().UserId, 1);
  } else {
    OpenVideoCapture(false);
  }
}

void TClientVideo::ShowVoiceLevels() {
  const auto session = Session();
  if (!session) return;
  session->ShowVoiceLevels();
  OwnTile.SetVoiceLevel(session->GetVoiceLevel(0));
}

void TClientVideo::VideoTick() {
  ShowVoiceLevels();
  // Played even without a session, since these packets come in through DrawPeerVideo and not from
  // the room.
  RemoteVideo.PlayNextFrame(0);
}

// ---- tiles ----

void TClientVideo::RedrawSlot(int32_t Slot) {
  if (Slot == 0)
    OwnTile.Redraw();
  else if (const auto session = Session())
    session->RedrawSlot(Slot);
}

void TClientVideo::DrawScreenOn(QPainter& Canvas, const QRect& Rect) {
  if (const auto session = Session()) session->DrawScreenOn(Canvas, Rect);
}

TVideoDraw* TClientVideo::SlotTile(int32_t Slot) {
  if (Slot == 0) return &OwnTile;
  const auto session = Session();
  // Null without a session, and AttachSlotTile passes that null on to the tool.
  return session ? session->GetSlotTile(Slot) : nullptr;
}

void TClientVideo::AttachSlotTile(int32_t Slot, IVideoTool& Tool) { Tool.SetDraw(SlotTile(Slot)); }

bool TClientVideo::ShowVideoTool(IVideoTool& Tool, QWidget* Panel, const QPoint& Point) {
  const int32_t slot = Tool.Slot();
  Tool.ShowOn(Panel);
  // Set before the branch below, which reads this button back to choose between the user's own
  // devices and the slot's switches.
  Tool.SetPodiumButton(IsSelfSpeaker(slot));
  Tool.SetLockButton(IsSlotLocked(slot), HasLevel(8));
  if (Tool.PodiumButton()) {
    // A set button stands for "off": it is set when the camera is not running. The return value
    // therefore asks for an unset video button.
    Tool.SetVideoButton(!CameraRunning());
    Tool.SetAudioButton(!GetOwnAudioOn());
    Tool.SetDraw(&OwnTile);
  } else {
    Tool.SetVideoButton(!IsSlotVideoOn(slot));
    Tool.SetAudioButton(!IsSlotAudioOn(slot));
    Tool.SetDraw(SlotTile(slot));
  }
  Tool.SetUser(GetSpeaker(slot));
  Tool.UpdateHover(Point);
  return Tool.FullSize() && Tool.Enabled() && !Tool.VideoButton();
}

// Gives the speaker's name, or the general caption when the slot is empty, the name is unknown or
// the user is not in the current room. Kinds other than 1 and 2 give an empty text.
std::string TClientVideo::PodiumCaption(int32_t Kind, const TTextWidth& Measure) {
  if (Kind != 1 && Kind != 2) return {};
  const std::string caption = GetUiText(35, rtl::Gbk(Kind == 1 ? "讲台" : "发言台"));
  const TUserRecord& own = client_.OwnRecord();
  if (own.GroupId <= 0 || own.GroupId != client_.CurrentRoomId()) return caption;
  const int32_t speaker = GetSpeakerId(Kind);
  const std::string name = speaker > 0 ? client_.GetUserDisplayName(speaker) : std::string();
  // At most 100 pixels, "..." included.
  return name.empty() ? caption : CutCaption(name, "", 101, Measure);
}

void TClientVideo::PaintPodiumCaption(vcl::TPaintBox& PaintBox) {
  const QWidget* parent = PaintBox.parentWidget();
  // The box lies two levels below the tile whose Tag holds the slot kind.
  const QWidget* tile = parent ? parent->parentWidget() : nullptr;
  if (!tile) return;
  const auto* control = dynamic_cast<const vcl::TGraphicControl*>(tile);
  // A plain widget without the property gives 0, for which PodiumCaption returns nothing, so no
  // text is drawn.
  const intptr_t kind = control ? control->Tag : tile->property("Tag").toInt();
  vcl::TCanvas& canvas = PaintBox.Canvas();
  // The font is set before the caption is made, because the name is cut to a width measured on
  // this same canvas.
  canvas.Font.Name = "SimSun";
  canvas.Font.Charset = 134;
  canvas.Font.Height = 13;
  canvas.Font.Style = 0;
  canvas.Brush.Style = vcl::bsClear;
  const std::string text =
      PodiumCaption(static_cast<int32_t>(kind), [&](std::string_view t) { return canvas.TextWidth(t); });
  if (!text.empty()) canvas.TextOut(8, 8, text);
}

// ---- desktop sharing ----

bool TClientVideo::StartScreenShare() {
  const auto session = Session();
  // False can mean either that there is no session or that the session did not start sharing.
  return session && session->StartScreenShare();
}

bool TClientVideo::IsScreenSharing() {
  const auto session = Session();
  return session && session->IsScreenSharing();
}

void TClientVideo::StopScreenShare() {
  if (const auto session = Session()) session->StopScreenShare();
}

}  // namespace vizu
