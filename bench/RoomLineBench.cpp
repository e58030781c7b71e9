// A room line added to a transcript past 1,000 lines, which first cuts it to its
// last 500, against one added to a short transcript of 20 lines, in the classroom
// frame's own transcript. Each is timed over 200 lines on a transcript laid anew
// before each; prints the mean of each and their ratio (long / short, lower is
// better: the cut's cost is the part above 1).
// Run: RoomLineBench
#include <QApplication>
#include <QStringList>
#include <chrono>
#include <cstdio>

#include "classframe/ChatFrame.h"
#include "classui/RichEditLinks.h"
#include "testing/ManualServices.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

constexpr int kLines = 200;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Seconds per line added to a transcript of Lines lines.
double LineInto(TFrame_Chat_Client& frame, int Lines) {
  QStringList text;
  for (int i = 0; i < Lines; ++i) text << QString("line %1 of the lesson's talk").arg(i);
  const QString laid = text.join('\n');
  TUserRecord teacher, room;
  teacher.UserId = 21;
  teacher.UserName = teacher.NickName = "tina";
  double total = 0;
  for (int k = 0; k < kLines; ++k) {
    frame.TranscriptAllEdit()->setPlainText(laid);
    const std::string said = "Please read the sentence after me, number " + std::to_string(k);
    const double t = Now();
    frame.ShowMessageText(said, nullptr, room, teacher, 0);
    total += Now() - t;
  }
  return total / kLines;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  vcl::Application().Initialize(argc, argv);
  rtl::TManualServices services;
  TFrame_Chat_Client frame;
  frame.resize(900, 700);
  if (!frame.InitClient() || !frame.TranscriptAllEdit()) return 1;
  const double shortOne = LineInto(frame, 20), longOne = LineInto(frame, 1001);
  std::printf("line into 20 lines:   %.3f ms\n", shortOne * 1000);
  std::printf("line into 1001 lines: %.3f ms (cut to 500 first)\n", longOne * 1000);
  std::printf("ratio long/short:     %.2f\n", longOne / shortOne);
  frame.DestroyClient();
  return 0;
}
