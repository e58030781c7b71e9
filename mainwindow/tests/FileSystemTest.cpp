// The lesson download step and the page scripts' download queue, against a
// stand-in media mirror.
#include <gtest/gtest.h>

#include <vector>

#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/FileSystem.h"
#include "study/LessonDownloads.h"
#include "net/Cookies.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "voice/XaudioPlayerThread.h"

using namespace vizu;

namespace {

// Pins the byte offsets of the packed record. Texts carry a length byte in front: the file name's
// is at 8 with 50 characters of room, so the address's length follows at 8 + 1 + 50 = 59 and its
// text at 60.
TEST(LessonDownloadRecord, FieldsSitWhereTheQueueKeepsThem) {
  TDownloadQueueRecord r;
  r.LessonID = 0x01020304;
  r.ListID = 7;
  r.FileName = std::string(60, 'f');
  r.BaseUrl = "http://m/";
  r.Progress = -1;
  r.FileSize = 500;
  r.NeedsUpdate = 1;
  r.ThreadHandle = 9;
  const std::string bytes = r.Pack();
  ASSERT_EQ(bytes.size(), TDownloadQueueRecord::kSize);
  // Reads from any byte offset, which the last field needs: it follows a one-byte flag and so
  // starts at the odd offset 169.
  auto i32 = [&](size_t at) { return rtl::TByteReader(std::string_view(bytes).substr(at)).I32(); };
  EXPECT_EQ(i32(0), 0x01020304);
  EXPECT_EQ(i32(4), 7);
  EXPECT_EQ(static_cast<uint8_t>(bytes[8]), 50);  // cut to the field
  EXPECT_EQ(static_cast<uint8_t>(bytes[59]), 9);
  EXPECT_EQ(bytes.substr(60, 9), "http://m/");
  EXPECT_EQ(i32(160), -1);
  EXPECT_EQ(i32(164), 500);
  EXPECT_EQ(bytes[168], 1);
  EXPECT_EQ(i32(169), 9);
  const TDownloadQueueRecord back = TDownloadQueueRecord::Unpack(bytes);
  // The cut is lasting: of the 60 characters put in, 50 come back.
  EXPECT_EQ(back.FileName, std::string(50, 'f'));
  EXPECT_EQ(back.ThreadHandle, 9);
}

// The result stays between 1 and 100, even with nothing received or more received than expected.
TEST(LessonDownloadRecord, PercentOfSizedAndUnsizedTransfers) {
  struct TCase {
    // Remaining counts down from Total, so when no length was announced it starts at 0 and goes
    // negative: -250000 means 250000 bytes received. SizeKB counts in thousands, so 500 stands for
    // 500000 bytes and the result is 50.
    int32_t Total, Remaining, SizeKB;
    TPercentRounding Rounding;
    int32_t Percent;
  } cases[] = {
      {1000, 333, 0, TPercentRounding::Nearest, 67},     // the page queue rounds
      {1000, 333, 0, TPercentRounding::Truncate, 66},    // the book table cuts
      {200, 195, 0, TPercentRounding::Nearest, 2},       // 2.5: halves to even
      {0, -250000, 500, TPercentRounding::Nearest, 50},  // no length announced: the row's size
      {0, -250000, 500, TPercentRounding::Truncate, 50},
      {0, -2000000, 500, TPercentRounding::Nearest, 100},  // past the row's size
      {0, -5000, 0, TPercentRounding::Nearest, 1},         // nothing to measure against
      {1000, 1000, 0, TPercentRounding::Nearest, 1},       // nothing yet
      {1000, 0, 0, TPercentRounding::Truncate, 100},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(LessonDownloadPercent(c.Total, c.Remaining, c.SizeKB, c.Rounding), c.Percent)
        << c.Total << " " << c.Remaining << " " << c.SizeKB;
}

// A program folder, the open list's lesson rows and a mirror that the list offers.
class LessonQueue : public ::testing::Test {
 protected:
  // The queue works on program-wide state, so the folders, cookie file, mirror choice and rows are
  // all set here before a test adds lessons. In these rows state 255 marks a lesson still to be
  // fetched and 1 one that is present.
  LessonQueue() {
    InitProgramFolders(Folder.Path() + "/");
    net::SetCookieFilePath(Folder.Path() + "/cookies.txt");
    SetFastestMirror("");
    BookListState().OpenBookList.MirrorList = {"[M1]" + Server.Url("/media/")};
    AddRow(7, "Unit#1.mivo", 255);
    AddRow(8, "Unit2.mivo", 255);
    AddRow(9, "Present.mivo", 1);
    AddRow(10, "../outside.mivo", 255);
  }
  // The mirror stops first, then the loop turns until the queue has no transfer left, so that none
  // is still running when the members are destroyed.
  ~LessonQueue() override {
    Server.Stop();
    Services.RunUntil([&] { return !Queue.Downloading(); });
    net::SetCookieFilePath("");
  }

  void AddRow(int32_t id, const std::string& file, uint8_t state) {
    TLessonListRow row;
    row.LessonId = id;
    row.ListId = 3;
    row.FileName = file;
    row.FileSize = 500;
    row.State = state;
    BookListState().LessonRows.push_back(row);
    // The count is kept apart from the vector and has to follow each added row.
    BookListState().LessonRowCount = static_cast<int32_t>(BookListState().LessonRows.size());
  }
  // Records what the queue reports. The queue holds on to this callback after Poll returns and may
  // call it later, when a transfer ends, so it captures only the fixture, which outlives the
  // transfer.
  void Poll() {
    Queue.Poll([this](TFileSystem* q) {
      States.push_back(q->State);
      if (q->State == fsProgress) Texts.push_back(q->ProgressText);
    });
  }
  // Polls, as the main window's timer does, until the state was reported.
  bool PollUntil(int32_t state) {
    // The last state is checked before polling, so a wait for a state that is already the last one
    // ends at once, without a poll.
    return Services.RunUntil([&] {
      if (!States.empty() && States.back() == state) return true;
      Poll();
      return false;
    });
  }
  std::string Package(const std::string& name) { return Folder.Path() + "/Download/" + name; }

  standin::TTempFolder Folder;
  rtl::TManualServices Services;
  standin::TStandInServer Server;
  rtl::TInstalledCopy<TProgramState> Program;
  rtl::TInstalledCopy<TUserSettings> Settings;
  rtl::TInstalledCopy<TBookListState> Lists;
  // Declared after the services and the lists it works with, so it is destroyed before them.
  rtl::TInstalledCopy<TFileSystem> Queue;
  std::vector<int32_t> States;
  std::vector<std::string> Texts;
};

TEST_F(LessonQueue, AddingTakesOnlyListedLessonsWhoseAudioIsMissing) {
  EXPECT_FALSE(Queue.AddToQueue(9)) << "present";
  EXPECT_FALSE(Queue.AddToQueue(99)) << "not a row";
  EXPECT_TRUE(Queue.AddToQueue(7));
  Queue.Paused = true;
  // Lesson 7 is queued already, so this succeeds without a second entry in the queue. Being paused
  // matters for PendingIds: the next two tests add without a pause and see no fsPendingList.
  EXPECT_TRUE(Queue.AddToQueue(7));
  EXPECT_TRUE(Queue.AddToQueue(8));
  EXPECT_EQ(Queue.Queue.Text(), "7\r\n8\r\n");
  EXPECT_EQ(Queue.PendingIds, "7,8");
  EXPECT_EQ(Queue.BatchSize, 2);

  Poll();  // paused: nothing
  EXPECT_TRUE(States.empty());
  Queue.Paused = false;
  Poll();
  // The first poll after the pause reports the pending ids and clears them, while the lessons
  // themselves stay queued.
  EXPECT_EQ(States, std::vector<int32_t>{fsPendingList});
  EXPECT_EQ(Queue.PendingIds, "");
  Queue.RemoveFromQueue(7);
  EXPECT_EQ(Queue.Queue.Text(), "8\r\n");
}

TEST_F(LessonQueue, OneLessonIsFetchedEscapedConvertedAndReportedOnceMore) {
  standin::TReply reply;
  // Without an announced length the percentage has to come from the row's size of 500 KB.
  reply.SendContentLength = false;
  // Holds back the second half, so that progress stands still at 50% until the test opens the
  // gate.
  auto half = Server.NewGate();
  reply.Pieces = {{std::string(250000, 'a'), nullptr}, {std::string(250000, 'b'), half}};
  // The "#" must travel as %23, since a bare one would begin a URL fragment and cut the name off
  // there.
  Server.On("/media/Unit%231.mivo", reply);
  ASSERT_TRUE(rtl::WriteFileBytes(Package("Unit#1.mivos"), "old"));
  TXaudioPlayerThread conversion;

  ASSERT_TRUE(Queue.AddToQueue(7));
  // 250000 bytes of a 500 KB row, the rest held back.
  EXPECT_TRUE(Services.RunUntil([&] {
    Poll();
    return !Texts.empty() && Texts.back() == "50%";
  })) << (Texts.empty() ? "" : Texts.back()) << " " << Texts.size();
  half->Open();
  ASSERT_TRUE(PollUntil(fsDone));
  // A lesson fetched on its own gets one further report after fsDone; only then is the queue idle,
  // with no current lesson.
  Poll();
  EXPECT_EQ(States.back(), fsSingleReported);
  EXPECT_EQ(Queue.State, fsIdle);
  EXPECT_EQ(Queue.CurrentId, 0);
  for (int32_t s : States) EXPECT_TRUE(s == fsProgress || s == fsDone || s == fsSingleReported) << s;

  EXPECT_EQ(Server.Requests()[0].Target, "/media/Unit%231.mivo");
  EXPECT_EQ(Server.Requests()[0].Header("Cache-Control"), "no-cache");
  // The download is stored under the extension .miva, beside the lesson's other files, with both
  // halves in it.
  EXPECT_EQ(rtl::FileSize(Package("Unit#1.miva")), 500000);
  EXPECT_EQ(BookListState().LessonRows[0].State, 9);
  // Handed to the conversion form, which refuses what is no package: the lesson there
  // before stays, and its speed marks with it.
  ASSERT_EQ(Services.Boxes.size(), 1u);
  std::string marks;
  EXPECT_TRUE(rtl::ReadFileBytes(Package("Unit#1.mivos"), marks));
  EXPECT_EQ(marks, "old");
}

// Queues two lessons and checks that the second starts only after the first is done, and that
// neither starts while ConvertBusy is set.
TEST_F(LessonQueue, TwoLessonsRunOneAfterTheOtherNeverDuringAConversion) {
  Server.On("/media/Unit%231.mivo", standin::TextReply("one"));
  Server.On("/media/Unit2.mivo", standin::TextReply("two"));
  TXaudioPlayerThread conversion;
  ASSERT_TRUE(Queue.AddToQueue(7));
  ASSERT_TRUE(Queue.AddToQueue(8));

  conversion.ConvertBusy = 1;
  Poll();
  EXPECT_FALSE(Queue.Downloading()) << "the conversion form is busy";
  conversion.ConvertBusy = 0;

  ASSERT_TRUE(PollUntil(fsDone));
  // Without this marker the next wait would see the first lesson's fsDone as the last state and
  // return at once. It also separates the two lessons in the sequence checked below.
  States.push_back(-1);
  ASSERT_TRUE(PollUntil(fsDone));
  // Further polls show that a batch of two ends at fsDone, without the extra report that a single
  // lesson gets.
  for (int k = 0; k < 3; ++k) Poll();
  // How often fsProgress is reported depends on timing, so runs of equal states are reduced to
  // one: progress, progress, done becomes progress, done.
  std::vector<int32_t> collapsed;
  for (int32_t s : States)
    if (collapsed.empty() || collapsed.back() != s) collapsed.push_back(s);
  EXPECT_EQ(collapsed, (std::vector<int32_t>{fsProgress, fsDone, -1, fsProgress, fsDone}));
  EXPECT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(Queue.CurrentId, 0);
}

TEST_F(LessonQueue, FailuresStopsAndForeignNamesEndTheLessonAndTheQueueGoesOn) {
  // 7 fails at the mirror; 10's name would leave the Download folder; 8 is stopped.
  auto held = Server.NewGate();
  standin::TReply slow = standin::TextReply("two");
  // Keeps lesson 8 waiting for the reply's head, so it is surely still in transfer when the test
  // removes it.
  slow.HoldHead = held;
  Server.On("/media/Unit2.mivo", slow);
  ASSERT_TRUE(Queue.AddToQueue(7));
  ASSERT_TRUE(Queue.AddToQueue(10));
  ASSERT_TRUE(Queue.AddToQueue(8));

  ASSERT_TRUE(PollUntil(fsFailed));
  EXPECT_EQ(Queue.CurrentId, 0);
  ASSERT_TRUE(Services.RunUntil([&] {
    Poll();
    return Queue.Downloading();
  }));
  EXPECT_EQ(Queue.CurrentId, 8) << "10 was dropped without a request";
  // The two are lessons 7 and 8.
  ASSERT_TRUE(Server.WaitForRequests(2));
  Queue.RemoveFromQueue(8);
  // From here on nothing polls: the fsFailed expected below arrives through the callback left from
  // the last Poll, once the stopped transfer has ended.
  States.clear();
  ASSERT_TRUE(Services.RunUntil([&] { return !Queue.Downloading(); }));
  EXPECT_EQ(States, std::vector<int32_t>{fsFailed});
  held->Open();

  for (const auto& r : Server.Requests()) EXPECT_EQ(r.Target.find("outside"), std::string::npos) << r.Target;
  EXPECT_FALSE(rtl::FileExists(Folder.Path() + "/outside.miva"));
  // An empty path or address is the refusal: a name with a folder part gets neither.
  EXPECT_EQ(LessonPackagePath("../outside.mivo"), "");
  EXPECT_EQ(LessonPackageUrl("http://m/", "a/b.mivo"), "");
  // The escapes are the name's GBK bytes, two for each Chinese character, not its UTF-8 ones.
  EXPECT_EQ(LessonPackageUrl("http://m/", rtl::Gbk("第一课.mivo")), "http://m/%B5%DA%D2%BB%BF%CE.mivo");
}

}  // namespace
