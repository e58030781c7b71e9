#pragma once
// The parts the main window is made of, for the window's own units: each part beside
// what it asks of the window. The units that make a part fill its place here; the
// rest of the program reaches a part through the window's accessor.
//
// Parts go in the reverse of the order they are listed: what a part asks of the
// window is listed before it and so outlives it, and a part listed later may still
// reach the ones before it while it goes.
#include <memory>

#include "mainwindow/Form1.h"

namespace vizu {

class IChromeWindow;
class TWindowChrome;
class TDictionaryPanel;
class THintPanel;
class IMakerWindow;
class TMakerPanel;
class IStaffWindow;
class TStaffTools;
class IAccountWindow;
class TAccountPanel;
class IBookShelfWindow;
class TBookShelf;
class IBookListsWindow;
class TBookLists;
class IStudyChartsWindow;
class TStudyCharts;
class TWordDrill;
class TSentenceDrills;
class IReadingWindow;
class TReadingModes;
class IWholeTextWindow;
class TWholeTextModes;
class IHomeworkWindow;
class THomeworkPanel;
class IUploadWindow;
class TUploadPanel;
class IPageTestWindow;
class TPageTests;
class IPageLessonWindow;
class TPageLesson;
class IHubWindow;
class TMessageHub;
class IWebWindow;
class TWebPanels;
class IClassroomWindow;
class TClassroomHost;
class ILessonColumnWindow;
class TLessonColumn;
class ILessonWindow;
class TLessonPanels;
class IOperationBarWindow;
class TOperationBar;
class ILinkWindow;
class TLinkDispatcher;
class IScoreWindow;
class TScoreOverlay;
class TPageNotices;

struct TForm1::TParts {
  TParts();
  ~TParts();
  TParts(const TParts&) = delete;
  TParts& operator=(const TParts&) = delete;

  // A part the others reach while they go (the window's own, such as its chrome) is
  // listed first: every part below may reach it until it has gone.
  std::unique_ptr<IChromeWindow> chromeWindow_;  // what the chrome asks of this window; outlives it
  std::unique_ptr<TWindowChrome> chrome_;
  std::unique_ptr<ILessonWindow> lessonWindow_;  // what entering and leaving a lesson asks of this window; outlives it
  std::unique_ptr<TLessonPanels> lesson_;
  std::unique_ptr<IOperationBarWindow> opBarWindow_;  // what the operation bar asks of this window; outlives it
  std::unique_ptr<TOperationBar> opBar_;
  // Reached by the modes through the window: listed before them, it outlives them.
  std::unique_ptr<IScoreWindow> scoreWindow_;  // what a take's score asks of this window; outlives it
  std::unique_ptr<TScoreOverlay> score_;
  std::unique_ptr<TPageNotices> notices_;
  // Reached by the web panels, the account, the staff's tools and the classroom: it outlives them.
  std::unique_ptr<ILinkWindow> linkWindow_;  // what the links ask of this window; outlives them
  std::unique_ptr<TLinkDispatcher> links_;

  std::unique_ptr<TDictionaryPanel> dictionary_;
  std::unique_ptr<THintPanel> hint_;
  std::unique_ptr<IMakerWindow> makerWindow_;  // what the maker asks of this window; outlives it
  std::unique_ptr<TMakerPanel> maker_;
  std::unique_ptr<IStaffWindow> staffWindow_;  // what the staff's tools ask of this window; outlives them
  std::unique_ptr<TStaffTools> staff_;
  std::unique_ptr<IAccountWindow> accountWindow_;  // what the account asks of this window; outlives it
  std::unique_ptr<TAccountPanel> account_;
  std::unique_ptr<IBookShelfWindow> shelfWindow_;  // what the shelf asks of this window; outlives it
  std::unique_ptr<TBookShelf> shelf_;
  std::unique_ptr<IBookListsWindow> listsWindow_;  // what the book lists ask of this window; outlives them
  std::unique_ptr<TBookLists> lists_;
  std::unique_ptr<IStudyChartsWindow> chartsWindow_;  // what the shared study controls ask of this window; outlives them
  std::unique_ptr<TStudyCharts> charts_;
  std::unique_ptr<IStudyPage> studyPage_;  // what the study modes ask of this window; outlives them
  std::unique_ptr<TWordDrill> wordDrill_;
  std::unique_ptr<TSentenceDrills> drills_;
  std::unique_ptr<IReadingWindow> readingWindow_;  // what modes 1 and 2 ask of this window; outlives them
  std::unique_ptr<TReadingModes> reading_;
  std::unique_ptr<IWholeTextWindow> wholeTextWindow_;  // what the runs ask of this window; outlives them
  std::unique_ptr<TWholeTextModes> wholeText_;
  std::unique_ptr<IHomeworkWindow> homeworkWindow_;  // what the homework and the uploads ask of this window; outlives them
  std::unique_ptr<THomeworkPanel> homework_;
  std::unique_ptr<IUploadWindow> uploadWindow_;
  std::unique_ptr<TUploadPanel> uploads_;
  std::unique_ptr<IPageTestWindow> pageTestWindow_;  // what the page tests ask of this window; outlives them
  std::unique_ptr<TPageTests> pageTests_;
  std::unique_ptr<IPageLessonWindow> pageLessonWindow_;  // what the operation page asks of this window; outlives it
  std::unique_ptr<TPageLesson> pageLesson_;
  std::unique_ptr<IHubWindow> hubWindow_;  // what the message hub asks of this window; outlives it
  std::unique_ptr<TMessageHub> hub_;
  std::unique_ptr<IWebWindow> webWindow_;  // what the web panels ask of this window; outlives them
  std::unique_ptr<TWebPanels> web_;
  std::unique_ptr<ILessonColumnWindow> lessonColumnWindow_;  // what the lesson column asks of this window; outlives it
  std::unique_ptr<TLessonColumn> lessonColumn_;
  std::unique_ptr<IClassroomWindow> classroomWindow_;  // what the classroom host asks of this window; outlives it
  std::unique_ptr<TClassroomHost> classroom_;
};

}  // namespace vizu
