#pragma once
// The raster blackboard's wire and pacing, without pixels: the 20-byte operation
// record, the room-data packet that carries them, the per-pen queues that replay a
// peer's drawing with its rhythm, and the teacher's page log on disk. The board
// window draws what these hand it.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"

namespace vizu {

constexpr size_t kBoardRecordSize = 20;
constexpr size_t kBoardHeadSize = 16;
constexpr int32_t kBoardRoomDataType = 128;
// A room data message carries at most 39,970 bytes; the packet stays one below.
constexpr size_t kBoardPacketLimit = 39969;
constexpr size_t kBoardRecordsPerPacket = (kBoardPacketLimit - kBoardHeadSize) / kBoardRecordSize;

enum TBoardOpCode : uint16_t {
  kBoardMove = 0, kBoardLine = 1, kBoardPenDown = 2, kBoardPenUp = 3, kBoardClear = 4,
  kBoardScroll = 5, kBoardUndo = 6, kBoardRedo = 7, kBoardView = 8, kBoardText = 9,
};

struct TBoardOp {
  uint16_t Pen = 0;
  uint16_t Op = 0;
  rtl::TDateTime Time = 0;  // the sender's clock; 0 from the log, applied at once
  int16_t X = 0;
  int16_t Y = 0;
  uint32_t Payload = 0;

  std::string Pack() const;
  static TBoardOp Unpack(const char* Src);  // kBoardRecordSize bytes
  bool operator==(const TBoardOp&) const = default;
};

// Packets of the records in order, none holding more than one room data message
// can carry. No records, no packet.
std::vector<std::string> BuildBoardPackets(int32_t DisplayWidth, const std::vector<TBoardOp>& Records);
// The records of a peer's packet; a count beyond the bytes is cut to those present.
std::vector<TBoardOp> ReadBoardPacket(std::string_view Data);

int32_t ClampBoardZoom(int64_t Zoom);
// A page picture smaller than 400 x 300 is widened onto white.
inline int32_t BoardPageWidth(int32_t Width) { return Width < 400 ? 400 : Width; }
inline int32_t BoardPageHeight(int32_t Height) { return Height < 300 ? 300 : Height; }

// Records waiting for one pen. A record is taken once its age passes the pen's
// running delay, so a peer's strokes keep their pace over jittery delivery.
class TBoardPenQueue {
 public:
  // Senders stamp with their own local clock, so a whole day either way is a time
  // zone and a wrong clock, not a stroke's pace; a stamp further off is taken at
  // once and not learned, as a resent page's 0 is.
  static constexpr rtl::TDateTime kStampWindow = 2.0;
  // Records waiting past this are taken at once, oldest first: however a peer
  // stamps, a pen never holds more.
  static constexpr size_t kMaxWaiting = 8192;

  void Push(const TBoardOp& Record);
  // The first record when due at Now; the delay learns the age either way.
  bool PopReady(rtl::TDateTime Now, TBoardOp& Out);
  size_t Size() const;
  rtl::TDateTime Delay() const;

 private:
  mutable std::mutex lock_;
  std::deque<TBoardOp> records_;
  rtl::TDateTime delay_ = 0;
};

// The board's records apart from drawing: what the own user made and has yet to
// send, what the three pens have yet to apply, and the teacher's view.
class TBoardFlow {
 public:
  int OwnPen = 0;

  // A record made here (already in page pixels): sent, and applied on the own board.
  void Add(const TBoardOp& Record);
  // A peer's packet: the own pen's records were applied here already; unknown pens
  // are ignored.
  void Receive(std::string_view Packet);
  // The outgoing records, moved out in the order made.
  std::vector<TBoardOp> TakeOutgoing();
  TBoardPenQueue& Pen(int Pen) { return pens_[Pen - 1]; }

  // Op 8 from pen 1 becomes the view, its zoom clamped; from other pens nothing.
  void ApplyView(const TBoardOp& Record);
  const TBoardOp& View() const { return view_; }
  void ResetViewCentre(int16_t X, int16_t Y);

 private:
  mutable std::mutex outLock_;
  std::vector<TBoardOp> outgoing_;
  TBoardPenQueue pens_[3];
  TBoardOp view_{1, kBoardView, 0, 0, 0, 100};
};

// The teacher's operation log: every page's records in one file, in slices, so
// that returning to a page redraws it and sends it again. File errors skip
// logging and replay silently.
class TBoardLog {
 public:
  explicit TBoardLog(std::string FileName) : fileName_(std::move(FileName)) {}
  // Appends the records (op 0 skipped, time zeroed) to the page's tail slice.
  void Write(const std::string& PageKey, const std::vector<TBoardOp>& Records);
  // The page's records along its chain, in the order written.
  std::vector<TBoardOp> Read(const std::string& PageKey) const;

 private:
  struct TSlice {
    std::string PageKey;
    int32_t Offset = 0;
    int32_t Count = 0;
    int Next = -1;
  };
  int TailSlice(const std::string& PageKey);

  std::string fileName_;
  mutable std::mutex lock_;
  std::vector<TSlice> slices_;
};

}  // namespace vizu
