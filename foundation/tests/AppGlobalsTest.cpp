#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/Immutable.h"
#include "testing/TempFolder.h"

using namespace vizu;

namespace {

// A fresh program folder per test.
class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.Path() + "/";
    rtl::ForceDirectories(root_ + "User");
    rtl::ForceDirectories(root_ + "lib");
    ProgramState().Reset();
    UserSettings().Reset();
    ProgramState().AppRootPath = root_;
    ProgramState().UserFilePrefix = root_ + "User/user";
    BookWavState().Reset();
  }
  std::string File(const std::string& rel) {
    std::string d;
    rtl::ReadFileBytes(root_ + rel, d);
    return d;
  }
  standin::TTempFolder folder_;
  std::string root_;
};

int32_t I32At(const std::string& d, size_t off) { return rtl::GetI32(d.data() + off); }

}  // namespace

TEST_F(ProgramFolder, MissingSettingsGiveDefaultsAndTheDefaultBook) {
  rtl::WriteFileBytes(root_ + "lib/Default.mivo", "RIFF");
  LoadUserSettings();
  EXPECT_EQ(UserSettings().RecordStartLevel, 400);
  EXPECT_EQ(UserSettings().RecordEndSilence, 5);
  EXPECT_EQ(UserSettings().AutoFollow2, 1);
  EXPECT_EQ(UserSettings().RepeatTimes, 1);
  EXPECT_TRUE(UserSettings().ShowHints);
  // English of modes 1..8, then Chinese of modes 1..8, each table 9 bytes.
  const uint8_t layers[18] = {1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(UserSettings().SavedLayersByMode[i], layers[i]) << i;
  ASSERT_EQ(BookWavState().WavFileNames.Count, 1);
  EXPECT_EQ(BookWavState().WavFileNames.Names()[0], root_ + "lib/Default.mivo");
}

TEST_F(ProgramFolder, UserSettingsLayoutAndRoundTrip) {
  SetDefaultUserSettings();
  UserSettings().LastFile = "C:/books/a.mivo";
  UserSettings().RecordingCount = 101;
  UserSettings().RecordStartLevel = 777;
  UserSettings().RecordEndSilence = 9;
  UserSettings().SavedLayersByMode[SavedEnglishLayerAt(3)] = 1;
  UserSettings().SavedLayersByMode[SavedChineseLayerAt(7)] = 1;
  UserSettings().LoopFlag1 = 1;
  UserSettings().AutoFollow2 = 0;
  UserSettings().RecLead2 = 1;
  UserSettings().UserVoice345 = 1;
  UserSettings().RecLead6 = 0;
  UserSettings().RecLead7 = 1;
  UserSettings().ShowHints = false;
  UserSettings().DownloadMirror = "[m1]http://m1.example/";
  UserSettings().ReadingMode1 = 1;
  UserSettings().RepeatTimes = 9;
  UserSettings().ReadingRing8 = 1;
  UserSettings().SavedAccount.UserName = "learner";
  UserSettings().SavedAccount.UserID = 4242;
  UserSettings().SavedAccount.Code = "c0de";
  UserSettings().SavedAccount.AllowOffline = 3;
  rtl::WriteFileBytes(root_ + "a.mivo", "x");
  rtl::WriteFileBytes(root_ + "b.mivo", "x");
  BookWavState().WavFileNames.Add(root_ + "a.mivo");
  BookWavState().WavFileNames.Add(root_ + "b.mivo");
  SaveUserSettings();

  std::string d = File("User/user.ini");
  ASSERT_GE(d.size(), 2151u + 4);
  EXPECT_EQ(d[0], 15);
  EXPECT_EQ(d.substr(1, 15), "C:/books/a.mivo");
  EXPECT_EQ(I32At(d, 201), 101);
  EXPECT_EQ(I32At(d, 205), 777);
  EXPECT_EQ(I32At(d, 209), 9);
  // In the file the flags are interleaved: mode 1 English, mode 1 Chinese, ...
  EXPECT_EQ(d.substr(213, 16), std::string("\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x00", 16));
  EXPECT_EQ(d.substr(229, 6), std::string("\x01\x00\x01\x01\x00\x01", 6));  // loop .. whole-text lead
  EXPECT_EQ(I32At(d, 235), 0);  // hints off
  EXPECT_EQ(d.substr(251, 23), "\x16[m1]http://m1.example/");
  EXPECT_EQ(d[501], 1);
  EXPECT_EQ(d[502], 9);
  EXPECT_EQ(d[511], 1);
  EXPECT_EQ(d.substr(512, 8), "\x07learner");
  EXPECT_EQ(I32At(d, 512 + 180), 4242);
  EXPECT_EQ(d.substr(512 + 184, 5), "\x04" "c0de");
  EXPECT_EQ(I32At(d, 512 + 218), 3);
  EXPECT_EQ(d.substr(738, 2151 - 738), std::string(2151 - 738, '\0'));
  EXPECT_EQ(I32At(d, 2151), 2);
  EXPECT_EQ(d.substr(2155), root_ + "a.mivo\r\n" + root_ + "b.mivo\r\n");

  SetDefaultUserSettings();
  LoadUserSettings();
  EXPECT_EQ(UserSettings().LastFile, "C:/books/a.mivo");
  EXPECT_EQ(UserSettings().RecordingCount, 101);
  EXPECT_EQ(UserSettings().RecordStartLevel, 777);
  EXPECT_EQ(UserSettings().RecordEndSilence, 9);
  EXPECT_EQ(UserSettings().SavedLayersByMode[SavedEnglishLayerAt(3)], 1);
  EXPECT_EQ(UserSettings().SavedLayersByMode[SavedChineseLayerAt(7)], 1);
  EXPECT_EQ(UserSettings().SavedLayersByMode[SavedChineseLayerAt(8)], 0);
  EXPECT_EQ(UserSettings().LoopFlag1, 1);
  EXPECT_EQ(UserSettings().AutoFollow2, 0);
  EXPECT_EQ(UserSettings().RecLead2, 1);
  EXPECT_EQ(UserSettings().UserVoice345, 1);
  EXPECT_EQ(UserSettings().RecLead6, 0);
  EXPECT_EQ(UserSettings().RecLead7, 1);
  EXPECT_EQ(UserSettings().DownloadMirror, "[m1]http://m1.example/");
  EXPECT_EQ(UserSettings().ReadingMode1, 1);
  EXPECT_EQ(UserSettings().RepeatTimes, 9);
  EXPECT_EQ(UserSettings().ReadingRing8, 1);
  EXPECT_EQ(UserSettings().SavedAccount.UserName, "learner");
  EXPECT_EQ(UserSettings().SavedAccount.UserID, 4242);
  EXPECT_EQ(UserSettings().SavedAccount.Code, "c0de");
  EXPECT_EQ(UserSettings().SavedAccount.AllowOffline, 3);
  EXPECT_EQ(BookWavState().WavFileNames.Count, 2);

  // A shorter list leaves no stale tail behind it.
  BookWavState().WavFileNames.DeleteLast();
  SaveUserSettings();
  d = File("User/user.ini");
  EXPECT_EQ(d.substr(2155), root_ + "a.mivo\r\n");

  // The saved account is for the user's eyes alone, also where an older file was not.
  auto mode = [&] {
    struct stat st {};
    ::stat((root_ + "User/user.ini").c_str(), &st);
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(), 0600u);
  ASSERT_EQ(::chmod((root_ + "User/user.ini").c_str(), 0644), 0);
  SaveUserSettings();
  EXPECT_EQ(mode(), 0600u);
}

TEST_F(ProgramFolder, RoomServerFileCounts) {
  TRoomServerRecord cur;
  cur.Host = "cur.example";
  cur.Text1 = "Current";
  // What the reader reports: a count out of range, or records the file lacks.
  const std::map<int32_t, rtl::TReadResult> reported = {
      {0, {}},
      {999, rtl::TReadResult::Failed(rtl::TReadFailure::Truncated, "room server 4", 4 + 4 * TRoomServerRecord::kSize)},
      {1000, rtl::TReadResult::Failed(rtl::TReadFailure::BadCount, "room server list", 0)}};
  for (int32_t count : {0, 999, 1000}) {
    rtl::TByteWriter w;
    w.I32(count).Bytes(cur.Pack());
    for (int i = 0; i < 3; ++i) {
      TRoomServerRecord r;
      r.Host = "h" + std::to_string(i);
      r.ProbeTime = 55;
      w.Bytes(r.Pack());
    }
    w.Zeros(100);  // a short fourth record
    rtl::WriteFileBytes(root_ + "User/server.ini", w.Data());
    auto& before = ProgramState().RoomServerList.LockList();
    before.assign(1, TRoomServerRecord{});
    before[0].Host = "kept";
    ProgramState().RoomServerList.UnlockList();
    ProgramState().CurrentRoomServer = TRoomServerRecord{};
    const rtl::TReadResult read = LoadRoomServers();
    EXPECT_EQ(read.What, reported.at(count).What) << count;
    EXPECT_EQ(read.Where(), reported.at(count).Where()) << count;
    EXPECT_EQ(ProgramState().CurrentRoomServer.Host, "cur.example") << count;
    EXPECT_EQ(GetCurrentRoomServerHost(), "cur.example");
    auto list = ProgramState().RoomServerList.Snapshot();
    if (count == 999) {
      ASSERT_EQ(list.size(), 3u);
      EXPECT_EQ(list[2].Host, "h2");
      EXPECT_EQ(list[0].ProbeTime, -1);
    } else {
      ASSERT_EQ(list.size(), 1u) << count;
      EXPECT_EQ(list[0].Host, "kept");
    }
  }
}

TEST_F(ProgramFolder, AddRoomServerMatchesExactlyWithoutSaving) {
  AddRoomServer("r1.example;One;Eins");
  ASSERT_TRUE(rtl::FileExists(root_ + "User/server.ini"));
  rtl::DeleteFile(root_ + "User/server.ini");
  auto& l = ProgramState().RoomServerList.LockList();
  l[0].ProbeTime = 99;
  ProgramState().RoomServerList.UnlockList();

  AddRoomServer("r1.example;One;Eins");
  EXPECT_EQ(ProgramState().RoomServerList.Snapshot()[0].ProbeTime, 0);
  EXPECT_FALSE(rtl::FileExists(root_ + "User/server.ini"));

  AddRoomServer("r1.example;Uno;Un");  // same host, new labels: updated and saved
  auto list = ProgramState().RoomServerList.Snapshot();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Text1, "Uno");
  EXPECT_TRUE(rtl::FileExists(root_ + "User/server.ini"));
  EXPECT_EQ(File("User/server.ini").size(), 4u + 477 * 2);
}

TEST_F(ProgramFolder, MergeHalvesOldMeasurementsAndSortsFastestFirst) {
  auto& l = ProgramState().RoomServerList.LockList();
  l.resize(3);
  l[0].Host = "none";  // no answers: goes last
  l[1].Host = "slow";
  l[1].RoundTripSum = 4000;
  l[1].AnswerCount = 20;
  l[2].Host = "fast";
  ProgramState().RoomServerList.UnlockList();
  std::vector<TRoomServerRecord> probes(2);
  probes[0].Host = "slow";
  probes[0].RoundTripSum = 600;
  probes[0].AnswerCount = 2;
  probes[1].Host = "fast";
  probes[1].RoundTripSum = 50;
  probes[1].AnswerCount = 1;
  MergeRoomServerProbes(probes);
  auto list = ProgramState().RoomServerList.Snapshot();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Host, "fast");
  EXPECT_EQ(list[1].Host, "slow");
  EXPECT_EQ(list[1].AnswerCount, 11);  // 22 halved
  EXPECT_EQ(list[1].RoundTripSum, 2300);
  EXPECT_EQ(list[2].Host, "none");
}

TEST_F(ProgramFolder, MergeHoldsCountsFromTheFileAtTheirLimit) {
  auto& l = ProgramState().RoomServerList.LockList();
  l.resize(1);
  l[0].Host = "full";
  l[0].RoundTripSum = INT64_MAX;
  l[0].AnswerCount = INT32_MAX;
  ProgramState().RoomServerList.UnlockList();
  std::vector<TRoomServerRecord> probes(1);
  probes[0].Host = "full";
  probes[0].RoundTripSum = 1;
  probes[0].AnswerCount = 1;
  MergeRoomServerProbes(probes);
  auto list = ProgramState().RoomServerList.Snapshot();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].AnswerCount, INT32_MAX / 2);
  EXPECT_EQ(list[0].RoundTripSum, INT64_MAX / 2);
}

TEST_F(ProgramFolder, ServerChosenByHandIsNotReplacedByTheProbe) {
  SetCurrentRoomServer("mine.example");
  TRoomServerRecord checked;
  checked.Host = "probe.example";
  checked.Text1 = "Probe";
  AdoptCheckedRoomServer(checked);
  EXPECT_EQ(ProgramState().CurrentRoomServer.Host, "mine.example");
  ProgramState().CurrentRoomServer.Text1 = "labelled";
  AdoptCheckedRoomServer(checked);
  EXPECT_EQ(ProgramState().CurrentRoomServer.Host, "probe.example");
}

TEST_F(ProgramFolder, SmallRoutines) {
  struct {
    const char* text;
    int index;
    const char* want;
  } fields[] = {{"a;b;c", 0, "a"}, {"a;b;c", 2, "c"}, {"a;b;c", 3, ""}, {"abc", 0, "abc"}, {"abc", 1, ""}, {"a;;c", 1, ""}};
  for (const auto& f : fields) EXPECT_EQ(GetDelimitedField(f.text, f.index, ";"), f.want) << f.text << f.index;

  rtl::WriteFileBytes(root_ + "f.txt", "");
  rtl::WriteFileBytes(root_ + "f0.txt", "");
  EXPECT_EQ(MakeUniqueFileName(root_ + "f", ".txt", false), root_ + "f1.txt");
  EXPECT_EQ(MakeUniqueFileName(root_ + "f", ".txt", true), root_ + "f.txt");

  uint8_t buf[4] = {};
  EXPECT_EQ(HexToBytes("0aFF", buf, 4), 2);
  EXPECT_EQ(buf[0], 0x0A);
  EXPECT_EQ(buf[1], 0xFF);
  EXPECT_EQ(HexToBytes("0z11", buf, 4), 0);
  // Stops at the first character that is not a hexadecimal digit, also at those
  // between "0" and "f" in the character table.
  for (const char* text : {"11g0", "11G0", "11:0", "11`0", "11@0", "11_0"}) EXPECT_EQ(HexToBytes(text, buf, 4), 1) << text;
  EXPECT_EQ(HexToBytes("112233", buf, 2), 2);
  const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
  EXPECT_EQ(BytesToHex(bytes, 3), "00AB7F");
}

TEST_F(ProgramFolder, StartClearsOneTempFileAndReadsTheOwnerCode) {
  rtl::ForceDirectories(root_ + "temp");
  rtl::WriteFileBytes(root_ + "temp/1.tmp", "");
  rtl::WriteFileBytes(root_ + "temp/2.tmp", "");
  rtl::WriteFileBytes(root_ + "lib/owner.mivo", "8123\r\nx\r\n");
  InitProgramFolders(root_);
  EXPECT_EQ(ProgramState().TempFileNumber, 1);
  EXPECT_FALSE(rtl::FileExists(root_ + "temp/1.tmp"));
  EXPECT_TRUE(rtl::FileExists(root_ + "temp/2.tmp"));
  EXPECT_EQ(ProgramState().OwnerCode, "8123");
  for (const char* sub : {"User", "MyBook", "Download", "temp", "Noise", "lib/Images"})
    EXPECT_TRUE(rtl::DirectoryExists(root_ + sub)) << sub;
}

// A book listed in the Windows form of a content medium is GBK text; 誠 (D5 5C in GBK)
// must not split it at a separator on the way to the data folder and the copy.
TEST_F(ProgramFolder, ContentBookInTheWindowsFormKeepsItsChineseName) {
  rtl::ForceDirectories(root_ + "Download");
  rtl::ForceDirectories(root_ + "lib/BOOK/Data");
  ASSERT_TRUE(rtl::WriteFileBytes(root_ + "lib/BOOK/Data/誠.mivo", "book"));
  BookWavState().CDDir.MediaRoots = {};
  BookWavState().CDDir.SetBookDisc("Book", ": [BOOK]");
  ASSERT_TRUE(BookWavState().CDDir.LocateContent(root_));
  BookWavState().WavFileNames.Add("E:\\DATA\\" + rtl::Gbk("誠.mivo"));
  EXPECT_EQ(GetBookWavFileName(0), root_ + "Download/誠.mivo");
  BookWavState().CDDir = TCDDirClass{};
}

// The program state is one object: a test or a pane installs a copy whose changes
// stay with it, and Reset gives back the values the program starts with.
TEST_F(ProgramFolder, AnInstalledCopyKeepsItsChangesAndResetGivesTheStartValues) {
  AddRoomServer("a.example;A;A");
  SetCurrentRoomServer("a.example");
  ProgramState().OwnerCode = "1234";
  {
    TProgramState mine{ProgramState()};
    rtl::TInstallScope<TProgramState> scope(mine);
    EXPECT_EQ(ProgramState().RoomServerList.Count(), 1u);
    ProgramState().OwnerCode = "9";
    AddRoomServer("b.example;B;B");
    EXPECT_EQ(mine.RoomServerList.Count(), 2u);
  }
  EXPECT_EQ(ProgramState().OwnerCode, "1234");
  EXPECT_EQ(ProgramState().RoomServerList.Count(), 1u);

  ProgramState().Reset();
  EXPECT_EQ(ProgramState().OwnerCode, "0000");
  EXPECT_EQ(ProgramState().RoomServerList.Count(), 0u);
  EXPECT_TRUE(ProgramState().CurrentRoomServer.Host.empty());
  EXPECT_EQ(GetCurrentRoomServerHost(), "");
  EXPECT_EQ(ProgramState().ClientServiceUrl, "http://client.mivo.example/");
}

namespace {

// One writer of the learner's files: the program or a pane, each with its own owners,
// installed while the writer acts.
struct TWriter {
  TProgramState program;
  TUserSettings settings;
  TBookWavState books;
  struct TActing {
    explicit TActing(TWriter& w) : p(w.program), s(w.settings), b(w.books) {}
    rtl::TInstallScope<TProgramState> p;
    rtl::TInstallScope<TUserSettings> s;
    rtl::TInstallScope<TBookWavState> b;
  };
};

// Everything below folder, as paths relative to it.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    names.insert(it->path().lexically_relative(folder).string());
  return names;
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

}  // namespace

// The pane's work folder: the host's folder when it holds the title file (any letter
// case), else the user's own, for this user alone, found again at the next start; the
// system's temporary folder, which every local user shares, is left alone.
TEST_F(ProgramFolder, PaneWorkFolderFollowsTheTitleFile) {
  standin::TTempFolder tmp, data, library;
  standin::TEnvScope tmpdir("TMPDIR", tmp.Path()), home("XDG_DATA_HOME", data.Path());
  const std::string own = data.Path() + "/vizu/pane/";
  for (int start = 0; start < 2; ++start) {
    TWriter pane;
    TWriter::TActing acting(pane);
    ASSERT_TRUE(InitPaneState(root_, library.Path() + "/"));
    EXPECT_EQ(ProgramState().AppRootPath, own);
    EXPECT_TRUE(ProgramState().TempWorkFolder);
    EXPECT_EQ(ProgramState().UserFilePrefix, own + "User/user");
    EXPECT_TRUE(rtl::DirectoryExists(own + "MyBook"));
    EXPECT_FALSE(rtl::DirectoryExists(own + "lib"));
    EXPECT_EQ(ModeOf(own), 0700u);
    EXPECT_EQ(ProgramState().OwnerCode, "0000");
    if (start == 0) {
      EXPECT_EQ(UserSettings().RecordStartLevel, 500);  // the pane's default; the program's is 400
      UserSettings().RecordStartLevel = 777;
      SaveUserSettings();
    } else {
      EXPECT_EQ(UserSettings().RecordStartLevel, 777) << "the learner's settings were not found again";
    }
    // Whatever the pane writes there, the fetched items too, is this user's alone.
    ASSERT_TRUE(rtl::WriteFileBytes(own + "Temp/item.mivo", "item"));
    for (const std::string& name : Listing(own)) {
      if (!std::filesystem::is_directory(own + name)) {
        EXPECT_EQ(ModeOf(own + name), 0600u) << name;
      }
    }
  }
  EXPECT_EQ(Listing(tmp.Path()), std::set<std::string>{}) << "the pane wrote into the shared temporary folder";
  ASSERT_TRUE(rtl::WriteFileBytes(root_ + "lib/DefaultTitle.mivo", "title"));
  {
    TWriter pane;
    TWriter::TActing acting(pane);
    ASSERT_TRUE(InitPaneState(root_, library.Path() + "/"));
    EXPECT_EQ(ProgramState().AppRootPath, root_);
    EXPECT_FALSE(ProgramState().TempWorkFolder);
    EXPECT_EQ(ProgramState().OwnerCode, "0000");  // no lib/owner.mivo
    EXPECT_TRUE(rtl::FileExists(root_ + "temp/temp.mivo"));  // the probe
  }
}

// Folders made first where the pane's would go, by someone else: a link to another
// folder where the pane's own goes, and the fixed name of the shared temporary folder
// with a link to the learner's notes planted as the settings file. The pane takes
// neither and writes through no link; it works in a new folder of this user's alone.
TEST_F(ProgramFolder, PaneWorkFolderTakesNoFolderMadeFirstByAnother) {
  standin::TTempFolder tmp, data, library, other;
  standin::TEnvScope tmpdir("TMPDIR", tmp.Path()), home("XDG_DATA_HOME", data.Path());
  const std::string notes = root_ + "notes.txt";
  ASSERT_TRUE(rtl::WriteFileBytes(notes, "the learner's notes"));
  ASSERT_TRUE(rtl::ForceDirectories(data.Path() + "/vizu"));
  ASSERT_EQ(::symlink(other.Path().c_str(), (data.Path() + "/vizu/pane").c_str()), 0);
  ASSERT_TRUE(rtl::ForceDirectories(tmp.Path() + "/Temp_Mivo/User"));
  ASSERT_EQ(::symlink(notes.c_str(), (tmp.Path() + "/Temp_Mivo/User/user.ini").c_str()), 0);
  const std::set<std::string> planted = Listing(tmp.Path());
  {
    TWriter pane;
    TWriter::TActing acting(pane);
    ASSERT_TRUE(InitPaneState(root_, library.Path() + "/"));
    const std::string work = ProgramState().AppRootPath;
    EXPECT_NE(work.rfind(other.Path(), 0), 0u) << work;
    EXPECT_NE(work.rfind(tmp.Path() + "/Temp_Mivo", 0), 0u) << work;
    EXPECT_EQ(ModeOf(work), 0700u) << work;
    UserSettings().RecordStartLevel = 777;
    SaveUserSettings();
    EXPECT_TRUE(rtl::FileExists(work + "User/user.ini"));
  }
  EXPECT_EQ(Listing(other.Path()), std::set<std::string>{});
  std::string kept;
  ASSERT_TRUE(rtl::ReadFileBytes(notes, kept));
  EXPECT_EQ(kept, "the learner's notes");
  for (const std::string& name : planted) EXPECT_TRUE(Listing(tmp.Path()).count(name)) << name;
  EXPECT_EQ(Listing(tmp.Path() + "/Temp_Mivo"), (std::set<std::string>{"User", "User/user.ini"}));
}

// A temporary file that cannot be deleted keeps its number: the next one is used.
TEST_F(ProgramFolder, AnUndeletableTempFileMovesTheNumberOn) {
  rtl::ForceDirectories(root_ + "temp");
  ASSERT_TRUE(rtl::WriteFileBytes(root_ + "temp/1.tmp", ""));
  standin::TImmutable stuck(root_ + "temp/1.tmp");
  if (!stuck.Ok()) GTEST_SKIP() << "the file system cannot mark a file undeletable";
  InitProgramFolders(root_);
  EXPECT_EQ(ProgramState().TempFileNumber, 2);
}

// The program and a pane in one folder: each save puts in only what that writer
// changed, so neither loses the other's fields or books, and the pane never touches
// the program's bytes 512..2150 (its saved account).
TEST_F(ProgramFolder, SettingsSavesOfTwoWritersKeepEachOthersChanges) {
  for (const char* book : {"a.mivo", "b.mivo", "c.mivo", "d.mivo"}) rtl::WriteFileBytes(root_ + book, "x");
  TWriter program, pane;
  {
    TWriter::TActing acting(program);
    ProgramState().AppRootPath = root_;
    ProgramState().UserFilePrefix = root_ + "User/user";
    LoadUserSettings();
    UserSettings().SavedAccount.UserName = "learner";
    BookWavState().WavFileNames.Add(root_ + "a.mivo");
    BookWavState().WavFileNames.Add(root_ + "b.mivo");
    SaveUserSettings();
  }
  {
    TWriter::TActing acting(pane);
    ProgramState().Rules = TContentRules::BookPane;
    ProgramState().AppRootPath = root_;
    ProgramState().UserFilePrefix = root_ + "User/user";
    LoadUserSettings();
  }
  {
    TWriter::TActing acting(program);
    UserSettings().RecordingCount = 7;
    UserSettings().SavedAccount.UserID = 4242;
    BookWavState().WavFileNames.Add(root_ + "c.mivo");
    SaveUserSettings();
  }
  {
    TWriter::TActing acting(pane);
    UserSettings().DownloadMirror = "[m]http://m.example/";
    BookWavState().WavFileNames.DeleteLast();  // b.mivo
    BookWavState().WavFileNames.Add(root_ + "d.mivo");
    SaveUserSettings();
  }
  const std::string d = File("User/user.ini");
  EXPECT_EQ(I32At(d, 201), 7);
  EXPECT_EQ(d.substr(251, 21), "\x14[m]http://m.example/");
  EXPECT_EQ(d.substr(512, 8), "\x07learner");
  EXPECT_EQ(I32At(d, 512 + 180), 4242);
  EXPECT_EQ(I32At(d, 2151), 3);
  EXPECT_EQ(d.substr(2155), root_ + "a.mivo\r\n" + root_ + "c.mivo\r\n" + root_ + "d.mivo\r\n");
  {
    TWriter::TActing acting(program);
    LoadUserSettings();
    EXPECT_EQ(UserSettings().DownloadMirror, "[m]http://m.example/");
    EXPECT_EQ(UserSettings().SavedAccount.UserID, 4242);
  }
}

// A writer killed before its rename leaves its new file beside the old one: the old
// one is read whole, and the next save replaces the leftover.
TEST_F(ProgramFolder, AWriterKilledBeforeItsRenameLeavesTheOldSettingsWhole) {
  LoadUserSettings();
  UserSettings().RecordingCount = 3;
  SaveUserSettings();
  const std::string before = File("User/user.ini");
  ASSERT_TRUE(rtl::WriteFileBytes(root_ + "User/user.ini.part", std::string(900, '\x7F')));
  UserSettings().Reset();
  LoadUserSettings();
  EXPECT_EQ(UserSettings().RecordingCount, 3);
  UserSettings().RecordingCount = 9;
  SaveUserSettings();
  EXPECT_EQ(I32At(File("User/user.ini"), 201), 9);
  EXPECT_EQ(File("User/user.ini").size(), before.size());
  EXPECT_FALSE(rtl::FileExists(root_ + "User/user.ini.part"));
}
