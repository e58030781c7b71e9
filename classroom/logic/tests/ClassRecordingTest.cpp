/*
 * Checks how a class recording is downloaded, cut to its time range, stored under a name made from
 * its link, and replayed. The helpers write small recordings with chosen times and read them back
 * as messages. The cut runs with a fake page saver, the replay with clock times handed to each
 * tick, and the download against a test server, so no test waits for real time. A recording is
 * thus followed from its link to the kept file, and separately from a file to the messages a
 * replay dispatches.
 */
#include "classlogic/ClassRecording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TransferTestSupport.h"
#include "testing/TempFolder.h"

using namespace vizu;

namespace {

const rtl::TDateTime kDay = rtl::EncodeDate(2026, 3, 2);

// Times are days with a fraction, so a time of day is simply added to the date.
rtl::TDateTime At(int Hour, int Minute, int Second) { return kDay + rtl::EncodeTime(Hour, Minute, Second, 0); }

TBlockRecord Command(const std::vector<std::pair<std::string, std::string>>& Values, rtl::TDateTime Time) {
  IM_Mivo_Message_Class m;
  for (const auto& [k, v] : Values) m.AddValue(k, v);
  TBlockRecord r;
  r.Lead[4] = 1;  // a relayed message, as the room server writes it
  r.Time = Time;
  // The first 4 bytes of the packed message are left out, because a record's data is the bare
  // body; ReadMessages hands it to LoadFromBody in that form.
  r.Data = m.Packed().substr(4);
  return r;
}

// Returns void because ASSERT_GE leaves the function with a plain return, which a function with a
// result would not compile.
void Write(const std::string& Path, const std::vector<TBlockRecord>& Records) {
  IM_Mivo_Block_File f;
  ASSERT_GE(f.Open(Path, kBlockFileCreate), 0);
  for (const auto& r : Records) f.AppendRecord(r);
}

std::vector<IM_Mivo_Message_Class> ReadMessages(const std::string& Path) {
  IM_Mivo_Block_File f;
  std::vector<TBlockRecord> all;
  if (f.Open(Path, kBlockFileReadShared) <= 0) return {};
  // ReadRecords appends to the list and returns where to go on, with a negative value ending the
  // loop. The size check also ends it when a call brings nothing new, otherwise a position that no
  // longer moves would loop forever.
  for (int64_t at = 0; at >= 0;) {
    const size_t before = all.size();
    at = f.ReadRecords(at, all);
    if (all.size() == before) break;
  }
  std::vector<IM_Mivo_Message_Class> out(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    out[i].LoadFromBody(all[i].Data.data(), static_cast<int32_t>(all[i].Data.size()));
  return out;
}

}  // namespace

TEST(ClassRecordingNames, FlattenSplitAndEscape) {
  // Slashes, dots, ? and & become underscores, = disappears, and the scheme is dropped, so the
  // result can serve as a file name. Given a host, that is dropped as well whatever its case.
  EXPECT_EQ(FlattenUrl("page2.asp?id=3"), "page2_asp_id3");
  EXPECT_EQ(FlattenUrl("HTTP://www.School.cn/Book/Unit1.asp?a=1&b=2"), "www_school_cn_book_unit1_asp_a1_b2");
  EXPECT_EQ(FlattenUrl("http://video.school.cn/rec/list.asp?recordid=7", "Video.School.cn"), "rec_list_asp_recordid7");

  struct TSplit {
    std::string Url, Base, Name;
  };
  for (const TSplit& c : std::vector<TSplit>{{"http://a.cn/x/y.asp?id=1", "http://a.cn/x/", "y.asp?id=1"},
                                             {"page.htm", "", "page.htm"},
                                             {"http://a.cn/x/", "http://a.cn/x/", ""}}) {
    std::string base, name;
    // The cut is after the last slash: no slash leaves the base empty, and a slash at the end
    // leaves the name empty.
    SplitUrl(c.Url, base, name);
    EXPECT_EQ(base, c.Base) << c.Url;
    EXPECT_EQ(name, c.Name) << c.Url;
  }

  // An existing % is kept, so %20 is not turned into %2520. In the next line the characters
  // outside the kept set are escaped byte by byte, which gives %C4%E3 for a two-byte character.
  EXPECT_EQ(EscapeUrlKeepPath("http://a.cn/p%20q/A_b-c.(1)*!$'@x.jpg"), "http://a.cn/p%20q/A_b-c.(1)*!$'@x.jpg");
  EXPECT_EQ(EscapeUrlKeepPath("a b&c=d?\x01\xc4\xe3"), "a%20b%26c%3Dd%3F%01%C4%E3");
}

class RecordingCut : public ::testing::Test {
 protected:
  standin::TTempFolder dir_;
  // These fields are built in the order they are declared, each from the one before, so the order
  // must stay.
  std::string folder_ = dir_.Path() + "/";
  std::string source_ = folder_ + "rec.Dat";
  std::string dest_ = source_ + "a";
  std::vector<std::string> saved_;
  TRecordCut Cut() {
    TRecordCut cut;
    cut.Start = At(10, 0, 0);
    cut.End = At(10, 30, 0);
    cut.Folder = folder_;
    cut.SiteBookPage = "http://www.school.cn/vc/";
    // Stands in for the real page saver: it notes which page was asked for, writes a small file
    // where the archive belongs and reports success.
    cut.SavePage = [this](const std::string& Page, const std::string& File) {
      saved_.push_back(Page);
      std::ofstream(File) << "archive";
      return true;
    };
    return cut;
  }
};

TEST_F(RecordingCut, KeepsTheRangeAndEveryBookStateWithWebLinksSaved) {
  Write(source_, {Command({{"MAC", "ConBook"}, {"Link_Url", "http://www.school.cn/b/u1.asp?p=2#part3"}}, At(9, 50, 0)),
                  Command({{"MAC", "TextMessage"}, {"Text", "early"}}, At(9, 59, 59)),
                  Command({{"MAC", "TextMessage"}, {"Text", "in"}}, At(10, 15, 0)),
                  Command({{"MAC", "ConBook"}, {"Link_Url", "http://www.school.cn/vc/"}}, At(10, 20, 0)),
                  Command({{"MAC", "ConBook"}, {"Link_Url", "file:///etc/passwd"}}, At(10, 40, 0)),
                  Command({{"MAC", "ConBook"}, {"Link_Url", "javascript:alert(1)"}}, At(10, 41, 0)),
                  Command({{"MAC", "TextMessage"}, {"Text", "late"}}, At(10, 45, 0))});
  // The range is 10:00 to 10:30. Text messages at 9:59:59 and 10:45 fall out, but book states are
  // kept at any time, even at 9:50 and 10:40, so the replay knows which page was open.
  ASSERT_TRUE(CutRecordFile(source_, dest_, Cut()));

  const auto kept = ReadMessages(dest_);
  std::vector<std::string> got;
  for (auto m : kept) got.push_back(m.GetValue("MAC") + ":" + m.GetValue("Text") + m.GetValue("Link_Url"));
  // For the saved page the # part is taken off before fetching and put back on the new link:
  // u1.asp?p=2#part3 is fetched as u1.asp?p=2 and becomes a local .mht with #part3. The other
  // links pass through unchanged.
  EXPECT_EQ(got, (std::vector<std::string>{"ConBook:mivo://<UrlWorkDir>/www_school_cn_b_u1_asp_p2.mht#part3",
                                           "TextMessage:in", "ConBook:http://www.school.cn/vc/",
                                           "ConBook:file:///etc/passwd", "ConBook:javascript:alert(1)"}));
  // Only the web page was fetched; the site's own page and other schemes never.
  EXPECT_EQ(saved_, std::vector<std::string>{"http://www.school.cn/b/u1.asp?p=2"});
  EXPECT_TRUE(std::filesystem::exists(folder_ + "www_school_cn_b_u1_asp_p2.mht"));
}

TEST_F(RecordingCut, AMissingSourceGivesAnEmptyRecording) {
  ASSERT_TRUE(CutRecordFile(folder_ + "absent.Dat", dest_, Cut()));
  EXPECT_TRUE(std::filesystem::exists(dest_));
  EXPECT_TRUE(ReadMessages(dest_).empty());
}

class LocalReplay : public ::testing::Test {
 protected:
  standin::TTempFolder dir_;
  std::string path_ = dir_.Path() + "/rec.Dat";
  std::vector<std::string> texts_;
  TLocalReplay::TState Tick(TLocalReplay& Replay, rtl::TDateTime Now) {
    return Replay.Tick(Now, [this](IM_Mivo_Message_Class& m) { texts_.push_back(m.GetValue("Text")); });
  }
};

TEST_F(LocalReplay, TheClockJumpsOverSilenceAndWaitsForNearRecords) {
  // Replay clock at 10:00:00 with the first record; the next at :07 is more than
  // five seconds on (the clock jumps), the one at :10 three seconds after it waits.
  Write(path_, {Command({{"Text", "a"}}, At(10, 0, 0)), Command({{"Text", "b"}}, At(10, 0, 7)),
                Command({{"Text", "c"}}, At(10, 0, 10))});
  TLocalReplay replay(path_);
  const rtl::TDateTime t0 = At(20, 0, 0);
  // One second as a fraction of a day, the unit the clock values count in.
  const double second = 1.0 / rtl::kSecondsPerDay;
  EXPECT_EQ(Tick(replay, t0), TLocalReplay::TState::Playing);
  // Both come in one tick: after "a" the gap of 7 seconds moves the replay clock to "b" at once.
  // "c" is then 3 seconds away, so it is still missing at 2.9 and arrives at 3.01.
  EXPECT_EQ(texts_, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Tick(replay, t0 + 2.9 * second), TLocalReplay::TState::Playing);
  EXPECT_EQ(texts_.size(), 2u);
  EXPECT_EQ(Tick(replay, t0 + 3.01 * second), TLocalReplay::TState::Playing);
  EXPECT_EQ(texts_, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(replay.BarVisible());
  // Nothing more in the file: the replay ends.
  EXPECT_EQ(Tick(replay, t0 + 4 * second), TLocalReplay::TState::Stopped);
}

TEST_F(LocalReplay, StopsOnAnUnreadableOrEmptyRecording) {
  // The first round has no file at all; the second creates an empty one. Both have to stop on the
  // first tick.
  for (bool exists : {false, true}) {
    if (exists) std::ofstream(path_).close();
    TLocalReplay replay(path_);
    EXPECT_EQ(Tick(replay, At(20, 0, 0)), TLocalReplay::TState::Stopped) << exists;
  }
}

TEST_F(LocalReplay, TooManyRecordsWithOneTimeStop) {
  std::vector<TBlockRecord> records(250, Command({{"Text", "x"}}, At(10, 0, 0)));
  Write(path_, records);
  TLocalReplay replay(path_);
  TLocalReplay::TState state = TLocalReplay::TState::Playing;
  // The bound of 10 ticks keeps the test from hanging if the replay never stops.
  for (int i = 0; i < 10 && state == TLocalReplay::TState::Playing; ++i) state = Tick(replay, At(20, 0, 0));
  EXPECT_EQ(state, TLocalReplay::TState::Stopped);
  // The first record sets the time and up to kMaxEqualTimes more may share it, hence the 1 added.
  // The rest of the 250 are not dispatched.
  EXPECT_EQ(texts_.size(), 1u + TLocalReplay::kMaxEqualTimes);
}

TEST_F(LocalReplay, LettingGoOfTheBarGoesOnFromThatShareOfTheFile) {
  std::vector<TBlockRecord> records;
  for (int i = 0; i < 200; ++i) records.push_back(Command({{"Text", std::to_string(i)}}, At(10, 0, i)));
  Write(path_, records);
  TLocalReplay replay(path_);
  ASSERT_EQ(Tick(replay, At(20, 0, 0)), TLocalReplay::TState::Playing);
  const int64_t size = replay.FileSize();
  ASSERT_GT(size, 0);
  replay.SeekToPercent(50);
  EXPECT_EQ(replay.ReadPosition(), size / 2);
  // Records read ahead from the old position have to be thrown away, or they would be dispatched
  // before those at the new one.
  EXPECT_EQ(replay.Pending(), 0u);
  texts_.clear();
  ASSERT_EQ(Tick(replay, At(20, 5, 0)), TLocalReplay::TState::Playing);
  ASSERT_FALSE(texts_.empty());
  // The first record dispatched is the first whole one after the middle.
  const int first = std::stoi(texts_.front());
  // Half the bytes is not exactly half the records, since the texts grow from one digit to three,
  // and the position may fall inside a record that is then skipped. The range leaves room for
  // both.
  EXPECT_GE(first, 95);
  EXPECT_LE(first, 105);
}

class RecordDownload : public vizu_test::TTransferTest {
 protected:
  std::string folder_ = Dir + "/";
  std::string page_ = "mivo://?Play=1&RecordID=77";
  std::string name_ = FlattenUrl(page_) + ".Dat";
  size_t Downloads() {
    size_t n = 0;
    // The path is compared whole, so requests to Gettime.asp below it are not counted as
    // downloads.
    for (auto& r : Server.Requests()) n += r.Path == "/download_Video/";
    return n;
  }
  std::string Link() {
    // The start value shows that a failed call really empties the link and does not merely leave
    // it alone.
    std::string link = "unset";
    GetRecordLink(folder_, page_, page_, link, Server.Url("/"), {});
    return link;
  }
  void ServeRecording() {
    // The reply holds the start and the end of the range, one on each line. The recording served
    // below has one message inside that range and one after it, so an uncut file would show two.
    Server.On("/download_Video/Gettime.asp", vizu_test::Reply(200, "2026/3/2 10:00:00\r\n2026/3/2 10:30:00\r\n"));
    const std::string source = folder_ + "source.rec";
    Write(source, {Command({{"MAC", "TextMessage"}, {"Text", "in"}}, At(10, 15, 0)),
                   Command({{"MAC", "TextMessage"}, {"Text", "late"}}, At(10, 45, 0))});
    std::ifstream in(source, std::ios::binary);
    Server.On("/download_Video/", vizu_test::Reply(200, {std::istreambuf_iterator<char>(in), {}}));
  }
};

TEST_F(RecordDownload, ALinkSavedTwiceDownloadsOnceAndIsCutToItsRange) {
  ServeRecording();
  EXPECT_EQ(Link(), "mivo://?Record=" + name_);
  // The second call finds the finished file and returns the same link, which is why the download
  // count stays at 1.
  EXPECT_EQ(Link(), "mivo://?Record=" + name_);
  EXPECT_EQ(Downloads(), 1u);
  EXPECT_EQ(Server.Requests().front().Query, "RecordID=77");
  const auto kept = ReadMessages(folder_ + name_);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(IM_Mivo_Message_Class(kept[0]).GetValue("Text"), "in");
}

TEST_F(RecordDownload, AFailedDownloadKeepsNoFileAndTheNextSaveTriesAgain) {
  Server.On("/download_Video/Gettime.asp", vizu_test::Reply(200, "2026/3/2 10:00:00\r\n2026/3/2 10:30:00\r\n"));
  Server.On("/download_Video/", vizu_test::Reply(404, "gone"));
  EXPECT_EQ(Link(), "");
  EXPECT_FALSE(std::filesystem::exists(folder_ + name_));
  // Neither the file nor the one with the added "a" may remain. A leftover under the final name
  // would be taken for a finished recording, and the next save would not download it.
  EXPECT_FALSE(std::filesystem::exists(folder_ + name_ + "a"));

  // Replaces the 404 answer for the same path, so the second attempt can succeed.
  ServeRecording();
  EXPECT_EQ(Link(), "mivo://?Record=" + name_);
  EXPECT_EQ(ReadMessages(folder_ + name_).size(), 1u);
}

TEST_F(RecordDownload, APageWithoutARecordingOrRangeGetsNoLink) {
  page_ = "mivo://?Play=1";
  EXPECT_EQ(Link(), "");
  page_ = "mivo://?RecordID=5";
  // One line gives a start without an end. The range is asked for before the recording, so nothing
  // is downloaded when it is incomplete.
  Server.On("/download_Video/Gettime.asp", vizu_test::Reply(200, "2026/3/2 10:00:00\r\n"));
  EXPECT_EQ(Link(), "");
  EXPECT_EQ(Downloads(), 0u);
}
