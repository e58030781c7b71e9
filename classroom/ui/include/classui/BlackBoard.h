#pragma once
// The classroom's shared raster board: the page picture, an ink layer the three
// podium pens draw on, and an overlay of that layer at display size laid over the
// pre-scaled page. Only the part of the overlay the last batch touched is scaled
// again, so a peer's strokes cost what they cover.
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QLineEdit>
#include <QScrollBar>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classlogic/BoardRecords.h"
#include "foundation/ImageScaler.h"
#include "rtl/DateTime.h"
#include "vcl/Graphics.h"

#include "vcl/Controls.h"

namespace vizu {

// A pen's cursor picture: a pen in its colour whose tip is the picture's top-left
// corner, where the board places the pointed page pixel.
vcl::TPicture BoardCursorPicture(int Pen);

class TBlackBoard_Class {
 public:
  // Edit (hidden, behind the board) takes the own user's typing, its Backspace,
  // Enter and Escape; the scroll bar's parent panel is shown while the teacher's
  // page is taller than the board, and its moves go out as the view. The board
  // hooks both itself; either may be missing where nobody types or scrolls.
  TBlackBoard_Class(vcl::TPaintBox* PaintBox, std::string LogFileName, QLineEdit* Edit = nullptr,
                    QScrollBar* ScrollBar = nullptr);
  ~TBlackBoard_Class();
  TBlackBoard_Class(const TBlackBoard_Class&) = delete;
  TBlackBoard_Class& operator=(const TBlackBoard_Class&) = delete;

  // One picture control per pen, moved to where that pen last pointed.
  void SetCursorPictures(vcl::TImage* Pen1, vcl::TImage* Pen2, vcl::TImage* Pen3);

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

  // The own user's pointer on the paint box, in paint-box pixels: strokes while the
  // user sits on a podium and a page is shown, the caret while text is entered.
  void PointerDown(int X, int Y);
  void PointerMove(int X, int Y);
  // True when text entry took the release (a stroke ended by it adds nothing).
  bool PointerUp(int X, int Y);

  // Text entry: 0 off, 1 waiting for the caret's place, 2 typing.
  void SetMode(int Mode);
  int Mode() const { return mode_; }
  // Whether the press or release went to text entry rather than to the pen.
  bool PenDownMode(int X, int Y);
  bool PenUpMode();
  // Whether the caret's visibility changed.
  bool BlinkCaret();
  vcl::TPoint Caret() const { return caret_; }
  bool CaretVisible() const { return caretVisible_; }

  // The teacher's scroll bar stood at Position: the view follows on every board.
  void SetScroll(int Position);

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
  void TypeText();
  void PlaceEdit();
  void PlaceCursor(int Pen, vcl::TPoint At);
  void ShowScrollBar(bool Show);
  bool ScrollBarShown() const;
  void QueueDirect(const TBoardOp& Record);

  vcl::TPaintBox* paintBox_;
  QPointer<QLineEdit> edit_;
  QPointer<QScrollBar> scrollBar_;
  QPointer<QWidget> scrollPanel_;
  std::array<QPointer<vcl::TImage>, 3> cursorPictures_{};
  QMetaObject::Connection typed_, scrolled_;
  // Edit key and focus events go to text entry.
  std::unique_ptr<QObject> editKeys_;
  bool settingScroll_ = false;
  bool penDown_ = false;
  int mode_ = 0;
  vcl::TPoint caret_{};
  bool caretVisible_ = false;
  rtl::TDateTime blinkTime_ = 0;
  int scrollOffset_ = 0;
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
