// The book table, its downloads, my books and the mirror box: the rules of a row on
// their own, then the real window against stand-in mirrors and user service.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/BookLists.h"
#include "mainwindow/BookShelf.h"
#include "mainwindow/AccountPanel.h"
#include "LessonWindow.h"
#include "PackageFixtures.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonState.h"
#include "foundation/BookWavList.h"
#include "foundation/HttpThreads.h"
#include "foundation/ServerProbe.h"
#include "foundation/VekButton.h"
#include "study/Account.h"
#include "book/WordRecords.h"
#include "mainwindow/BookTable.h"
#include "net/Cookies.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "testing/StandInServer.h"
#include "vcl/QtText.h"
#include "voice/XaudioPlayerThread.h"

using namespace vizu;

namespace {

// The row and label functions return GBK bytes, so an expected Chinese text, written here as
// UTF-8, has to pass through this before it is compared.
std::string G(const char* utf8) { return rtl::Gbk(utf8); }

// ---- the rows on their own ----

class BookRows : public ::testing::Test {
 protected:
  // Row k + 1 with this state, directory index and book version; its record says 46000.5.
  void AddRow(int32_t id, uint8_t state, int32_t dirIndex, double bookVersion) {
    // A row and its list record are pushed together, so row k + 1 and record k always describe the
    // same lesson.
    TLessonListRow row;
    row.LessonId = id;
    row.State = state;
    row.DirIndex = dirIndex;
    row.BookVersion = bookVersion;
    lists.LessonRows.push_back(row);
    // The count is kept apart from the vector and has to follow each push, or the new row would
    // lie outside the counted range.
    lists.LessonRowCount = static_cast<int32_t>(lists.LessonRows.size());
    TBookListRecord record;
    record.BookId = id;
    record.Version = 46000.5;
    lists.OpenBookList.Records.push_back(record);
  }
  rtl::TInstalledCopy<TBookListState> lists;
  rtl::TInstalledCopy<TBookTableState> table;
};

TEST_F(BookRows, UsageTicksAndDownloadFollowStateDirectoryAndVersion) {
  struct TCase {
    uint8_t state;
    int32_t dirIndex;
    double version;
    const char* usage;
    bool tick, fetch;
  } cases[] = {
      {255, 0, 0, "未下载", true, true},  // -1: the book file is not here
      {0, 0, 0, "未下载", true, true},
      {1, 3, 46000.5, "已下载", false, false},
      {2, 3, 46000.5, "已下载", false, false},
      {3, 3, 46000.5, "已下载", false, false},
      {10, 3, 46000.5, "已下载", false, false},
      {10, 3, 46000.0, "已下载", true, true},  // the record carries a newer version
      {1, 0, 46000.5, "已下载", false, true},   // here, but not in the directory
      {4, 3, 46000.5, "自录制", false, false},
      {9, 0, 0, "转换格式", true, true},
      {7, 3, 46000.5, "", false, false},
  };
  for (const TCase& c : cases) AddRow(1, c.state, c.dirIndex, c.version);
  for (int32_t k = 1; k <= static_cast<int32_t>(std::size(cases)); ++k) {
    const TCase& c = cases[k - 1];
    EXPECT_EQ(LessonUsageText(k), G(c.usage)) << "row " << k;
    EXPECT_EQ(RowCanBeTicked(k), c.tick) << "row " << k;
    EXPECT_EQ(RowNeedsDownload(k), c.fetch) << "row " << k;
  }
  // Rows count from 1. Row 0 gives an empty text, and row 12, one past the eleven cases, asks for
  // no download instead of reading beyond the rows.
  EXPECT_EQ(LessonUsageText(0), "");
  EXPECT_FALSE(RowNeedsDownload(static_cast<int32_t>(std::size(cases)) + 1));
}

// The lesson list's last-studied column: the day as year-month-day, "未学习" for a
// lesson never studied, whose record holds no study, or that is not in the directory.
TEST_F(BookRows, TheLastStudiedColumnShowsTheDayOrNotStudied) {
  rtl::TInstalledCopy<TLessonState> lesson;
  lesson.BokInfos = std::make_unique<TBokInfosClass>();
  // AddLesson returns the index that a row stores as DirIndex. Index 0 stands for a lesson outside
  // the directory, and unstudied + 1 lies just past the last one added; both have to end in the
  // "not studied" text.
  const int32_t studied = lesson.BokInfos->AddLesson(0), unstudied = lesson.BokInfos->AddLesson(0);
  // A date on the row is not enough: the directory's record must also hold study entries. The
  // second lesson is left as AddLesson made it, so the same date shows as not studied there.
  lesson.BokInfos->GetLesson(studied).Study.EntryCount = 3;
  // A TDateTime counts days, with the time of day as its fraction, so 0.75 is 18:00. The column
  // must still show 2024-03-09, neither rounding up to the next day nor printing the time.
  const rtl::TDateTime march9 = rtl::EncodeDate(2024, 3, 9) + 0.75;
  struct TCase {
    rtl::TDateTime lastStudied;
    int32_t dirIndex;
    const char* shown;
  } cases[] = {
      {march9, studied, "2024-03-09"},
      {rtl::EncodeDate(2026, 12, 31), studied, "2026-12-31"},
      {0, studied, "未学习"},
      {march9, unstudied, "未学习"},
      {march9, 0, "未学习"},
      {march9, unstudied + 1, "未学习"},
  };
  for (const TCase& c : cases) {
    AddRow(1, 1, c.dirIndex, 46000.5);
    // AddRow does not set the study date, so it is put on the row that was just pushed.
    lists.LessonRows.back().LastStudied = c.lastStudied;
  }
  for (int32_t k = 1; k <= static_cast<int32_t>(std::size(cases)); ++k)
    EXPECT_EQ(LessonLastStudyText(k), G(cases[k - 1].shown)) << "row " << k;
}

// The transfer is matched to the row by lesson id 7. Progress 0 reads as connecting and 1 to 99 as
// a percentage, while -1 and 100 lie outside a running transfer and fall back to the text of state
// 255.
TEST_F(BookRows, TheLessonBeingFetchedShowsItsProgressInsteadOfItsState) {
  AddRow(7, 255, 0, 0);
  TDownloadQueueRecord& transfer = table.DownloadQueue[0];
  transfer.LessonID = 7;
  for (const auto& [progress, text] : std::vector<std::pair<int32_t, std::string>>{
           {-1, G("未下载")}, {0, G("连接网络")}, {1, "1%"}, {66, "66%"}, {99, "99%"}, {100, G("未下载")}}) {
    // transfer refers to the queue slot itself, so each assignment is what the next
    // LessonUsageText call sees.
    transfer.Progress = progress;
    EXPECT_EQ(LessonUsageText(1), text) << progress;
  }
}

// The third entry has no bracketed label and ends the offer, so D is left out although it has one.
// The box shows the bare label, while the speed test gets the whole entry, label included.
TEST_F(BookRows, MirrorBoxOffersTheLabelsUpToTheFirstEntryWithoutOne) {
  lists.OpenBookList.MirrorList = {"[A]http://a/", "[B]http://b/", "http://c/", "[D]http://d/"};
  EXPECT_EQ(MirrorBoxLabels(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(MirrorsToPing(), (std::vector<std::string>{"[A]http://a/", "[B]http://b/"}));
  lists.OpenBookList.MirrorList.Clear();
  EXPECT_EQ(MirrorsToPing(), PingMirrorTexts());  // no list offers any: the settings' hosts
}

// ---- the window against stand-ins ----

// The mirrors' echo times as a table; the speed test runs on its own thread as the
// program's does.
class TTimedMirrors : public IMirrorSpeedTest {
 public:
  void Start(std::function<void(const std::string&)> OnResult, std::vector<std::string> Mirrors) override {
    // Counted so that a test can check that logging in starts the speed test once and not
    // repeatedly.
    ++Starts;
    // The real speed thread runs, but its echo function is replaced by a lookup in Times. That
    // lookup happens on the thread through this, so Times must be filled before Start and the
    // object must outlive the thread.
    auto* thread = new TPingSpeedThread(std::move(OnResult), std::move(Mirrors),
                                        [this](const std::string&, const std::string& url, int32_t) {
                                          // The first entry whose host and port occur in the
                                          // address wins, so Times holds bare "host:port" parts
                                          // and not full addresses.
                                          for (const auto& [part, ms] : Times)
                                            if (url.find(part) != std::string::npos) return ms;
                                          // A mirror without an entry, such as the third one in
                                          // SetUp, reports -1 instead of a time.
                                          return -1;
                                        });
    // The thread deletes itself when it ends. This has to be set before Start, because afterwards
    // the thread may already be gone.
    thread->FreeOnTerminate = true;
    thread->Start();
  }
  std::vector<std::pair<std::string, int32_t>> Times;
  int Starts = 0;
};

// Swallows the request to check server hosts, so the window under test contacts none of them
// through the probe.
class TQuietProbe : public IServerProbe {
 public:
  void CheckServerHosts(std::vector<std::string>) override {}
};

// Gives up to three lessons of the sample book chosen ids, so that several packages can exist side
// by side without sharing lessons. The tests list the second id of a package, which shows that the
// lesson asked for is entered and not simply the first in the book.
TBookContent BookWithLessons(int32_t first, int32_t second, int32_t third) {
  TBookContent book = fixtures::SampleBook();
  const int32_t ids[] = {first, second, third};
  for (size_t k = 0; k < book.Lessons.size() && k < 3; ++k) book.Lessons[k].Entry.LessonId = ids[k];
  return book;
}

// Drives the real lesson window against three local servers: two mirrors and the user service.
// Echo times come from a table, and settings, account, client and table state are installed
// copies. ProgramState is saved and put back by hand.
class BookTableWindow : public lessontest::LessonWindowTest {
 protected:
  void SetUp() override {
    LessonWindowTest::SetUp();
    net::SetCookieFilePath(folder.Path("cookies.txt"));
    // Has to be taken before the lines below change the addresses, since TearDown restores exactly
    // this value.
    savedProgram = ProgramState();
    ProgramState().ClientServiceUrl = user.Url("/");
    // The order matters to the tests: PingMirrorTexts()[1] is the fast server. The third host has
    // no server of this fixture behind it and no echo time.
    ProgramState().MediaMirrorHosts = {Host(slow), Host(fast), "127.0.0.1:9"};
    BookListState().UserServiceRootUrl = user.Url("");
    // Starts without a known fastest mirror, so a test that waits for one sees the result of its
    // own speed test.
    SetFastestMirror("");
    conversion = std::make_unique<TXaudioPlayerThread>();
    // 25 against 60 makes the second mirror the faster one, so picking the first in the list would
    // be noticed.
    mirrors.Times = {{Host(slow), 60}, {Host(fast), 25}};
  }
  void TearDown() override {
    // The order of this teardown counts: the servers stop first so that open transfers can end,
    // then the transfer threads run out, then the conversion finishes. Only after that may the
    // conversion object and the window go, since work still running could reach them.
    for (standin::TStandInServer* s : {&slow, &fast, &user}) s->Stop();
    services().RunUntil([] { return THttpThread::LiveThreads() == 0; });
    services().RunUntil([&] { return conversion->ConvertBusy == 0; });
    conversion.reset();
    SetFastestMirror("");
    ProgramState() = savedProgram;
    net::SetCookieFilePath("");
    LessonWindowTest::TearDown();
  }
  static std::string Host(const standin::TStandInServer& s) { return "127.0.0.1:" + std::to_string(s.Port()); }
  static std::string MediaPath(const std::string& file) { return "/Mivo_ForProduct/MivoMediaFile/" + file; }

  // MyBook/List<id>.mivo with these lessons (id, file), offering the mirrors of the settings.
  std::string WriteList(int32_t listId, const std::vector<std::pair<int32_t, std::string>>& lessons) {
    TOpenBookList& list = BookListState().OpenBookList;
    // WriteBookListFile takes only a path and writes the shared open list. That list is therefore
    // borrowed to build the file and put back afterwards, so writing a list does not change which
    // one the window has open.
    const TOpenBookList kept = list;
    list = TOpenBookList{};
    list.Header.FileType = "Mivo_List";
    list.Header.ListId = listId;
    list.Header.Title = G("高一英语");
    // The mirrors go into the file because the window offers and pings those of the opened list;
    // with three hosts in the settings the mirror box later holds three entries.
    for (const std::string& m : PingMirrorTexts()) list.MirrorList.Add(m);
    for (const auto& [id, file] : lessons) {
      TBookListRecord record;
      record.BookId = id;
      record.Name = G("第") + std::to_string(id) + G("课");
      record.Version = 46000.5;
      record.FileSize = 3;
      record.FileName = file;
      list.Records.push_back(record);
    }
    rtl::ForceDirectories(folder.Path("MyBook"));
    const std::string path = folder.Path("MyBook/List" + std::to_string(listId) + ".mivo");
    EXPECT_TRUE(WriteBookListFile(path));
    list = kept;
    return path;
  }
  void LogIn() {
    // The time request and the login itself get separate replies, both under the same path prefix.
    user.On("/check_login/get_time.jsp", standin::TextReply("1767600000\r\n"));
    user.On("/check_login/", standin::TextReply("OK\r\nID=42\r\nCODE=c0de\r\nNAME=alice\r\nALLOW_CODE=1\r\n"));
    form->Account().ShowLoginPanel(true);
    form->Account().Edit_LogIn_UserName->setText(vcl::ToQString("Alice"));
    form->Account().Edit_LogIn_UserPass->setText(vcl::ToQString("pw"));
    form->Account().Vek_logIn->Click();
    // Waits for the threads as well as the busy flag, so that no request of the login is still
    // running when the test goes on.
    ASSERT_TRUE(services().RunUntil([] { return !AccountState().LoginBusy && THttpThread::LiveThreads() == 0; }));
    ASSERT_TRUE(form->Account().AccountActive());
  }
  // Through my books: the first owned list, entered.
  void PickFirstOwnedList() {
    form->Shelf().VekButton_MyBook->Click();
    // Row 0 is not a book: the list box behind the grid keeps the current list's id there, so the
    // first owned list is row 1.
    form->Shelf().DrawGrid_MyBook->setCurrentCell(1, 1);
    form->Shelf().VekButton_EnterMyBook->Click();
  }
  std::string Usage(int32_t row) { return LessonUsageText(row); }
  size_t MediaRequests(standin::TStandInServer& s, const std::string& file) {
    size_t n = 0;
    // The comparison counts as 0 or 1, so n is the number of requests for this file.
    for (const standin::TRequest& r : s.Requests()) n += r.Path == MediaPath(file);
    return n;
  }
  // Start on a row, as the learner presses it.
  void Start(int32_t row) {
    // The Start button takes no row of its own and works on the selected one, so the selection has
    // to come first.
    form->Lists().SelectBookRow(row);
    form->Lists().VekButton_Start->Click();
  }
  // The package is in and converted; Timer12 enters the lesson it was asked for.
  bool Entered(int32_t lessonId) {
    // The pending index turns positive once the converted lesson can be entered. Only then is the
    // clock moved on by 500 ms to let the timer fire; moving it earlier would find nothing to
    // enter. A wait that runs out returns false.
    if (!services().RunUntil([&] { return BookRequestState().PendingLessonIndex > 0; })) return false;
    services().Advance(500);
    return StudyState().EnteredLessonId == lessonId;
  }

  standin::TStandInServer slow, fast, user;
  TProgramState savedProgram;
  // Must stay declared before mirrorsScope, which is built from it: members are built in this
  // order and destroyed in reverse, so the scope is gone before the object it installed. The same
  // holds for probe and probeScope.
  TTimedMirrors mirrors;
  rtl::TInstallScope<IMirrorSpeedTest> mirrorsScope{mirrors};
  TQuietProbe probe;
  rtl::TInstallScope<IServerProbe> probeScope{probe};
  rtl::TInstalledCopy<TUserSettings> settings;
  rtl::TInstalledCopy<TAccountState> account;
  rtl::TInstalledCopy<TClientSettings> client;
  rtl::TInstalledCopy<TBookTableState> table;
  std::unique_ptr<TXaudioPlayerThread> conversion;
};

TEST_F(BookTableWindow, StartFetchesAbsentLessonsFromTheFasterMirrorConvertsAndOpensThem) {
  const std::string packageA = fixtures::MakeContentPackage(BookWithLessons(101, 102, -5)).Bytes();
  const std::string packageB = fixtures::MakeContentPackage(BookWithLessons(201, 202, -6)).Bytes();
  // The gate holds back the last two thirds of package A, so the row can be read at a fixed share
  // before the transfer is allowed to finish.
  auto gate = fast.NewGate();
  standin::TReply a;
  a.Pieces = {{packageA.substr(0, packageA.size() / 3), nullptr}, {packageA.substr(packageA.size() / 3), gate}};
  fast.On(MediaPath("UnitA.mivo"), a);
  fast.On(MediaPath("UnitB.mivo"), standin::TextReply(packageB));
  fast.On(MediaPath("UnitC.mivo"), standin::TextReply("", 404));
  WriteList(12, {{102, "UnitA.mivo"}, {202, "UnitB.mivo"}, {301, "UnitC.mivo"}});

  LogIn();
  // The speed test starts once the network is there and ends on the faster mirror.
  const std::string fastest = PingMirrorTexts()[1];
  ASSERT_TRUE(services().RunUntil([&] { return GetFastestMirror() == fastest; }));
  EXPECT_EQ(mirrors.Starts, 1);
  PickFirstOwnedList();
  // One row for each record of the list, including the lesson whose file the mirror will answer
  // with 404.
  ASSERT_EQ(BookListState().LessonRowCount, 3);
  EXPECT_TRUE(form->Lists().DrawGrid_BookList->isVisibleTo(form->Panel_BookList));
  // Entering the list takes over the mirror that the speed test found.
  EXPECT_EQ(UserSettings().DownloadMirror, fastest);
  EXPECT_EQ(form->Shelf().ListBox_DownLoadPath->count(), 3);

  // The first lesson: connecting, then its share, then converted and entered.
  Start(1);
  EXPECT_EQ(Usage(1), G("连接网络"));
  ASSERT_TRUE(services().RunUntil([&] { return Usage(1) != G("连接网络"); }));
  // The share is cut to a whole number: for a package of 1000 bytes the first piece is 333 bytes,
  // and 33300 / 1000 gives 33%.
  EXPECT_EQ(Usage(1), std::to_string(packageA.size() / 3 * 100 / packageA.size()) + "%");
  const std::string mivos = folder.Path("Download/UnitA.mivos");
  // Planted while the transfer is held, so the file is there when the conversion begins.
  ASSERT_TRUE(rtl::WriteFileBytes(mivos, "old speed marks"));
  gate->Open();
  ASSERT_TRUE(Entered(102));
  std::string marks;  // the old speed marks went before the book file was made anew
  EXPECT_TRUE(!rtl::ReadFileBytes(mivos, marks) || marks != "old speed marks");
  EXPECT_EQ(Usage(1), G("已下载"));

  // The second lesson likewise.
  ASSERT_TRUE(services().RunUntil([&] { return conversion->ConvertBusy2 == 0; }));
  Start(2);
  ASSERT_TRUE(Entered(202));
  // Two requests in all, and none at the slow server, show that each lesson was fetched once and
  // from the chosen mirror only.
  EXPECT_EQ(MediaRequests(fast, "UnitA.mivo") + MediaRequests(fast, "UnitB.mivo"), 2u);
  EXPECT_EQ(MediaRequests(slow, "UnitA.mivo") + MediaRequests(slow, "UnitB.mivo"), 0u);

  // A newer version in the list: Start fetches the lesson again, past every cache.
  ASSERT_TRUE(services().RunUntil([&] { return conversion->ConvertBusy2 == 0; }));
  // 46001 is above the 46000.5 with which the lesson was fetched, so a row that read as downloaded
  // becomes due again.
  BookListState().OpenBookList.Records[0].Version = 46001;
  // Replaces the gated reply, so the second transfer comes in one piece.
  fast.On(MediaPath("UnitA.mivo"), standin::TextReply(packageA));
  Start(1);
  ASSERT_TRUE(Entered(102));
  ASSERT_EQ(MediaRequests(fast, "UnitA.mivo"), 2u);
  EXPECT_EQ(fast.Requests().back().Header("Cache-Control"), "no-cache");

  // A failed transfer says so and lets the next Start in.
  ASSERT_TRUE(services().RunUntil([&] { return conversion->ConvertBusy2 == 0; }));
  // Emptied so that the first box found below belongs to the failed transfer.
  services().Boxes.clear();
  Start(3);
  ASSERT_TRUE(services().RunUntil([&] { return !services().Boxes.empty(); }));
  EXPECT_EQ(services().Boxes[0].Text, G("无法连接到网络。"));
  // -1 is the idle value; a queue with a single entry reads 0.
  EXPECT_EQ(table.QueueCount, -1);
  // Lesson 202 is already here, so it is entered within the click, without a wait. The lesson
  // entered before it was 102, so the value really changes.
  Start(2);
  EXPECT_EQ(StudyState().EnteredLessonId, 202);
}

TEST_F(BookTableWindow, ProgressOfSizedAndUnsizedTransfersAndStaleCompletions) {
  auto sizedGate = fast.NewGate();
  standin::TReply sized;
  // 667 of 1000 bytes arrive before the gate, which is 66.7% and shows as 66%.
  sized.Pieces = {{std::string(667, 'x'), nullptr}, {std::string(333, 'x'), sizedGate}};
  fast.On(MediaPath("Sized.mivo"), sized);
  auto unsizedGate = fast.NewGate();
  standin::TReply unsized;
  // Without a length in the reply, the share has to be worked out from the size in the lesson row.
  unsized.SendContentLength = false;
  unsized.Pieces = {{std::string(250000, 'x'), nullptr}, {std::string(10, 'x'), unsizedGate}};
  fast.On(MediaPath("Unsized.mivo"), unsized);
  // Chosen directly, since this test neither logs in nor runs a speed test.
  UserSettings().DownloadMirror = PingMirrorTexts()[1];
  BuildLessonList(2, WriteList(12, {{1, "Sized.mivo"}, {2, "Unsized.mivo"}}));
  // Overrides the 3 that WriteList puts in each record. The size counts in thousands of bytes:
  // 250000 of 500000 is 50%, while units of 1024 would give less than 49%.
  BookListState().LessonRows[1].FileSize = 500;
  form->Lists().ShowBookList();

  form->Lists().SelectBookRow(1);
  form->Lists().VekButton_Download->Click();
  EXPECT_EQ(Usage(1), G("连接网络"));
  ASSERT_TRUE(services().RunUntil([&] { return Usage(1) == "66%"; }));  // 333 of 1000 left

  // Another list's Download takes the queue over: the first transfer's end is then
  // nobody's and changes nothing.
  for (TLessonListRow& row : BookListState().LessonRows) row.ListId = 13;
  form->Lists().SelectBookRow(2);
  form->Lists().VekButton_Download->Click();
  ASSERT_TRUE(services().RunUntil([&] { return Usage(2) == "50%"; }));  // 250000 bytes of 500 KB
  // Remembered while the second transfer runs; if the first one's completion touched the queue,
  // this handle or the lesson id would change.
  const int32_t running = table.DownloadQueue[0].ThreadHandle;
  sizedGate->Open();
  // One live thread left means that the first transfer has ended while the second still waits at
  // its gate.
  ASSERT_TRUE(services().RunUntil([&] { return MediaRequests(fast, "Sized.mivo") == 1 && THttpThread::LiveThreads() == 1; }));
  // Lets completions that are still waiting be handled; without this the checks below could pass
  // before the stale one had arrived.
  services().Drain();
  EXPECT_EQ(table.DownloadQueue[0].ThreadHandle, running);
  EXPECT_EQ(table.DownloadQueue[0].LessonID, 2);
  EXPECT_EQ(BookListState().LessonRows[0].State, 255);  // not "converting"
  EXPECT_TRUE(services().Boxes.empty());
  // Releases the held reply, so that the transfer can end during teardown.
  unsizedGate->Open();
}

TEST_F(BookTableWindow, TickedLessonsComeOneAfterAnotherAfterAPauseAndNamesThatAreNotBareAreSkipped) {
  // A # would start a fragment in an address, so it is requested as %23, while the file in
  // Download/ keeps the plain name.
  fast.On(MediaPath("Unit%231.mivo"), standin::TextReply("not a package"));
  // The second transfer's reply waits, so its row is seen before any of it arrives.
  auto held = fast.NewGate();
  standin::TReply c = standin::TextReply("not a package");
  c.HoldHead = held;
  fast.On(MediaPath("C.mivo"), c);
  UserSettings().DownloadMirror = PingMirrorTexts()[1];
  BuildLessonList(2, WriteList(12, {{1, "Unit#1.mivo"}, {2, "../x.mivo"}, {3, "C.mivo"}}));
  form->Lists().ShowBookList();
  // The header's tick box ticks every row, a second press unticks them all.
  for (uint8_t ticked : {1, 0, 1}) {
    // Three presses leave all rows ticked, which the download below relies on.
    form->Lists().DrawGrid_BookListMouseDown(Qt::LeftButton, 0, 0);
    for (const TLessonListRow& row : BookListState().LessonRows) EXPECT_EQ(row.Selected, ticked);
  }

  form->Lists().VekButton_Download->Click();
  // The value is the index of the last queue entry, not a count: three ticked rows give 2, the
  // last one alone gives 0.
  EXPECT_EQ(table.QueueCount, 2);
  ASSERT_TRUE(services().RunUntil([&] { return fast.Requests().size() == 1 && THttpThread::LiveThreads() == 0; }));
  services().Drain();
  EXPECT_EQ(fast.Requests()[0].Path, MediaPath("Unit%231.mivo"));
  EXPECT_TRUE(rtl::FileExists(folder.Path("Download/Unit#1.miva")) || !services().Boxes.empty());
  // The next one waits four seconds, while the window goes on.
  services().Advance(3999);
  // At 3999 ms the next transfer must not have begun; the single millisecond added below completes
  // the four seconds and starts it.
  services().Drain();
  EXPECT_EQ(fast.Requests().size(), 1u);
  services().Advance(1);
  ASSERT_TRUE(services().RunUntil([&] { return fast.Requests().size() == 2; }));
  EXPECT_EQ(fast.Requests()[1].Path, MediaPath("C.mivo"));  // "../x.mivo" has no place in Download/
  EXPECT_EQ(Usage(3), G("未下载"));  // no share before the first piece arrives
  EXPECT_EQ(table.QueueCount, 0);
  held->Open();
}

// The list names UnitD.mivo, but the disc holds the package as Data/UnitD.mivm. Start has to find
// it there, convert it and enter lesson 402 without asking the fast mirror.
TEST_F(BookTableWindow, StartConvertsALessonPackageFromTheCourseDiscAndEntersIt) {
  rtl::ForceDirectories(folder.Path("disc/Data"));
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("disc/Data/UnitD.mivm"),
                                  fixtures::MakeContentPackage(BookWithLessons(401, 402, -7)).Bytes()));
  BookWavState().CDDir.ContentRoot = folder.Path("disc");
  BuildLessonList(2, WriteList(12, {{402, "UnitD.mivo"}}));
  form->Lists().ShowBookList();
  Start(1);
  EXPECT_TRUE(Entered(402));
  EXPECT_TRUE(fast.Requests().empty());
  BookWavState().CDDir.ContentRoot.clear();
}

TEST_F(BookTableWindow, StartOnNoRowLeavesTheNextStartFree) {
  form->Lists().ShowBookList();
  EXPECT_TRUE(form->Lists().DrawGrid_BookList->isHidden());
  EXPECT_TRUE(form->Lists().VekButton_Start->isHidden());
  EXPECT_TRUE(form->Lists().VekButton_Download->isHidden());
  // The handler is called directly because the button is hidden when there are no rows. It must
  // leave the conversion flag at 0, since a flag left set would block the next Start.
  form->Lists().VekButton_StartClick();
  EXPECT_EQ(conversion->ConvertBusy2, 0);
}

TEST_F(BookTableWindow, MyBooksListsOwnedListsOnlyAndTogglesTheCurrentOne) {
  WriteList(12, {{1, "A.mivo"}});
  WriteList(13, {{2, "B.mivo"}});
  // Not a list, though named like one; and a list not named like one.
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("MyBook/List0099.mivo"), std::string(400, 'x')));
  // A valid list under another name must be left out just like the invalid file with a fitting
  // name, so both name and content decide.
  ASSERT_TRUE(rtl::CopyFile(folder.Path("MyBook/List12.mivo"), folder.Path("MyBook/Other.mivo"), false));

  form->Shelf().VekButton_MyBook->Click();
  EXPECT_TRUE(form->Shelf().Panel_MyBooks->isVisibleTo(form->Panel_BookList));
  // Entry 0 holds the id of the current list, "0" for none, and the titles follow from entry 1.
  // ListBox_Temp has the same positions and gives id and path, which tells two lists with equal
  // titles apart.
  EXPECT_EQ(form->Shelf().ListBox_MyBook.Lines(), (std::vector<std::string>{"0", G("高一英语"), G("高一英语")}));
  EXPECT_EQ(form->Shelf().ListBox_Temp[2], "[13]" + folder.Path("MyBook/List13.mivo"));

  const std::string current = folder.Path("lib/CurrentList.mivo");
  rtl::ForceDirectories(folder.Path("lib"));
  // The second argument is the row: row 2 is list 13, which is copied to the current list file and
  // noted in entry 0.
  form->Shelf().DrawGrid_MyBookSelectCell(2, 2);
  EXPECT_TRUE(rtl::FileExists(current));
  EXPECT_EQ(form->Shelf().ListBox_MyBook[0], "13");
  form->Shelf().DrawGrid_MyBookSelectCell(2, 1);  // another list becomes current
  EXPECT_EQ(form->Shelf().ListBox_MyBook[0], "12");
  form->Shelf().DrawGrid_MyBookSelectCell(2, 1);  // the current one again: none is
  EXPECT_FALSE(rtl::FileExists(current));
  EXPECT_EQ(form->Shelf().ListBox_MyBook[0], "0");
}

TEST_F(BookTableWindow, WordListShowsHeldWordBooksWhoseFilesAreThere) {
  // The word book table is saved here and put back at the end by hand, because the test replaces
  // its content.
  const std::vector<TWordBookTableEntry> kept = WordState().WordBookTable;
  WordState().WordBookTable.clear();
  WriteList(12, {});
  form->Shelf().VekButton_MyWordList->Click();  // no word book held: nothing opens
  EXPECT_FALSE(form->Shelf().Panel_MyBooks->isVisibleTo(form->Panel_BookList));
  EXPECT_EQ(form->Shelf().ListBox_MyBook.Count(), 0);

  WriteList(13, {});  // held, but its word book is missing
  WriteList(14, {});  // its word book is there, but not held
  for (const char* word : {"MyBook/Word12.mivo", "MyBook/Word14.mivo"})
    ASSERT_TRUE(rtl::WriteFileBytes(folder.Path(word), "w"));
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("MyBook/List0099.mivo"), std::string(400, 'x')));
  // Only 12 passes: 13 has no word book file, 14 has one but is not in this table, and the file
  // for 99 is not a list.
  WordState().WordBookTable = {{12, true}, {13, true}, {99, true}};
  form->Shelf().VekButton_MyWordList->Click();
  EXPECT_TRUE(form->Shelf().Panel_MyBooks->isVisibleTo(form->Panel_BookList));
  EXPECT_TRUE(form->Shelf().MyBookWordMode());
  // In word mode entry 0 holds "Word" instead of a current list's id, so the rows still begin at
  // 1.
  EXPECT_EQ(form->Shelf().ListBox_MyBook.Lines(), (std::vector<std::string>{"Word", G("高一英语")}));
  EXPECT_EQ(form->Shelf().ListBox_Temp.Lines(),
            (std::vector<std::string>{"Word", "[12]" + folder.Path("MyBook/List12.mivo")}));
  form->Shelf().DrawGrid_MyBookSelectCell(2, 1);  // switches the word book off in the store
  EXPECT_FALSE(WordState().WordBookTable[0].Active);
  WordState().WordBookTable = kept;
}

}  // namespace
