// Draws the e-book pane with a page lesson of a book open on its operation page, as a
// host window shows it, and saves the picture:
//
//   PanePageShot <book file> <output .png>
//
// The pane works in a throw-away host folder; the lesson opens as a command of the
// page does, through the pane's command timer.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Book.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "study/StudyState.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: PanePageShot <book file> <output .png>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string bookFile = fs::absolute(argv[1]).string(), output = argv[2];
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vcl::Application().Initialize();

  std::error_code ec;
  const fs::path root = fs::temp_directory_path() / ("vizu-pane-" + std::to_string(::getpid()));
  fs::create_directories(root / "LIB", ec);
  fs::create_directories(root / "User", ec);
  std::ofstream(root / "LIB" / "DefaultTitle.mivo") << "t";
  int result = 1;
  {
    QWidget host;
    host.resize(800, 600);
    bookpane::TBook book(root.string() + "/", root.string() + "/");
    book.SetParent(&host);
    book.SetBounds(0, 0, 800, 600);
    book.Create();
    book.FormCreate();
    bool opened = false;
    book.OnDispatchLink = [&](const std::string&) {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book.State().UserBase + ".EHR");
      if (!vizu::RegisterBookFile(bookFile)) return;
      for (int32_t i = 1; i <= vizu::LessonState().BokInfos->Count && !vizu::StudyState().CurLessonIndex; ++i)
        if (vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(i).PageFlags, 1)) vizu::StudyState().CurLessonIndex = i;
      opened = vizu::StudyState().CurLessonIndex > 0 && book.EnterCurBok_LoadFile(0);
    };
    book.SetPendingCommand("kmb://lesson");
    book.Enter([&] { book.Timer11Timer(); });
    if (!opened) {
      std::fprintf(stderr, "PanePageShot: no page lesson opens from %s\n", bookFile.c_str());
    } else {
      host.show();
      QApplication::processEvents();
      if (host.grab().save(QString::fromStdString(output), "PNG")) {
        result = 0;
      } else {
        std::fprintf(stderr, "PanePageShot: cannot write %s\n", output.c_str());
      }
    }
    book.Enter([] { vizu::FreeLessonData(vizu::StudyState().CurLessonIndex); });
  }
  fs::remove_all(root, ec);
  return result;
}
