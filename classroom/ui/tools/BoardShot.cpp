// A picture of the classroom's board on a real display: a student's board (podium 3)
// as it shows what the teacher (podium 1, red) and the other student (podium 2,
// blue) drew and typed on a lesson page. The two drawing boards are driven through
// their pointer and edit as their users would; their packets reach the pictured
// board as the room hands them on. scripts/board-shot runs it under its own X server.
//   vizu_board_shot <picture file>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "classui/BoardPanel.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

constexpr int kPanelWidth = 860, kPanelHeight = 620;

// A lesson page as the teacher loads it: a JPEG of our own drawing.
QImage LessonPage() {
  QImage page(1024, 768, QImage::Format_RGB32);
  page.fill(QColor(255, 252, 240));
  QPainter p(&page);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(0, 0, 1024, 90, QColor(34, 150, 120));
  QFont title(vcl::SubstituteFaceName("Arial"));
  title.setPixelSize(44);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(40, 62, QStringLiteral("Unit 5   My Family"));
  QFont body(vcl::SubstituteFaceName("Arial"));
  body.setPixelSize(34);
  p.setFont(body);
  p.setPen(QColor(40, 40, 40));
  const char* lines[] = {"This is my father.", "He is a doctor.", "This is my mother.", "She is a teacher.",
                         "I have a little brother."};
  for (int i = 0; i < 5; ++i) p.drawText(60, 170 + i * 70, QString::fromLatin1(lines[i]));
  // A house beside the sentences.
  p.setPen(QPen(QColor(120, 80, 40), 4));
  p.setBrush(QColor(250, 220, 160));
  p.drawRect(700, 300, 240, 180);
  p.setBrush(QColor(200, 70, 50));
  const QPointF roof[] = {{680, 300}, {820, 180}, {960, 300}};
  p.drawPolygon(roof, 3);
  p.setBrush(QColor(120, 170, 220));
  p.drawRect(730, 340, 60, 50);
  p.drawRect(850, 340, 60, 50);
  p.setBrush(QColor(140, 90, 50));
  p.drawRect(795, 400, 50, 80);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  page.save(&buffer, "JPEG", 90);
  return QImage::fromData(bytes, "JPEG");
}

// One podium's board panel laid out as the classroom lays it out, and its user.
struct Podium : TBoardPanel {
  Podium(int Pen, const std::string& Log) : TBoardPanel(Pen, Log) {
    Panel->setWindowTitle(QStringLiteral("Board"));
    QPalette ground = Panel->palette();
    ground.setColor(QPalette::Window, QColor(236, 233, 216));
    Panel->setPalette(ground);
    Panel->setAutoFillBackground(true);
    Layout(kPanelWidth, kPanelHeight);
  }
  void Show(const QImage& Page) {
    Board.SetPage(Page, "unit5.jpg");
    Board.Paint();
  }
  // A stroke of the own pen through the given paint-box points.
  void Draw(const std::vector<QPoint>& Points) {
    Board.PointerDown(Points.front().x(), Points.front().y());
    for (const QPoint& p : Points) Board.PointerMove(p.x(), p.y());
    Board.PointerUp(Points.back().x(), Points.back().y());
  }
  void Type(QPoint At, const QString& Text) {
    Board.SetMode(1);
    Board.PenDownMode(At.x(), At.y());
    Edit->insert(Text);
    Board.SetMode(0);
  }
  // The page point at the given share of the shown page.
  QPoint At(double X, double Y) const {
    const vcl::TRect& r = Board.PageRect();
    return QPoint(r.Left + static_cast<int>(r.Width() * X), r.Top + static_cast<int>(r.Height() * Y));
  }
};

std::vector<QPoint> Ellipse(QPoint Centre, int Rx, int Ry) {
  std::vector<QPoint> points;
  for (int a = 0; a <= 36; ++a) {
    const double t = a * 3.14159265 / 18;
    points.emplace_back(Centre.x() + static_cast<int>(Rx * std::cos(t)), Centre.y() + static_cast<int>(Ry * std::sin(t)));
  }
  return points;
}

// Runs the event loop for Ms milliseconds.
void Wait(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const QString target = QString::fromLocal8Bit(argv[1]);
  vcl::Application().Initialize();
  const std::string logs = QDir::tempPath().toStdString() + "/vizu-board-shot-";

  const QImage page = LessonPage();
  Podium teacher(1, logs + "1.mivo"), student(2, logs + "2.mivo"), viewer(3, logs + "3.mivo");
  for (Podium* p : {&teacher, &student, &viewer}) p->Show(page);
  viewer.Panel->move(0, 0);
  viewer.Panel->show();
  QTimer drawer;
  QObject::connect(&drawer, &QTimer::timeout, [&] {
    for (Podium* p : {&teacher, &student, &viewer}) p->Board.ApplyQueues();
  });
  drawer.start(5);
  Wait(700);  // a board sends nothing just after a page change

  // The teacher rings "doctor", underlines the mother's line and praises in red.
  teacher.Draw(Ellipse(teacher.At(0.25, 0.335), 62, 24));
  teacher.Draw({teacher.At(0.06, 0.455), teacher.At(0.2, 0.457), teacher.At(0.33, 0.455), teacher.At(0.44, 0.456)});
  teacher.Type(teacher.At(0.55, 0.14), QStringLiteral("Good!"));
  // The student ticks the brother's line in blue and writes the word in Chinese.
  student.Draw({student.At(0.5, 0.71), student.At(0.53, 0.75), student.At(0.6, 0.64)});
  student.Type(student.At(0.62, 0.67), QString::fromUtf8("\u5f1f\u5f1f"));
  student.Draw({student.At(0.64, 0.88), student.At(0.7, 0.83)});

  Wait(50);
  for (Podium* from : {&teacher, &student})
    for (const std::string& packet : from->Board.BuildPacket()) viewer.Board.ReadPacket(packet);
  Wait(1500);  // the viewer's board replays them at their pace
  viewer.Box->update();
  Wait(200);

  const QRect frame = viewer.Panel->geometry();
  const bool saved = QGuiApplication::primaryScreen()
                         ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                         .save(target);
  for (int p = 1; p <= 3; ++p) std::remove((logs + std::to_string(p) + ".mivo").c_str());
  return saved ? 0 : 1;
}
