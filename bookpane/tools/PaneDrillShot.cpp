// Draws the e-book pane with a lesson open on one of its first two drill panels and
// saves the picture:
//
//   PaneDrillShot <book file> <output .png> panel1|followread
//
// panel1: continuous play with both text columns, the second sentence clicked (in the
// highlight). followread: follow-reading of the second sentence, its first half heard
// (in blue). The pane works in a throw-away host folder without a sound card: the tool
// stands in for the player's position.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Book.h"
#include "Drill.h"
#include "DrillPanels.h"
#include "PaneChrome.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "study/StudyState.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: PaneDrillShot <book file> <output .png> panel1|followread\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path bookFile = fs::absolute(argv[1]);
  const std::string output = argv[2];
  const std::string what = argv[3];
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vcl::Application().Initialize();

  std::error_code ec;
  const fs::path root = fs::temp_directory_path() / ("vizu-pane-drill-" + std::to_string(::getpid()));
  fs::create_directories(root / "LIB", ec);
  fs::create_directories(root / "User", ec);
  std::ofstream(root / "LIB" / "DefaultTitle.mivo") << "t";
  int result = 1;
  {
    QWidget host;
    host.resize(1000, 640);
    bookpane::TBook book(root.string() + "/", bookFile.parent_path().parent_path().string() + "/");
    book.SetParent(&host);
    book.SetBounds(0, 0, 1000, 640);
    book.Create();
    book.FormCreate();
    bool shown = false;
    // The lesson comes as the page's first command brings it: the pane's cover goes with it.
    book.OnDispatchLink = [&](const std::string&) {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book.State().UserBase + ".EHR");
      if (!vizu::RegisterBookFile(bookFile.string())) return;
      vizu::StudyState().CurLessonIndex = 1;
      if (!book.EnterCurBok(0)) return;
      // The text laid out on panel 1, and every sentence studied once: each entry names
      // its first English and Chinese items.
      bookpane::TDrillPanels& panels = book.Panels();
      panels.Image_1HClick();
      const int32_t count = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
      for (int32_t n = 1; n <= count && n <= vizu::kSentenceEntrySlots; ++n) {
        auto& e = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)];
        for (int layer : {1, 2})
          for (int32_t k = vizu::LayerItemCount(layer); k >= 1; --k)
            if (vizu::TextItem(layer, k)->Start == vizu::LessonSentence(n)->Start)
              (layer == 1 ? e.FirstItem1 : e.FirstItem2) = static_cast<int16_t>(k);
      }
      bookpane::TDrill& drill = book.Drill();
      const vizu::TSentenceRecord* second = vizu::LessonSentence(2);
      if (!second) return;
      if (what == "followread") {
        panels.Image_2HClick();
        drill.FollowCursor = 1;
        drill.ImgStart_2Click(true);
        drill.Voice.GetPlayPosition = [second] { return second->Length / 2; };
        panels.Timer2Timer();
        panels.RefreshPanel2();
        shown = vizu::StudyState().StudyMode == 2 && drill.CurrentSentence == 2;
      } else {
        for (int32_t k = 1; k <= vizu::LayerItemCount(1); ++k)
          if (const vizu::TTextItem* it = vizu::TextItem(1, k); it->Start == second->Start) {
            panels.PbEnglish_1MouseDown(1, Qt::LeftButton, {}, it->Left + 2,
                                        it->Top + 2 - vizu::StudyState().LayerScrollY[0]);
            break;
          }
        shown = drill.ItemStart == second->Start;
      }
    };
    book.SetPendingCommand("kmb://lesson");
    book.Enter([&] { book.Timer11Timer(); });
    if (!shown) {
      std::fprintf(stderr, "PaneDrillShot: no %s from %s\n", what.c_str(), bookFile.c_str());
    } else {
      host.show();
      QApplication::processEvents();
      if (host.grab().save(QString::fromStdString(output), "PNG")) {
        result = 0;
      } else {
        std::fprintf(stderr, "PaneDrillShot: cannot write %s\n", output.c_str());
      }
    }
    book.Enter([&] {
      book.Drill().SetTimer1(false);
      book.Drill().SetTimer2(false);
      vizu::FreeLessonData(vizu::StudyState().CurLessonIndex);
    });
  }
  fs::remove_all(root, ec);
  return result;
}
