#pragma once
// The classroom's shared raster board: the page picture, an ink layer the three
// podium pens draw on, and an overlay of that layer at display size laid over the
// pre-scaled page. Only the part of the overlay the last batch touched is scaled
// again, so a peer's strokes cost what they cover.
#include <QImage>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "classlogic/BoardRecords.h"
#include "foundation/ImageScaler.h"
#include "rtl/DateTime.h"
#include "vcl/Graphics.h"

namespace vcl {
class TPaintBox;
}

namespace vizu {

class TBlackBoard_Class {
 public:
  TBlackBoard_Class(vcl::TPaintBox* PaintBox, std::string LogFileName);

  void SetOwnPen(int Pen) { flow_.OwnPen = Pen; }
  int OwnPen() const { return flow_.OwnPen; }
  // Set by the owner around SetDisplayWidth from the board panel's size.
  int ViewportHeight = 600;
  int LeftMargin = 0;

  bool HasPage() const { return !page_.isNull(); }
  void SetPage(const QImage& Picture, const std::string& Key);
  void ClearPage();
  void SetDisplayWidth(int Width);

  // A record made here, in paint-box pixels.
  void AddOperation(TBoardOp Record);
  void AddCommand(int X, int Y, uint32_t Payload, uint16_t Op);

  // Applies the records that are due; the owner calls it every 5 ms.
  void ApplyQueues();
  // What to send as room data of type 128; the owner calls it every 300 ms.
  std::vector<std::string> BuildPacket();
  void ReadPacket(std::string_view Data);
  void Paint();

  const QImage& Page() const { return page_; }
  const QImage& InkLayer() const { return ink_; }
  const QImage& Overlay() const { return overlay_; }
  const QImage& ScaledPage() const { return scaled_; }
  const vcl::TRect& PageRect() const { return pageRect_; }
  const TBoardOp& View() const { return flow_.View(); }
  int DisplayWidth() const { return displayWidth_; }
  // Where each pen's cursor picture stands (left -100: off the board).
  vcl::TPoint Cursor(int Pen) const { return cursors_[Pen - 1]; }

 private:
  void ApplyOperation(const TBoardOp& Record);
  void ApplyText(const TBoardOp& Record);
  void DrawPendingText(QImage& Target, int Pen);
  void Extend(int X, int Y);
  void RescalePage();
  void RebuildOverlay();
  void RefreshOverlay();
  void RebuildWork();

  vcl::TPaintBox* paintBox_;
  TBoardFlow flow_;
  TBoardLog log_;
  TImageScaler scaler_;
  QImage page_, scaled_, ink_, work_, overlay_;
  std::array<std::vector<TBoardOp>, 3> pending_;
  std::array<vcl::TPoint, 3> lastPoints_{};
  std::array<vcl::TPoint, 3> cursors_{};
  int displayWidth_ = 800;
  int pageDisplayHeight_ = 0;
  int scaledWidth_ = 100, scaledHeight_ = 0;
  vcl::TRect pageRect_{};
  bool dirty_ = false;
  vcl::TRect dirtyRect_{};
  std::string pageKey_;
  bool replayed_ = false;
  rtl::TDateTime pageTime_ = 0;
};

}  // namespace vizu
