// The window's parts: made empty with the window, filled by the units that make each
// part, and gone in the order Form1Parts.h lists them.
#include "Form1Parts.h"

#include "mainwindow/AccountPanel.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/BookShelf.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/DictionaryPanel.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/LessonColumn.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/MakerPanel.h"
#include "mainwindow/MessageHub.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/PageNotices.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/ScoreOverlay.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/StaffTools.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/UploadPanel.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WordDrill.h"

namespace vizu {

// Creates and destroys the holder of the window's parts and gives access to each part. The
// constructor and destructor are defined here because a unique_ptr can delete only a complete
// type, and Form1Parts.h merely declares the part classes. The accessors that return a reference
// dereference their pointer without a test, so the unit that makes a part must have run before its
// accessor is called.
TForm1::TParts::TParts() = default;
// Members go in reverse order of declaration, classroom_ first and chromeWindow_ last, so moving a
// line in the header changes the order of destruction.
TForm1::TParts::~TParts() = default;

// A const accessor can return a part open to change, because the constness of a unique_ptr does
// not extend to what it points to.
TWindowChrome& TForm1::Chrome() const { return *parts_->chrome_; }
TDictionaryPanel& TForm1::Dictionary() const { return *parts_->dictionary_; }
THintPanel& TForm1::Hint() const { return *parts_->hint_; }
TMakerPanel& TForm1::Maker() const { return *parts_->maker_; }
TStaffTools& TForm1::Staff() const { return *parts_->staff_; }
TAccountPanel& TForm1::Account() const { return *parts_->account_; }
TBookShelf& TForm1::Shelf() const { return *parts_->shelf_; }
TBookLists& TForm1::Lists() const { return *parts_->lists_; }
TStudyCharts& TForm1::Charts() const { return *parts_->charts_; }
TWordDrill& TForm1::WordDrill() const { return *parts_->wordDrill_; }
TSentenceDrills& TForm1::Drills() const { return *parts_->drills_; }
TReadingModes& TForm1::Reading() const { return *parts_->reading_; }
TWholeTextModes& TForm1::WholeText() const { return *parts_->wholeText_; }
THomeworkPanel& TForm1::Homework() const { return *parts_->homework_; }
TUploadPanel& TForm1::Uploads() const { return *parts_->uploads_; }
// Tests the pointer instead of dereferencing it, so code that does not see TParts can ask before
// it calls Uploads().
bool TForm1::HasUploads() const { return parts_->uploads_ != nullptr; }
TPageTests& TForm1::PageTests() const { return *parts_->pageTests_; }
TPageLesson& TForm1::PageLesson() const { return *parts_->pageLesson_; }
TWebPanels& TForm1::Web() const { return *parts_->web_; }
// The chrome's adapter checks classroom_ before it comes here and answers with an empty room while
// there is none.
TClassroomHost& TForm1::Classroom() const { return *parts_->classroom_; }
TMessageHub& TForm1::Hub() const { return *parts_->hub_; }
TLessonColumn& TForm1::LessonColumn() const { return *parts_->lessonColumn_; }
TLessonPanels& TForm1::Lesson() const { return *parts_->lesson_; }
TOperationBar& TForm1::OpBar() const { return *parts_->opBar_; }
TLinkDispatcher& TForm1::Links() const { return *parts_->links_; }
TScoreOverlay& TForm1::Score() const { return *parts_->score_; }
TPageNotices& TForm1::Notices() const { return *parts_->notices_; }

}  // namespace vizu
