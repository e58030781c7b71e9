// The blackboard's overlay refresh after a batch of a peer's strokes: the board
// rescales only the part of its overlay the batch touched; the reference scales
// the whole ink layer again, as a board without dirty tracking would. A 1024x768
// page shown 800 wide, batches of ten short segments as a pen sends them about
// three times a second. Prints the mean per batch of each and their ratio
// (board / full, lower is better).
// Run: BoardRefreshBench
#include <QGuiApplication>
#include <chrono>
#include <cstdio>

#include "classlogic/BoardRecords.h"
#include "classui/BlackBoard.h"
#include "foundation/ImageScaler.h"

using namespace vizu;

namespace {

constexpr int kBatches = 300;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TBlackBoard_Class board(nullptr, "/tmp/vizu-board-bench.mivo");
  board.SetOwnPen(3);
  QImage page(1024, 768, QImage::Format_RGB32);
  page.fill(Qt::white);
  board.SetPage(page, "bench.jpg");

  TImageScaler scaler;
  QImage full = board.Overlay().copy();
  double dirty = 0, whole = 0;
  for (int b = 0; b < kBatches; ++b) {
    std::vector<TBoardOp> batch;
    const int16_t x0 = static_cast<int16_t>(50 + (b * 37) % 900), y0 = static_cast<int16_t>(50 + (b * 53) % 650);
    batch.push_back(TBoardOp{2, kBoardPenDown, 0, x0, y0, 0});
    for (int i = 1; i <= 10; ++i)
      batch.push_back(TBoardOp{2, kBoardLine, 0, static_cast<int16_t>(x0 + 6 * i), static_cast<int16_t>(y0 + 3 * i), 0});
    board.ReadPacket(BuildBoardPackets(800, batch)[0]);
    double t = Now();
    board.ApplyQueues();
    dirty += Now() - t;
    t = Now();
    scaler.ScaleToPng(board.InkLayer(), full);
    whole += Now() - t;
  }
  std::printf("board (dirty part): %.3f ms per batch\n", dirty / kBatches * 1000);
  std::printf("full rescale:       %.3f ms per batch\n", whole / kBatches * 1000);
  std::printf("ratio board/full:   %.3f\n", dirty / whole);
  std::remove("/tmp/vizu-board-bench.mivo");
  return 0;
}
