// Draws the e-book pane with lesson 1 of a book on its ordering panel (one tile being
// dragged) and then on its word panel (a meaning answered), and saves both pictures:
//
//   PaneOrderingShot <book file> <ordering .png> <words .png>
//
// The pane works in a throw-away host folder; its pictures are those of the program
// folder that holds the book file's folder, whose MyBook folder has the word book.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Book.h"
#include "Drill.h"
#include "DrillPanelViews.h"
#include "PaneChrome.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "book/WordRecords.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace {

bool Save(QWidget& host, const std::string& output) {
  host.show();
  QApplication::processEvents();
  if (host.grab().save(QString::fromStdString(output), "PNG")) return true;
  std::fprintf(stderr, "PaneOrderingShot: cannot write %s\n", output.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: PaneOrderingShot <book file> <ordering .png> <words .png>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path bookFile = fs::absolute(argv[1]);
  const fs::path program = bookFile.parent_path().parent_path();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vcl::Application().Initialize();

  std::error_code ec;
  const fs::path root = fs::temp_directory_path() / ("vizu-pane-drill-" + std::to_string(::getpid()));
  fs::create_directories(root / "LIB", ec);
  fs::create_directories(root / "User", ec);
  fs::create_directories(root / "MyBook", ec);
  std::ofstream(root / "LIB" / "DefaultTitle.mivo") << "t";
  fs::copy_file(program / "MyBook" / "Word0001.mivo", root / "MyBook" / "Word0001.mivo", ec);
  int result = 1;
  {
    QWidget host;
    host.resize(1000, 640);
    bookpane::TBook book(root.string() + "/", program.string() + "/");
    book.SetParent(&host);
    book.SetBounds(0, 0, 1000, 640);
    book.Create();
    book.FormCreate();
    bool opened = false;
    // The lesson comes as the page's first command does: the pane's cover goes with it.
    book.OnDispatchLink = [&](const std::string&) {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book.State().UserBase + ".EHR");
      if (!vizu::RegisterBookFile(bookFile.string())) return;
      vizu::StudyState().CurLessonIndex = 1;
      opened = book.EnterCurBok(0);
    };
    book.SetPendingCommand("kmb://lesson");
    book.Enter([&] { book.Timer11Timer(); });
    if (!opened) {
      std::fprintf(stderr, "PaneOrderingShot: lesson 1 of %s does not open\n", bookFile.c_str());
    } else {
      bookpane::TDrill& drill = book.Drill();
      bookpane::TDrillPanelViews& views = book.DrillViews();
      if (auto* work = book.Chrome().Find<QWidget>("Panel_Work")) work->show();
      book.Enter([&] {
        // The lesson's text laid out in panel 1's boxes gives each sentence its words.
        if (auto* english = book.Chrome().Find<vcl::TPaintBox>("PbEnglish_1")) {
          english->resize(560, 400);
          vizu::TPaintBoxPane pane(*english);
          vizu::LayoutLessonText(pane, 1);
          vizu::LayoutLessonText(pane, 2);
        }
        views.Image_5HClick();
        drill.ImgStart_5Click();
        views.Sync();
      });
      host.show();
      QApplication::processEvents();
      // A tile taken up and held over the first one: its word by the pointer, the mark.
      auto* display = book.Chrome().Find<vcl::TPaintBox>("PbDisplay_5");
      if (display) display->repaint();  // lays the tiles out where the pointer finds them
      int32_t fromX = 0, fromY = 0, toX = 0, toY = 0, tiles = 0;
      book.Enter([&] {
        tiles = vizu::StudyState().PieceCount;
        if (tiles < 2) return;
        const auto& last = vizu::StudyState().SentencePieces[static_cast<size_t>(tiles - 1)];
        const auto& first = vizu::StudyState().SentencePieces[0];
        fromX = last.Left + 2;
        fromY = last.Top + 2;
        toX = first.Left + 2;
        toY = first.Top + 2;
      });
      if (display && tiles > 1) {
        display->OnMouseDown(display, Qt::LeftButton, {}, fromX, fromY);
        display->OnMouseMove(display, {}, toX, toY);
      }
      bool saved = Save(host, argv[2]);
      book.Enter([&] {
        vizu::ImportWordBook((root / "MyBook" / "Word0001.mivo").string(), 1);
        views.VekButton_11_TClick();
        drill.VekButton_ExplainClick();
        views.Sync();
      });
      QApplication::processEvents();
      // A wrong meaning taken: the right one and the one taken show their marks.
      if (auto* words = book.Chrome().Find<vcl::TPaintBox>("PaintBox_Word")) {
        words->repaint();  // places the choices where the pointer finds them
        book.Enter([&] {
          const uint8_t right = drill.Words.Card.RightChoice;
          if (right < 1 || right > 4) return;
          const auto& r = drill.Words.ChoiceRects[right % 4u];
          drill.PaintBox_WordMouseDown(r[0] + 1, r[1] + 1);
          views.Sync();
        });
        words->repaint();
      }
      saved = Save(host, argv[3]) && saved;
      result = saved ? 0 : 1;
    }
    book.Enter([] { vizu::FreeLessonData(vizu::StudyState().CurLessonIndex); });
  }
  fs::remove_all(root, ec);
  return result;
}
