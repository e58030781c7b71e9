// The shelf beside the book table made and answered. Timer12 enters a pending lesson
// or replays the classroom's book request.
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "book/BookListFile.h"
#include "book/LessonState.h"
#include "book/BokInfos.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "study/BookRequests.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/BookShelf.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/PageNotices.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/MakeControl.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// Gives the book shelf its way to the lists, side panels and account state, and carries out
// requests left for later. InitFavourites makes this adapter, then the shelf that refers to it,
// and prepares Timer12. When the timer fires, it shows a notice, opens the requested class book or
// enters the pending lesson, using what was stored in the shared request state.
class TForm1ShelfWindow : public IBookShelfWindow {
 public:
  explicit TForm1ShelfWindow(TForm1& form) : form_(form) {}
  void OpenListFile(const std::string& path) override {
    BuildLessonList(2, path);
    form_.Lists().ShowBookList();
  }
  void RequestBookList(int32_t listId, const std::string& url) override { form_.Lists().RequestBookList(listId, url); }
  void HideSidePanels() override { form_.HideSidePanels(); }
  void HideLibraryPanels() override { form_.Lists().HideLibraryPanels(); }
  bool NetworkSeen() override { return form_.Notices().DailyUserNumber > 0 || form_.Account().AccountActive(); }

 private:
  TForm1& form_;
};

}  // namespace

void TForm1::InitFavourites() {
  parts_->shelfWindow_ = std::make_unique<TForm1ShelfWindow>(*this);
  parts_->shelf_ = std::make_unique<TBookShelf>(*parts_->shelfWindow_, *Panel_BookList, *Panel_BookList_Bottom, *Panel_Home,
                                        *Edit_Search, *Label_MyBookHint);
  // The edit lies outside the visible area; Timer12Timer gives it the keyboard focus before a
  // pending lesson is entered.
  Edit1 = Make<QLineEdit>(this, "Edit1", -100, -100, 10, 10);
  Timer12.SetInterval(500);
  Timer12.SetOnTimer([this](rtl::TTimer*) { Timer12Timer(); });
}

// ---- Timer12 ----

void TForm1::Timer12Timer() {
  // Switching off first makes each start good for one tick, even if the work below takes longer
  // than the 500 ms interval.
  Timer12.SetEnabled(false);
  TBookRequestState& requests = BookRequestState();
  if (Timer12.Tag == 3) {
    // The tag is cleared so that the next start is an ordinary one. This path returns early and
    // leaves a pending lesson index as it was.
    Timer12.Tag = 0;
    rtl::Services().MessageBox(rtl::Gbk("\r\n使用该功能需要连接互联网，\r\n\r\n请您检查互联网连接然后重试。\r\n"), "", 0);
    return;
  }
  const TBookState request = requests.ClassBook;
  // The class book is opened only when its list is the one now open: a request for list 7 with
  // list 7 open goes to the classroom. With another list open, or a negative id, a pending lesson
  // is tried instead.
  if (request.ListFileID < 0 || request.ListFileID != BookListState().OpenBookList.Header.ListId) {
    if (requests.PendingLessonIndex > 0) {
      Edit1->setFocus();
      StudyState().RecordingUploaded = {};
      // The index is set before EnterMode, so the mode starts with the new lesson; in batch mode
      // only the index changes.
      StudyState().CurLessonIndex = requests.PendingLessonIndex;
      if (!requests.BatchMode) EnterMode(2);
    }
  } else {
    Classroom().OpenClassBook(request);
  }
  // Zero means nothing is pending. It is reset after either branch, so a later tick does not enter
  // the same lesson again.
  requests.PendingLessonIndex = 0;
}

}  // namespace vizu
