// Draws the first lesson page of the default book as continuous play shows it: the
// English and the Chinese pane at zoom 4 with the sentence being played highlighted,
// beside the panes' skinned scroll bar, and saves it as a PNG.
//
//   RenderLessonPage <program folder> <output .png> [sentence]
//
// The program folder is the one holding lib/Default.mivo and lib/Images (the build's
// bin/); the program's start-up runs in a throw-away copy of its User folder.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "book/BokInfos.h"
#include "book/BookStartup.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekScrollbar.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

using namespace vizu;

namespace {

// The scroll bar's rail picture drawn to a length: its rounded ends kept, the middle
// stretched (the bar takes its length from its pictures).
vcl::TPicture RailOfLength(const vcl::TPicture& rail, int length) {
  const QImage& image = rail.Image();
  const int cap = std::min(8, image.height() / 2);
  QImage sized(image.width(), length, QImage::Format_ARGB32_Premultiplied);
  sized.fill(Qt::transparent);
  QPainter p(&sized);
  p.drawImage(QRect(0, 0, image.width(), cap), image, QRect(0, 0, image.width(), cap));
  p.drawImage(QRect(0, cap, image.width(), length - 2 * cap), image,
              QRect(0, cap, image.width(), image.height() - 2 * cap));
  p.drawImage(QRect(0, length - cap, image.width(), cap), image,
              QRect(0, image.height() - cap, image.width(), cap));
  p.end();
  vcl::TPicture picture;
  picture.Assign(sized);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: RenderLessonPage <program folder> <output .png> [sentence]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path programFolder = fs::absolute(argv[1]);
  const std::string output = argv[2];
  const int sentence = argc > 3 ? std::atoi(argv[3]) : 3;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  std::error_code ec;
  const fs::path root = fs::temp_directory_path() / ("vizu-page-" + std::to_string(::getpid()));
  fs::create_directories(root, ec);
  fs::create_directory_symlink(programFolder / "lib", root / "lib", ec);
  if (ec) {
    std::fprintf(stderr, "RenderLessonPage: cannot prepare %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  InitAppGlobals(root.string() + "/");
  InitBookContent();
  int result = 1;
  if (!LessonState().BokInfos || LessonState().BokInfos->Count < 1) {
    std::fprintf(stderr, "RenderLessonPage: no book in %s/lib\n", programFolder.c_str());
  } else {
    StudyState().CurLessonIndex = 1;
    if (!LoadLessonData(1)) {
      std::fprintf(stderr, "RenderLessonPage: the first lesson does not load\n");
    } else {
      StudyState().StudyMode = 1;
      StudyState().ShowLayers = {1, 1, 0, 0};
      SetPageZoom(4);

      // The study page's text area: the panes on white, the scroll bar at the right.
      QWidget frame;
      frame.setAutoFillBackground(true);
      QPalette palette = frame.palette();
      palette.setColor(QPalette::Window, QColor(246, 248, 250));
      frame.setPalette(palette);
      vcl::TPaintBox english(&frame), chinese(&frame);
      english.Color = chinese.Color = vcl::clWhite;
      english.setGeometry(0, 0, 550, 610);
      chinese.setGeometry(0, 0, 220, 610);
      TVekScrollbar bar(&frame);
      bar.SetKind(sbVertical);
      LoadVekScrollbarParts(bar, "vscroll");
      bar.SetPictureScroll(RailOfLength(bar.PictureScroll(), english.height() - 8 - bar.PictureArrowUp().Height() -
                                                                  bar.PictureArrowDn().Height()));
      TPaintBoxPane englishPane(english), chinesePane(chinese);
      TVekPageScrollbar scrollBar(bar);
      auto paintLayer = [](int layer, vcl::TPaintBox& box) {
        box.Canvas().Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
        box.Canvas().FillRect(vcl::TRect{0, 0, box.width(), box.height()});
        PaintTextLayer(layer);
      };
      english.OnPaint = [&](QObject*) { paintLayer(1, english); };
      chinese.OnPaint = [&](QObject*) { paintLayer(2, chinese); };
      ArrangeTextPanes(chinesePane, englishPane, scrollBar);
      bar.move(chinese.x() + chinese.width() + 4, 4);
      frame.resize(bar.x() + bar.PictureScroll().Width() + 4, english.height());

      const TSentenceRecord* current = LessonSentence(sentence);
      StudyState().CurSentencePos = current ? current->Start : -1;
      ScrollToCurrentSentence();
      frame.show();
      QApplication::processEvents();
      if (frame.grab().save(QString::fromStdString(output), "PNG")) {
        result = 0;
      } else {
        std::fprintf(stderr, "RenderLessonPage: cannot write %s\n", output.c_str());
      }
      FreeLessonData(1);
    }
  }
  StudyState().CurLessonIndex = 0;
  fs::remove_all(root, ec);
  return result;
}
