// Draws the e-book pane with a page lesson of a book open on its operation page, as a
// host window shows it, and saves the picture:
//
//   PanePageShot <book file> <output .png> [record]
//
// With "record" the page is scrolled to the lesson's record operation and the
// operation is clicked, so the recording panel shows over the page, and a take is
// started.
//
// The pane works in a throw-away host folder; the lesson opens as a command of the
// page does, through the pane's command timer.
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Book.h"
#include "BookPage.h"
#include "OperationPanel.h"
#include "foundation/VekButton.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/PageViewState.h"
#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "study/StudyState.h"
#include "vcl/Forms.h"

namespace {

// Scrolls the record operation into the page box's lower half and clicks it there.
void ClickRecordOperation(bookpane::TBook& book) {
  bookpane::TBookPage& page = book.Page();
  int x = -1, y = -1;
  book.Enter([&] {
    const int32_t zoom = vizu::StudyState().PageZoom;
    const int32_t count = vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).SentenceCount;
    for (int32_t n = 1; n <= count && x < 0; ++n) {
      if (vizu::OperationOf(n).Type() != 4) continue;
      const vizu::TSentenceRecord& s = *vizu::LessonSentence(n);
      const int32_t pageY = vizu::PageToScreenY(s.PageY + s.EnglishBoxes[0].Y, zoom);
      page.VekScrollbar_Main_Op()->SetPosition(std::max(pageY - page.PaintBox_Main_Op()->height() / 2, 0) / 12);
      page.AttachOperationPage();
      vizu::PageViewState().PageScrollPos = page.VekScrollbar_Main_Op()->Position() * 12;
      x = (s.PageX + s.EnglishBoxes[0].X) * zoom / 4 + 2;
      y = vizu::PageToScreenY(s.PageY + s.EnglishBoxes[0].Y, zoom) + 2;
    }
  });
  if (x < 0) return;
  book.Enter([&] { page.PaintBox_Main_OpMouseDown(Qt::LeftButton, x, y); });
  // The learner starts the take: the panel waits for the voice.
  book.Operation().VekButton_Record_Start()->Click();
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: PanePageShot <book file> <output .png> [record]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string bookFile = fs::absolute(argv[1]).string(), output = argv[2];
  const bool record = argc > 3 && std::string(argv[3]) == "record";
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
    // The pictures of the program that built the book, when it has them.
    const fs::path program = fs::path(bookFile).parent_path().parent_path();
    const std::string library = fs::exists(program / "lib" / "Images") ? program.string() + "/" : root.string() + "/";
    bookpane::TBook book(root.string() + "/", library);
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
      if (record) ClickRecordOperation(book);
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
