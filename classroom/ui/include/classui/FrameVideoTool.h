#pragma once
// A podium seat's tile: the seat's video picture (or a status text without one), a
// ten-bar voice meter and a bottom bar with the seated user's avatar and name (or
// the seat's title) and the step, lock, audio, video and enlarge buttons. It only
// presents: the buttons raise events the classroom frame handles, and the client
// core pushes the seat's state in through IVideoTool.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "classcore/VideoTool.h"
#include "classlogic/UserInfoList.h"

namespace vcl {
class TCanvas;
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TVekImageButton;
class TVideoDraw;
struct TUserRecord;

// The picture's place in an enlarged panel of Width x Height: 4:3, ten pixels
// short of the panel's tighter side, centred.
QRect BigPictureRect(int Width, int Height);
// The name as the bottom bar writes it: whole characters (a byte above 128 starts
// a two-byte one) added until the name is taken or the text is wider than Limit.
std::string CutNameToWidth(const std::string& Name, int Limit, const TTextWidth& Measure);

class TFrameVideoTool : public QWidget, public IVideoTool {
 public:
  explicit TFrameVideoTool(QWidget* Parent = nullptr);
  ~TFrameVideoTool() override;

  QWidget* PanelBottom;
  vcl::TPaintBox* PaintBoxBottom;
  TVekImageButton* VekImageButtonStep;
  TVekImageButton* VekImageButtonLock;
  TVekImageButton* VekImageButtonAudio;
  TVekImageButton* VekImageButtonVideo;
  TVekImageButton* VekImageButtonFull;
  vcl::TImage* ImageIcon;
  TVekImageButton* VekImageButton_step_e;
  QWidget* PanelClient;
  vcl::TImage* ImageToolBack;
  vcl::TPaintBox* PaintBox1;

  uint8_t MouseInside = 0;
  TVideoDraw* VideoDraw = nullptr;
  std::function<void(TFrameVideoTool& Sender)> OnStep, OnLock, OnAudio, OnVideo, OnFull;
  uint8_t Changed = 0;
  int32_t UserID = 0;
  int32_t IconCode = 0;
  int32_t IconIndex = -1;
  std::string UserName;  // GBK
  std::string Title;     // GBK
  uint8_t ShowPicture = 0;
  int32_t TileWidth = 288;
  int32_t PictureHeight = 216;
  QPointer<QWidget> BigPanel;
  QPointer<vcl::TPaintBox> BigPaintBox;
  // The frame's background painter for the enlarged panel.
  std::function<void(TFrameVideoTool& Sender)> OnBigPaint;
  int32_t ListKind = 0;

  void SetSlot(int32_t Value) { slot_ = Value; }
  void SetVideoDraw(TVideoDraw* Draw);
  void SetStepState(bool Value);
  bool GetStepState() const;
  void SetLockState(bool Value);
  void SetLockEnabled(bool Value);
  bool IsFull() const;
  void SetFull(bool Value);
  bool IsVideoOff() const;
  void SetVideoState(bool Value);
  void SetAudioState(bool Value);
  void SetUserID(int32_t Id);
  void SetUserName(const std::string& Text);
  void SetTitle(const std::string& Text);
  void SetIconCode(int32_t Code);
  bool MouseCheck(const QPoint& ScreenPoint);
  void SetTileSize(int Width, int Height);
  void Layout(int32_t Width, bool Force);
  // The draw's new picture: repaints what shows it.
  void Repaint();
  void BuildIcon(int32_t Index);
  void BigPaint();

  // What the picture area says when it shows no picture.
  std::string StatusText() const;
  // The name or title as the bottom bar last wrote it.
  const std::string& BarText() const { return barText_; }

  void PaintBox1Paint();
  void PaintBoxBottomPaint();
  void PaintBox1MouseMove();
  void VekImageButtonStepClick();
  void VekImageButtonLockClick();
  void VekImageButtonAudioClick();
  void VekImageButtonVideoClick();
  void VekImageButtonFullClick();
  void VekImageButton_step_eClick();

  // IVideoTool, as the client core drives a seat's tile.
  void SetDraw(TVideoDraw* Draw) override { SetVideoDraw(Draw); }
  void SetPodiumButton(bool Down) override { SetStepState(Down); }
  void SetLockButton(bool Down, bool Enabled) override;
  void SetVideoButton(bool Down) override { SetVideoState(Down); }
  void SetAudioButton(bool Down) override { SetAudioState(Down); }
  // The seated user, nullptr for nobody.
  void SetUser(const TUserRecord* User) override;
  void ShowOn(QWidget* Panel) override;
  void UpdateHover(const QPoint& ScreenPoint) override { MouseCheck(ScreenPoint); }
  bool PodiumButton() const override { return GetStepState(); }
  bool FullSize() const override { return IsFull(); }
  bool VideoButton() const override { return IsVideoOff(); }
  bool Enabled() const override { return isEnabled(); }
  int32_t Slot() const override { return slot_; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  struct TRepaintLink;
  void ArrangePanels();
  void SetBottomVisible(bool On);
  void DrawLevelBars(vcl::TCanvas& Canvas, int Level, int Width);

  int32_t slot_ = 0;
  std::shared_ptr<TRepaintLink> link_;
  std::string barText_;
};

}  // namespace vizu
