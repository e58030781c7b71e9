// Draws the e-book pane with a homework set open on its homework panel, as a teacher
// marks it, and saves the picture:
//
//   PaneHomeworkShot <book file> <output .png>
//
// The pane works in a throw-away host folder; its pictures are those of the program
// folder that holds the book file's folder. The set has more questions than its strip
// shows, so the strip's right arrow is on.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Book.h"
#include "HomeworkPanel.h"
#include "PaneCommands.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "study/StudyState.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: PaneHomeworkShot <book file> <output .png>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path bookFile = fs::absolute(argv[1]);
  const std::string output = argv[2];
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vcl::Application().Initialize();

  std::error_code ec;
  const fs::path root = fs::temp_directory_path() / ("vizu-pane-hw-" + std::to_string(::getpid()));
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
    // The set comes as the page's first command does: the pane's cover goes with it.
    book.OnDispatchLink = [&](const std::string&) {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book.State().UserBase + ".EHR");
      if (!vizu::RegisterBookFile(bookFile.string())) return;
      auto& questions = vizu::HomeworkState().HomeworkQuestions;
      for (int k = 0; k < 12; ++k) {
        vizu::THomeworkQuestion q;
        q.ListId = 1;
        q.LessonId = vizu::LessonState().BokInfos->GetLesson(1 + k % 2).LessonId;
        q.ItemNumber = 1;
        q.Kind = k % 3 == 0 ? 16 : k % 3 == 1 ? 32 : 16;
        q.Points = k < 4 ? 9 : 8;
        q.State = k % 4 == 1 ? 1 : k % 4 == 2 ? 2 : 0;
        questions.push_back(q);
      }
      vizu::HomeworkState().HomeworkAnswers.Add("It was a bright cold day in April.");
      vizu::HomeworkState().HomeworkRemarks.Add("Well written.");
      vizu::HomeworkState().HomeworkScores.Add("8");
      bookpane::THomeworkPanel& panel = book.Homework();
      book.Commands().Homework.Kind = 3;
      panel.DisplayHomework(1);
      shown = vizu::HomeworkState().CurrentHomeworkQuestion == 1 && panel.ValidHomeworkQuestion();
    };
    book.SetPendingCommand("kmb://homework");
    book.Enter([&] { book.Timer11Timer(); });
    if (!shown) {
      std::fprintf(stderr, "PaneHomeworkShot: no question opens from %s\n", bookFile.c_str());
    } else {
      host.show();
      QApplication::processEvents();
      if (host.grab().save(QString::fromStdString(output), "PNG")) {
        result = 0;
      } else {
        std::fprintf(stderr, "PaneHomeworkShot: cannot write %s\n", output.c_str());
      }
    }
    book.Enter([] { vizu::FreeLessonData(vizu::StudyState().CurLessonIndex); });
  }
  fs::remove_all(root, ec);
  return result;
}
