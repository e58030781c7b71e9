#pragma once
// A podium tile as the client core drives it: the classroom frame's video tile
// implements it. The core sets what the tile shows and reads the tile's buttons.
#include <QPoint>
#include <cstdint>

class QWidget;

namespace vizu {

class TVideoDraw;
struct TUserRecord;

class IVideoTool {
 public:
  virtual ~IVideoTool() = default;

  // The draw whose picture the tile shows; nullptr for none.
  virtual void SetDraw(TVideoDraw* Draw) = 0;
  virtual void SetPodiumButton(bool Down) = 0;
  virtual void SetLockButton(bool Down, bool Enabled) = 0;
  virtual void SetVideoButton(bool Down) = 0;
  virtual void SetAudioButton(bool Down) = 0;
  // The user on the tile's podium; nullptr for nobody.
  virtual void SetUser(const TUserRecord* User) = 0;
  virtual void ShowOn(QWidget* Panel) = 0;
  virtual void UpdateHover(const QPoint& ScreenPoint) = 0;

  virtual bool PodiumButton() const = 0;
  virtual bool FullSize() const = 0;
  virtual bool VideoButton() const = 0;
  virtual bool Enabled() const = 0;
  // The podium slot the tile shows (1..3).
  virtual int32_t Slot() const = 0;
};

}  // namespace vizu
